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
