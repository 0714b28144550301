#include "gate/echomailmessage.h"

#include "core/text/text.h"
#include "fido/packetwriter.h"

namespace carrack {

AreaClosings areaClosings(std::string_view tagline) {
  std::string text(tagline.substr(0, 65));
  AreaClosings c;
  c.tearAndOrigin = ("\r--- Carrack 1.20 \r * Origin: " + text).substr(0, 128);
  c.networkTagline = (std::string("\r * CK 1.20 ") + " * " + text).substr(0, 80);
  return c;
}

std::string packedName(std::string_view rawName, const NamePair& pair) {
  std::string name = qwkPersonName(rawName);
  return name == pair.fromText ? pair.toText : name;
}

PackedMessage packedMessageOf(const QwkMessageHeader& qwk, const AreaRecord& area, const HostRecord& host,
                              const NamePair& tf, const NamePair& tt) {
  uint16_t attribute = area.areaAttributes();
  if (qwk.isPrivate()) attribute = uint16_t(attribute | 1);
  PackedMessage m;
  m.header = packedMessageHeaderFor(host, attribute);
  m.dateTime = fidoDateText(qwk.date(), qwk.time());
  m.toUserName = packedName(qwk.toName(), tt);
  m.fromUserName = packedName(qwk.fromName(), tf);
  m.subject = qwk.subject();
  return m;
}

void writeMessageHead(PacketStream& packet, const PackedMessage& message, std::string_view areaTag) {
  writeOrHalt(packet, packedMessageHeadBytes(message), "! MHDR - Write error!  Drive may be full!");
  writeOrHalt(packet, echoAreaLine(areaTag), "! MINF - Write error!  Drive may be full!");
}

void writeOrHalt(PacketStream& packet, std::string_view bytes, std::string_view failureLine) {
  if (packet.write(bytes)) return;
  statusLine(failureLine);
  haltRun(1);
}

std::string seenByEnd(const HostRecord& host) {
  std::string line = seenByLine(host.hostZone(), host.hostNet(), host.hostNode());
  line.push_back('\0');
  return line;
}

}  // namespace carrack
