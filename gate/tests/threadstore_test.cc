#include "gate/threadstore.h"

#include <gtest/gtest.h>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

TEST(ThreadStore, RemembersMsgidsAcrossRunsByConferenceAndNumber) {
  TempDir dir;
  {
    ThreadStore store;
    ASSERT_TRUE(store.open("HOST.THR"));
    EXPECT_EQ(store.takeNumber(), 1u);
    ASSERT_TRUE(store.remember(3, 1, "2:250/30 1e90dd00"));
    EXPECT_EQ(store.takeNumber(), 2u);
    ASSERT_TRUE(store.remember(5, 2, ""));
    ASSERT_TRUE(store.save());
  }
  ThreadStore reader;
  ASSERT_TRUE(reader.load("HOST.THR"));
  EXPECT_EQ(reader.msgidOf(3, 1), "2:250/30 1e90dd00");
  EXPECT_EQ(reader.msgidOf(5, 2), "");
  EXPECT_EQ(reader.msgidOf(5, 1), "");
  EXPECT_EQ(reader.msgidOf(3, 2), "");
  // The count goes on where it stood.
  ThreadStore again;
  ASSERT_TRUE(again.open("HOST.THR"));
  EXPECT_EQ(again.takeNumber(), 3u);
}

TEST(ThreadStore, AStoppedRunLeavesTheCountWhereItWasSaved) {
  TempDir dir;
  {
    ThreadStore store;
    ASSERT_TRUE(store.open("HOST.THR"));
    store.takeNumber();
    ASSERT_TRUE(store.remember(1, 1, "1:2/3 00000001"));
    ASSERT_TRUE(store.save());
    store.takeNumber();
    ASSERT_TRUE(store.remember(1, 2, "1:2/3 00000002"));
    // No save: the run stopped before its messages reached a reader.
  }
  ThreadStore store;
  ASSERT_TRUE(store.open("HOST.THR"));
  EXPECT_EQ(store.takeNumber(), 2u);
  ASSERT_TRUE(store.remember(1, 2, "1:2/3 00000009"));
  ASSERT_TRUE(store.save());
  ThreadStore reader;
  ASSERT_TRUE(reader.load("HOST.THR"));
  EXPECT_EQ(reader.msgidOf(1, 2), "1:2/3 00000009");
}

TEST(ThreadStore, TheRingForgetsTheOldest) {
  TempDir dir;
  ThreadStore store;
  ASSERT_TRUE(store.open("HOST.THR"));
  for (uint32_t i = 1; i <= ThreadStore::kEntries + 2; ++i) {
    uint32_t n = store.takeNumber();
    ASSERT_EQ(n, i);
    ASSERT_TRUE(store.remember(7, n, "1:2/3 " + std::to_string(n)));
  }
  ASSERT_TRUE(store.save());
  ThreadStore reader;
  ASSERT_TRUE(reader.load("HOST.THR"));
  EXPECT_EQ(reader.msgidOf(7, 1), "");
  EXPECT_EQ(reader.msgidOf(7, 2), "");
  EXPECT_EQ(reader.msgidOf(7, 3), "1:2/3 3");
  EXPECT_EQ(reader.msgidOf(7, ThreadStore::kEntries + 2), "1:2/3 " + std::to_string(ThreadStore::kEntries + 2));
  EXPECT_TRUE(ThreadStore().load("MISSING.THR"));
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

using namespace carrack::testing;

TEST(ThreadStore, NumberFields) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"      42", 42},  {"42      ", 42}, {"1234567", 1234567}, {"99999999", 99999999}, {"123456789", 0},
      {"        ", 0},   {"", 0},          {"x12", 0},           {"12x4", 12},           {"   0", 0},
  };
  for (auto [field, number] : cases) EXPECT_EQ(qwkNumberOf(field), number) << '"' << field << '"';
}

// The form CORSAIR and DRYDOCK use: noted in memory, answered at once, and
// the whole store written by whoever commits it.
TEST(ThreadStore, NotedEntriesAreAnsweredAtOnceAndCarriedByTheBytes) {
  TempDir dir;
  ThreadStore store;
  ASSERT_TRUE(store.load("HOST.THH"));
  EXPECT_EQ(store.noted(), 0u);
  store.note(1, 10, "1:2/3 0000000a");
  store.note(1, 11, "");
  store.note(2, 10, "2:5/6 deadbeef");
  store.note(1, 0, "1:2/3 ffffffff");  // no number: nothing to name it by
  EXPECT_EQ(store.noted(), 3u);
  EXPECT_EQ(store.msgidOf(1, 10), "1:2/3 0000000a");
  EXPECT_EQ(store.msgidOf(2, 10), "2:5/6 deadbeef");
  EXPECT_EQ(store.msgidOf(1, 11), "");
  writeFile(dir / "HOST.THH", store.bytes());

  ThreadStore again;
  ASSERT_TRUE(again.load("HOST.THH"));
  EXPECT_EQ(again.msgidOf(1, 10), "1:2/3 0000000a");
  EXPECT_EQ(again.msgidOf(2, 10), "2:5/6 deadbeef");
  // A message of a number seen before answers for it from now on, also
  // when it has no MSGID.
  again.note(1, 10, "");
  again.note(2, 10, "2:5/6 00000001");
  EXPECT_EQ(again.msgidOf(1, 10), "");
  writeFile(dir / "HOST.THH", again.bytes());
  ThreadStore third;
  ASSERT_TRUE(third.load("HOST.THH"));
  EXPECT_EQ(third.msgidOf(1, 10), "");
  EXPECT_EQ(third.msgidOf(2, 10), "2:5/6 00000001");
}

