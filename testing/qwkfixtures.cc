/*
 * Builds QWK and REP data byte by byte. The fields of a QwkTestMessage are laid into a 128-byte
 * header filled with spaces, the body follows, padded with spaces to a block boundary, and
 * qwkMessageFile puts a 128-byte block 1 in front of the messages. Numbered message sets give the
 * many-message tests subjects they can count, and msbinBytes encodes block numbers the way QWK
 * index records hold them.
 */
#include "testing/qwkfixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "testing/tempdir.h"

namespace carrack::testing {

QwkTestMessage qwkMessage(uint16_t conference, std::string body, std::string to, std::string from,
                          std::string subject, char status) {
  QwkTestMessage m;
  m.conference = conference;
  m.to = std::move(to);
  m.from = std::move(from);
  m.subject = std::move(subject);
  m.body = std::move(body);
  m.status = status;
  return m;
}

namespace {
// Pads with spaces and cuts to width, so the block never changes length; e.g. "Sysop" in a field
// of 25 becomes Sysop followed by 20 spaces.
void put(std::string& block, size_t offset, size_t width, const std::string& value) {
  block.replace(offset, width, (value.substr(0, width) + std::string(width, ' ')).substr(0, width));
}
}  // namespace

std::string qwkHeaderBytes(const QwkTestMessage& m) {
  std::string h(128, ' ');
  h[0] = m.status;
  put(h, 1, 7, m.number);
  put(h, 8, 8, m.date);
  put(h, 16, 5, m.time);
  put(h, 21, 25, m.to);
  put(h, 46, 25, m.from);
  put(h, 71, 25, m.subject);
  std::string count = m.blockCountText;
  // The count covers the header block plus the body's blocks: a 200-byte body gives (200 + 127) /
  // 128 = 2, plus 1 = 3.
  if (count.empty()) count = std::to_string((m.body.size() + 127) / 128 + 1);
  put(h, 108, 8, m.reference);
  put(h, 116, 6, count);
  h[122] = char(0xE1);
  h.replace(123, 2, le16(m.conference));
  h.replace(125, 2, le16(m.logicalNumber));
  h[127] = m.netTag;
  return h;
}

std::string qwkMessageBytes(const QwkTestMessage& m) {
  std::string bytes = qwkHeaderBytes(m) + m.body;
  // Rounds up to whole 128-byte blocks: a header with a 200-byte body is 328 bytes and is padded
  // to 384.
  bytes.resize((bytes.size() + 127) / 128 * 128, ' ');
  return bytes;
}

std::string qwkMessageFile(const std::vector<QwkTestMessage>& messages, const std::string& blockOne) {
  // blockOne is padded to 128 bytes, or cut to 128 if it is longer.
  std::string file = (blockOne + std::string(128, ' ')).substr(0, 128);
  for (const auto& m : messages) file += qwkMessageBytes(m);
  return file;
}

std::string qwkBody(const std::vector<std::string>& lines) {
  std::string body;
  for (const auto& l : lines) body += l + "\xE3";
  return body;
}

std::string numberedSubject(const char* prefix, int i) {
  char buf[32];
  // %05d pads to five digits, so 42 gives "Msg 00042"; larger numbers keep all their digits.
  snprintf(buf, sizeof buf, "%s %05d", prefix, i);
  return buf;
}

std::vector<QwkTestMessage> manyQwkMessages(int count, const std::vector<uint16_t>& conferences) {
  std::vector<QwkTestMessage> out;
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> lines;
    for (int l = 0; l < (i * 7) % 40; ++l) lines.push_back("Line " + std::to_string(l) + " of message " + std::to_string(i));
    // Messages 7, 57, 107 and so on (i % 50 == 7) get 100 lines in place of their short body.
    if (i % 50 == 7) lines.assign(100, "A long message of many lines");
    out.push_back(qwkMessage(conferences[size_t(i) % conferences.size()], qwkBody(lines), "All",
                             "Sender " + std::to_string(i % 13), numberedSubject("Msg", i)));
  }
  return out;
}

// Byte 3 is the exponent plus 128, the top bit of byte 2 is the sign, and the 23 mantissa bits
// drop the leading 1 that frexp's 0.5 <= f < 1 always has. Example: 1 gives f = 0.5 and exponent
// 1; ldexp gives 0x800000, masked to 0, so the bytes are 00 00 00 81.
std::string msbinBytes(int32_t value) {
  if (value == 0) return std::string(4, '\0');
  int exponent = 0;
  double fraction = std::frexp(std::fabs(double(value)), &exponent);  // 0.5 <= f < 1
  uint32_t mantissa = uint32_t(std::ldexp(fraction, 24)) & 0x7FFFFF;
  std::string b(4, '\0');
  b[0] = char(mantissa & 0xFF);
  b[1] = char((mantissa >> 8) & 0xFF);
  b[2] = char(((mantissa >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
  b[3] = char(exponent + 128);
  return b;
}

// Four MSBIN bytes of the block number, then the conference byte.
std::string qwkIndexRecord(int32_t blockNumber, uint8_t conferenceByte) {
  return msbinBytes(blockNumber) + std::string(1, char(conferenceByte));
}

}  // namespace carrack::testing
