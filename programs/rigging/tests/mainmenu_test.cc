// The main menu and the configuration editors on the cell grid, with
// scripted keys in a home of their own.
#include "programs/rigging/configeditors.h"
#include "programs/rigging/mainmenu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/config/config.h"
#include "core/screen/screen.h"
#include "programs/rigging/keyboard.h"
#include "programs/rigging/tests/screenrecorder.h"
#include "testing/pinnedclock.h"
#include "testing/runcapture.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

using Recorder = ScreenRecorder;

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
  int opened = 0;
  setHostEditor([&] { ++opened; });
  keys.keys = {'c', keys::down, keys::down, keys::enter, keys::esc};
  mainMenu();
  setHostEditor({});
  // A screen before every key read: c, Down, Down, Enter, Esc.
  ASSERT_EQ(keys.screens.size(), 5u);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(attrIn(keys.screens[0], 24, 9), 62);
  EXPECT_EQ(attrIn(keys.screens[1], 24, 9), 62);  // back on A
  EXPECT_EQ(attrIn(keys.screens[3], 24, 11), 62);
  EXPECT_EQ(attrIn(keys.screens[4], 24, 11), 62);  // after C, on C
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
