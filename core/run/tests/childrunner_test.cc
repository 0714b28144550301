/*
 * Runs a helper child program through runChild and checks what the user and the caller get back:
 * the windowed output as it lands inside the frame on rows 12 to 23, the result word for each way
 * a child ends, the DOS error numbers and texts of a program that cannot start, and the swap file
 * of a swapped run. The tests share one screen grid, so each case calls initWindows first.
 * Relative names are made and looked for in the TempDir, which the tests treat as the current
 * directory. Each test sets PATH back before it ends.
 */
#include "core/run/childrunner.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/frame/console.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using carrack::testing::pathExists;
using carrack::testing::readFile;
using carrack::testing::helperBinary;
using carrack::testing::TempDir;

const std::string kChild = helperBinary("carrack_testchild");

// The child window as the user would see it: the grid with the screen shown.
class ChildWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initWindows();
    setScreenShown(true);
  }
  void TearDown() override { setScreenShown(false); }
};

TEST_F(ChildWindowTest, OutputFollowsTheWindowRules) {
  // The rows are compared from row 13 on, and any row past the listed ones must be blank. The text
  // area is 78 columns wide (2 to 79), so "long:100" fills one row with 78 digits and puts the
  // other 22 on the next. The tabs stop every eight columns, which puts B at column 8 and C at 16.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> rows;  // rows 13.. columns 2..79, right-trimmed
  } cases[] = {
      {"tabs, a long line wrapping at column 79, then lines",
       {"line:A\\tB\\tC", "long:100", "text:\\n", "lines:3"},
       {"A       B       C", "012345678901234567890123456789012345678901234567890123456789012345678901234567",
        "8901234567890123456789", "line 1", "line 2", "line 3"}},
      {"more than ten lines scroll at row 22; the last line has no line end",
       {"lines:12", "text:last"},
       {"line 4", "line 5", "line 6", "line 7", "line 8", "line 9", "line 10", "line 11", "line 12", "last"}},
      {"carriage return, backspace and bell",
       {"text:abc\\rX", "text:\\n", "text:ab\\bc\\a!"},
       {"Xbc", "ac!"}},
      {"terminal control sequences are dropped",
       {"text:\\x1b[1;31mred\\x1b[0m \\x1b]0;title\\x07plain\\x1b(B!"},
       {"red plain!"}},
      {"a line filling the window width exactly wraps once",
       {"long:78", "text:+"},
       {"012345678901234567890123456789012345678901234567890123456789012345678901234567", "+"}},
  };
  // The grid is first filled with '#' so that the checks of rows 11 and 24 can show the child
  // wrote nothing outside the frame.
  for (const Case& c : cases) {
    initWindows();
    fillChars(1, 1, 80, 25, '#');
    currentAttr = 7;
    EXPECT_EQ(runChild(ChildMode::windowed, kChild, c.args), 0) << c.name;
    for (int row = 13; row <= 22; ++row) {
      std::string text = rowText(row, 2, 79);
      text.erase(text.find_last_not_of(' ') + 1);
      size_t i = size_t(row - 13);
      EXPECT_EQ(text, i < c.rows.size() ? c.rows[i] : "") << c.name << ", row " << row;
      EXPECT_EQ(attrAt(2, row), 27) << c.name;
      EXPECT_EQ(attrAt(79, row), 27) << c.name;
      EXPECT_EQ(charAt(1, row), 186) << c.name;
      EXPECT_EQ(charAt(80, row), 186) << c.name;
    }
    EXPECT_EQ(rowText(12), "\xC9" + std::string(78, '\xCD') + "\xBB") << c.name;
    EXPECT_EQ(rowText(23), "\xC8" + std::string(78, '\xCD') + "\xBC") << c.name;
    EXPECT_EQ(rowText(11), std::string(80, '#')) << c.name;
    EXPECT_EQ(rowText(24), std::string(80, '#')) << c.name;
    // The cursor stays within the text rows, wherever the child's last output stopped.
    EXPECT_GE(cursorY(), 13);
    EXPECT_LE(cursorY(), 22);
  }
}

TEST_F(ChildWindowTest, ResultWords) {
  struct Case {
    std::vector<std::string> args;
    uint16_t result;
  } cases[] = {
      {{"exit:0"}, 0},
      {{"line:some output", "exit:7"}, 7},
      {{"exit:255"}, 255},
      {{"sigint"}, 256},  // ended by Ctrl-C: kind 1
  };
  // Both modes give the same word: the exit code itself, or 256 for a child ended by Ctrl-C, a
  // value no exit code in 0..255 can take.
  for (ChildMode mode : {ChildMode::windowed, ChildMode::fullScreen}) {
    for (const Case& c : cases) {
      initWindows();
      EXPECT_EQ(runChild(mode, kChild, c.args), c.result) << c.args[0];
    }
  }
}

