/*
 * Tests the QWK index helpers: index file names, the five-byte QwkIndexRecord, and
 * ConferenceIndex. ConferenceIndex opens a conference's NDX file in a directory and returns its
 * block numbers one at a time through next.
 */
#include "qwk/qwkindex.h"

#include <gtest/gtest.h>

#include "core/files/dosfile.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(QwkIndex, FileNames) {
  struct {
    uint32_t conference;
    const char* name;
  } cases[] = {{0, "000.NDX"}, {7, "007.NDX"}, {12, "012.NDX"}, {300, "300.NDX"},
               {1234, "1234.NDX"}, {65535, "65535.NDX"}};
  // Numbers are padded to three digits; the string form pads short text but keeps "0042" as given.
  for (const auto& c : cases) EXPECT_EQ(indexFileName(c.conference), c.name);
  EXPECT_EQ(indexFileName(std::string_view("5")), "005.NDX");
  EXPECT_EQ(indexFileName(std::string_view("0042")), "0042.NDX");
  EXPECT_STREQ(kPersonalIndexName, "PERSONAL.NDX");
}

TEST(QwkIndex, RecordFields) {
  QwkIndexRecord r;
  r.setBlockNumber(2);
  r.setConferenceByte(7);
  // The record holds four bytes of the block number in MSBIN form, as in the msbin table for 2,
  // then the conference byte.
  EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), std::string("\x00\x00\x00\x82\x07", 5));
  EXPECT_EQ(r.blockNumber(), 2);
  EXPECT_EQ(r.conferenceByte(), 7);
}

TEST(ConferenceIndex, ListsBlockNumbersInFileOrder) {
  TempDir dir;
  setReportPauseMs(0);
  testing::makeDirs("WORK");
  std::string records;
  std::vector<int32_t> blocks;
  for (int32_t i = 0; i < 1100; ++i) {  // more than one buffer
    blocks.push_back(2 + 3 * i);
    records += testing::qwkIndexRecord(2 + 3 * i, 1);
  }
  writeFile("WORK/001.NDX", records + "xyz");  // a partial record is not read
  ConferenceIndex index;
  // The directory is given with a backslash separator.
  ASSERT_TRUE(index.open("WORK\\", 1));
  std::vector<int32_t> got;
  int32_t block = 0;
  while (index.next(block)) got.push_back(block);
  EXPECT_EQ(got, blocks);
  EXPECT_FALSE(index.next(block));
}

TEST(ConferenceIndex, MissingOrEmptyIndexHasNoMessages) {
  TempDir dir;
  setReportPauseMs(0);
  ConferenceIndex index;
  // A failed open leaves next returning false.
  EXPECT_FALSE(index.open("", 3));
  int32_t block = 0;
  EXPECT_FALSE(index.next(block));
  writeFile("003.ndx", "");  // found whatever the case
  ASSERT_TRUE(index.open("", 3));
  EXPECT_FALSE(index.next(block));
}

}  // namespace
}  // namespace carrack
