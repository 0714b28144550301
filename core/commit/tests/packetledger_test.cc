#include "core/commit/packetledger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// The identity depends on the bytes alone, on either side of the windows
// the file is read through: the same bytes under another name give the
// same identity, one byte changed anywhere another.
TEST(PacketIdentity, SameBytesSameIdentityOneByteChangedAnother) {
  TempDir dir;
  for (size_t size : {size_t(0), size_t(31), size_t(33), size_t(1 << 20), size_t((1 << 20) + 17),
                      size_t(3 * (1 << 20) + 5)}) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 7) & 0xFF);
    writeFile(dir / "P", bytes);
    PacketIdentity mapped;
    ASSERT_TRUE(identifyPacket(dir / "P", mapped));
    EXPECT_EQ(mapped.size, size);
    writeFile(dir / "COPY", bytes);
    PacketIdentity copy;
    ASSERT_TRUE(identifyPacket(dir / "COPY", copy));
    EXPECT_EQ(copy, mapped) << size;
    if (size == 0) continue;
    for (size_t at : {size_t(0), size / 2, size - 1}) {
      std::string changed = bytes;
      changed[at] = char(changed[at] ^ 1);
      writeFile(dir / "Q", changed);
      PacketIdentity other;
      ASSERT_TRUE(identifyPacket(dir / "Q", other));
      EXPECT_NE(other, mapped) << size << " at " << at;
    }
  }
}

TEST(PacketLedger, RemembersConsumedPacketsAndProgressAcrossOpens) {
  TempDir dir;
  PacketIdentity a{1, 10}, b{2, 20};
  {
    PacketLedger ledger;
    ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
    bool resumed = true, dropped = true;
    ledger.begin(a, resumed, dropped);
    EXPECT_FALSE(resumed);
    ASSERT_TRUE(ledger.setPending(3, 7, 99, 500));
  }
  PacketLedger ledger;
  ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
  bool resumed = false, dropped = false;
  PacketProgress p = ledger.begin(a, resumed, dropped);
  EXPECT_TRUE(resumed);
  EXPECT_EQ(p.area, 3u);
  EXPECT_EQ(p.done, 7u);
  EXPECT_TRUE(p.pending);
  EXPECT_EQ(p.pendingInode, 99u);
  ASSERT_TRUE(ledger.finish());
  EXPECT_TRUE(ledger.consumed(a));
  EXPECT_FALSE(ledger.consumed(b));
  ledger.begin(b, resumed, dropped);
  EXPECT_FALSE(resumed);
}

// The conferences a packet left unclaimed: kept per packet across opens,
// replaced whole by each write (so writing a list again changes nothing),
// and never in the bytes an older version reads (header and ring).
TEST(PacketLedger, UnclaimedConferencesPerPacket) {
  TempDir dir;
  PacketIdentity a{1, 10}, b{2, 20}, notConsumed{3, 30};
  std::string before;
  {
    PacketLedger ledger;
    ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
    ASSERT_TRUE(ledger.remember(a));
    ASSERT_TRUE(ledger.remember(b));
    before = readFile(dir / "HOST.DRY");
    EXPECT_TRUE(ledger.unclaimed(a).empty());
    ASSERT_TRUE(ledger.setUnclaimed(a, {9, 3, 700}));
    ASSERT_TRUE(ledger.setUnclaimed(b, {3}));
    // Noted before its packet is consumed, as a commit's list does.
    ASSERT_TRUE(ledger.setUnclaimed(notConsumed, {4, 5, 6}));
    ASSERT_TRUE(ledger.setUnclaimed(a, {9, 3, 700}));
  }
  EXPECT_EQ(readFile(dir / "HOST.DRY").substr(0, before.size()), before);
  struct Case {
    const char* name;
    PacketIdentity id;
    std::vector<uint32_t> write;  // written when not empty or `clear`
    bool clear;
    std::vector<uint32_t> a, b, other;
  };
  const Case cases[] = {
      {"as written, in order", {}, {}, false, {3, 9, 700}, {3}, {4, 5, 6}},
      {"a list shrinks", a, {9, 700}, false, {9, 700}, {3}, {4, 5, 6}},
      {"a list grows", b, {3, 8}, false, {9, 700}, {3, 8}, {4, 5, 6}},
      {"a list is emptied", a, {}, true, {}, {3, 8}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      PacketLedger ledger;
      ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
      if (!c.write.empty() || c.clear) {
        ASSERT_TRUE(ledger.setUnclaimed(c.id, c.write));
      }
    }
    PacketLedger ledger;
    ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
    EXPECT_EQ(ledger.unclaimed(a), c.a);
    EXPECT_EQ(ledger.unclaimed(b), c.b);
    EXPECT_EQ(ledger.unclaimed(notConsumed), c.other);
    EXPECT_TRUE(ledger.consumed(a) && ledger.consumed(b));
  }
}

// A full table makes room with the lists of the packets consumed longest
// ago; the newest lists stay whole.
TEST(PacketLedger, AFullUnclaimedTableDropsTheOldestLists) {
  TempDir dir;
  PacketLedger ledger;
  ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
  std::vector<uint32_t> many;
  for (uint32_t c = 0; c < 2000; ++c) many.push_back(c);
  for (uint64_t p = 1; p <= 3; ++p) {
    ASSERT_TRUE(ledger.remember({p, p}));
    ASSERT_TRUE(ledger.setUnclaimed({p, p}, many));
  }
  EXPECT_TRUE(ledger.unclaimed({1, 1}).empty());
  EXPECT_EQ(ledger.unclaimed({2, 2}), many);
  EXPECT_EQ(ledger.unclaimed({3, 3}), many);
}

// A packet taken again for the conferences it left unclaimed is resumed as
// such, and not as the first conversion of the same packet; a packet
// consumed but still in hand is not reported as given up.
TEST(PacketLedger, TakenAgainIsResumedOnlyAsTakenAgain) {
  TempDir dir;
  PacketIdentity a{1, 10};
  {
    PacketLedger ledger;
    ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
    ASSERT_TRUE(ledger.remember(a));
    bool resumed = true, dropped = true;
    ledger.begin(a, resumed, dropped, true);
    EXPECT_FALSE(resumed);
    ASSERT_TRUE(ledger.setArea(2));
  }
  {
    PacketLedger ledger;
    ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
    bool resumed = false, dropped = true;
    PacketProgress p = ledger.begin(a, resumed, dropped, true);
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(p.again);
    EXPECT_EQ(p.area, 2u);
  }
  PacketLedger ledger;
  ASSERT_TRUE(ledger.open(dir / "HOST.DRY"));
  bool resumed = true, dropped = true;
  PacketProgress p = ledger.begin(a, resumed, dropped);
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(dropped) << "a packet consumed is not given up";
  EXPECT_EQ(p.area, 0u);
  EXPECT_FALSE(p.again);
}

}  // namespace
}  // namespace carrack
