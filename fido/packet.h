// Type-2 packets: the 58-byte packet header, the 14-byte fixed part of a
// packed message, and the echomail lines inside a message text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/host/clock.h"
#include "core/files/rawrecord.h"

namespace carrack {

struct PacketHeader : RawRecord<58> {
  uint16_t origNode() const { return u16(0); }
  void setOrigNode(uint16_t v) { setU16(0, v); }
  uint16_t destNode() const { return u16(2); }
  void setDestNode(uint16_t v) { setU16(2, v); }
  uint16_t year() const { return u16(4); }
  void setYear(uint16_t v) { setU16(4, v); }
  uint16_t month() const { return u16(6); }  // 0 = January
  void setMonth(uint16_t v) { setU16(6, v); }
  uint16_t day() const { return u16(8); }
  void setDay(uint16_t v) { setU16(8, v); }
  uint16_t hour() const { return u16(10); }
  void setHour(uint16_t v) { setU16(10, v); }
  uint16_t minute() const { return u16(12); }
  void setMinute(uint16_t v) { setU16(12, v); }
  uint16_t second() const { return u16(14); }
  void setSecond(uint16_t v) { setU16(14, v); }
  uint16_t baud() const { return u16(16); }
  void setBaud(uint16_t v) { setU16(16, v); }
  uint16_t packetType() const { return u16(18); }
  void setPacketType(uint16_t v) { setU16(18, v); }
  uint16_t origNet() const { return u16(20); }
  void setOrigNet(uint16_t v) { setU16(20, v); }
  uint16_t destNet() const { return u16(22); }
  void setDestNet(uint16_t v) { setU16(22, v); }
  uint8_t productCode() const { return u8(24); }
  void setProductCode(uint8_t v) { setU8(24, v); }
  uint8_t serialNo() const { return u8(25); }
  void setSerialNo(uint8_t v) { setU8(25, v); }
  std::string password() const { return raw(26, 8); }
  void setPassword(std::string_view v) { setRaw(26, v.substr(0, 8)); }
  uint16_t origZone() const { return u16(34); }
  void setOrigZone(uint16_t v) { setU16(34, v); }
  uint16_t destZone() const { return u16(36); }
  void setDestZone(uint16_t v) { setU16(36, v); }
};

struct PackedMessageHeader : RawRecord<14> {
  uint16_t messageType() const { return u16(0); }
  void setMessageType(uint16_t v) { setU16(0, v); }
  uint16_t origNode() const { return u16(2); }
  void setOrigNode(uint16_t v) { setU16(2, v); }
  uint16_t destNode() const { return u16(4); }
  void setDestNode(uint16_t v) { setU16(4, v); }
  uint16_t origNet() const { return u16(6); }
  void setOrigNet(uint16_t v) { setU16(6, v); }
  uint16_t destNet() const { return u16(8); }
  void setDestNet(uint16_t v) { setU16(8, v); }
  uint16_t attribute() const { return u16(10); }
  void setAttribute(uint16_t v) { setU16(10, v); }
  uint16_t cost() const { return u16(12); }
  void setCost(uint16_t v) { setU16(12, v); }
};

// A packed message without its text: the fixed part and the four texts
// that follow it (without their NULs).
struct PackedMessage {
  PackedMessageHeader header;
  std::string dateTime;
  std::string toUserName;
  std::string fromUserName;
  std::string subject;
};

// The header the suite writes: from the host address to the destination
// address, the clock's moment (month counted from 0), type 2, the host's
// packet password (NUL-padded), rest zero.
PacketHeader packetHeaderFor(const HostRecord& host, const ClockReading& moment);

// True when the header's password (up to its first NUL, at most 8
// characters) is `expected`, letter case ignored, as tossers compare it.
bool packetPasswordMatches(const PacketHeader& header, std::string_view expected);

// The fixed part the suite writes: type 2, host to destination, the
// attribute given, cost 0.
PackedMessageHeader packedMessageHeaderFor(const HostRecord& host, uint16_t attribute);

// "AREA:" + tag + CR.
std::string echoAreaLine(std::string_view areaTag);

// "SEEN-BY: " + zone:net/node (decimal) + CR; the writer adds the NUL.
std::string seenByLine(uint16_t zone, uint16_t net, uint16_t node);

// The area tag of a message's first text line: upper-cased (a-z), the text
// after "AREA:" cut to 25 characters with bytes of 32 or less trimmed from
// both ends. None when the line holds no "AREA:" (netmail).
std::optional<std::string> areaTagOf(std::string_view areaLine);

}  // namespace carrack
