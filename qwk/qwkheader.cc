/*
 * Encodes and reads the 128-byte message header. encodeQwkHeader starts from 128 spaces and fills
 * each field through setters that cut or pad it to width, the block count is kept as decimal text,
 * and the status byte maps to a letter from which privacy is judged.
 */
#include "qwk/qwkheader.h"

#include "core/text/text.h"

namespace carrack {

QwkMessageHeader QwkMessageHeader::blank() {
  QwkMessageHeader h;
  h.bytes.fill(' ');
  return h;
}

void QwkMessageHeader::setField(size_t off, size_t width, std::string_view v) {
  // Example: the time "12:30:45" in its 5-byte field becomes "12:30", while "9" becomes "9"
  // followed by four spaces.
  for (size_t i = 0; i < width; ++i) bytes[off + i] = i < v.size() ? uint8_t(v[i]) : uint8_t(' ');
}

uint32_t QwkMessageHeader::blockCount() const { return digitsValue(blockCountText()); }

void QwkMessageHeader::setBlockCount(uint32_t blocks) {
  // Example: 3 is stored as "3" and five spaces; a number of more than 6 digits keeps only its
  // first 6.
  setField(kBlockCount, kBlockCountWidth, std::to_string(blocks));
}

char QwkMessageHeader::statusLetter() const { return qwkStatusLetter(status()); }
bool QwkMessageHeader::isPrivate() const { return qwkStatusPrivate(status()); }

char qwkStatusLetter(uint8_t status) {
  switch (status) {
    case ' ':
    case '-':
      return 'P';
    case '!':
    case '#':
    case '$':
      return 'G';
    case '%':
    case '^':
      return 'S';
    case '*':
    case '+':
      return 'R';
    case '`':
    case '~':
      return 'C';
    default:
      return '?';
  }
}

bool qwkStatusPrivate(uint8_t status) {
  char letter = qwkStatusLetter(status);
  // The letters G, S, R and C count as private, while P and unknown statuses do not.
  return letter != 'P' && letter != '?';
}

std::string qwkPersonName(std::string_view rawName) {
  std::string name(rawName);
  trimRight(name);
  properCase(name);
  return name;
}

QwkMessageHeader encodeQwkHeader(const QwkHeaderFields& f) {
  QwkMessageHeader h = QwkMessageHeader::blank();
  h.setStatus(f.status);
  h.setMessageNumber(f.messageNumber);
  h.setDate(f.date);
  h.setTime(f.time);
  h.setToName(f.toName);
  h.setFromName(f.fromName);
  h.setSubject(f.subject);
  h.setReferenceNumber(f.referenceNumber);
  // writeMessage replaces this count with one derived from the body it writes.
  h.setBlockCount(f.blockCount);
  h.setActiveFlag(0xE1);
  h.setConferenceNumber(f.conferenceNumber);
  h.setLogicalNumber(f.logicalNumber);
  h.setNetTag('*');
  return h;
}

}  // namespace carrack
