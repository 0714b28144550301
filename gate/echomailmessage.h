// What every packed message made from a QWK or REP message shares: its
// header and texts, the AREA and SEEN-BY lines, the closing texts of its
// area, and the head written into the packet.
#pragma once
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/frame/runframe.h"
#include "fido/packet.h"
#include "gate/longfields.h"
#include "gate/origin.h"
#include "gate/packetstream.h"
#include "qwk/qwkheader.h"

namespace carrack {

// The closing texts of an area, from its tagline (cut to 65 characters)
// and the gateway's address: the origin line (originLine: within 79
// characters, ending in the tagline's own address or the gateway's) and
// the tear-and-origin text "\r--- Carrack 1.20 \r" + that line.
struct AreaClosings {
  std::string tearAndOrigin;
  std::string originLine;
};
AreaClosings areaClosings(std::string_view tagline, const FtnAddress& gateway);

// What follows the tail of a reply that closes itself (a network tagline
// or its own tear line): its last line stands when it is an origin line
// with an address; one without an address gets the area's (the line is
// changed in `tail`); any other last line gets the area's origin line
// after it. Returns the bytes to write after the tail, CR included.
std::string closeOwnEnding(std::string& tail, const AreaClosings& closings, const FtnAddress& gateway);

// The sender or addressee as the packet carries it: trailing bytes 0 to 32
// removed, proper case, then the name pair's toText when it equals the
// pair's fromText (both proper-cased).
std::string packedName(std::string_view rawName, const NamePair& pair);

// The packed message of a QWK or REP header in an area: type 2 from the
// host to the destination, the area's attributes plus Private for a
// private status, the date-time text, the names, the 25 raw subject bytes.
PackedMessage packedMessageOf(const QwkMessageHeader& qwk, const AreaRecord& area, const HostRecord& host,
                              const NamePair& tf, const NamePair& tt);

// The header lines at the start of a QWK body (QWKE "To:", "From:",
// "Subject:", the extended subject line) give the whole names and subject:
// names cut to 36 characters and brought into proper case with their name
// pairs applied, as the 25-character fields are; the subject cut to 72.
void applyLongFields(PackedMessage& message, const LongFields& fields, const NamePair& tf, const NamePair& tt);

// The fixed part, the four texts and the AREA line. A short write halts the
// run with "! MHDR - Write error!  Drive may be full!" or "! MINF - Write
// error!  Drive may be full!" (exit code 1).
void writeMessageHead(PacketStream& packet, const PackedMessage& message, std::string_view areaTag);

// Writes bytes, or logs `failureLine` and halts the run with exit code 1.
void writeOrHalt(PacketStream& packet, std::string_view bytes, std::string_view failureLine);

// "SEEN-BY: " + the host address + CR and the NUL that ends the text.
std::string seenByEnd(const HostRecord& host);

}  // namespace carrack