TEST_F(ChildWindowTest, AProgramThatCannotStartGivesItsDosError) {
  TempDir dir;
  testing::makeDirs(dir / "sub");
  struct Case {
    std::string program;
    uint16_t error;
  } cases[] = {
      {"carrack-no-such-program", 2},  // looked up in PATH
      {"", 2},
      {dir / "sub/missing", 2},
      {dir / "nodir/missing", 3},
      {"SUB\\MISSING", 2},
  };
  // Each name fails the same way with the screen shown, with it hidden, and in swapped mode.
  // "SUB\\MISSING" gives 2 and not 3 because its directory is found as "sub" whatever the case.
  for (const Case& c : cases) {
    initWindows();
    EXPECT_EQ(runChild(ChildMode::windowed, c.program, {}), c.error) << c.program;
    setScreenShown(false);
    EXPECT_EQ(runChild(ChildMode::windowed, c.program, {}), c.error) << c.program;
    EXPECT_EQ(runChild(ChildMode::swapped, c.program, {}, "T.$W$"), c.error) << c.program;
    setScreenShown(true);
  }
}

// A windowed child that cannot start returns its error number. In full-screen mode the run ends
// instead, through RunStop with code 1, after the error text is written to the console.
TEST_F(ChildWindowTest, FullScreenStartFailureEndsTheRun) {
  std::string console;
  setConsoleSink([&](std::string_view s) { console += s; });
  try {
    runChild(ChildMode::fullScreen, "carrack-no-such-program", {"x"});
    ADD_FAILURE() << "the run went on";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exitCode, 1);
  }
  setConsoleSink({});
  EXPECT_EQ(console, "Unable to execute program!  Error: File not found! (2)\r\n");
}

// The cells, the current attribute and the cursor position from before the full-screen run must
// all come back once the child has ended.
TEST_F(ChildWindowTest, FullScreenRestoresTheScreen) {
  writeAt(1, 1, "banner");
  currentAttr = 31;
  moveCursor(2, 7);
  ScreenImage before = captureScreen();
  EXPECT_EQ(runChild(ChildMode::fullScreen, kChild, {"exit:3"}), 3);
  ScreenImage after = captureScreen();
  for (int n = 0; n < kScreenCells; ++n) ASSERT_EQ(before.cells[n], after.cells[n]) << n;
  EXPECT_EQ(currentAttr, 31);
  EXPECT_EQ(cursorX(), 2);
  EXPECT_EQ(cursorY(), 7);
}

TEST_F(ChildWindowTest, EveryArgumentReachesTheChildAsOneWord) {
  TempDir dir;
  std::vector<std::string> words = {
      "argsto:" + (dir / "args.txt"),
      "with blanks  and  more",
      "\"double\" 'single'",
      "semi;colon && rm -rf x || true",
      "$(touch " + (dir / "PWNED") + ")",
      "`touch " + (dir / "PWNED2") + "`",
      "a > " + (dir / "redirect"),
      "*.*",
      "back\\slash",
      "",
  };
  // The child writes each argument it got on a line of its own. The words hold blanks, quotes,
  // shell operators, command substitutions and a redirection, and none of the files they name may
  // appear. The empty last word must still arrive as an empty line.
  std::string expected;
  for (const std::string& w : words) expected += w + "\n";
  for (ChildMode mode : {ChildMode::windowed, ChildMode::fullScreen, ChildMode::swapped}) {
    initWindows();
    testing::writeFile(dir / "args.txt", "");
    ASSERT_EQ(runChild(mode, kChild, words, "ARGS.$W$"), 0);
    EXPECT_EQ(readFile(dir / "args.txt"), expected);
    EXPECT_FALSE(pathExists(dir / "PWNED"));
    EXPECT_FALSE(pathExists(dir / "PWNED2"));
    EXPECT_FALSE(pathExists(dir / "redirect"));
  }
}

TEST_F(ChildWindowTest, ProgramPathsWithShellCharactersAndPathLookup) {
  TempDir dir;
  // The directory holds blanks, a semicolon and "$(x)", and the program's name holds quotes. The
  // program must run when given whole, when given in upper case, and as a bare name found through
  // PATH.
  std::string odd = "dir with blanks;$(x)";
  testing::makeDirs(dir / odd);
  std::string program = dir / (odd + "/child 'prog'");
  testing::writeFile(program, readFile(kChild));
  chmod(program.c_str(), 0755);
  EXPECT_EQ(runChild(ChildMode::windowed, program, {"exit:9"}), 9);

  // The program found without regard to case, as DOS did.
  std::string upper = dir / "DIR WITH BLANKS;$(X)/CHILD 'PROG'";
  EXPECT_EQ(runChild(ChildMode::windowed, upper, {"exit:8"}), 8);

  const char* oldPath = getenv("PATH");
  std::string saved = oldPath ? oldPath : "";
  std::string bin = kChild.substr(0, kChild.rfind('/'));
  setenv("PATH", (bin + ":" + saved).c_str(), 1);
  EXPECT_EQ(runChild(ChildMode::windowed, "carrack_testchild", {"exit:6"}), 6);
  setenv("PATH", saved.c_str(), 1);
}

