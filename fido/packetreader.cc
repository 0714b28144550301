/*
 * Reads a packet as one byte stream that takeByte refills from the open handle a buffer at a time,
 * with next and filled bounding the unread bytes. openPacket resets the state and allocates the
 * buffer, and readPacketHeader takes the fixed header. Each readMessageHead first skips what the
 * caller left of the previous text, fills the fixed part and four texts, and takes the area line;
 * nextTextChar then hands out the rest of that text. The textEnded flag links these calls:
 * readMessageHead clears it, and the text readers set it at the NUL. packetIsWhole walks the same
 * path without reading texts and answers from cut.
 */
#include "fido/packetreader.h"

#include <string.h>

#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/frame/runframe.h"

namespace carrack {
namespace {

// Setting handle to -1 makes a later call, such as the destructor's after finishPacket, skip the
// close.
void release(PacketReader& reader) {
  if (reader.handle >= 0) dosClose(reader.handle);
  reader.handle = -1;
  freeBlock(reader.buffer);
}

// The next byte of the stream, or kEndOfPacket once a refill gives nothing.
int takeByte(PacketReader& reader) {
  // Refills only once every buffered byte is taken; after a read gives nothing, exhausted stops
  // any further reads.
  if (reader.next >= reader.filled) {
    if (reader.exhausted || reader.handle < 0) return kEndOfPacket;
    int got = dosRead(reader.handle, reader.buffer, kPacketBufferSize);
    reader.next = 0;
    // A negative read result counts as no bytes, so a read error ends the stream just as the end
    // of the file does.
    reader.filled = got > 0 ? uint16_t(got) : 0;
    if (reader.filled == 0) {
      reader.exhausted = true;
      return kEndOfPacket;
    }
  }
  return reader.buffer[reader.next++];
}

// Up to `count` bytes; how many there were.
size_t takeBytes(PacketReader& reader, uint8_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    int c = takeByte(reader);
    // A stream that ends after 10 of the 58 header bytes returns 10, and out keeps whatever the
    // caller put beyond them.
    if (c == kEndOfPacket) return i;
    out[i] = uint8_t(c);
  }
  return count;
}

// A NUL-terminated text, keeping `keep` characters. False at the end of the
// stream.
bool takeText(PacketReader& reader, std::string& text, size_t keep) {
  text.clear();
  for (;;) {
    int c = takeByte(reader);
    if (c == kEndOfPacket) return false;
    if (c == 0) return true;
    // Bytes past keep are still consumed, so the stream stops just after the NUL; a 40-character
    // name with keep 36 keeps 36 and drops 4.
    if (text.size() < keep) text.push_back(char(c));
  }
}

}  // namespace

PacketReader::~PacketReader() { release(*this); }

void openPacket(PacketReader& reader, std::string_view path) {
  // Releasing first lets one reader serve packet after packet.
  release(reader);
  reader.path = std::string(path);
  reader.filled = reader.next = 0;
  reader.exhausted = false;
  // Starting true leaves the first readMessageHead's skipText nothing to skip.
  reader.textEnded = true;
  reader.cut = false;
  statusLine("- Processing .PKT: " + reader.path);
  reader.handle = dosOpen(path, kDosReadOutside);
  if (reader.handle < 0) {
    statusLine("! Unable to open the packet!");
    haltRun(1);
  }
  reader.buffer = static_cast<uint8_t*>(allocBlock(kPacketBufferSize));
}

bool readPacketHeader(PacketReader& reader, PacketHeader& header) {
  header.bytes.fill(0);
  if (takeBytes(reader, header.data(), PacketHeader::kSize) == PacketHeader::kSize) return true;
  reader.cut = true;
  return false;
}

bool readMessageHead(PacketReader& reader, PackedMessage& message, std::string& areaLine) {
  skipText(reader);
  message.header.bytes.fill(0);
  message.dateTime.clear();
  message.toUserName.clear();
  message.fromUserName.clear();
  message.subject.clear();
  areaLine.clear();
  size_t got = takeBytes(reader, message.header.data(), PackedMessageHeader::kSize);
  // A type of 0 is the end of the packet, whatever may follow it.
  const bool ended = got >= 2 && message.header.u16(0) == 0;
  if (got != PackedMessageHeader::kSize) {
    // A got of 0 is a clean end without the marker and is not counted as cut.
    reader.cut = got > 0 && !ended;
    return false;
  }
  if (!takeText(reader, message.dateTime, kReadDateTimeChars) ||
      !takeText(reader, message.toUserName, kReadNameChars) ||
      !takeText(reader, message.fromUserName, kReadNameChars) ||
      !takeText(reader, message.subject, kReadSubjectChars)) {
    reader.cut = !ended;
    return false;
  }
  // This message's text is open from here, and the area line is its first bytes.
  reader.textEnded = false;
  for (;;) {
    int c = takeByte(reader);
    if (c == kEndOfPacket || c == '\r') break;
    if (c == 0) {
      // A NUL in the first line means the whole text was that line.
      reader.textEnded = true;
      break;
    }
    if (areaLine.size() < kReadAreaLineChars) areaLine.push_back(char(c));
  }
  return true;
}

int nextTextChar(PacketReader& reader) {
  // After the NUL this keeps returning 0 without reading, so the next message's bytes are never
  // handed out as text.
  if (reader.textEnded) return 0;
  int c = takeByte(reader);
  if (c == 0) reader.textEnded = true;
  return c;
}

void skipText(PacketReader& reader) {
  // A whole buffer at a time: the walk over every text of a packet that
  // checks it is whole costs a search for the NUL, not a call a byte.
  while (!reader.textEnded) {
    if (reader.next < reader.filled) {
      const uint8_t* from = reader.buffer + reader.next;
      const void* nul = memchr(from, 0, size_t(reader.filled - reader.next));
      if (!nul) {
        // No NUL among the buffered bytes: they are dropped, and the next pass refills through
        // takeByte.
        reader.next = reader.filled;
        continue;
      }
      // next lands one past the NUL, and it fits uint16_t because the buffer holds 65520 bytes.
      reader.next = uint16_t(static_cast<const uint8_t*>(nul) - reader.buffer + 1);
      reader.textEnded = true;
      break;
    }
    // The byte takeByte returns here is consumed and checked by itself; the next pass searches the
    // refilled rest.
    int c = takeByte(reader);
    if (c == kEndOfPacket || c == 0) reader.textEnded = true;
  }
}

bool packetIsWhole(std::string_view path) {
  // The local reader's destructor closes and frees on every return path.
  PacketReader reader;
  reader.path = std::string(path);
  reader.handle = dosOpen(path, kDosReadOutside);
  if (reader.handle < 0) return false;
  reader.buffer = static_cast<uint8_t*>(allocBlock(kPacketBufferSize));
  PacketHeader header;
  if (!readPacketHeader(reader, header)) return false;
  PackedMessage message;
  std::string areaLine;
  // Each pass skips the previous text; the loop ends at the end marker, at the end of the file, or
  // at a cut.
  while (readMessageHead(reader, message, areaLine)) {
  }
  return !reader.cut;
}

void finishPacket(PacketReader& reader) {
  release(reader);
  deleteFile(reader.path);
}

}  // namespace carrack
