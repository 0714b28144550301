/*
 * Draws the editors' "Record n of m" counter and the vertical scroll bar with its thumb, and
 * computes a record's CRC-32. thumbRow places the thumb in proportion to the position.
 */
#include "programs/rigging/recordposition.h"

#include <zlib.h>

#include <cstdio>

#include "core/screen/screen.h"
#include "programs/rigging/desktop.h"

namespace carrack {

int thumbRow(uint16_t position, uint16_t base, uint16_t last, uint16_t top, uint16_t bottom) {
  // With a single record the thumb sits at the top, and the division below never divides by zero.
  if (last == base) return top;
  int64_t span = int64_t(bottom) - top;
  // For example, position 5, base 0, last 10 and rows 4..22 give 4 + 18 * 5 / 10 = 13; 64-bit
  // arithmetic keeps the product in range.
  return int(top + span * (int64_t(position) - base) / (int64_t(last) - base));
}

void showRecordPosition(uint16_t position, uint16_t base, uint16_t last, uint16_t column, uint16_t top,
                        uint16_t bottom) {
  currentAttr = colours::recordPosition;
  // With base 0 the indexes are shown counted from 1.
  unsigned n = base == 0 ? position + 1u : position;
  unsigned m = base == 0 ? last + 1u : last;
  char text[32];
  snprintf(text, sizeof text, "Record %5u of %5u", n, m);
  moveCursor(58, 2);
  screenWrite(text);
  if (last != base) {
    writeDirect(column, top - 1, colours::scrollTrack, "\x18");
    writeDirect(column, bottom + 1, colours::scrollTrack, "\x19");
    int thumb = thumbRow(position, base, last, top, bottom);
    for (int r = top; r <= bottom; ++r) {
      if (r == thumb) {
        writeDirect(column, r, colours::scrollThumb, "\x08");
      } else {
        writeDirect(column, r, colours::scrollTrack, "\xB1");
      }
    }
  }
  // The mask keeps the foreground bits and bit 7 but clears bits 4 to 6.
  currentAttr &= 0x8F;  // background back to black
}

uint32_t recordChecksum(const void* bytes, size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const Bytef* p = static_cast<const Bytef*>(bytes);
  while (length > 0) {
    // zlib's crc32 takes a uInt length, so the input is fed in chunks of at most 2^30 bytes.
    uInt part = uInt(std::min<size_t>(length, 1u << 30));
    crc = crc32(crc, p, part);
    p += part;
    length -= part;
  }
  return uint32_t(crc);
}

}  // namespace carrack
