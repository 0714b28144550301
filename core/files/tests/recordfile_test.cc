#include "core/files/recordfile.h"

#include <gtest/gtest.h>

#include "core/files/dosfile.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::string records(int n, int size) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string(size_t(size), char('A' + i));
  return s;
}

TEST(RecordFile, CapacityIsCapped) {
  TempDir dir;
  writeFile("CARRACK.BBS", "");
  RecordFile f;
  rfOpen(f, "CARRACK.BBS", 300, 729);
  EXPECT_EQ(f.capacity, 89);
  rfClose(f);
  rfOpen(f, "carrack.bbs", 512, 128);
  EXPECT_EQ(f.capacity, 508);
  rfClose(f);
}

TEST(RecordFile, ScanStopsAtEndAndLeavesRecord) {
  TempDir dir;
  writeFile("HOST.PNT", records(3, 361) + "xx");  // a partial record is ignored
  RecordFile f;
  rfOpen(f, "HOST.PNT", 100, 361);
  ASSERT_FALSE(rfStatus());
  char rec[361];
  for (int i = 0; i < 3; ++i) {
    rfRead(f, rec);
    ASSERT_FALSE(rfStatus());
    EXPECT_EQ(rec[0], 'A' + i);
  }
  rec[0] = '?';
  rfRead(f, rec);
  EXPECT_TRUE(rfStatus());
  EXPECT_EQ(rec[0], '?');
  rfRead(f, rec);
  EXPECT_TRUE(rfStatus());
  rfClose(f);
}

TEST(RecordFile, UpdateInPlaceChangesOnlyThatRecord) {
  TempDir dir;
  std::string original = records(10, 16);
  writeFile("a.dat", original);
  RecordFile f;
  rfOpen(f, "a.dat", 100, 16);
  char rec[16];
  while (true) {
    rfRead(f, rec);
    if (rfStatus()) break;
    if (rfPosition(f) == 6) {  // just read record 5
      rec[3] = '*';
      rfSeek(f, uint16_t(rfPosition(f) - 1));
      rfWrite(f, rec);
    }
  }
  rfClose(f);
  std::string expected = original;
  expected[5 * 16 + 3] = '*';
  EXPECT_EQ(readFile("a.dat"), expected);
}

TEST(RecordFile, AppendOverwritesPartialTrailingRecord) {
  TempDir dir;
  writeFile("x.ndx", records(2, 5) + "zz");
  RecordFile f;
  rfOpen(f, "x.ndx", 10, 5);
  rfSeekEnd(f);
  EXPECT_EQ(rfPosition(f), 2u);
  rfWrite(f, "12345");
  rfWrite(f, "67890");
  rfClose(f);
  EXPECT_EQ(readFile("x.ndx"), records(2, 5) + "1234567890");
}

TEST(RecordFile, WritesFlushWhenTheBufferIsFull) {
  TempDir dir;
  rfCreateEmpty("big.dat");
  RecordFile f;
  rfOpen(f, "big.dat", 4, 2);
  for (int i = 0; i < 10; ++i) {
    char r[2] = {char('a' + i), char('0' + i)};
    rfWrite(f, r);
    EXPECT_FALSE(rfStatus());
  }
  rfClose(f);
  EXPECT_EQ(readFile("big.dat"), "a0b1c2d3e4f5g6h7i8j9");
}

TEST(RecordFile, SeekBackwardsReadsAQuarterBufferBefore) {
  TempDir dir;
  std::string data;
  for (int i = 0; i < 400; ++i) {
    data += char(i & 0xFF);
    data += char(i >> 8);
  }
  writeFile("r.dat", data);
  RecordFile f;
  rfOpen(f, "r.dat", 180, 2);
  rfSeek(f, 100);
  uint8_t rec[2];
  rfRead(f, rec);
  EXPECT_EQ(f.first, 100);
  rfSeek(f, 99);
  rfRead(f, rec);
  EXPECT_EQ(rec[0] | rec[1] << 8, 99);
  EXPECT_EQ(f.first, 54);  // 99 - 180 / 4
  EXPECT_EQ(f.count, 180);
  rfSeek(f, 60);  // inside the buffer now: no file access needed
  EXPECT_EQ(f.first, 54);
  rfRead(f, rec);
  EXPECT_EQ(rec[0] | rec[1] << 8, 60);
  rfClose(f);
}

