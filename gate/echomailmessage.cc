/*
 * Builds the parts of a packed echomail message from a QWK or REP header and its area: the area's
 * closing texts, the fixed header with attributes and names, the long-field overrides, the head
 * written into the packet, and the SEEN-BY end. Names pass through the name pairs after proper
 * casing, and long fields replace the short ones only where present. Writes that fail report the
 * packet's file and halt the run with exit code 1.
 */
#include "gate/echomailmessage.h"

#include <errno.h>

#include "core/files/dosfile.h"
#include "core/frame/runframe.h"
#include "core/host/hostpath.h"
#include "core/text/text.h"
#include "fido/packetwriter.h"

namespace carrack {

AreaClosings areaClosings(std::string_view tagline, const FtnAddress& gateway) {
  AreaClosings c;
  c.originLine = originLine(tagline.substr(0, 65), gateway);
  c.tearAndOrigin = "\r--- Carrack 1.20 \r" + c.originLine;
  return c;
}

std::string closeOwnEnding(std::string& tail, const AreaClosings& closings, const FtnAddress& gateway) {
  constexpr std::string_view kOrigin = " * Origin:";
  // The last line starts after the last CR, or is the whole tail. " * Origin: Foo" without an
  // address becomes originLine(" Foo", gateway) and only a CR follows; a tail ending "Bye" gets
  // CR, the area's origin line, CR.
  size_t start = tail.rfind('\r');
  start = start == std::string::npos ? 0 : start + 1;
  std::string_view last = std::string_view(tail).substr(start);
  if (last.substr(0, kOrigin.size()) != kOrigin) return "\r" + closings.originLine + "\r";
  if (!trailingAddress(last)) tail.replace(start, std::string::npos, originLine(last.substr(kOrigin.size()), gateway));
  return "\r";
}

std::string packedName(std::string_view rawName, const NamePair& pair) {
  std::string name = qwkPersonName(rawName);
  // Equality is tested after proper casing, the form in which the pairs are compared.
  return name == pair.fromText ? pair.toText : name;
}

PackedMessage packedMessageOf(const QwkMessageHeader& qwk, const AreaRecord& area, const HostRecord& host,
                              const NamePair& tf, const NamePair& tt) {
  uint16_t attribute = area.areaAttributes();
  // A private message sets bit 0 on top of the area's attributes.
  if (qwk.isPrivate()) attribute = uint16_t(attribute | 1);
  PackedMessage m;
  m.header = packedMessageHeaderFor(host, attribute);
  m.dateTime = fidoDateText(qwk.date(), qwk.time());
  m.toUserName = packedName(qwk.toName(), tt);
  m.fromUserName = packedName(qwk.fromName(), tf);
  m.subject = qwk.subject();
  return m;
}

void applyLongFields(PackedMessage& m, const LongFields& f, const NamePair& tf, const NamePair& tt) {
  // Long names are cut to 36 characters before the name pair is applied.
  if (!f.to.empty()) m.toUserName = packedName(std::string_view(f.to).substr(0, 36), tt);
  if (!f.from.empty()) m.fromUserName = packedName(std::string_view(f.from).substr(0, 36), tf);
  if (!f.subject.empty()) m.subject = f.subject.substr(0, 72);
}

void writeMessageHead(PacketStream& packet, const PackedMessage& message, std::string_view areaTag) {
  writeOrHalt(packet, packedMessageHeadBytes(message), "! MHDR - Write error!  Drive may be full!");
  writeOrHalt(packet, echoAreaLine(areaTag), "! MINF - Write error!  Drive may be full!");
}

void writeOrHalt(PacketStream& packet, std::string_view bytes, std::string_view failureLine) {
  if (packet.write(bytes)) return;
  // The packet is written past the file layer: its line names the file as
  // the layer's own would.
  int err = errno ? errno : ENOSPC;
  reportLine(dosErrorLine(dosErrorFor(err, packet.path()), packet.path(), "WRITE"));
  statusLine(failureLine);
  haltRun(1);
}

std::string seenByEnd(const HostRecord& host) {
  std::string line = seenByLine(host.hostZone(), host.hostNet(), host.hostNode());
  // The NUL ends the message text in the packet.
  line.push_back('\0');
  return line;
}

}  // namespace carrack
