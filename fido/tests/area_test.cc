/*
 * Tests the area layer against a fresh temporary directory. messageNumber collects the decimal
 * digits of a name, and forEachStoredMessage visits only regular files named like messages,
 * reporting each one's number and both its given and on-disk paths. lastMessageNumber takes the
 * larger of the high-water mark in 1.MSG and the highest listed number, and creates the mark in an
 * empty area.
 */
#include "fido/area.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fido/highwater.h"
#include "testing/runcapture.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::listDir;
using testing::makeDirs;
using testing::StatusCapture;
using testing::TempDir;
using testing::writeFile;

TEST(Area, MessageNumberFromTheDigitsOfTheName) {
  struct Case {
    const char* name;
    uint32_t number;
  } cases[] = {
      {"ABC.MSG", 0},   {"0012.MSG", 12},         {"123.MSG", 123}, {"1.msg", 1},
      {"A1B2.MSG", 12}, {"12.3.MSG", 123},        {"7", 7},         {".MSG", 0},
      {"99.M5G", 99},   {"4294967296.MSG", 0},    // wraps at 32 bits
      {"4294967295.msg", 4294967295u},
  };
  // Digits are gathered wherever they stand: "A1B2" gives 12, "12.3" gives 123, a name without
  // digits gives 0, and 4294967296 wraps to 0.
  for (const Case& c : cases) EXPECT_EQ(messageNumber(c.name), c.number) << c.name;
}

// Names in the order the directory gives them.
std::vector<std::string> directoryOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  return names;
}

TEST(Area, ListsRegularMsgFilesOnlyInDirectoryOrder) {
  TempDir dir;
  makeDirs("Echo/8.MSG");  // a directory named like a message
  for (const char* n : {"3.MSG", "4.msg", "5.Msg", "ABC.MSG", ".7.MSG", "notes.txt", "9.MSG.bak", "10.MS"})
    writeFile(std::string("Echo/") + n, "x");
  // A FIFO and two symbolic links also carry message names, and none of them may be listed.
  ASSERT_EQ(mkfifo("Echo/10.MSG", 0644), 0);
  ASSERT_EQ(symlink("Echo/nothing", "Echo/11.MSG"), 0);
  ASSERT_EQ(symlink("4.msg", "Echo/12.MSG"), 0);  // a link may lead out of the area: never one

  std::vector<std::string> listed;
  std::vector<uint32_t> numbers;
  EXPECT_TRUE(forEachStoredMessage("ECHO\\", [&](const StoredMessageEntry& e) {
    listed.push_back(e.name);
    numbers.push_back(e.number);
    EXPECT_EQ(e.path, "ECHO\\" + e.name);
    EXPECT_EQ(e.found, "Echo/" + e.name);
    return true;
  }));
  std::vector<std::string> expected;
  for (const std::string& n : directoryOrder("Echo"))
    if (n == "3.MSG" || n == "4.msg" || n == "5.Msg" || n == "ABC.MSG") expected.push_back(n);
  EXPECT_EQ(listed, expected);
  std::sort(numbers.begin(), numbers.end());
  // ABC.MSG has no digits, hence its 0.
  EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 3, 4, 5}));

  // The visitor may stop the listing.
  int seen = 0;
  // The visitor returns false on its second call, which ends the walk there.
  forEachStoredMessage("Echo/", [&](const StoredMessageEntry&) { return ++seen < 2; });
  EXPECT_EQ(seen, 2);
  // A missing directory makes the walk return false.
  EXPECT_FALSE(forEachStoredMessage("Missing/", [](const StoredMessageEntry&) { return true; }));
}

TEST(Area, NewMessagesFollowHighWaterOrHighestListed) {
  TempDir dir;
  StatusCapture status;
  makeDirs("a");
  testing::StoredMessageFixture mark;
  // The mark of 40 in 1.MSG is below the highest listed 57, so 57 wins; once it is raised to 60,
  // the mark wins.
  mark.replyTo = 40;
  writeFile("a/1.MSG", testing::storedMessageBytes(mark));
  for (int n : {2, 57, 13}) writeFile("a/" + std::to_string(n) + ".MSG", "x");
  EXPECT_EQ(highestListedNumber("a/"), 57u);
  EXPECT_EQ(lastMessageNumber("a/"), 57u);
  // New message paths are spelled with lower-case "msg".
  EXPECT_EQ(storedMessagePath("a/", 58), "a/58.msg");

  mark.replyTo = 60;
  writeFile("a/1.MSG", testing::storedMessageBytes(mark));
  EXPECT_EQ(lastMessageNumber("a/"), 60u);

  // An empty area gets its mark with 1; the first new message is 2.
  makeDirs("b");
  EXPECT_EQ(highestListedNumber("b/"), 0u);
  // Asking an empty area creates 1.msg as the mark and reports 1.
  EXPECT_EQ(lastMessageNumber("b/"), 1u);
  EXPECT_EQ(listDir("b"), std::vector<std::string>{"1.msg"});
}

TEST(Area, ListingALargeAreaVisitsEachFileOnce) {
  TempDir dir;
  makeDirs("big");
  const uint32_t kCount = 20000;
  for (uint32_t n = 1; n <= kCount; ++n) writeFile("big/" + std::to_string(n) + ".msg", "");
  uint64_t sum = 0;
  uint32_t visits = 0;
  forEachStoredMessage("big/", [&](const StoredMessageEntry& e) {
    sum += e.number;
    ++visits;
    return true;
  });
  EXPECT_EQ(visits, kCount);
  // 20000 files give 20000*20001/2 = 200,010,000, which a missed or repeated number could not
  // match alongside the visit count.
  EXPECT_EQ(sum, uint64_t(kCount) * (kCount + 1) / 2);
  EXPECT_EQ(highestListedNumber("big/"), kCount);
}

}  // namespace
}  // namespace carrack
