// Fixture builders for FidoNet data: stored messages (*.MSG), type-2
// packets and their packed messages, built byte by byte on their own so
// that tests check the readers and writers against an independent layout.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace carrack::testing {

// A NUL-terminated text in a zero-filled field of `width` bytes; a text of
// `width` characters or more fills the field without a NUL.
std::string fixedField(const std::string& text, size_t width);

struct StoredMessageFixture {
  std::string from = "Sender";
  std::string to = "All";
  std::string subject = "Subject";
  std::string dateTime = "07 Mar 93  14:05:01";
  uint16_t origNode = 0;  // with cost: bytes 168..171
  uint16_t cost = 0;
  uint16_t dateWrittenDate = 0, dateWrittenTime = 0;
  uint16_t dateArrivedDate = 0, dateArrivedTime = 0;
  uint16_t replyTo = 0;
  uint16_t attribute = 0;
  bool importMark = false;  // "CARK" over origNode and cost
  std::string text = "Hello\r";  // written as given, then `ending`
  std::string ending = std::string(1, '\0');
};

// The 190 header bytes of a stored message.
std::string storedHeaderBytes(const StoredMessageFixture& m);
// Header, text and ending.
std::string storedMessageBytes(const StoredMessageFixture& m);

struct FidoAddress {
  uint16_t zone = 1, net = 0, node = 0;
};

// The 58 bytes of a type-2 packet header (month counted from 0).
std::string packetHeaderBytes(FidoAddress from, FidoAddress to, int year = 1993, int month0 = 2,
                              int day = 7, int hour = 14, int minute = 5, int second = 1);

struct PackedMessageFixture {
  uint16_t messageType = 2;
  FidoAddress orig, dest;
  uint16_t attribute = 0;
  uint16_t cost = 0;
  std::string dateTime = "07 Mar 93  14:05:01";
  std::string toName = "All";
  std::string fromName = "Sender";
  std::string subject = "Subject";
  // The whole text from the AREA line on; a NUL is added unless `withNul`
  // is off.
  std::string text = "AREA:TEST\rHello\rSEEN-BY: 1:2/3\r";
  bool withNul = true;
};

// 14-byte fixed part, the four NUL-terminated texts and the text.
std::string packedMessageBytes(const PackedMessageFixture& m);

// A header, the messages and (unless left out) the two zero bytes.
std::string packetBytes(FidoAddress from, FidoAddress to, const std::vector<PackedMessageFixture>& messages,
                        bool terminator = true);

}  // namespace carrack::testing
