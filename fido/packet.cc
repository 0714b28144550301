/*
 * Fills the type-2 packet header and the fixed part of a packed message from the host record, the
 * host as origin and the destination as target. It also compares packet passwords, and builds and
 * reads the AREA and SEEN-BY lines of echomail text.
 */
#include "fido/packet.h"

#include <algorithm>

#include "core/text/text.h"

namespace carrack {

PacketHeader packetHeaderFor(const HostRecord& host, const ClockReading& moment) {
  PacketHeader h;
  h.setOrigNode(host.hostNode());
  h.setDestNode(host.destNode());
  h.setYear(uint16_t(moment.year));
  // The packet counts months from 0, so March, read as 3, is stored as 2.
  h.setMonth(uint16_t(moment.month - 1));
  h.setDay(uint16_t(moment.day));
  h.setHour(uint16_t(moment.hour));
  h.setMinute(uint16_t(moment.minute));
  h.setSecond(uint16_t(moment.second));
  h.setPacketType(2);
  h.setOrigNet(host.hostNet());
  h.setDestNet(host.destNet());
  h.setOrigZone(host.hostZone());
  h.setDestZone(host.destZone());
  h.setPassword(host.packetPassword());
  return h;
}

bool packetPasswordMatches(const PacketHeader& header, std::string_view expected) {
  std::string given = header.password();
  // Cut at the first NUL; with none, min keeps the whole field.
  given.resize(std::min(given.find('\0'), given.size()));
  // The field holds 8 characters, so a longer expected password is compared by its first 8.
  expected = expected.substr(0, 8);
  if (given.size() != expected.size()) return false;
  for (size_t i = 0; i < given.size(); ++i) {
    char a = given[i], b = expected[i];
    // Only ASCII letters are folded: "secret" matches "SECRET".
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (b >= 'a' && b <= 'z') b = char(b - 32);
    if (a != b) return false;
  }
  return true;
}

PackedMessageHeader packedMessageHeaderFor(const HostRecord& host, uint16_t attribute) {
  PackedMessageHeader h;
  h.setMessageType(2);
  h.setOrigNode(host.hostNode());
  h.setDestNode(host.destNode());
  h.setOrigNet(host.hostNet());
  h.setDestNet(host.destNet());
  h.setAttribute(attribute);
  return h;
}

std::string echoAreaLine(std::string_view areaTag) { return "AREA:" + std::string(areaTag) + "\r"; }

std::string seenByLine(uint16_t zone, uint16_t net, uint16_t node) {
  return "SEEN-BY: " + std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) +
         "\r";
}

std::optional<std::string> areaTagOf(std::string_view areaLine) {
  std::string line = upperCased(areaLine);
  // "AREA:" may stand anywhere in the line and in any case, since the line was upper-cased.
  size_t at = line.find("AREA:");
  if (at == std::string::npos) return std::nullopt;
  // The 25 characters are counted before trimming, so leading blanks use up part of them: "AREA:
  // FIDONEWS" gives "FIDONEWS".
  std::string tag = line.substr(at + 5, 25);
  trimLeft(tag);
  trimRight(tag);
  return tag;
}

}  // namespace carrack