TEST(RecordFile, SeekToEndOfBufferAppendsInside) {
  TempDir dir;
  writeFile("s.dat", records(3, 4));
  RecordFile f;
  rfOpen(f, "s.dat", 10, 4);
  char rec[4];
  rfRead(f, rec);
  rfSeek(f, uint16_t(f.first + f.count));
  EXPECT_EQ(f.first, 0);
  rfWrite(f, "ZZZZ");
  rfClose(f);
  EXPECT_EQ(readFile("s.dat"), records(3, 4) + "ZZZZ");
}

TEST(RecordFile, ScanEndsAtTheLastAddressableRecord) {
  TempDir dir;
  writeFile("huge.dat", std::string(70000, 'r'));  // more records than 16 bits number
  RecordFile f;
  rfOpen(f, "huge.dat", 1000, 1);
  char rec;
  uint32_t n = 0;
  while (n < 200000) {
    rfRead(f, &rec);
    if (rfStatus()) break;
    ++n;
  }
  rfClose(f);
  EXPECT_LT(n, 70000u);
  EXPECT_GE(n, 65000u);
}

TEST(RecordFile, WritesEndAtTheLastAddressableRecord) {
  TempDir dir;
  // Appending: record 65535 is the last one written; the next write fails
  // instead of landing on record 0.
  writeFile("big.dat", std::string(65530, 'r'));
  RecordFile f;
  rfOpen(f, "big.dat", 100, 1);
  rfSeekEnd(f);
  int written = 0;
  for (int i = 0; i < 10; ++i) {
    rfWrite(f, "w");
    if (rfStatus()) break;
    ++written;
  }
  EXPECT_TRUE(rfStatus());
  EXPECT_EQ(written, 6);
  rfClose(f);
  std::string after = readFile("big.dat");
  EXPECT_EQ(after.size(), 65536u);
  EXPECT_EQ(after[0], 'r');
  EXPECT_EQ(after.substr(65530), "wwwwww");

  // Positioned past record 65535 by the end of a longer file: no write.
  writeFile("huge.dat", std::string(70000, 'r'));
  rfOpen(f, "huge.dat", 100, 1);
  rfSeekEnd(f);
  EXPECT_EQ(rfPosition(f), 65536u);
  rfWrite(f, "w");
  EXPECT_TRUE(rfStatus());
  rfClose(f);
  EXPECT_EQ(readFile("huge.dat"), std::string(70000, 'r'));
}

TEST(RecordFile, AFailedFlushKeepsThePosition) {
  RecordFile f;
  setReportPauseMs(0);
  rfOpen(f, "/dev/full", 4, 1);  // every write fails for want of space
  ASSERT_FALSE(rfStatus());
  for (int i = 0; i < 4; ++i) rfWrite(f, "x");
  EXPECT_FALSE(rfStatus());  // still in the buffer
  rfWrite(f, "y");           // the buffer must go out first, and cannot
  EXPECT_TRUE(rfStatus());
  EXPECT_EQ(rfPosition(f), 4u);
  rfFlush(f);
  EXPECT_TRUE(rfStatus());
  EXPECT_EQ(rfPosition(f), 4u);
  rfClose(f);
}

TEST(RecordFile, FailedOpenReadsNothing) {
  TempDir dir;
  RecordFile f;
  rfOpen(f, "missing.pnt", 100, 361);
  EXPECT_TRUE(rfStatus());
  EXPECT_EQ(f.buffer, nullptr);
  char rec[361];
  rfRead(f, rec);
  EXPECT_TRUE(rfStatus());
  rfWrite(f, rec);
  EXPECT_TRUE(rfStatus());
  rfClose(f);
  EXPECT_FALSE(testing::pathExists("missing.pnt"));
}

}  // namespace
}  // namespace carrack
