// The main menu and the configuration editors on the cell grid, with
// scripted keys in a home of their own.
#include "programs/rigging/configeditors.h"
#include "programs/rigging/mainmenu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/config.h"
#include "core/screen.h"
#include "programs/rigging/keyboard.h"
#include "testing/pinnedclock.h"
#include "testing/runcapture.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// Keys in order; before each key is read, the screen is noted.
struct Recorder : KeySource {
  std::vector<int> keys;
  std::vector<ScreenImage> screens;
  int nextKey(int) override {
    if (keys.empty()) throw KeyScriptEnded();
    screens.push_back(captureScreen());
    int k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
};

uint8_t attrIn(const ScreenImage& s, int x, int y) { return s.cells[(y - 1) * 80 + x - 1].attr; }
std::string textIn(const ScreenImage& s, int y, int x1, int x2) {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += char(s.cells[(y - 1) * 80 + x - 1].ch);
  return out;
}

class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    initWindows();
    setKeySource(&keys);
    loadOrCreateConfig("/opt/carrack/bin/");
    for (const char* d : {"REP", "QWK", "WORK"}) makeDirs(dir / d);
    original = readFile("CARRACK.CFG");
  }
  void TearDown() override { setKeySource(nullptr); }
  StatusCapture status;
  TempDir dir;
  PinnedClock clock{march7th1993()};
  Recorder keys;
  std::string original;
};

TEST_F(MainMenu, LetterOpensItsItemAndTheBarStays) {
  keys.keys = {'c', ScriptedKeys::kTimePasses, keys::down, keys::down, keys::enter, 'x', keys::esc};
  mainMenu();
  // A screen before every key read: c, the message's wait, Down, Down,
  // Enter, the message's key, Esc.
  ASSERT_EQ(keys.screens.size(), 7u);
  EXPECT_EQ(attrIn(keys.screens[0], 24, 9), 62);
  EXPECT_EQ(textIn(keys.screens[1], 20, 14, 65), "The host BBS editor is not part of this version yet.");
  EXPECT_EQ(attrIn(keys.screens[2], 24, 9), 62);  // back on A
  EXPECT_EQ(attrIn(keys.screens[4], 24, 11), 62);
  EXPECT_EQ(textIn(keys.screens[5], 20, 14, 65), "The host BBS editor is not part of this version yet.");
  EXPECT_EQ(attrIn(keys.screens[6], 24, 11), 62);  // after C, on C
  EXPECT_EQ(readFile("CARRACK.CFG"), original);
}

TEST_F(MainMenu, MissingWorkDirectoryPutsTheCursorOnItsField) {
  ASSERT_EQ(rmdir((dir / "WORK").c_str()), 0);
  keys.keys = {keys::pgDn, 'k', keys::pgUp};
  editConfiguration();
  ASSERT_EQ(keys.screens.size(), 3u);
  std::string message = "Directory (" + dir.path() + "/WORK), does NOT exist!";
  EXPECT_EQ(textIn(keys.screens[1], 20, (80 - int(message.size())) / 2, (80 - int(message.size())) / 2 +
                                                                             int(message.size()) - 1),
            message);
  EXPECT_EQ(keys.screens[2].cursorY, 15);
  EXPECT_EQ(keys.screens[2].cursorX, 30);
  EXPECT_NE(readFile("CARRACK.CFG"), original);  // PgUp saved without the check
}

TEST_F(MainMenu, EscLeavesEveryEditorWithoutATrace) {
  for (auto editor : {editConfiguration, editCompressors, editTaglines}) {
    keys.keys = {'Z', 'Z', keys::esc};
    editor();
    EXPECT_EQ(readFile("CARRACK.CFG"), original);
  }
}

TEST_F(MainMenu, CompressorIdByteRefuses256) {
  int before = beepCount();
  keys.keys = {keys::ctrlEnd, keys::del, keys::del, keys::del, '2', '5', '6', keys::enter, keys::esc};
  editCompressors();
  EXPECT_EQ(beepCount(), before + 1);
  EXPECT_EQ(readFile("CARRACK.CFG"), original);
}

TEST_F(MainMenu, TaglinesStayOnF1AndSaveOnPgUp) {
  keys.keys = {'h', 'i', keys::f1, '!', keys::pgUp};
  editTaglines();
  loadOrCreateConfig("/opt/carrack/bin/");
  // F1 left the field; editing it again starts at its first character.
  EXPECT_EQ(config().tagline(1).incoming(), "!i");
}

}  // namespace
}  // namespace carrack
