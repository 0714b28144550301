#include "qwk/indexgenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/frame/runframe.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::listDir;
using testing::qwkMessage;
using testing::QwkTestMessage;
using testing::qwkIndexRecord;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class IndexGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setReportPauseMs(0);
    setConsoleSink([this](std::string_view s) { console_ += s; });
  }
  void TearDown() override { setConsoleSink({}); }

  // Runs the generator; the exit code of a stop, or -1 when it returned.
  int generate(const std::string& path, const std::string& name = "JOHN SMITH") {
    try {
      generateIndexes(path, name, name);
    } catch (const RunStop& stop) {
      return stop.exitCode;
    }
    return -1;
  }

  TempDir dir_;
  std::string console_;
};

std::string records(std::initializer_list<std::pair<int32_t, uint8_t>> list) {
  std::string s;
  for (auto [block, conf] : list) s += qwkIndexRecord(block, conf);
  return s;
}

TEST_F(IndexGeneratorTest, ConferencesComingBackShareOneIndex) {
  // Blocks: 2 conf 1 (3 body blocks), 6 conf 2, 7 conf 1 (1 body block).
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1, std::string(300, 'x')),
                                                     qwkMessage(2), qwkMessage(1, "last")}));
  EXPECT_EQ(generate("MESSAGES.DAT"), -1);
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"001.NDX", "002.NDX", "MESSAGES.DAT"}));
  EXPECT_EQ(readFile("001.NDX"), records({{2, 1}, {7, 1}}));
  EXPECT_EQ(readFile("002.NDX"), records({{6, 2}}));
  EXPECT_EQ(readFile("001.NDX").substr(0, 4), std::string("\x00\x00\x00\x82", 4));
  EXPECT_EQ(console_, "Generating indexes # 0               \r"
                      "Generating indexes # 1               \r"
                      "Generating indexes # 2               \r"
                      "Generating indexes # 1               \r");
}

TEST_F(IndexGeneratorTest, MessageAfterThreeBlockMessageIsAtBlockFive) {
  writeFile("MESSAGES.DAT",
            testing::qwkMessageFile({qwkMessage(0, std::string(256, 'y')), qwkMessage(0, "z")}));
  EXPECT_EQ(generate("MESSAGES.DAT"), -1);
  EXPECT_EQ(readFile("000.NDX"), records({{2, 0}, {5, 0}}));
}

TEST_F(IndexGeneratorTest, LargeConferenceNumbersGetConferenceByteZero) {
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(300), qwkMessage(1234), qwkMessage(255)}));
  EXPECT_EQ(generate("MESSAGES.DAT"), -1);
  EXPECT_EQ(readFile("300.NDX"), records({{2, 0}}));
  EXPECT_EQ(readFile("1234.NDX"), records({{3, 0}}));
  EXPECT_EQ(readFile("255.NDX"), records({{4, 255}}));
  EXPECT_FALSE(testing::pathExists("000.NDX"));
}

TEST_F(IndexGeneratorTest, PersonalIndexBySoundexOfUpperCasedToName) {
  writeFile("MESSAGES.DAT",
            testing::qwkMessageFile({qwkMessage(3, "", "john smith"), qwkMessage(3, "", "Jon Smyth"),
                                     qwkMessage(4, "", "John Snith"), qwkMessage(4, "", "Someone Else"),
                                     qwkMessage(4, "", "MARY JONES")}));
  try {
    generateIndexes("MESSAGES.DAT", "JOHN SMITH", "Mary Jones");
  } catch (const RunStop&) {
    FAIL();
  }
  EXPECT_EQ(readFile("PERSONAL.NDX"), records({{2, 3}, {3, 3}, {4, 4}, {6, 4}}));
  EXPECT_EQ(readFile("003.NDX"), records({{2, 3}, {3, 3}}));
  EXPECT_EQ(readFile("004.NDX"), records({{4, 4}, {5, 4}, {6, 4}}));
}

TEST_F(IndexGeneratorTest, NoPersonalIndexWithoutPersonalMessage) {
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(0, "", "Someone Else")}));
  EXPECT_EQ(generate("MESSAGES.DAT", "$$$$"), -1);
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"000.NDX", "MESSAGES.DAT"}));
}

TEST_F(IndexGeneratorTest, LastMessageWithoutBodyIsIndexed) {
  QwkTestMessage last = qwkMessage(9);
  last.blockCountText = "1";
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(9, "body"), last}));
  EXPECT_EQ(generate("MESSAGES.DAT"), -1);
  EXPECT_EQ(readFile("009.NDX"), records({{2, 9}, {4, 9}}));
}

