// What every packed message made from a QWK or REP message shares: its
// header and texts, the AREA and SEEN-BY lines, the closing texts of its
// area, and the head written into the packet.
#pragma once
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/frame/runframe.h"
#include "fido/packet.h"
#include "gate/packetstream.h"
#include "qwk/qwkheader.h"

namespace carrack {

// The closing texts of an area, from its tagline (cut to 65 characters):
// the tear-and-origin text "\r--- Carrack 1.20 \r * Origin: " + tagline
// (at most 128 characters) and the network tagline text "\r * CK 1.20  * "
// + tagline (at most 80).
struct AreaClosings {
  std::string tearAndOrigin;
  std::string networkTagline;
};
AreaClosings areaClosings(std::string_view tagline);

// The sender or addressee as the packet carries it: trailing bytes 0 to 32
// removed, proper case, then the name pair's toText when it equals the
// pair's fromText (both proper-cased).
std::string packedName(std::string_view rawName, const NamePair& pair);

// The packed message of a QWK or REP header in an area: type 2 from the
// host to the destination, the area's attributes plus Private for a
// private status, the date-time text, the names, the 25 raw subject bytes.
PackedMessage packedMessageOf(const QwkMessageHeader& qwk, const AreaRecord& area, const HostRecord& host,
                              const NamePair& tf, const NamePair& tt);

// The fixed part, the four texts and the AREA line. A short write halts the
// run with "! MHDR - Write error!  Drive may be full!" or "! MINF - Write
// error!  Drive may be full!" (exit code 1).
void writeMessageHead(PacketStream& packet, const PackedMessage& message, std::string_view areaTag);

// Writes bytes, or logs `failureLine` and halts the run with exit code 1.
void writeOrHalt(PacketStream& packet, std::string_view bytes, std::string_view failureLine);

// "SEEN-BY: " + the host address + CR and the NUL that ends the text.
std::string seenByEnd(const HostRecord& host);

}  // namespace carrack
