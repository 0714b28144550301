// Writing a type-2 packet: its name and header, packed messages, and the
// two zero bytes that end it.
#pragma once
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/host/clock.h"
#include "fido/packet.h"

namespace carrack {

struct PacketFile {
  int handle = -1;
  std::string path;      // workDir + name
  ClockReading moment;   // the clock reading the name and header came from
};

// The 8 lower-case hex digits of epochSeconds of the moment plus its
// hundredths, then ".PKT".
std::string packetName(const ClockReading& moment);

// Names the packet in `workDir` after the clock, reading the clock again
// while a file of that name exists, creates it and writes the header. A
// packet that cannot be created (or whose header cannot be written) reports
// "! Unable to create .PKT file: " + name and halts the run with exit code 1.
PacketFile createPacket(std::string_view workDir, const HostRecord& host);

// Writes bytes to the packet in pieces the file layer takes. False when the
// disk took fewer.
bool writePacketBytes(PacketFile& packet, std::string_view bytes);

// The bytes of the fixed part and the four texts, each up to its first NUL
// and within its field, with their NULs (as writePackedMessageHead writes
// them, without the AREA line).
std::string packedMessageHeadBytes(const PackedMessage& message);

// The fixed part and the four texts, each up to its first NUL and within
// its field (date-time 19 characters, names 35, subject 71) with a NUL,
// then the AREA line. A short write of the first halts the run with
// "! MHDR - Write error!  Drive may be full!", of the AREA line with
// "! MINF - Write error!  Drive may be full!" (exit code 1).
void writePackedMessageHead(PacketFile& packet, const PackedMessage& message, std::string_view areaTag);

// A whole packed message: the head as above, the body, the closing lines,
// then the host's SEEN-BY line and the NUL that ends the text. False when
// the body or a later part was written short; the caller reports it.
bool writePackedMessage(PacketFile& packet, const HostRecord& host, const PackedMessage& message,
                        std::string_view areaTag, std::string_view body, std::string_view closing);

// The two zero bytes, then closes. False when they were written short.
bool closePacket(PacketFile& packet);

}  // namespace carrack
