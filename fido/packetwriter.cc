/*
 * Builds packet files. createPacket picks a free name from the clock, creates the file and writes
 * the header. writePackedMessage then appends each message: its head, the area line, the body, the
 * closing lines, and the SEEN-BY line with the text's NUL. closePacket adds the end marker and
 * closes. Every write passes through writePacketBytes, which splits data so each length fits the
 * uint16_t of dosWrite. A failed creation or head write halts the run, while later failures are
 * returned to the caller.
 */
#include "fido/packetwriter.h"

#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"

namespace carrack {
namespace {

// Each limit is one less than the field the reader keeps, leaving room for the NUL: 19+1=20,
// 35+1=36, 71+1=72.
constexpr size_t kDateTimeChars = 19;
constexpr size_t kNameChars = 35;
constexpr size_t kSubjectChars = 71;

void appendField(std::string& out, std::string_view text, size_t limit) {
  // Cutting at an embedded NUL first means a field never carries two; "Hi\0there" with limit 71
  // appends "Hi" and one NUL.
  size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  out.append(text.substr(0, limit));
  out.push_back('\0');
}

[[noreturn]] void cannotCreate(const std::string& name) {
  statusLine("! Unable to create .PKT file: " + name);
  haltRun(1);
}

}  // namespace

std::string packetName(const ClockReading& c) {
  // Two readings within the same second give different names only when their hundredths differ.
  uint32_t value = epochSeconds(c.year, c.month, c.day, c.hour, c.minute, c.second) + uint32_t(c.hundredths);
  return hexText32(value) + ".PKT";
}

PacketFile createPacket(std::string_view workDir, const HostRecord& host) {
  PacketFile packet;
  // The clock is read again until its name is not on disk, so the loop ends only once the clock
  // has moved to a free name.
  for (;;) {
    packet.moment = readClock();
    packet.path = std::string(workDir) + packetName(packet.moment);
    if (!fileExists(packet.path)) break;
  }
  packet.handle = dosCreate(packet.path);
  if (packet.handle < 0) cannotCreate(packet.path);
  PacketHeader header = packetHeaderFor(host, packet.moment);
  // A short header write closes the handle before the run halts.
  if (dosWrite(packet.handle, header.data(), uint16_t(PacketHeader::kSize)) != int(PacketHeader::kSize)) {
    dosClose(packet.handle);
    packet.handle = -1;
    cannotCreate(packet.path);
  }
  return packet;
}

bool writePacketBytes(PacketFile& packet, std::string_view bytes) {
  // 65520 keeps n within uint16_t; 150,000 bytes go out as 65520, 65520 and 18960.
  constexpr size_t kPiece = 65520;
  while (!bytes.empty()) {
    size_t n = bytes.size() < kPiece ? bytes.size() : kPiece;
    if (dosWrite(packet.handle, bytes.data(), uint16_t(n)) != int(n)) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string packedMessageHeadBytes(const PackedMessage& message) {
  // The fixed part is copied byte for byte as it stands.
  std::string head(reinterpret_cast<const char*>(message.header.data()), PackedMessageHeader::kSize);
  appendField(head, message.dateTime, kDateTimeChars);
  appendField(head, message.toUserName, kNameChars);
  appendField(head, message.fromUserName, kNameChars);
  appendField(head, message.subject, kSubjectChars);
  return head;
}

void writePackedMessageHead(PacketFile& packet, const PackedMessage& message, std::string_view areaTag) {
  if (!writePacketBytes(packet, packedMessageHeadBytes(message))) {
    statusLine("! MHDR - Write error!  Drive may be full!");
    haltRun(1);
  }
  if (!writePacketBytes(packet, echoAreaLine(areaTag))) {
    statusLine("! MINF - Write error!  Drive may be full!");
    haltRun(1);
  }
}

bool writePackedMessage(PacketFile& packet, const HostRecord& host, const PackedMessage& message,
                        std::string_view areaTag, std::string_view body, std::string_view closing) {
  writePackedMessageHead(packet, message, areaTag);
  std::string seenBy = seenByLine(host.hostZone(), host.hostNet(), host.hostNode());
  // This NUL ends the message text, the byte at which nextTextChar on the reading side stops.
  seenBy.push_back('\0');
  // && stops at the first short write, so no later part is written after a failure.
  return writePacketBytes(packet, body) && writePacketBytes(packet, closing) &&
         writePacketBytes(packet, seenBy);
}

bool closePacket(PacketFile& packet) {
  // A message type of 0, which readMessageHead takes as the end of the packet.
  static constexpr char kEnd[2] = {0, 0};
  bool ok = dosWrite(packet.handle, kEnd, 2) == 2;
  // The handle is closed even when the end marker fell short.
  dosClose(packet.handle);
  packet.handle = -1;
  return ok;
}

}  // namespace carrack
