/*
 * Converts between int32 and the four MSBIN bytes. The magnitude is normalized into a 24-bit
 * mantissa whose top bit is implied, and an exponent of 152 means the mantissa is the integer
 * itself.
 */
#include "qwk/msbin.h"

#include <limits>

namespace carrack {

MsbinBytes encodeMsbin(int32_t value) {
  if (value == 0) return {0, 0, 0, 0};
  uint8_t sign = value < 0 ? 1 : 0;
  uint32_t m = value < 0 ? uint32_t(-int64_t(value)) : uint32_t(value);
  // With m in [2^23, 2^24) the value is m * 2^(e - 152). Example: 1 shifts left 23 times, giving e
  // = 129 and the bytes {0, 0, 0, 129}.
  int e = 152;
  while (m < (1u << 23)) {
    m <<= 1;
    --e;
  }
  while (m >= (1u << 24)) {
    m >>= 1;
    ++e;
  }
  // Bit 23 is implied and not stored, and bit 7 of byte 2 holds the sign.
  return {uint8_t(m), uint8_t(m >> 8), uint8_t(sign * 128 + ((m >> 16) & 0x7F)), uint8_t(e)};
}

int32_t decodeMsbin(const uint8_t* bytes) {
  int e = bytes[3];
  if (e == 0) return 0;
  bool negative = (bytes[2] & 0x80) != 0;
  int64_t m = (int64_t(1) << 23) | int64_t(bytes[2] & 0x7F) << 16 | int64_t(bytes[1]) << 8 | bytes[0];
  if (e < 152) {
    int shift = 152 - e;
    // Shifting right by 24 or more leaves less than 1, so the integer part is 0.
    m = shift >= 24 ? 0 : m >> shift;
  } else {
    // 2^23 shifted by 9 or more no longer fits 32 bits; stop before it
    // could overflow the 64-bit intermediate as well.
    int shift = e - 152;
    m = shift > 9 ? int64_t(1) << 33 : m << shift;
  }
  if (negative) m = -m;
  if (m > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (m < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(m);
}

}  // namespace carrack
