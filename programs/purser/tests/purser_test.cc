/*
 * Checks PURSER's column layout directly through conferenceLine and listingHeader. It then runs
 * the program on area files built from AreaRecord bytes and compares the console output and the
 * written .CL lines. The cases cover the .PNT completion, a dot in a directory, an absolute
 * upper-cased path, an empty file, and the usage and missing-file exits.
 */
#include <gtest/gtest.h>

#include "core/config/config.h"
#include "programs/purser/purser.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::crlfLines;
using testing::pathExists;
using testing::readFile;
using testing::runProgram;
using testing::TempDir;
using testing::writeFile;

// One raw record as it sits in a .PNT file, starting from AreaRecord::fresh(0).
std::string areaBytes(const std::string& name, uint16_t conf, const std::string& path) {
  AreaRecord a = AreaRecord::fresh(0);
  a.setAreaName(name);
  a.setConfNumber(conf);
  a.setAreaPath(path);
  return std::string(reinterpret_cast<const char*>(a.data()), AreaRecord::kSize);
}

TEST(Purser, LinesAndColumns) {
  std::string line = conferenceLine("FIDO CHAT", 65534, "/var/spool/fido/chat/");
  EXPECT_EQ(line.substr(0, 30), "FIDO CHAT" + std::string(21, ' '));
  EXPECT_EQ(line.substr(30, 10), "     65534");  // ends in column 40
  EXPECT_EQ(line.substr(40, 6), "      ");
  EXPECT_EQ(line.substr(46), "/var/spool/fido/chat/");  // column 47
  std::string exact(30, 'N');
  // A name of exactly 30 characters gets no padding, so the number's ten columns follow at once.
  EXPECT_EQ(conferenceLine(exact, 7, "").substr(0, 40), exact + "         7");
  auto header = listingHeader("HOSTID", "03-07-93", "14:05");
  EXPECT_EQ(header[0], "Conference listing for HOSTID - 03-07-93 @ 14:05");
  // Area is at index 59 for a six-character and a one-character ID alike. The rule line is 30 + 1
  // + 14 + 1 + 33 = 79 characters.
  EXPECT_EQ(header[2].find("Area"), 59u);  // column 60
  EXPECT_EQ(header[2].substr(31, 12), "HOSTID Conf#");
  EXPECT_EQ(header[3].size(), 79u);
  EXPECT_EQ(listingHeader("A", "", "")[2].find("Area"), 59u);
}

TEST(Purser, ListsAHostWithItsIdInLinesOneAndThree) {
  TempDir dir;
  writeFile("hostid.pnt", areaBytes("GENERAL", 1, "/fido/general/") + areaBytes("SYSOPS", 65534, "/fido/s/") +
                              std::string(100, 'x'));  // a trailing partial record is ignored
  auto r = runProgram("purser", {"hostid"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Three dots appear: the one in the message and one per whole record. The 100 trailing bytes add
  // neither a dot nor a line.
  EXPECT_EQ(r.output, "\nCreating conference listing ...\nConference listing created as: HOSTID.CL\n");
  auto lines = crlfLines(readFile("HOSTID.CL"));
  // Four header lines and two record lines.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].rfind("Conference listing for HOSTID - ", 0), 0u);
  EXPECT_EQ(lines[2].substr(31, 6), "HOSTID");
  EXPECT_EQ(lines[4], conferenceLine("GENERAL", 1, "/fido/general/"));
  EXPECT_EQ(lines[5], conferenceLine("SYSOPS", 65534, "/fido/s/"));
  EXPECT_EQ(readFile("HOSTID.CL").substr(readFile("HOSTID.CL").size() - 2), "\r\n");
}

TEST(Purser, DotInDirectoryButNotInName) {
  TempDir dir;
  testing::makeDirs("bbs.dir");
  writeFile("bbs.dir/HOST", areaBytes("ONE", 3, ""));
  // The dot in the directory keeps .PNT off. The backslash and the upper case still find
  // bbs.dir/HOST.
  auto r = runProgram("purser", {"bbs.dir\\host"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Used unchanged: the ID is HOST and the listing goes beside the directory.
  EXPECT_NE(r.output.find("Conference listing created as: BBS.CL"), std::string::npos);
  auto lines = crlfLines(readFile("BBS.CL"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2].substr(31, 4), "HOST");
}

TEST(Purser, AbsoluteLinuxPathInAnyCase) {
  TempDir dir;
  writeFile("hosta.pnt", areaBytes("ONE", 1, ""));
  // The argument is upper-cased whole; every component is found all the same.
  auto r = runProgram("purser", {dir.path() + "/hosta"}, "/");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  auto lines = crlfLines(readFile("HOSTA.CL"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Conference listing for HOSTA - ", 0), 0u);
}

TEST(Purser, EmptyAreaFileGivesHeaderOnly) {
  TempDir dir;
  writeFile("EMPTY.PNT", "");
  auto r = runProgram("purser", {"empty.pnt"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  // Only the first dot is printed, and the listing holds just the four header lines.
  EXPECT_EQ(r.output, "\nCreating conference listing .\nConference listing created as: EMPTY.CL\n");
  EXPECT_EQ(crlfLines(readFile("EMPTY.CL")).size(), 4u);
}

TEST(Purser, UsageAndMissingInput) {
  TempDir dir;
  auto usage = runProgram("purser", {}, dir.path());
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_EQ(usage.output, "\nCarrack *.PNT Dump v1.00\n\nUsage: PURSER BBS_ID.PNT\n\n");
  auto missing = runProgram("purser", {"nohost"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output, "Unable to open input file: NOHOST.PNT\n");
  // The failed open leaves no listing behind.
  EXPECT_TRUE(testing::listDir(dir.path()).empty());
}

}  // namespace
}  // namespace carrack
