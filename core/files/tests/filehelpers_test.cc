#include "core/files/filehelpers.h"

#include <gtest/gtest.h>

#include "core/frame/runframe.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

TEST(FileHelpers, ExistsAndSize) {
  TempDir dir;
  writeFile("host.qwk", "12345");
  writeFile(".hidden", "123");
  testing::makeDirs("sub");
  EXPECT_TRUE(fileExists("HOST.QWK"));
  EXPECT_TRUE(fileExists("*.QW*"));
  EXPECT_TRUE(fileExists(".HIDDEN"));
  EXPECT_TRUE(fileExists("SUB"));
  EXPECT_FALSE(fileExists(""));
  EXPECT_FALSE(fileExists("none.*"));
  EXPECT_EQ(fileSize("host.QWK"), 5u);
  EXPECT_EQ(fileSize(".hidden"), 0u);
  EXPECT_EQ(fileSize("missing"), 0u);
}

TEST(FileHelpers, DeleteRenameCopyBackup) {
  TempDir dir;
  writeFile("a.ndx", "1");
  writeFile("B.NDX", "2");
  writeFile("keep.dat", "3");
  deleteFile("KEEP.DAT  \r\n");
  EXPECT_FALSE(testing::pathExists("keep.dat"));
  deleteMatching("./*.ndx");
  EXPECT_TRUE(testing::listDir(".").empty());

  writeFile("host.pn0", "new");
  writeFile("host.pnt", "old");
  EXPECT_FALSE(renameFile("HOST.PN0", "HOST.PNT"));  // target exists
  deleteFile("HOST.PNT");
  EXPECT_TRUE(renameFile("HOST.PN0", "HOST.PNT"));
  EXPECT_EQ(readFile("HOST.PNT"), "new");
  EXPECT_THROW(renameFile("", "X"), RunStop);

  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
  writeFile("src.bin", big);
  copyFile("SRC.BIN", "dst.bin");
  EXPECT_EQ(readFile("dst.bin"), big);
  copyFile("same", "same");  // equal names: nothing, even when missing
  try {
    copyFile("missing", "x");
    FAIL();
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 1);
  }

  writeFile("HOST.PNT", "areas");
  writeFile("HOST.BAK", "older");
  makeBackup("HOST.PNT");
  EXPECT_EQ(readFile("HOST.BAK"), "areas");
  EXPECT_FALSE(testing::pathExists("HOST.PNT"));
}

// A source that opens but cannot be read (here a directory) is a failed
// copy, never an empty or shortened one taken for the whole.
TEST(FileHelpers, CopyOfAnUnreadableSourceFails) {
  TempDir dir;
  testing::makeDirs("areas.pnt");
  writeFile("host.pn0", "older copy");
  try {
    copyFile("AREAS.PNT", "HOST.PN0");
    FAIL() << "the copy was taken as done";
  } catch (const RunStop& s) {
    EXPECT_EQ(s.exitCode, 1);
  }
}

TEST(FileHelpers, NextFreeName) {
  TempDir dir;
  writeFile("HOST.SU0", "");
  writeFile("HOST.SU1", "");
  std::string n = "HOST.SU0";
  EXPECT_FALSE(nextFreeName(n));
  EXPECT_EQ(n, "HOST.SU2");
  writeFile("HOST.QWK", "");
  writeFile("HOST.QWL", "");
  n = "HOST.QWK";
  nextFreeName(n);
  EXPECT_EQ(n, "HOST.QWM");
  writeFile("X.Z", "");
  n = "X.Z";
  EXPECT_TRUE(nextFreeName(n));  // no successor of Z: the name stays and is taken
  EXPECT_EQ(n, "X.Z");
}

}  // namespace
}  // namespace carrack
