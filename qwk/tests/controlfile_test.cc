/*
 * Tests writeControlFile, which writes CONTROL.DAT into the configured work directory from the
 * host record, the configuration and the HOST.PNT area file. The fixture pins the clock and sets
 * fixed host and user values. Each test then compares the whole file with kHead, a conference
 * section and kTail. The cases cover listing area records, a missing area file, proper-casing the
 * user name, and a missing work directory.
 */
#include "qwk/controlfile.h"

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/files/dosfile.h"
#include "core/host/clock.h"
#include "core/frame/runframe.h"
#include "testing/pinnedclock.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class ControlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setReportPauseMs(0);
    // Clears run state left by an earlier test; TearDown clears it again so nothing carries into
    // the next test.
    resetRunState();
    runState().bbsId = "HOST";
    host() = HostRecord::fresh();
    host().setBbsName("The Harbour BBS");
    config() = ConfigRecord{};
    config().setUserName("JOHN Q. PUBLIC");
    config().setWorkDir("WORK\\");
    // writeControlFile needs this directory to exist, as the last test shows.
    testing::makeDirs("WORK");
  }
  void TearDown() override { resetRunState(); }

  TempDir dir_;
  // Pinning the clock keeps the date and time line of kHead the same on every run.
  testing::PinnedClock clock_{testing::march7th1993(9)};
};

// Builds one raw area record as bytes, so a test can join several of them into HOST.PNT.
std::string area(uint16_t conference, const std::string& name) {
  AreaRecord r = AreaRecord::fresh(0);
  r.setAreaPath("C:\\MAIL\\" + name + "\\");
  r.setAreaName(name);
  r.setConfNumber(conference);
  return std::string(r.bytes.begin(), r.bytes.end());
}

// The user name line shows the stored upper-case name proper-cased.
const char* const kHead =
    "The Harbour BBS\r\n"
    "\r\n"
    "\r\n"
    "SYSOP, Sysop\r\n"
    "0000,HOST\r\n"
    "03-07-1993, 14:05:09\r\n"
    "John Q. Public\r\n"
    "\r\n"
    "0\r\n";
const char* const kTail =
    "WELCOME\r\n"
    "NEWS\r\n"
    "GOODBYE\r\n"
    "0\r\n"
    "\r\n";

TEST_F(ControlFileTest, ListsEveryAreaRecord) {
  // The trailing text is shorter than one record and is not listed.
  writeFile("HOST.PNT", area(0, "MAIN") + area(12, "C_PLUS_PLUS") + area(1234, "LAST ONE") +
                            "partial record");
  ASSERT_TRUE(writeControlFile(12));
  // The first line after kHead is the argument (12), and the next is the area count minus one:
  // three areas give 2.
  EXPECT_EQ(readFile("WORK/CONTROL.DAT"), std::string(kHead) +
                                              "12\r\n"
                                              "2\r\n"
                                              "0\r\nMAIN\r\n"
                                              "12\r\nC_PLUS_PLUS\r\n"
                                              "1234\r\nLAST ONE\r\n" +
                                              kTail);
}

TEST_F(ControlFileTest, WithoutAreaFileListsNoConference) {
  // The old file is longer than the new one, so the whole-file comparison shows that none of its
  // old tail remains.
  writeFile("WORK/CONTROL.DAT", "an older file that is longer than the new one will be" +
                                    std::string(1000, '.'));
  ASSERT_TRUE(writeControlFile(0));
  // With no areas, the count line is 0 - 1 = -1.
  EXPECT_EQ(readFile("WORK/CONTROL.DAT"), std::string(kHead) + "0\r\n-1\r\n" + kTail);
}

TEST_F(ControlFileTest, UserNameInProperCase) {
  struct {
    const char* stored;
    const char* written;
  } cases[] = {{"JOHN Q. PUBLIC", "John Q. Public"},
               {"mary-ann o'neil", "Mary-ann O'neil"},
               {"  two  spaces", "  Two  Spaces"},
               {"", ""}};
  for (const auto& c : cases) {
    config().setUserName(c.stored);
    ASSERT_TRUE(writeControlFile(5));
    // Index 6 of the file's lines, counted from 0, is the user name line.
    EXPECT_EQ(testing::crlfLines(readFile("WORK/CONTROL.DAT")).at(6), c.written);
  }
}

TEST_F(ControlFileTest, FailsWhenWorkDirectoryIsMissing) {
  config().setWorkDir("MISSING\\");
  EXPECT_FALSE(writeControlFile(1));
}

}  // namespace
}  // namespace carrack
