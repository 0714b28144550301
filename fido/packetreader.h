// Reading a type-2 packet as one byte stream through a 65,520-byte buffer:
// the header, then each message's head, then its text byte by byte.
// Nothing in a packet is validated; every read is bounded by its buffer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "fido/packet.h"

namespace carrack {

constexpr uint16_t kPacketBufferSize = 65520;

// What the reader keeps of a message head; the rest of a longer text is
// skipped up to its NUL.
constexpr size_t kReadDateTimeChars = 20;
constexpr size_t kReadNameChars = 36;
constexpr size_t kReadSubjectChars = 72;
constexpr size_t kReadAreaLineChars = 35;

// Returned by nextTextChar when the stream is exhausted.
constexpr int kEndOfPacket = -1;

struct PacketReader {
  int handle = -1;
  std::string path;
  uint8_t* buffer = nullptr;  // kPacketBufferSize bytes while open
  uint16_t filled = 0;
  uint16_t next = 0;
  bool exhausted = false;  // a refill returned no byte
  bool textEnded = true;   // the current message's text has met its NUL
  bool cut = false;        // the stream ended inside the header or a message's head

  PacketReader() = default;
  PacketReader(const PacketReader&) = delete;
  PacketReader& operator=(const PacketReader&) = delete;
  ~PacketReader();  // closes and frees, without deleting the packet
};

// Reports "- Processing .PKT: " + path and opens the packet for reading.
// When it cannot be opened: "! Unable to open the packet!" and the run
// halts with exit code 1.
void openPacket(PacketReader& reader, std::string_view path);

// Takes the 58 header bytes. False (and `cut` set) when the packet is shorter.
bool readPacketHeader(PacketReader& reader, PacketHeader& header);

// Skips what is left of the previous text, then takes the 14-byte fixed
// part, the date-time, to, from and subject texts (keeping 20, 36, 36 and 72
// characters), and the first text line as the area line (up to CR, which is
// consumed, keeping 35 characters; a NUL there ends the text too). False
// when the stream is exhausted before the area line: there is no message;
// `cut` is set when it ended inside the fixed part or the four texts (not
// at the two zero bytes that end a packet).
bool readMessageHead(PacketReader& reader, PackedMessage& message, std::string& areaLine);

// The next byte of the current text (0 once its NUL was met), or
// kEndOfPacket when the stream is exhausted.
int nextTextChar(PacketReader& reader);

// Takes bytes up to the text's NUL or the end of the stream.
void skipText(PacketReader& reader);

// True when the packet at `path` can be read whole: its header, and every
// message's head up to its area line (a text may end with the file). Reads
// it through without a line; false also when it cannot be opened.
bool packetIsWhole(std::string_view path);

// Closes the packet and deletes it: it has been consumed.
void finishPacket(PacketReader& reader);

}  // namespace carrack
