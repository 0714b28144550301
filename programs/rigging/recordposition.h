// The record counter and scroll bar of the record editors, and the checksum
// that tells whether an edited record changed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace carrack {

// "Record nnnnn of mmmmm" at (58, 2) (numbers from 1 when base is 0), and
// unless there is only one record a bar in `column` from top - 1 to
// bottom + 1 with the thumb at the position's place.
void showRecordPosition(uint16_t position, uint16_t base, uint16_t last, uint16_t column, uint16_t top,
                        uint16_t bottom);

// The row of the thumb for that position.
int thumbRow(uint16_t position, uint16_t base, uint16_t last, uint16_t top, uint16_t bottom);

// The CRC-32 of zlib (ISO-HDLC) over the bytes.
uint32_t recordChecksum(const void* bytes, size_t length);

}  // namespace carrack
