// The 128-byte header block of a message in MESSAGES.DAT or a REP message
// file. Text fields are fixed-width, left-aligned and padded with spaces.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/files/rawrecord.h"

namespace carrack {

struct QwkMessageHeader : RawRecord<128> {
  // Field offsets and widths.
  static constexpr size_t kStatus = 0;
  static constexpr size_t kMessageNumber = 1, kMessageNumberWidth = 7;
  static constexpr size_t kDate = 8, kDateWidth = 8;
  static constexpr size_t kTime = 16, kTimeWidth = 5;
  static constexpr size_t kToName = 21, kFromName = 46, kSubject = 71, kNameWidth = 25;
  static constexpr size_t kPassword = 96, kPasswordWidth = 12;
  static constexpr size_t kReferenceNumber = 108, kReferenceNumberWidth = 8;
  static constexpr size_t kBlockCount = 116, kBlockCountWidth = 6;
  static constexpr size_t kActiveFlag = 122;
  static constexpr size_t kConferenceNumber = 123;
  static constexpr size_t kLogicalNumber = 125;
  static constexpr size_t kNetTag = 127;

  // A header of 128 spaces, the start of every encoded header.
  static QwkMessageHeader blank();

  uint8_t status() const { return u8(kStatus); }
  void setStatus(uint8_t v) { setU8(kStatus, v); }
  // The raw field bytes; setters cut the value to the field and pad it with
  // spaces.
  std::string messageNumber() const { return raw(kMessageNumber, kMessageNumberWidth); }
  void setMessageNumber(std::string_view v) { setField(kMessageNumber, kMessageNumberWidth, v); }
  std::string date() const { return raw(kDate, kDateWidth); }
  void setDate(std::string_view v) { setField(kDate, kDateWidth, v); }
  std::string time() const { return raw(kTime, kTimeWidth); }
  void setTime(std::string_view v) { setField(kTime, kTimeWidth, v); }
  std::string toName() const { return raw(kToName, kNameWidth); }
  void setToName(std::string_view v) { setField(kToName, kNameWidth, v); }
  std::string fromName() const { return raw(kFromName, kNameWidth); }
  void setFromName(std::string_view v) { setField(kFromName, kNameWidth, v); }
  std::string subject() const { return raw(kSubject, kNameWidth); }
  void setSubject(std::string_view v) { setField(kSubject, kNameWidth, v); }
  std::string password() const { return raw(kPassword, kPasswordWidth); }
  void setPassword(std::string_view v) { setField(kPassword, kPasswordWidth, v); }
  std::string referenceNumber() const { return raw(kReferenceNumber, kReferenceNumberWidth); }
  void setReferenceNumber(std::string_view v) {
    setField(kReferenceNumber, kReferenceNumberWidth, v);
  }
  std::string blockCountText() const { return raw(kBlockCount, kBlockCountWidth); }

  // The decimal digits of the 6 characters taken in order, every other
  // character ignored ("1 2" reads 12); 0 when there is no digit.
  uint32_t blockCount() const;
  // Decimal, left-aligned, padded with spaces.
  void setBlockCount(uint32_t blocks);
  // blockCount - 1: the blocks of the body; -1 for a count of 0.
  int32_t bodyBlocks() const { return int32_t(blockCount()) - 1; }

  uint8_t activeFlag() const { return u8(kActiveFlag); }
  void setActiveFlag(uint8_t v) { setU8(kActiveFlag, v); }
  uint16_t conferenceNumber() const { return u16(kConferenceNumber); }
  void setConferenceNumber(uint16_t v) { setU16(kConferenceNumber, v); }
  uint16_t logicalNumber() const { return u16(kLogicalNumber); }
  void setLogicalNumber(uint16_t v) { setU16(kLogicalNumber, v); }
  uint8_t netTag() const { return u8(kNetTag); }
  void setNetTag(uint8_t v) { setU8(kNetTag, v); }

  // The status as the converters show it ('P', 'G', 'S', 'R', 'C' or '?')
  // and whether it makes the FidoNet copy private.
  char statusLetter() const;
  bool isPrivate() const;

 private:
  void setField(size_t off, size_t width, std::string_view v);
};

char qwkStatusLetter(uint8_t status);
// Every status but public (' ', '-') and unknown ones.
bool qwkStatusPrivate(uint8_t status);

// A name field as the FidoNet side stores it: trailing bytes 0 to 32
// removed, then proper case.
std::string qwkPersonName(std::string_view rawName);

// What a writer puts into a header; every other byte stays a space.
struct QwkHeaderFields {
  uint8_t status = ' ';
  std::string messageNumber;    // REP writers: the conference number
  std::string date;             // MM-DD-YY
  std::string time;             // HH:MM
  std::string toName;
  std::string fromName;
  std::string subject;
  std::string referenceNumber;  // empty: spaces
  uint32_t blockCount = 1;
  uint16_t conferenceNumber = 0;
  uint16_t logicalNumber = 0;
};

// 128 spaces, the fields left-aligned and cut to their widths, activeFlag
// 0xE1, netTag '*', the two numbers little-endian.
QwkMessageHeader encodeQwkHeader(const QwkHeaderFields& fields);

}  // namespace carrack
