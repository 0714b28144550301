/*
 * Builds FidoNet byte images field by field for tests: a 190-byte stored-message header followed
 * by the text and its ending, and a type-2 packet made of a 58-byte header, packed messages and an
 * optional two-byte terminator. Each number is written as a two-byte le16 value and each
 * fixed-width text goes through fixedField, so these layouts depend on no reader or writer code.
 */
#include "testing/fidofixtures.h"

#include "testing/tempdir.h"

namespace carrack::testing {

std::string fixedField(const std::string& text, size_t width) {
  // Cuts and pads to exactly `width` bytes: "All" in 36 gives 3 letters and 33 NULs, while a
  // 40-character name in 36 keeps its first 36 and gets no NUL.
  std::string f = text.substr(0, width);
  f.resize(width, '\0');
  return f;
}

std::string storedHeaderBytes(const StoredMessageFixture& m) {
  std::string h;
  h += fixedField(m.from, 36);
  h += fixedField(m.to, 36);
  h += fixedField(m.subject, 72);
  h += fixedField(m.dateTime, 20);
  h += le16(0);  // timesRead
  h += le16(0);  // destNode
  // The marker takes the same four bytes as origNode and cost, offsets 168 to 171 after 164 text
  // bytes and two zero words, so the header stays 190 bytes either way.
  if (m.importMark) {
    h += "CARK";
  } else {
    h += le16(m.origNode);
    h += le16(m.cost);
  }
  h += le16(0);  // origNet
  h += le16(0);  // destNet
  h += le16(m.dateWrittenDate) + le16(m.dateWrittenTime);
  h += le16(m.dateArrivedDate) + le16(m.dateArrivedTime);
  h += le16(m.replyTo);
  h += le16(m.attribute);
  h += le16(0);  // nextReply
  return h;
}

std::string storedMessageBytes(const StoredMessageFixture& m) { return storedHeaderBytes(m) + m.text + m.ending; }

std::string packetHeaderBytes(FidoAddress from, FidoAddress to, int year, int month0, int day, int hour,
                              int minute, int second) {
  std::string h;
  h += le16(from.node) + le16(to.node);
  h += le16(uint16_t(year)) + le16(uint16_t(month0)) + le16(uint16_t(day));
  h += le16(uint16_t(hour)) + le16(uint16_t(minute)) + le16(uint16_t(second));
  h += le16(0);  // baud
  h += le16(2);  // packet type
  h += le16(from.net) + le16(to.net);
  h += std::string(2, '\0');  // product code, serial number
  h += std::string(8, '\0');  // password
  h += le16(from.zone) + le16(to.zone);
  h += std::string(20, '\0');
  return h;
}

std::string packedMessageBytes(const PackedMessageFixture& m) {
  std::string b;
  b += le16(m.messageType);
  b += le16(m.orig.node) + le16(m.dest.node) + le16(m.orig.net) + le16(m.dest.net);
  b += le16(m.attribute) + le16(m.cost);
  for (const std::string* t : {&m.dateTime, &m.toName, &m.fromName, &m.subject}) {
    b += *t;
    b.push_back('\0');
  }
  b += m.text;
  if (m.withNul) b.push_back('\0');
  return b;
}

std::string packetBytes(FidoAddress from, FidoAddress to, const std::vector<PackedMessageFixture>& messages,
                        bool terminator) {
  std::string p = packetHeaderBytes(from, to);
  for (const auto& m : messages) p += packedMessageBytes(m);
  if (terminator) p += std::string(2, '\0');
  return p;
}

}  // namespace carrack::testing
