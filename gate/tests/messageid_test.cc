/*
 * Tests that MessageSerials never hands out a serial twice: within one run, across a run started
 * later, across two runs open together, and after a run that stopped after one serial. It also
 * checks how the MSGID and REPLY kludge lines are formatted.
 */
#include "gate/messageid.h"

#include <gtest/gtest.h>
#include <time.h>

#include <set>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// Reads the counter file as a 4-byte little-endian number; any other size reads as 0, which fails
// the final comparison.
uint32_t storedCounter() {
  std::string b = readFile(kSerialFileName);
  if (b.size() != 4) return 0;
  return uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 |
         uint32_t(uint8_t(b[3])) << 24;
}

TEST(MessageSerials, NoSerialTwiceAcrossRunsAndStops) {
  TempDir dir;
  std::set<uint32_t> seen;
  // Taken before the first serial, so the check at the end of the block shows that serials start
  // at or after the clock's seconds.
  const uint32_t before = uint32_t(time(nullptr));
  {
    MessageSerials run;
    uint32_t s;
    for (int i = 0; i < 5000; ++i) {
      ASSERT_TRUE(run.next(s));
      EXPECT_TRUE(seen.insert(s).second) << s;
    }
    // Started from the clock: a lost counter file does not bring serials back.
    EXPECT_GE(*seen.begin(), before);
  }
  // Two runs at once, and a run that stopped after one serial.
  MessageSerials a, b, stopped;
  uint32_t s;
  ASSERT_TRUE(stopped.next(s));
  EXPECT_TRUE(seen.insert(s).second);
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(a.next(s));
    EXPECT_TRUE(seen.insert(s).second) << s;
    ASSERT_TRUE(b.next(s));
    EXPECT_TRUE(seen.insert(s).second) << s;
  }
  // The stored counter must lie beyond every serial handed out, so a run that starts from the file
  // cannot repeat one.
  EXPECT_GT(storedCounter(), *seen.rbegin());
}

TEST(MessageSerials, KludgeLines) {
  // The serial is printed as eight lowercase hex digits, and a point of 0 is left out of the
  // address.
  EXPECT_EQ(msgidKludge({2, 250, 30, 0}, 0x1e90dd00), "\x01MSGID: 2:250/30 1e90dd00\r");
  EXPECT_EQ(msgidKludge({1, 2, 3, 4}, 7), "\x01MSGID: 1:2/3.4 00000007\r");
  EXPECT_EQ(replyKludge("2:250/30.0 1e90dd00"), "\x01REPLY: 2:250/30.0 1e90dd00\r");
}

}  // namespace
}  // namespace carrack