TEST_F(IndexGeneratorTest, AppendsToExistingIndexFiles) {
  writeFile("001.NDX", records({{40, 1}}));
  writeFile("PERSONAL.NDX", records({{41, 1}}));
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1), qwkMessage(2, "", "Smith")}));
  EXPECT_EQ(generate("MESSAGES.DAT", "SMITH"), -1);
  EXPECT_EQ(readFile("001.NDX"), records({{40, 1}, {2, 1}}));
  EXPECT_EQ(readFile("002.NDX"), records({{3, 2}}));
  EXPECT_EQ(readFile("PERSONAL.NDX"), records({{41, 1}, {3, 2}}));
}

// Records of an existing index that cannot be carried over stop the run
// instead of going missing; the file stays as it was.
TEST_F(IndexGeneratorTest, AnExistingIndexThatCannotBeReadStopsTheRun) {
  std::filesystem::create_directory("001.NDX");
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1)}));
  EXPECT_EQ(generate("MESSAGES.DAT"), 1);
  EXPECT_NE(console_.find("Unable to read 001.NDX: Is a directory\r\n"), std::string::npos) << console_;
  EXPECT_TRUE(std::filesystem::is_directory("001.NDX"));
}

TEST_F(IndexGeneratorTest, IndexesGoNextToTheMessageFile) {
  testing::makeDirs("WORK");
  writeFile("WORK/MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(5, "", "John Smith")}));
  EXPECT_EQ(generate("WORK\\MESSAGES.DAT"), -1);
  EXPECT_EQ(listDir("WORK"), (std::vector<std::string>{"005.NDX", "MESSAGES.DAT", "PERSONAL.NDX"}));
  testing::makeDirs("other");
  writeFile("other/HOST.MSG", testing::qwkMessageFile({qwkMessage(6)}));
  EXPECT_EQ(generate(dir_.path() + "/other/HOST.MSG"), -1);
  EXPECT_EQ(listDir("other"), (std::vector<std::string>{"006.NDX", "HOST.MSG"}));
}

// A header that does not say how long its message is is left out with a
// line; the walk goes on at the next block that looks like a header, past
// body blocks that do not.
TEST_F(IndexGeneratorTest, BlockCountWithoutDigitsOrZeroIsLeftOutAndTheWalkGoesOn) {
  struct Case {
    std::string count;
    std::string why;
  } cases[] = {{"      ", "no block count"}, {"0     ", "block count 0"}, {"xx    ", "no block count"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    for (const auto& name : listDir(".")) std::remove(name.c_str());
    console_.clear();
    // The damaged message's body looks like a header whose count runs past
    // the end: not taken for one.
    QwkTestMessage broken = qwkMessage(2, std::string(8, ' ') + "12-24-9310:00" + std::string(95, ' ') + "999");
    broken.blockCountText = c.count;
    writeFile("MESSAGES.DAT",
              testing::qwkMessageFile({qwkMessage(1, "kept"), broken, qwkMessage(1, "found again")}));
    EXPECT_EQ(generate("MESSAGES.DAT"), -1);
    EXPECT_EQ(listDir("."), (std::vector<std::string>{"001.NDX", "MESSAGES.DAT"}));
    EXPECT_EQ(readFile("001.NDX"), records({{2, 1}, {6, 1}}));
    EXPECT_NE(console_.find("! Damaged message header in MESSAGES.DAT at block 4 (" + c.why +
                            "): the walk goes on at block 6\r\n"),
              std::string::npos)
        << console_;
  }
  // Nothing after it that looks like a header.
  for (const auto& name : listDir(".")) std::remove(name.c_str());
  console_.clear();
  QwkTestMessage last = qwkMessage(1, "lost");
  last.blockCountText = "0";
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1, "kept"), last}));
  EXPECT_EQ(generate("MESSAGES.DAT"), -1);
  EXPECT_EQ(readFile("001.NDX"), records({{2, 1}}));
  EXPECT_NE(console_.find("at block 4 (block count 0): no message after it"), std::string::npos) << console_;
  EXPECT_EQ(generateIndexes("MESSAGES.DAT", "X", "X"), 1u);
  // Blank blocks after the messages are padding: no line, nothing lost.
  for (const auto& name : listDir(".")) std::remove(name.c_str());
  console_.clear();
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1, "kept")}) + std::string(128, ' ') +
                                std::string(128, '\0') + std::string(128, '\x1a'));
  EXPECT_EQ(generateIndexes("MESSAGES.DAT", "X", "X"), 0u);
  EXPECT_EQ(readFile("001.NDX"), records({{2, 1}}));
  EXPECT_EQ(console_.find("Damaged"), std::string::npos) << console_;
}