TEST(SwappedRunTest, TheSwapFileExistsDuringTheRunOnlyAndEmsFallsToDisk) {
  TempDir dir;
  initWindows();
  for (bool ems : {false, true}) {
    // The "need:" argument names the file the child expects while it runs. Afterwards the swap
    // file is gone, also after a nonzero result, and with EMS asked for it is still a file on
    // disk.
    EXPECT_EQ(runChild(ChildMode::swapped, kChild, {"need:BALLAST.$W$"}, "BALLAST.$W$", ems), 0);
    EXPECT_FALSE(pathExists(dir / "BALLAST.$W$"));
    EXPECT_EQ(runChild(ChildMode::swapped, kChild, {"need:BALLAST.$W$", "exit:5"}, "BALLAST.$W$", ems), 5);
    EXPECT_FALSE(pathExists(dir / "BALLAST.$W$"));
  }
  // A file of that name is somebody else's: it is left alone, the swap file
  // takes the next name and only that one is removed.
  testing::writeFile(dir / "BALLAST.$W$", "stale");
  // With "BALLAST.$W$" taken, the swap file becomes "BALLAST.$W1", and the stale file keeps its
  // content.
  EXPECT_EQ(runChild(ChildMode::swapped, kChild, {"need:BALLAST.$W1"}, "BALLAST.$W$"), 0);
  EXPECT_EQ(testing::readFile(dir / "BALLAST.$W$"), "stale");
  EXPECT_FALSE(pathExists(dir / "BALLAST.$W1"));
}

TEST(SwappedRunTest, NoSwapSpaceFailsTheRun) {
  TempDir dir;
  initWindows();
  std::string console;
  setConsoleSink([&](std::string_view s) { console += s; });
  // The directory of the name is missing: the swap file cannot be made.
  uint16_t blocked = runChild(ChildMode::swapped, kChild, {"touch:" + (dir / "ran")}, "gone/MOORING.$W$");
  // Without a name there is no swap file at all.
  uint16_t unnamed = runChild(ChildMode::swapped, kChild, {"touch:" + (dir / "ran")}, "");
  setConsoleSink({});
  // Both runs fail before the child starts, since "ran" is never made, and each writes the swap
  // space text once.
  EXPECT_NE(blocked, 0);
  EXPECT_NE(unnamed, 0);
  EXPECT_FALSE(pathExists(dir / "ran"));
  EXPECT_EQ(console, "Unable to allocate swap space!\r\nUnable to allocate swap space!\r\n");
}

TEST(ChildRunnerTest, StartErrorTexts) {
  struct Case {
    int error;
    const char* text;
  } cases[] = {{2, "File not found!"},     {3, "Path not found!"},    {5, "Access denied!"},
               {6, "Invalid handle!"},     {8, "Not enough memory!"}, {10, "Invalid environment!"},
               {11, "Invalid format!"},    {18, "No more files!"},    {4, "Unknown!"},
               {99, "Unknown!"}};
  // Numbers without a text of their own, such as 4 and 99, give "Unknown!".
  for (const Case& c : cases) EXPECT_EQ(startErrorText(c.error), c.text);
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

// A bare program name is the copy beside the running program first (the
// test helpers sit beside this test), so cron's short PATH still finds the
// suite's archiver; then PATH.
TEST(ChildProgramSearch, BesideTheRunningProgramThenPath) {
  TempDir dir;
  const char* saved = getenv("PATH");
  std::string before = saved ? saved : "";
  // With PATH cut to the system directories, "carrack_testchild" can be found only beside the
  // running program and "true" through PATH, while a name in neither place gives DOS error 2.
  setenv("PATH", "/usr/bin:/bin", 1);
  setScreenShown(false);
  EXPECT_EQ(runChild(ChildMode::windowed, "carrack_testchild", {"exit:3"}), 3);
  EXPECT_EQ(runChild(ChildMode::windowed, "true", {}), 0);
  EXPECT_EQ(runChild(ChildMode::windowed, "carrack-no-such-program", {}), 2);
  setenv("PATH", before.c_str(), 1);
}

}  // namespace
}  // namespace carrack
