// The main menu and the configuration editors on the cell grid, with
// scripted keys in a home of their own.
#include "programs/rigging/configeditors.h"
#include "programs/rigging/mainmenu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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

bool isDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A help window's title in the top edge.
bool titleShown(const ScreenImage& s, const std::string& title) {
  return textIn(s, 1, 1, 80).find(" " + title) != std::string::npos || textIn(s, 1, 1, 80).find(title) != std::string::npos;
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

// A missing directory is offered for creation; "N" puts the cursor on its
// field, and PgUp then saves without the check.
TEST_F(MainMenu, MissingWorkDirectoryPutsTheCursorOnItsField) {
  ASSERT_EQ(rmdir((dir / "WORK").c_str()), 0);
  keys.keys = {'Z', keys::pgDn, 'n', keys::pgUp};
  editConfiguration();
  ASSERT_EQ(keys.screens.size(), 4u);
  std::string question = "Directory (" + dir.path() + "/WORK), does NOT exist!";
  int x = (80 - int(question.size()) - 1) / 2;
  EXPECT_EQ(textIn(keys.screens[2], 19, x, x + int(question.size()) - 1), question);
  EXPECT_EQ(textIn(keys.screens[2], 21, 34, 44), "Create it ?");
  EXPECT_EQ(keys.screens[3].cursorY, 15);
  EXPECT_EQ(keys.screens[3].cursorX, 30);
  EXPECT_FALSE(pathExists(dir / "WORK"));
  loadOrCreateConfig("/opt/carrack/bin/");
  EXPECT_EQ(config().userName(), "ZYSOP");  // PgUp saved without the check
}

// "Y" makes the directory with its parents, as typed; the record is saved.
TEST_F(MainMenu, MissingNestedDirectoryIsCreatedOnY) {
  keys.keys = {keys::down, keys::down, keys::down, keys::ctrlY};
  keys.addText("spool/Carrack/work");
  keys.keys.insert(keys.keys.end(), {keys::pgDn, 'y', ' '});
  editConfiguration();
  EXPECT_TRUE(isDirectory(dir / "spool/Carrack/work"));
  ConfigRecord saved;
  std::string bytes = readFile("CARRACK.CFG");
  std::copy(bytes.begin(), bytes.end(), saved.data());
  EXPECT_EQ(saved.workDir(), "spool/Carrack/work/");
  EXPECT_EQ(keys.keys.size(), 0u);
}

// A directory that cannot be made says why and keeps the screen as typed.
TEST_F(MainMenu, FailedCreationSaysWhyAndKeepsTheField) {
  writeFile(dir / "afile", "x");
  keys.keys = {keys::down, keys::down, keys::down, keys::ctrlY};
  keys.addText("afile/work");
  keys.keys.insert(keys.keys.end(), {keys::pgDn, 'y', ' ', keys::esc});
  editConfiguration();
  ASSERT_EQ(keys.screens.size(), 18u);
  std::string why = "Cannot create afile/work: Not a directory";
  int x = (80 - int(why.size())) / 2;
  EXPECT_EQ(textIn(keys.screens[16], 20, x, x + int(why.size()) - 1), why);
  // Back on the field, the text as typed.
  EXPECT_EQ(textIn(keys.screens[17], 15, 30, 40), "afile/work/");
  EXPECT_EQ(keys.screens[17].cursorY, 15);
  EXPECT_TRUE(readFile("CARRACK.CFG") == original);
}

// Under the directories: the mailer's default zone, the gateway's address
// (zone, net, node and point in turn) and the dupe base size, the last
// field: Up from the name reaches it. PgUp saves them into the record.
TEST_F(MainMenu, MailerZoneGatewayAndDupeBaseAreEditedBelowTheDirectories) {
  keys.keys = {keys::up, '5', '0', '0', '0',                // the dupe base size
               keys::up, '2', keys::enter,                  // the gateway's zone,
               '2', '5', '0', keys::enter,                  // net,
               '3', '0', keys::enter,                       // node
               '7',                                         // and point
               keys::up, '2', keys::pgUp};                  // the mailer's zone
  editConfiguration();
  ASSERT_EQ(keys.screens.size(), 19u);  // one before every key
  EXPECT_EQ(textIn(keys.screens[0], 18, 4, 30), "Mailer's default zone   : 0");
  EXPECT_EQ(textIn(keys.screens[0], 19, 4, 67), "Gateway address - Zone  : 0      Net: 0     Node: 0     Point: 0");
  EXPECT_EQ(textIn(keys.screens[0], 20, 4, 30), "Dupe base size (keys)   : 0");
  const std::pair<int, int> cursors[] = {{30, 20}, {30, 19}, {42, 19}, {54, 19}, {67, 19}, {30, 18}};
  const size_t firstScreens[] = {1, 6, 8, 12, 15, 17};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(keys.screens[firstScreens[i]].cursorX, cursors[i].first);
    EXPECT_EQ(keys.screens[firstScreens[i]].cursorY, cursors[i].second);
  }
  loadOrCreateConfig("/opt/carrack/bin/");
  EXPECT_EQ(config().mailerZone(), 2);
  EXPECT_EQ(config().gatewayZone(), 2);
  EXPECT_EQ(config().gatewayNet(), 250);
  EXPECT_EQ(config().gatewayNode(), 30);
  EXPECT_EQ(config().gatewayPoint(), 7);
  EXPECT_EQ(config().dupeBaseSize(), 5000u);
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

// F1 shows the screen's help and editing goes on in the same field, with
// nothing saved; every screen of the menu has its topic.
TEST_F(MainMenu, TaglinesStayOnF1AndSaveOnPgUp) {
  keys.keys = {'h', 'i', keys::f1, keys::esc, '!', keys::pgUp};
  bool savedMeanwhile = true;
  keys.meanwhile[4] = [&] { savedMeanwhile = readFile("CARRACK.CFG") != original; };
  editTaglines();
  ASSERT_EQ(keys.screens.size(), 6u);
  EXPECT_TRUE(titleShown(keys.screens[3], "TAGLINES"));
  EXPECT_FALSE(savedMeanwhile);
  loadOrCreateConfig("/opt/carrack/bin/");
  // Editing the field again starts at its first character.
  EXPECT_EQ(config().tagline(1).incoming(), "!i");
}

TEST_F(MainMenu, F1ShowsEachScreensTopicWithoutSaving) {
  struct Case {
    void (*editor)();
    std::string topic;
  } cases[] = {{editConfiguration, "DIRECTORIES"}, {editCompressors, "COMPRESSORS"}, {editTaglines, "TAGLINES"}};
  for (const Case& c : cases) {
    keys.screens.clear();
    keys.keys = {'Q', keys::f1, keys::esc, keys::esc};
    c.editor();
    ASSERT_EQ(keys.screens.size(), 4u) << c.topic;
    EXPECT_TRUE(titleShown(keys.screens[2], c.topic)) << textIn(keys.screens[2], 1, 1, 80);
    // Back in the first field, the typed letter still there.
    EXPECT_EQ(keys.screens[3].cursorX, keys.screens[0].cursorX) << c.topic;
    EXPECT_EQ(keys.screens[3].cursorY, keys.screens[0].cursorY) << c.topic;
    EXPECT_TRUE(readFile("CARRACK.CFG") == original) << c.topic;
  }
  keys.screens.clear();
  keys.keys = {keys::f1, keys::esc, keys::esc};
  mainMenu();
  ASSERT_EQ(keys.screens.size(), 3u);
  EXPECT_TRUE(titleShown(keys.screens[1], "RIGGING MAIN MENU"));
  EXPECT_EQ(attrIn(keys.screens[2], 24, 9), 62);  // the bar still on A
}

}  // namespace
}  // namespace carrack
