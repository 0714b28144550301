// The single-precision number of the old Microsoft BASICs, as QWK index
// records store their block numbers: byte 0-1 mantissa bits 0-15, byte 2 the
// sign (bit 7) and mantissa bits 16-22, byte 3 the exponent (0 = zero).
#pragma once
#include <array>
#include <cstdint>

namespace carrack {

using MsbinBytes = std::array<uint8_t, 4>;

// The four bytes of `value`; precision beyond 24 bits is truncated, not
// rounded (16777217 stores as 16777216).
MsbinBytes encodeMsbin(int32_t value);

// The integer part of the stored number. Values beyond the 32-bit range are
// clamped to it, so damaged bytes give a huge block number, never an overflow.
int32_t decodeMsbin(const uint8_t* bytes);
inline int32_t decodeMsbin(const MsbinBytes& bytes) { return decodeMsbin(bytes.data()); }

}  // namespace carrack
