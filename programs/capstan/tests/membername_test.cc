/*
 * Checks that safeMemberName keeps only a path's last component and flags paths that climb, start
 * at a root or carry a drive, and that memberMatches applies DOS wildcards without regard to case.
 */
#include "programs/capstan/membername.h"

#include <gtest/gtest.h>

namespace carrack::capstan {
namespace {

TEST(SafeMemberName, FlatNameAndUnsafeFlag) {
  struct Case {
    const char* path;
    const char* name;
    // Set for "..", a leading slash or backslash, or a drive prefix; "..foo" and "./" are
    // harmless.
    bool unsafePath;
  } cases[] = {
      {"MESSAGES.DAT", "MESSAGES.DAT", false},
      {"sub/dir/1.ndx", "1.ndx", false},
      {"SUB\\2.NDX", "2.NDX", false},
      {"../../etc/passwd", "passwd", true},
      {"a/../b/EVIL.TXT", "EVIL.TXT", true},
      {"/etc/cron.d/evil", "evil", true},
      {"\\TEMP\\X.DAT", "X.DAT", true},
      {"C:\\BBS\\X.DAT", "X.DAT", true},
      {"C:X.DAT", "X.DAT", true},
      {"..", "", true},
      {"a/..", "", true},
      {".", "", false},
      {"./.hidden", ".hidden", false},
      {"dir/", "dir", false},
      {"..foo", "..foo", false},
  };
  for (const Case& c : cases) {
    SafeName s = safeMemberName(c.path);
    EXPECT_EQ(s.name, c.name) << c.path;
    EXPECT_EQ(s.unsafePath, c.unsafePath) << c.path;
  }
  // A bare name of 256 characters comes back empty too.
  EXPECT_EQ(safeMemberName(std::string(256, 'A')).name, "");
}

// A pattern without a directory matches the last component; `?` stands for exactly one character,
// and "*.*" needs no dot.
TEST(MemberMatches, DosWildcardsWithoutCase) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"MESSAGES.DAT", "messages.dat", true},
      {"MESSAGES.DAT", "work/MESSAGES.DAT", true},
      {"*.NDX", "123.ndx", true},
      {"*.NDX", "CONTROL.DAT", false},
      {"*.*", "README", true},
      {"?.NDX", "12.NDX", false},
      {"sub/*.txt", "SUB/A.TXT", true},
      {"sub\\*.txt", "/sub/a.txt", true},
      {"sub/*.txt", "other/a.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memberMatches(c.pattern, c.path), c.match) << c.pattern << " " << c.path;
  }
}

}  // namespace
}  // namespace carrack::capstan
