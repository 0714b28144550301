#include "gate/dupebase.h"

#include <gtest/gtest.h>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

TEST(DupeBase, KeysByMsgidElseByFields) {
  const uint64_t a = dupeKey("AREA:ONE", "1:2/3 1", "Ann", "All", "Hi", "07 Mar 93", "text");
  EXPECT_EQ(a, dupeKey("AREA:ONE", "1:2/3 1", "Bob", "All", "Other", "08 Mar 93", "other text"));
  EXPECT_NE(a, dupeKey("AREA:TWO", "1:2/3 1", "Ann", "All", "Hi", "07 Mar 93", "text"));
  EXPECT_NE(a, dupeKey("AREA:ONE", "1:2/3 2", "Ann", "All", "Hi", "07 Mar 93", "text"));
  const uint64_t b = dupeKey("AREA:ONE", "", "Ann", "All", "Hi", "07 Mar 93", "text");
  EXPECT_EQ(b, dupeKey("AREA:ONE", "", "Ann", "All", "Hi", "07 Mar 93", "text"));
  EXPECT_NE(b, dupeKey("AREA:ONE", "", "Ann", "All", "Hi", "07 Mar 93", "text!"));
  // Fields do not run into each other.
  EXPECT_NE(dupeKey("A", "", "Ann", "All", "", "", ""), dupeKey("A", "", "An", "nAll", "", "", ""));
}

TEST(DupeBase, RemembersAcrossRunsAndForgetsTheOldestWhenFull) {
  TempDir dir;
  DupeBase first;
  ASSERT_TRUE(first.load("HOST.DUP", 3));
  EXPECT_FALSE(first.seenOrAdd(1));
  EXPECT_TRUE(first.seenOrAdd(1));  // twice in one run
  EXPECT_FALSE(first.seenOrAdd(2));
  EXPECT_EQ(first.added(), 2u);
  writeFile("HOST.DUP", first.bytes());

  DupeBase second;
  ASSERT_TRUE(second.load("HOST.DUP", 3));
  EXPECT_TRUE(second.seenOrAdd(1));
  EXPECT_TRUE(second.seenOrAdd(2));
  EXPECT_FALSE(second.seenOrAdd(3));
  EXPECT_FALSE(second.seenOrAdd(4));  // full: 1 goes
  writeFile("HOST.DUP", second.bytes());

  DupeBase third;
  ASSERT_TRUE(third.load("HOST.DUP", 3));
  EXPECT_FALSE(third.seenOrAdd(1));
  writeFile("HOST.DUP", third.bytes());
  // A smaller ring keeps the newest keys.
  DupeBase smaller;
  ASSERT_TRUE(smaller.load("HOST.DUP", 2));
  EXPECT_TRUE(smaller.seenOrAdd(1));
  EXPECT_TRUE(smaller.seenOrAdd(4));
  EXPECT_FALSE(smaller.seenOrAdd(3));
  // Missing and foreign files are empty bases.
  DupeBase none;
  EXPECT_TRUE(none.load("NONE.DUP", 0));
  writeFile("JUNK.DUP", "not a dupe base");
  EXPECT_TRUE(none.load("JUNK.DUP", 0));
  EXPECT_FALSE(none.seenOrAdd(1));
}

}  // namespace
}  // namespace carrack
