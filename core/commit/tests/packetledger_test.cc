#include "core/commit/packetledger.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::TempDir;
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

}  // namespace
}  // namespace carrack