TEST(ThreadStore, NotedEntriesGoRoundTheRing) {
  TempDir dir;
  ThreadStore store;
  ASSERT_TRUE(store.load("HOST.THH"));
  for (uint32_t n = 1; n <= ThreadStore::kEntries + 5; ++n) store.note(4, n, "1:2/3 " + std::to_string(n));
  // What the ring no longer holds is forgotten at once: a run of any
  // length keeps no more than the ring.
  EXPECT_EQ(store.msgidOf(4, 5), "");
  EXPECT_EQ(store.numberOf(4, "1:2/3 5"), 0u);
  EXPECT_EQ(store.msgidOf(4, 6), "1:2/3 6");
  EXPECT_EQ(store.numberOf(4, "1:2/3 6"), 6u);
  const std::string bytes = store.bytes();
  EXPECT_EQ(bytes.size(), 32u + 96u * ThreadStore::kEntries);
  writeFile(dir / "HOST.THH", bytes);
  ThreadStore again;
  ASSERT_TRUE(again.load("HOST.THH"));
  EXPECT_EQ(again.msgidOf(4, 5), "");
  EXPECT_EQ(again.msgidOf(4, 6), "1:2/3 6");
  EXPECT_EQ(again.msgidOf(4, ThreadStore::kEntries + 5), "1:2/3 " + std::to_string(ThreadStore::kEntries + 5));
  // The ring goes on where it stopped: the next entry replaces the oldest.
  again.note(4, 100000, "1:2/3 new");
  writeFile(dir / "HOST.THH", again.bytes());
  ThreadStore third;
  ASSERT_TRUE(third.load("HOST.THH"));
  EXPECT_EQ(third.msgidOf(4, 6), "");
  EXPECT_EQ(third.msgidOf(4, 7), "1:2/3 7");
  EXPECT_EQ(third.msgidOf(4, 100000), "1:2/3 new");
}

// A MSGID longer than an entry holds would come back cut, naming another
// message: it is kept as none, by both forms.
TEST(ThreadStore, AMsgidTooLongForAnEntryIsKeptAsNone) {
  TempDir dir;
  const std::string fits = "1:2/3 " + std::string(83, 'a');  // 89 characters
  const std::string tooLong = fits + "b";
  {
    ThreadStore store;
    ASSERT_TRUE(store.open("HOST.THR"));
    ASSERT_TRUE(store.remember(1, 1, fits));
    ASSERT_TRUE(store.remember(1, 2, tooLong));
    ASSERT_TRUE(store.save());
  }
  ThreadStore reader;
  ASSERT_TRUE(reader.load("HOST.THR"));
  EXPECT_EQ(reader.msgidOf(1, 1), fits);
  EXPECT_EQ(reader.msgidOf(1, 2), "");
  reader.note(1, 1, tooLong);
  EXPECT_EQ(reader.msgidOf(1, 1), "");
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

using namespace carrack::testing;

// The way back: the number of the message remembered with a MSGID, in its
// conference, while the number still names that message.
TEST(ThreadStore, TheNumberOfAMsgid) {
  TempDir dir;
  ThreadStore store;
  ASSERT_TRUE(store.load("HOST.THH"));
  store.note(3, 7, "1:2/3 00000007");
  store.note(3, 8, "1:2/3 00000008");
  store.note(3, 9, "1:2/3 00000009");
  store.note(3, 9, "1:2/3 00000010");  // number 9 taken by a later message
  writeFile(dir / "HOST.THH", store.bytes());
  ThreadStore again;
  ASSERT_TRUE(again.load("HOST.THH"));
  for (ThreadStore* s : {&store, &again}) {
    EXPECT_EQ(s->numberOf(3, "1:2/3 00000007"), 7u);
    EXPECT_EQ(s->numberOf(3, "1:2/3 00000010"), 9u);
    EXPECT_EQ(s->numberOf(3, "1:2/3 00000009"), 0u);
    EXPECT_EQ(s->numberOf(4, "1:2/3 00000007"), 0u);
    EXPECT_EQ(s->numberOf(3, ""), 0u);
    EXPECT_EQ(s->numberOf(3, "1:2/3 99999999"), 0u);
  }
}

}  // namespace
}  // namespace carrack
