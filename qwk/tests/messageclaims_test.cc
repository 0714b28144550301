#include "qwk/messageclaims.h"

#include <gtest/gtest.h>

#include <vector>

namespace carrack {
namespace {

// Claims in order, each with whether it is taken: repeats and overlaps on
// either side are refused, neighbours merge and still refuse what they hold.
TEST(MessageClaims, EachBlockOnce) {
  struct Claim {
    int64_t first, count;
    bool taken;
  };
  const std::vector<Claim> claims = {
      {10, 3, true},    // 10..12
      {10, 3, false},   // the same again
      {12, 1, false},   // its last block
      {8, 3, false},    // ends inside it
      {13, 2, true},    // right after it: 13..14
      {7, 3, true},     // right before it: 7..9
      {5, 3, false},    // into 7
      {14, 1, false},   // inside the merged range
      {2, 1, true},     // far before
      {3, 0, true},     // a count below 1 is one block
      {3, 1, false},
      {100, 600, true},
      {699, 1, false},
      {700, 1, true},
  };
  MessageClaims c;
  for (const Claim& k : claims) {
    EXPECT_EQ(c.claim(k.first, k.count), k.taken) << k.first << "+" << k.count;
  }
  for (int64_t b : {2, 3, 7, 14, 100, 699, 700}) EXPECT_TRUE(c.holds(b)) << b;
  for (int64_t b : {1, 4, 6, 15, 99, 701}) EXPECT_FALSE(c.holds(b)) << b;
  c.clear();
  EXPECT_FALSE(c.holds(10));
  EXPECT_TRUE(c.claim(10, 3));
}

}  // namespace
}  // namespace carrack