// A count past the end of the file: that message is indexed (its reader
// names it), and the walk goes on at the next header instead of ending.
TEST_F(IndexGeneratorTest, BlockCountPastTheEndIndexesThatMessageAndGoesOn) {
  for (std::string count : {"5", "999999", "65535"}) {
    SCOPED_TRACE(count);
    for (const auto& name : listDir(".")) std::remove(name.c_str());
    QwkTestMessage big = qwkMessage(3, "short body");
    big.blockCountText = count;
    writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(3), big, qwkMessage(3, "after")}));
    EXPECT_EQ(generate("MESSAGES.DAT"), -1);
    EXPECT_EQ(readFile("003.NDX"), records({{2, 3}, {3, 3}, {5, 3}}));
  }
}

// The packet's own indexes, completed: every message whose header block no
// conference index lists gets a record at the end of its conference's
// index; what the indexes list stays as it was, once.
TEST_F(IndexGeneratorTest, SuppliedIndexesAreCompletedWithTheMessagesTheyLeaveOut) {
  // Blocks 2 and 3 conference 1, block 4 conference 2, block 5 conference 1.
  const std::string messages =
      testing::qwkMessageFile({qwkMessage(1), qwkMessage(1), qwkMessage(2), qwkMessage(1)});
  const std::string whole1 = records({{2, 1}, {3, 1}, {5, 1}});
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> supplied;
    std::vector<std::pair<std::string, std::string>> after;  // every index file afterwards
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"whole", {{"001.NDX", whole1}, {"002.NDX", records({{4, 2}})}},
       {{"001.NDX", whole1}, {"002.NDX", records({{4, 2}})}}, {}},
      {"one message left out",
       {{"001.NDX", records({{2, 1}, {5, 1}})}, {"002.NDX", records({{4, 2}})}},
       {{"001.NDX", records({{2, 1}, {5, 1}, {3, 1}})}, {"002.NDX", records({{4, 2}})}},
       {"! 1 messages of conference # 1 in no index of the packet (the first at block 3): added to 001.NDX"}},
      {"a conference left out",
       {{"001.NDX", whole1}},
       {{"001.NDX", whole1}, {"002.NDX", records({{4, 2}})}},
       {"! 1 messages of conference # 2 in no index of the packet (the first at block 4): added to 002.NDX"}},
      {"cut short in a record",
       {{"001.NDX", records({{2, 1}}) + records({{3, 1}}).substr(0, 3)}, {"002.NDX", records({{4, 2}})}},
       {{"001.NDX", records({{2, 1}, {3, 1}, {5, 1}})}, {"002.NDX", records({{4, 2}})}},
       {"! 2 messages of conference # 1 in no index of the packet (the first at block 3): added to 001.NDX"}},
      {"overlapping", {{"001.NDX", records({{2, 1}, {3, 1}, {4, 1}, {5, 1}})}, {"002.NDX", records({{4, 2}, {4, 2}})}},
       {{"001.NDX", records({{2, 1}, {3, 1}, {4, 1}, {5, 1}})}, {"002.NDX", records({{4, 2}, {4, 2}})}}, {}},
      {"listed by another conference's index", {{"001.NDX", records({{2, 1}, {3, 1}, {4, 1}, {5, 1}})}},
       {{"001.NDX", records({{2, 1}, {3, 1}, {4, 1}, {5, 1}})}}, {}},
      // Only <n>.NDX by the conference's number is read by the converters.
      {"listed only where no converter looks",
       {{"001.NDX", whole1}, {"2.NDX", records({{4, 2}})}, {"PERSONAL.NDX", records({{4, 2}})}},
       {{"001.NDX", whole1}, {"002.NDX", records({{4, 2}})}, {"2.NDX", records({{4, 2}})},
        {"PERSONAL.NDX", records({{4, 2}})}},
       {"! 1 messages of conference # 2 in no index of the packet (the first at block 4): added to 002.NDX"}},
      {"records past the end or before the first header", {{"001.NDX", records({{0, 1}, {1, 1}, {99, 1}})}},
       {{"001.NDX", records({{0, 1}, {1, 1}, {99, 1}, {2, 1}, {3, 1}, {5, 1}})}, {"002.NDX", records({{4, 2}})}},
       {"! 3 messages of conference # 1 in no index of the packet (the first at block 2): added to 001.NDX",
        "! 1 messages of conference # 2 in no index of the packet (the first at block 4): added to 002.NDX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& name : listDir(".")) std::remove(name.c_str());
    console_.clear();
    writeFile("MESSAGES.DAT", messages);
    for (const auto& [name, bytes] : c.supplied) writeFile(name, bytes);
    EXPECT_EQ(completeIndexes("MESSAGES.DAT"), 0u);
    std::vector<std::string> names = {"MESSAGES.DAT"};
    for (const auto& [name, bytes] : c.after) {
      names.push_back(name);
      EXPECT_EQ(readFile(name), bytes) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listDir("."), names);
    std::string lines;
    for (const std::string& line : c.lines) lines += line + "\r\n";
    EXPECT_EQ(console_, lines);
    // Complete now: a second walk adds nothing.
    console_.clear();
    EXPECT_EQ(completeIndexes("MESSAGES.DAT"), 0u);
    EXPECT_EQ(console_, "");
    for (const auto& [name, bytes] : c.after) EXPECT_EQ(readFile(name), bytes) << name;
  }
}

