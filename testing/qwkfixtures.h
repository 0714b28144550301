// Fixtures for QWK and REP data: message files and index records built byte
// by byte, independently of the qwk library they are used to test.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace carrack::testing {

struct QwkTestMessage {
  uint16_t conference = 0;
  std::string to;
  std::string from;
  std::string subject;
  std::string body;  // raw body bytes (0xE3 line ends); padded to whole blocks
  char status = ' ';
  std::string date = "03-07-93";
  std::string time = "14:05";
  uint16_t logicalNumber = 0;
  char netTag = '*';
  // The message number and the number of the message it answers, as the
  // text of their fields; empty: spaces.
  std::string number;
  std::string reference;
  // When not empty, stored as the 6-character blockCount text instead of the
  // count of the padded body (damaged files).
  std::string blockCountText;
};

// A message of `conference` from "Sysop" with the subject "Subject" unless
// told otherwise.
QwkTestMessage qwkMessage(uint16_t conference, std::string body = "", std::string to = "All",
                          std::string from = "Sysop", std::string subject = "Subject", char status = ' ');

// The 128 header bytes: spaces, the fields left-aligned and cut, 0xE1,
// conference and logical number little-endian, netTag.
std::string qwkHeaderBytes(const QwkTestMessage& message);
// Header, body, and spaces up to the next block boundary.
std::string qwkMessageBytes(const QwkTestMessage& message);
// Block 1 (`blockOne` padded with spaces to 128) and the messages in order.
std::string qwkMessageFile(const std::vector<QwkTestMessage>& messages,
                           const std::string& blockOne = "Carrack test packet");
// The lines, each ended with the QWK line end 0xE3.
std::string qwkBody(const std::vector<std::string>& lines);

// The subject of message `i` of the many-message tests: "<prefix> 00042".
std::string numberedSubject(const char* prefix, int i);
// `count` messages over `conferences` by turns, from "Sender <i % 13>", with
// the subjects "Msg 00000" on; bodies from nothing to about a kilobyte,
// every fiftieth about 3 KB.
std::vector<QwkTestMessage> manyQwkMessages(int count, const std::vector<uint16_t>& conferences);

// MSBIN bytes of an integer below 2^24 in magnitude (exact values only).
std::string msbinBytes(int32_t value);
// A 5-byte index record.
std::string qwkIndexRecord(int32_t blockNumber, uint8_t conferenceByte);

}  // namespace carrack::testing
