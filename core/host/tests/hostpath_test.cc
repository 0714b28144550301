/*
 * Exercises the host layer end to end: DOS wildcard matching, conversion of DOS paths to host
 * form, case-insensitive resolution of every component, mapping of errno values to DOS error
 * numbers, directory search on real files, and directory creation. Each test that touches the file
 * system creates a TempDir first and then works with relative paths.
 */
#include <gtest/gtest.h>

#include "core/files/filehelpers.h"
#include "core/host/dirsearch.h"
#include "core/host/hostfs.h"
#include "core/host/hostpath.h"
#include "core/host/wildcard.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(Wildcard, DosPatterns) {
  // The long run of 'a' with no 'b' checks that many stars fail without runaway backtracking;
  // ".hidden" matches "*.*" because that pattern accepts every name.
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README", true},       {"*.*", ".hidden", true},    {"*.NDX", "001.ndx", true},
      {"*.NDX", "001.ndxx", false},  {"HOST.QW*", "host.qwk", true}, {"HOST.QW*", "HOST.QW", true},
      {"?.MSG", "1.msg", true},      {"?.MSG", "12.msg", false},  {"FOO.*", "FOO", true},
      {"*.MSG", "ABC.MSG", true},    {"MESSAGES.DAT", "messages.dat", true},
      {"*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (auto& c : cases) EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(HostPath, BackslashesAndDrives) {
  EXPECT_EQ(hostPath("WORK\\MESSAGES.DAT"), "WORK/MESSAGES.DAT");
  // The drive is dropped and backslashes turned, so the result is absolute.
  EXPECT_EQ(hostPath("C:\\BBS\\X"), "/BBS/X");
  EXPECT_EQ(hostPath("C:X"), "X");
  EXPECT_EQ(hostPath("/srv/bbs/"), "/srv/bbs/");
}

TEST(HostPath, CaseInsensitiveLookupOfEveryComponent) {
  TempDir dir;
  testing::makeDirs("Work/Sub");
  writeFile("Work/Sub/messages.dat", "x");
  // Every component differs in case from the disk, so each must be found by a directory search.
  auto r = resolveExisting("WORK\\SUB\\MESSAGES.DAT");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "Work/Sub/messages.dat");
  EXPECT_FALSE(resolveExisting("WORK\\NONE\\MESSAGES.DAT").has_value());
  // Creating keeps the suite's spelling but reuses existing directories.
  EXPECT_EQ(resolveForCreate("work/sub/NEW.PKT"), "Work/Sub/NEW.PKT");
  EXPECT_EQ(resolveForCreate("work/sub/MESSAGES.DAT"), "Work/Sub/messages.dat");
  EXPECT_TRUE(fileExists("work\\SUB\\Messages.Dat"));
}

TEST(HostPath, DosErrorNumbers) {
  TempDir dir;
  writeFile("plain", "");
  EXPECT_EQ(dosErrorFor(ENOENT, "missing.txt"), 2);
  // The parent "nodir" is missing, so this is path not found rather than file not found.
  EXPECT_EQ(dosErrorFor(ENOENT, "nodir/missing.txt"), 3);
  // ENOTDIR maps to 3 without looking at the path.
  EXPECT_EQ(dosErrorFor(ENOTDIR, "plain/x"), 3);
  EXPECT_EQ(dosErrorFor(EACCES, "x"), 5);
  EXPECT_EQ(dosErrorFor(EROFS, "x"), 5);
  EXPECT_EQ(dosErrorFor(ENOSPC, "x"), ENOSPC);
}

TEST(DirSearch, WildcardsOnRealFiles) {
  TempDir dir;
  // A directory named like a message file checks that directories match patterns and are flagged.
  testing::makeDirs("area/sub.msg");
  writeFile("area/001.ndx", "");
  writeFile("area/README", "");
  writeFile("area/.hidden.msg", "");
  writeFile("area/2.MSG", "abc");
  auto names = [](const char* pattern) {
    std::vector<std::string> out;
    for (auto& e : findMatching(pattern)) out.push_back(e.name);
    // Sorted because readdir order is not fixed.
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names("AREA\\*.NDX"), std::vector<std::string>{"001.ndx"});
  // Hidden entries are listed too; they are only flagged.
  EXPECT_EQ(names("area/*.*"),
            (std::vector<std::string>{".hidden.msg", "001.ndx", "2.MSG", "README", "sub.msg"}));
  auto all = findMatching("area/*.msg");
  for (auto& e : all) {
    if (e.name == ".hidden.msg") {
      EXPECT_TRUE(e.hidden);
    } else if (e.name == "sub.msg") {
      EXPECT_TRUE(e.directory);
    } else if (e.name == "2.MSG") {
      EXPECT_EQ(e.size, 3u);
    }
  }
  // A missing directory gives an empty list, not an error.
  EXPECT_TRUE(findMatching("nowhere/*.*").empty());
}

TEST(HostFs, DirectoriesAndSpace) {
  TempDir dir;
  EXPECT_EQ(makeDirectory("NEWDIR\\"), 0);
  // "newdir" resolves to the existing "NEWDIR", so mkdir meets EEXIST and the DOS answer 5 comes
  // back.
  EXPECT_EQ(makeDirectory("newdir"), 5);
  // The parent "a/b" is missing, so ENOENT becomes path not found.
  EXPECT_EQ(makeDirectory("a/b/c"), 3);
  EXPECT_GT(freeDiskSpace(), 0u);
  EXPECT_EQ(currentDrive(), 3);
}

}  // namespace
}  // namespace carrack