// A damaged header is named by the walk only when no index lists it: one
// an index lists is named by the reader that follows that index.
TEST_F(IndexGeneratorTest, CompletionNamesOnlyTheDamagedHeadersNoIndexLists) {
  QwkTestMessage broken = qwkMessage(1, "lost");
  broken.blockCountText = "0";
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1), broken, qwkMessage(1)}));
  writeFile("001.NDX", records({{2, 1}, {3, 1}, {5, 1}}));
  EXPECT_EQ(completeIndexes("MESSAGES.DAT"), 0u);
  EXPECT_EQ(console_, "");
  writeFile("001.NDX", records({{2, 1}, {5, 1}}));
  EXPECT_EQ(completeIndexes("MESSAGES.DAT"), 1u);
  EXPECT_EQ(console_, "! Damaged message header in MESSAGES.DAT at block 3 (block count 0): the walk goes on at block 5\r\n");
  EXPECT_EQ(readFile("001.NDX"), records({{2, 1}, {5, 1}}));
  // No message file to walk: left to the reader.
  console_.clear();
  std::remove("MESSAGES.DAT");
  EXPECT_EQ(completeIndexes("MESSAGES.DAT"), 0u);
  EXPECT_EQ(console_, "");
}

TEST_F(IndexGeneratorTest, FatalStopsOnTheConsoleWithExitCodeOne) {
  EXPECT_EQ(generate("MESSAGES.DAT"), 1);
  EXPECT_EQ(console_, "Cannot open: MESSAGES.DAT\r\n");

  console_.clear();
  writeFile("MESSAGES.DAT", "");
  EXPECT_EQ(generate("MESSAGES.DAT"), 1);
  EXPECT_EQ(console_, "MESSAGES.DAT packet header Read error!\r\n");

  console_.clear();
  writeFile("MESSAGES.DAT", std::string(127, ' '));  // not even a whole block 1
  EXPECT_EQ(generate("MESSAGES.DAT"), 1);
  EXPECT_EQ(console_, "MESSAGES.DAT packet header Read error!\r\n");

  console_.clear();
  writeFile("HOST.MSG", testing::qwkMessageFile({}, "HOST"));
  EXPECT_EQ(generate("HOST.MSG"), 1);
  EXPECT_EQ(console_, "Generating indexes # 0               \rUnexpected end of HOST.MSG\r\n");
  // The stop leaves no empty index behind that would pass for the packet's.
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"HOST.MSG", "MESSAGES.DAT"}));
}

TEST_F(IndexGeneratorTest, WalkGoesOnPastRecord65535) {
  // Block 2 claims 65534 blocks, so the next header is block 65536; it
  // claims 5 blocks, and the next header is block 65541, past what 16-bit
  // record numbers reach (a packet over 8 MB). Block 5 (where a wrapped
  // number would land) holds a header of conference 9.
  QwkTestMessage first = qwkMessage(1);
  first.blockCountText = "65534";
  std::string file = testing::qwkMessageFile({first});
  file.resize(128 * 4, ' ');
  file += testing::qwkHeaderBytes(qwkMessage(9));
  file.resize(size_t(128) * 65535, ' ');
  QwkTestMessage second = qwkMessage(2, std::string(4 * 128, 'b'));
  file += testing::qwkMessageBytes(second);
  file += testing::qwkMessageBytes(qwkMessage(1));
  writeFile("MESSAGES.DAT", file);
  EXPECT_EQ(generate("MESSAGES.DAT"), -1);
  EXPECT_EQ(listDir("."), (std::vector<std::string>{"001.NDX", "002.NDX", "MESSAGES.DAT"}));
  EXPECT_EQ(readFile("001.NDX"), records({{2, 1}, {65541, 1}}));
  EXPECT_EQ(readFile("002.NDX"), records({{65536, 2}}));
}

TEST_F(IndexGeneratorTest, GarbageEndsOrStopsWithinBounds) {
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 4000, '\0');
    for (auto& b : bytes) b = char(random() % 4 == 0 ? '0' + random() % 10 : random());
    for (const auto& name : listDir(".")) std::remove(name.c_str());
    writeFile("MESSAGES.DAT", bytes);
    int code = generate("MESSAGES.DAT");
    EXPECT_TRUE(code == -1 || code == 1) << code;
    for (const auto& name : listDir(".")) {
      if (name == "MESSAGES.DAT") continue;
      std::string index = readFile(name);
      EXPECT_FALSE(index.empty()) << name;
      EXPECT_EQ(index.size() % 5, 0u) << name;
    }
  }
}

}  // namespace
}  // namespace carrack
