// The help sets and their windows on the cell grid.
#include "programs/rigging/helpscreens.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/screen/screen.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/keyboard.h"
#include "testing/pinnedclock.h"

namespace carrack {
namespace {

using namespace carrack::testing;

TEST(HelpSets, TitlesSizesAndLinks) {
  struct Case {
    const HelpSet* set;
    int topic;
    const char* title;
    int width, height, link1;
    const char* line2;
  } cases[] = {
      {&areaEditorHelp(), 1, "CONFERENCE ENTRY", 72, 20, 2, "QWK CONFERENCE NUMBER:"},
      {&areaEditorHelp(), 2, "MORE", 73, 19, 0, "LAST MESSAGE EXPORTED, LAST MESSAGE IMPORTED:"},
      {&hostEditorHelp(), 1, "HOST BBS ENTRY", 73, 20, 2, "NAME OF HOST BBS:"},
      {&hostEditorHelp(), 2, "MORE", 71, 19, 0, "REP PACKET ID:"},
  };
  for (const Case& c : cases) {
    const HelpTopic& t = c.set->topics[size_t(c.topic - 1)];
    EXPECT_EQ(t.title, c.title);
    EXPECT_EQ(t.width, c.width) << c.title;
    EXPECT_EQ(t.height, c.height) << c.title;
    EXPECT_EQ(t.lines.size(), size_t(c.height)) << c.title;
    EXPECT_EQ(t.links[0], c.link1) << c.title;
    for (size_t i = 1; i < 7; ++i) EXPECT_EQ(t.links[i], 0) << c.title;
    EXPECT_EQ(t.lines[0], "") << c.title;
    EXPECT_EQ(t.lines[1], c.line2) << c.title;
  }
  EXPECT_EQ(hostEditorHelp().topics[1].lines[3], "  Enter the name of the name of the QWK packet from your BBS.");
  EXPECT_EQ(areaEditorHelp().topics[1].lines[16], "  ESC      - Exit");
}

// The help of the menu and the general editors: every topic fits the
// screen with its frame, its buttons fit their row, links stay within the
// topics a button may open (1 to 6), and every title named in the code is
// a topic.
TEST(HelpSets, TheSetupTopicsFitAndLink) {
  const HelpSet& set = setupHelp();
  for (const char* title : {kMainMenuTopic, kAddressesTopic, kMethodsTopic, kDirectoriesTopic, kCompressorsTopic,
                            kTaglinesTopic, kAttributesTopic}) {
    EXPECT_TRUE(std::any_of(set.topics.begin(), set.topics.end(), [&](const HelpTopic& t) { return t.title == title; }))
        << title;
  }
  for (const HelpTopic& t : set.topics) {
    SCOPED_TRACE(t.title);
    EXPECT_LE(t.title.size(), 30u);
    EXPECT_LE(t.width + 5, 79);   // columns 1..79 with the frame
    EXPECT_LE(t.height + 3, 24);  // rows 1..23 with the frame
    EXPECT_EQ(t.lines.size(), size_t(t.height));
    // Buttons: a blank, then " TITLE " each, then " MAIN " and " ESC ".
    size_t buttons = 1;
    for (uint8_t link : t.links) {
      EXPECT_LE(link, 6);
      if (link == 0) continue;
      ASSERT_LE(size_t(link), set.topics.size());
      buttons += set.topics[link - 1].title.size() + 3;
    }
    EXPECT_LE(buttons + 8 + 5, size_t(t.width) + 3);
  }
  EXPECT_EQ(set.topics[0].title, kMainMenuTopic);
  // The texts say what the issue of a new sysop was.
  auto holds = [&](const char* title, const std::string& text) {
    for (const HelpTopic& t : set.topics) {
      if (t.title != title) continue;
      for (const std::string& line : t.lines) {
        if (line.find(text) != std::string::npos) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(holds(kAddressesTopic, "zone:net/node"));
  EXPECT_TRUE(holds(kMethodsTopic, "DRYDOCK"));
  EXPECT_TRUE(holds(kMethodsTopic, "MOORING"));
  EXPECT_TRUE(holds(kMainMenuTopic, "Ctrl-Y"));
}

class HelpWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    initWindows();
    drawDesktop();
    setKeySource(&script);
  }
  void TearDown() override { setKeySource(nullptr); }
  ScriptedKeys script;
  PinnedClock clock{march7th1993()};
};

// A key source that notes the screen each time a key is read.
struct Recorder : KeySource {
  std::vector<int> keys;
  std::vector<ScreenImage> screens;
  int nextKey(int) override {
    screens.push_back(captureScreen());
    if (keys.empty()) throw KeyScriptEnded();
    int k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
};

std::string rowOf(const ScreenImage& s, int y, int x1, int x2) {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += char(s.cells[(y - 1) * 80 + x - 1].ch);
  return out;
}
uint8_t attrOf(const ScreenImage& s, int x, int y) { return s.cells[(y - 1) * 80 + x - 1].attr; }

TEST_F(HelpWindows, PlacementNestingMainAndEsc) {
  ScreenImage before = captureScreen();
  Recorder r;
  // Up to MORE, Enter, then MAIN (Left, Enter), Esc at level 1.
  r.keys = {'x', keys::up, keys::enter, keys::esc, keys::enter, keys::left, keys::enter, keys::esc};
  setKeySource(&r);
  showHelp(areaEditorHelp(), "CONFERENCE ENTRY", 4, 1);
  ASSERT_EQ(r.screens.size(), 8u);
  const ScreenImage& first = r.screens[0];
  EXPECT_EQ(rowOf(first, 1, 3, 4), "\xDA\xC4");
  EXPECT_EQ(rowOf(first, 1, 5, 20), "CONFERENCE ENTRY");
  EXPECT_EQ(uint8_t(rowOf(first, 1, 79, 79)[0]), 191);
  EXPECT_EQ(uint8_t(rowOf(first, 23, 3, 3)[0]), 192);
  EXPECT_EQ(rowOf(first, 3, 4, 26), " QWK CONFERENCE NUMBER:");
  EXPECT_EQ(rowOf(first, 22, 5, 10), " MORE ");
  EXPECT_EQ(rowOf(first, 22, 20, 24), " ESC ");
  EXPECT_EQ(attrOf(first, 20, 22), 62);
  EXPECT_EQ(attrOf(first, 1, 24), 1);  // the desktop dimmed
  // 'x' on ESC did nothing; Up went to MORE.
  EXPECT_EQ(attrOf(r.screens[2], 5, 22), 62);
  const ScreenImage& more = r.screens[3];
  EXPECT_EQ(uint8_t(rowOf(more, 2, 2, 2)[0]), 218);
  EXPECT_EQ(rowOf(more, 2, 4, 7), "MORE");
  EXPECT_EQ(uint8_t(rowOf(more, 23, 2, 2)[0]), 192);
  EXPECT_EQ(uint8_t(rowOf(more, 2, 79, 79)[0]), 191);
  EXPECT_EQ(rowOf(more, 22, 4, 9), " MAIN ");
  EXPECT_EQ(rowOf(more, 22, 12, 16), " ESC ");
  // Esc in MORE: CONFERENCE ENTRY as it was.
  EXPECT_EQ(rowOf(r.screens[4], 1, 5, 20), "CONFERENCE ENTRY");
  EXPECT_EQ(rowOf(r.screens[4], 2, 3, 7), "\xB3    ");
  // MAIN in MORE: CONFERENCE ENTRY drawn anew at level 1.
  EXPECT_EQ(attrOf(r.screens[6], 4, 22), 62);
  EXPECT_EQ(rowOf(r.screens[7], 1, 5, 20), "CONFERENCE ENTRY");
  EXPECT_EQ(attrOf(r.screens[7], 20, 22), 62);
  ScreenImage after = captureScreen();
  EXPECT_TRUE(std::equal(std::begin(before.cells), std::end(before.cells), std::begin(after.cells)));
  EXPECT_EQ(after.cursorX, before.cursorX);
  EXPECT_EQ(after.attr, before.attr);
}

TEST_F(HelpWindows, TheTopicIsChosenByTitle) {
  Recorder r;
  r.keys = {keys::esc};
  setKeySource(&r);
  showHelp(hostEditorHelp(), "MORE", 4, 1);
  EXPECT_EQ(rowOf(r.screens[0], 1, 6, 9), "MORE");
  EXPECT_EQ(rowOf(r.screens[0], 1, 4, 4), "\xDA");  // 4 + 71 + 4 fits: not moved
  r.keys = {keys::esc};
  r.screens.clear();
  showHelp(hostEditorHelp(), "NO SUCH", 4, 1);
  EXPECT_EQ(rowOf(r.screens[0], 1, 4, 17), "HOST BBS ENTRY");
}

}  // namespace
}  // namespace carrack
