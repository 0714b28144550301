/*
 * Checks encodeMsbin and decodeMsbin, the conversion between int32_t and the four-byte MsbinBytes
 * form. They are tested against a table, against the qwkfixtures encoder, and on bytes that no
 * encoder writes.
 */
#include "qwk/msbin.h"

#include <gtest/gtest.h>

#include <limits>

#include "testing/qwkfixtures.h"

namespace carrack {
namespace {

// `decoded` is what the bytes read back as; it differs from `value` where the encoding cannot hold
// every bit of it.
struct MsbinCase {
  int32_t value;
  MsbinBytes bytes;
  int32_t decoded;
};

const MsbinCase kCases[] = {
    {0, {0x00, 0x00, 0x00, 0x00}, 0},
    {1, {0x00, 0x00, 0x00, 0x81}, 1},
    {2, {0x00, 0x00, 0x00, 0x82}, 2},
    {3, {0x00, 0x00, 0x40, 0x82}, 3},
    {5, {0x00, 0x00, 0x20, 0x83}, 5},
    {10, {0x00, 0x00, 0x20, 0x84}, 10},
    {1000, {0x00, 0x00, 0x7A, 0x8A}, 1000},
    {65535, {0x00, 0xFF, 0x7F, 0x90}, 65535},
    {8388607, {0xFE, 0xFF, 0x7F, 0x97}, 8388607},
    {16777217, {0x00, 0x00, 0x00, 0x99}, 16777216},  // truncated, not rounded
    {16777219, {0x01, 0x00, 0x00, 0x99}, 16777218},
    {-1, {0x00, 0x00, 0x80, 0x81}, -1},
    {-1000, {0x00, 0x00, 0xFA, 0x8A}, -1000},
    {std::numeric_limits<int32_t>::min(), {0x00, 0x00, 0x80, 0xA0},
     std::numeric_limits<int32_t>::min()},
};

TEST(Msbin, EncodesAndDecodesTable) {
  for (const auto& c : kCases) {
    // SCOPED_TRACE names the failing value in each message.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(encodeMsbin(c.value), c.bytes);
    EXPECT_EQ(decodeMsbin(c.bytes), c.decoded);
  }
}

TEST(Msbin, AgreesWithFixtureForExactValues) {
  for (int32_t v : {1, 2, 3, 7, 129, 4097, 65535, 65536, 123456, 8388607, -77}) {
    SCOPED_TRACE(v);
    MsbinBytes b = encodeMsbin(v);
    EXPECT_EQ(std::string(b.begin(), b.end()), testing::msbinBytes(v));
  }
}

// Decoding must stay within int32_t: fractions give their integer part, and values at or beyond
// 2^31 give the limit of their sign.
TEST(Msbin, DecodesDamagedBytesWithinRange) {
  struct {
    MsbinBytes bytes;
    int32_t value;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x80}, 0},  // 0.5: the integer part
      {{0xFF, 0xFF, 0x7F, 0x01}, 0},  // tiny
      {{0x00, 0x00, 0x00, 0xA0}, std::numeric_limits<int32_t>::max()},  // 2^31
      {{0xFF, 0xFF, 0xFF, 0xFF}, std::numeric_limits<int32_t>::min()},
      {{0xFF, 0xFF, 0x7F, 0xFF}, std::numeric_limits<int32_t>::max()},
      {{0xFF, 0xFF, 0x7F, 0x9F}, 2147483520},  // largest below 2^31
  };
  for (const auto& c : cases) EXPECT_EQ(decodeMsbin(c.bytes), c.value);
}

}  // namespace
}  // namespace carrack
