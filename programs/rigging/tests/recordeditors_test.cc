// The host and area editors on the cell grid, with scripted keys in a home
// of their own: the record browser's file operations, fields by method,
// the directory test and the high-water mark.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/screen/screen.h"
#include "fido/highwater.h"
#include "programs/rigging/areaeditor.h"
#include "programs/rigging/hosteditor.h"
#include "programs/rigging/keyboard.h"
#include "programs/rigging/recordbrowser.h"
#include "programs/rigging/tests/riggingrecords.h"
#include "programs/rigging/tests/screenrecorder.h"
#include "testing/heldlock.h"
#include "testing/pinnedclock.h"
#include "testing/runcapture.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

bool screenHolds(const ScreenImage& s, const std::string& text) {
  for (int y = 1; y <= 25; ++y) {
    if (textIn(s, y, 1, 80).find(text) != std::string::npos) return true;
  }
  return false;
}

class RecordEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    initWindows();
    setKeySource(&keys);
    loadOrCreateConfig("/opt/carrack/bin/");
  }
  void TearDown() override { setKeySource(nullptr); }
  void type(const std::string& text) { keys.addText(text); }
  void press(std::vector<int> k) { keys.keys.insert(keys.keys.end(), k.begin(), k.end()); }
  const ScreenImage& lastScreen() { return keys.screens.back(); }
  std::string hosts() { return readFile("CARRACK.BBS"); }
  std::vector<HostRecord> hostList() { return recordsOf<HostRecord>(hosts()); }
  std::vector<AreaRecord> areaList(const std::string& file = "HOST.PNT") {
    return recordsOf<AreaRecord>(readFile(file));
  }
  StatusCapture status;
  TempDir dir;
  PinnedClock clock{march7th1993()};
  ScreenRecorder keys;
};

TEST_F(RecordEditors, NewHostFileGetsOneBlankRecordAndTheSavedFields) {
  type("ALPHA BBS");
  press({keys::enter});
  type("alpha");
  press({keys::pgDn, 'Y', keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  HostRecord expected = HostRecord::fresh();
  expected.setBbsName("ALPHA BBS");
  expected.setBbsId("ALPHA");
  EXPECT_EQ(hosts(), bytesOf(std::vector<HostRecord>{expected}));
  // The first screen: the title, the fixed labels and record 1 of 1.
  const ScreenImage& first = keys.screens.front();
  EXPECT_EQ(textIn(first, 2, 28, 51), "Network Hosts Definition");
  EXPECT_EQ(textIn(first, 4, 3, 23), "Host BBS Information:");
  EXPECT_EQ(attrIn(first, 3, 4), 15);
  EXPECT_EQ(textIn(first, 12, 3, 22), "General information:");
  EXPECT_EQ(textIn(first, 2, 58, 78), "Record     1 of     1");
  EXPECT_EQ(textIn(first, 25, 1, 80),
            " F4 [Find]  ALT-I [ins]  ALT-D [del]  PgUp/PgDn [prior/next Rec]   ESC [exit]   ");
  EXPECT_EQ(textIn(first, 9, 4, 16), "Compressor: 1");
  EXPECT_EQ(textIn(first, 15, 4, 20), "Message type  : 1");
}

TEST_F(RecordEditors, AnsweringNKeepsTheFileAndYWritesAndSorts) {
  const std::string before = bytesOf(std::vector<HostRecord>{hostRecord("B", "bee"), hostRecord("A", "ay")});
  writeFile("CARRACK.BBS", before);
  type("X");
  press({keys::pgDn, 'N', keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  // The next record was shown; nothing written, so nothing sorted either.
  EXPECT_EQ(textIn(lastScreen(), 7, 4, 14), "Host ID: A ");
  EXPECT_EQ(hosts(), before);

  keys.screens.clear();
  type("X");
  press({keys::pgDn, 'Y', keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  HostRecord changed = hostRecord("B", "Xee");
  EXPECT_EQ(hosts(), bytesOf(std::vector<HostRecord>{hostRecord("A", "ay"), changed}));
}

TEST_F(RecordEditors, EscInTheHostEditorAsks) {
  type("Z");
  press({keys::esc, 'N'});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(hosts(), bytesOf(std::vector<HostRecord>{HostRecord::fresh()}));
}

TEST_F(RecordEditors, InsertDuplicateAndDeleteKeepABackup) {
  press({keys::enter, 'C', keys::altI, 'Y', 'B', keys::altR, 'Y', keys::altD, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  // Three records C, B, B; the last deleted; the backup holds all three.
  auto backup = recordsOf<HostRecord>(readFile("CARRACK.BAK"));
  ASSERT_EQ(backup.size(), 3u);
  EXPECT_EQ(backup[0].bbsId(), "C");
  EXPECT_EQ(backup[1].bbsId(), "B");
  EXPECT_EQ(backup[2].bbsId(), "B");
  // The current index was the last: it wraps to the first.
  EXPECT_EQ(textIn(lastScreen(), 2, 58, 78), "Record     1 of     2");
  EXPECT_EQ(textIn(lastScreen(), 7, 4, 14), "Host ID: C ");
  // Sorted on exit.
  EXPECT_EQ(hosts(), bytesOf(std::vector<HostRecord>{hostRecord("B", ""), hostRecord("C", "")}));
  EXPECT_FALSE(exists("CARRACK.TMP"));
}

TEST_F(RecordEditors, DeletingTheOnlyRecordIsRefused) {
  press({keys::altD, keys::esc});
  editHosts();
  EXPECT_EQ(hosts().size(), HostRecord::kSize);
  EXPECT_FALSE(exists("CARRACK.BAK"));
}

TEST_F(RecordEditors, DuplicateThenEscLeavesTwoEqualRecordsSideBySide) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("M", "m"), hostRecord("A", "a")}));
  press({keys::altR, keys::esc});
  editHosts();
  auto list = hostList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].bbsId(), "A");
  EXPECT_EQ(bytesOf(std::vector<HostRecord>{list[1]}), bytesOf(std::vector<HostRecord>{list[2]}));
  EXPECT_EQ(list[1].bbsId(), "M");
}

TEST_F(RecordEditors, PgUpOnTheFirstShowsTheLastAndPgDnOnTheLastTheFirst) {
  writeFile("CARRACK.BBS",
            bytesOf(std::vector<HostRecord>{hostRecord("A", "a"), hostRecord("B", "b"), hostRecord("C", "c")}));
  press({keys::pgUp, keys::pgDn, keys::esc});
  editHosts();
  ASSERT_EQ(keys.screens.size(), 3u);
  EXPECT_EQ(textIn(keys.screens[1], 2, 58, 78), "Record     3 of     3");
  EXPECT_EQ(textIn(keys.screens[1], 7, 4, 14), "Host ID: C ");
  EXPECT_EQ(textIn(keys.screens[2], 2, 58, 78), "Record     1 of     3");
}

TEST_F(RecordEditors, FindOnARepeatedKeyStopsAtTheFirst) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("A", "first A"), hostRecord("X", "x"),
                                                            hostRecord("A", "second A"), hostRecord("Q", "q")}));
  press({keys::pgDn, keys::f(4)});
  type("A");
  press({keys::enter, keys::f(4)});
  type("Z");
  press({keys::enter, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  // The prompt, centred on row 20, preset with the key on screen.
  const ScreenImage& prompt = keys.screens[2];
  EXPECT_EQ(textIn(prompt, 20, 29, 50), "Locate which BBS ID? X");
  // The first A; then no match: the last record.
  EXPECT_EQ(textIn(keys.screens[4], 6, 4, 19), "Name   : first A");
  EXPECT_EQ(textIn(lastScreen(), 2, 58, 78), "Record     4 of     4");
}

TEST_F(RecordEditors, HostFieldsFollowTheMethod) {
  struct Case {
    uint8_t method;
    const char* row16;
    const char* row17;
    bool row10, row18;
  };
  const Case cases[] = {{1, nullptr, nullptr, true, true},
                        {2, "Rep packet ID : ", nullptr, false, false},
                        {3, "Lost Msgs Conf: ", "NetMail Conf  : ", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.method));
    writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("H", "h", c.method)}));
    keys.screens.clear();
    press({keys::esc});
    editHosts();
    const ScreenImage& s = keys.screens.front();
    auto blank = [&](int row, int width) {
      return textIn(s, row, 4, 3 + width) == std::string(size_t(width), ' ') && attrIn(s, 4, row) == 0;
    };
    // An address row: its zone, net and node labels, or the row blank.
    auto address = [&](bool shown, int row, const std::string& zone, int netX, int nodeX, int width) {
      if (!shown) {
        EXPECT_TRUE(blank(row, width)) << row;
        return;
      }
      EXPECT_EQ(textIn(s, row, 4, 3 + int(zone.size())), zone);
      EXPECT_EQ(textIn(s, row, netX, netX + 4), "Net: ");
      EXPECT_EQ(textIn(s, row, nodeX, nodeX + 5), "Node: ");
    };
    address(c.row10, 10, "Zone      : ", 22, 33, 47);
    if (c.row16) EXPECT_EQ(textIn(s, 16, 4, 19), c.row16); else EXPECT_TRUE(blank(16, 41));
    if (c.row17) EXPECT_EQ(textIn(s, 17, 4, 19), c.row17); else EXPECT_TRUE(blank(17, 49));
    address(c.row18, 18, "Zone          : ", 26, 37, 49);
  }
}

TEST_F(RecordEditors, ChangingTheMethodToTwoShowsTheRepPacketIdAfterSaving) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("H", "h", 1)}));
  // Down to "Message type" (field 7; zone, net and node take a key each);
  // 4 beeps and keeps 1; then 2.
  press({keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down});
  int beeps = beepCount();
  press({'4', keys::enter});
  press({'2', keys::pgDn, 'Y', keys::pgUp, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(beepCount(), beeps + 1);
  // The message type list while the field is edited.
  const ScreenImage& list = keys.screens[8];
  EXPECT_EQ(textIn(list, 15, 35, 47), "4) Future use");
  EXPECT_EQ(attrIn(list, 35, 15), 112);
  EXPECT_EQ(attrIn(list, 34, 14), 121);
  EXPECT_EQ(textIn(list, 12, 35, 50), "1) FidoNet *.MSG");
  const ScreenImage& s = lastScreen();
  EXPECT_EQ(textIn(s, 16, 4, 19), "Rep packet ID : ");
  EXPECT_EQ(textIn(s, 10, 4, 50), std::string(47, ' '));
  EXPECT_EQ(textIn(s, 17, 4, 52), std::string(49, ' '));
  EXPECT_EQ(textIn(s, 18, 4, 52), std::string(49, ' '));
  EXPECT_EQ(hostList()[0].conversionMethod(), 2);
}

TEST_F(RecordEditors, CompressorListReachesColumn79ForALongName) {
  CompressorEntry e = config().compressor(2);
  e.setName(std::string(40, 'N'));
  config().setCompressor(2, e);
  ASSERT_TRUE(saveConfig());
  press({keys::down, keys::down, keys::down, keys::esc});
  editHosts();
  const ScreenImage& list = keys.screens[3];
  EXPECT_EQ(textIn(list, 13, 35, 37), "2) ");
  EXPECT_EQ(uint8_t(textIn(list, 11, 79, 79)[0]), 187);  // the double frame's corner
  EXPECT_EQ(attrIn(list, 79, 12), 121);
}

TEST_F(RecordEditors, AttributesWithF3AndLowerCaseA) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("H", "h")}));
  // Private = y, Crash = a; F1 shows the help and comes back to the same
  // bit; Esc keeps the edits; then the save question.
  press({keys::f(3), 'y', keys::down, 'a', keys::down, keys::f1, keys::esc, keys::esc, 'Y', keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_TRUE(screenHolds(keys.screens[6], "FIDONET MESSAGE ATTRIBUTES:"));
  EXPECT_EQ(keys.screens[7].cursorY, 7);  // the third bit again
  const ScreenImage& picker = keys.screens[1];
  EXPECT_EQ(textIn(picker, 2, 23, 56), "Default FidoNet Message Attributes");
  EXPECT_EQ(textIn(picker, 5, 5, 44), "Private                                N");
  EXPECT_EQ(textIn(picker, 15, 5, 44), "<not used>                             N");
  EXPECT_EQ(textIn(picker, 20, 5, 44), "File update request                    N");
  EXPECT_EQ(hostList()[0].defaultAttributes(), 3);
}

TEST_F(RecordEditors, HostsSortByteByByteWithThePrefixFirst) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("B", ""), hostRecord("AB", ""),
                                                            hostRecord("A", "")}));
  press({keys::altR, keys::esc});
  editHosts();
  auto list = hostList();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].bbsId(), "A");
  EXPECT_EQ(list[1].bbsId(), "AB");
  EXPECT_EQ(list[2].bbsId(), "B");
  EXPECT_EQ(list[3].bbsId(), "B");
}

TEST_F(RecordEditors, F1OpensEachEditorsHelp) {
  press({keys::f1, keys::esc, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_TRUE(screenHolds(keys.screens[1], "HOST BBS ENTRY"));
  EXPECT_FALSE(screenHolds(keys.screens[2], "HOST BBS ENTRY"));

  keys.screens.clear();
  press({keys::f1, keys::esc, keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_TRUE(screenHolds(keys.screens[1], "CONFERENCE ENTRY"));
}

// F1 with a changed record: the help at once (no save question), and the
// change still on screen after it, in the same field; nothing saved.
TEST_F(RecordEditors, F1KeepsTheTypedChangeOnScreenAndAsksNothing) {
  const std::vector<HostRecord> before = {hostRecord("HOST", "Old name")};
  writeFile("CARRACK.BBS", bytesOf(before));
  type("New");
  press({keys::f1, keys::esc, 'X', keys::esc, 'N'});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  ASSERT_EQ(keys.screens.size(), 8u);
  EXPECT_TRUE(screenHolds(keys.screens[4], "HOST BBS ENTRY"));
  EXPECT_FALSE(screenHolds(keys.screens[4], "The information for this record has changed"));
  // Back in the name field with "New name" typed, the cursor at its start.
  EXPECT_EQ(textIn(keys.screens[5], 6, 4, 20), "Name   : New name");
  EXPECT_EQ(keys.screens[5].cursorY, 6);
  EXPECT_EQ(keys.screens[5].cursorX, 13);
  // Esc asks as ever; "N" keeps the file.
  EXPECT_TRUE(screenHolds(keys.screens[7], "The information for this record has changed"));
  EXPECT_EQ(hosts(), bytesOf(before));

  // The address fields and the message type open their own topics.
  keys.screens.clear();
  press({keys::down, keys::down, keys::down, keys::down, keys::f1, keys::esc});
  // Back in the zone: through net and node to the next fields.
  press({keys::down, keys::down, keys::down, keys::down, keys::f1, keys::esc, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_TRUE(screenHolds(keys.screens[5], "FIDONET ADDRESSES:"));
  EXPECT_EQ(keys.screens[6].cursorY, 10);
  EXPECT_TRUE(screenHolds(keys.screens[11], "MESSAGE TYPES (conversion methods)"));
  EXPECT_EQ(hosts(), bytesOf(before));

  // The area editor the same.
  keys.screens.clear();
  const std::vector<AreaRecord> areas = {areaRecord(5, "five")};
  writeFile("HOST.PNT", bytesOf(areas));
  press({keys::down});
  type("SIX");
  press({keys::f1, keys::esc, keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_TRUE(screenHolds(keys.screens[5], "CONFERENCE ENTRY"));
  EXPECT_EQ(textIn(keys.screens[6], 7, 4, 33), "QWK conference name ..... SIXe");
  EXPECT_EQ(readFile("HOST.PNT"), bytesOf(areas));
}

// A host made a packet host gets "none" for lost echomail and netmail.
TEST_F(RecordEditors, MethodThreeStartsWithoutLostAndNetmailConferences) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("HUB", "Hub")}));
  // To the message type: through name, ID, tagline, compressor, the
  // address (zone, net, node) and the network tagline.
  press({keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down});
  type("3");
  press({keys::pgDn, 'Y', keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  ASSERT_EQ(hostList().size(), 1u);
  EXPECT_EQ(hostList()[0].conversionMethod(), 3);
  EXPECT_EQ(hostList()[0].lostMsgsConf(), 65535);
  EXPECT_EQ(hostList()[0].netmailConf(), 65535);
}

TEST_F(RecordEditors, F2OnAHostWithoutIdSaysSo) {
  press({keys::f(2), ScriptedKeys::kTimePasses, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(textIn(keys.screens[1], 20, 26, 53), "BBS ID has not been defined!");
  EXPECT_FALSE(exists(".PNT"));
}

TEST_F(RecordEditors, F2OpensTheAreaEditorOfTheRecordOnScreen) {
  writeFile("CARRACK.BBS", bytesOf(std::vector<HostRecord>{hostRecord("HOST", "h", 2)}));
  // The ID changed on screen and not saved: the area editor takes it.
  press({keys::enter});
  type("NEWID");
  // The save question comes first; N, and F2 still acts on the screen's ID.
  press({keys::f(2), 'N', keys::esc, keys::esc});
  editHosts();
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(textIn(keys.screens[8], 2, 28, 50), "Message Areas and Paths");
  EXPECT_EQ(areaList("NEWID.PNT").size(), 1u);
  EXPECT_EQ(hostList()[0].bbsId(), "HOST");
}

class AreaEditor : public RecordEditors {
 protected:
  void writeAreas(const std::vector<AreaRecord>& areas) { writeFile("HOST.PNT", bytesOf(areas)); }
  // The area AREA/ with its high-water mark at `mark`, the only record of
  // the area file.
  AreaRecord writeMarkedArea(uint16_t mark, uint32_t lastExported) {
    makeDirs(dir / "AREA");
    writeHighWater(markedPath(), mark);
    AreaRecord a = areaRecord(1, "one", markedPath());
    a.setLastExported(lastExported);
    writeAreas({a});
    return a;
  }
  std::string markedPath() { return dir.path() + "/AREA/"; }
  // Types `value` into field 5 ("Last Message Exported") and saves.
  void saveLastExported(const std::string& value) {
    press({keys::down, keys::down, keys::down, keys::down});
    type(value);
    press({keys::pgDn, 'Y', keys::esc});
    editAreas(hostRecord("HOST", "h", 1));
    EXPECT_TRUE(keys.keys.empty());
  }
};

TEST_F(AreaEditor, EscLeavesWithoutAskingAndWithoutWriting) {
  const std::vector<AreaRecord> areas = {areaRecord(5, "five")};
  writeAreas(areas);
  type("9");
  press({keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(readFile("HOST.PNT"), bytesOf(areas));
}

TEST_F(AreaEditor, NewAreaFileTakesTheHostsAttributes) {
  HostRecord host = hostRecord("HOST", "h", 2);
  host.setDefaultAttributes(0x0101);
  press({keys::esc});
  editAreas(host);
  AreaRecord expected = AreaRecord::fresh(0x0101);
  EXPECT_EQ(readFile("HOST.PNT"), bytesOf(std::vector<AreaRecord>{expected}));
  EXPECT_EQ(expected.lastExported(), 1u);
  EXPECT_EQ(textIn(keys.screens[0], 2, 28, 50), "Message Areas and Paths");
}

TEST_F(AreaEditor, FieldsFollowTheHostsMethod) {
  writeAreas({areaRecord(5, "five", "AREA\\")});
  // Method 3: the tag, upper-cased while typed; rows 12 to 14 blank.
  press({keys::enter});
  type("tag");
  press({keys::pgDn, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 3));
  EXPECT_TRUE(keys.keys.empty());
  const ScreenImage& s3 = keys.screens[0];
  EXPECT_EQ(textIn(s3, 7, 4, 29), "PKT Area Tag ............ ");
  EXPECT_EQ(textIn(s3, 12, 4, 38), std::string(35, ' '));
  EXPECT_EQ(attrIn(s3, 4, 12), 0);
  EXPECT_EQ(textIn(s3, 13, 4, 45), std::string(42, ' '));
  EXPECT_EQ(textIn(s3, 14, 4, 45), std::string(42, ' '));
  // The field is upper-cased as a whole.
  EXPECT_EQ(textIn(keys.screens[4], 7, 30, 33), "TAGE");
  EXPECT_EQ(areaList()[0].areaName(), "TAGE");

  // Method 2: the REP conference number takes any five characters.
  keys.screens.clear();
  press({keys::down, keys::down, keys::down});
  type("a-1!xy");
  press({keys::pgDn, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_EQ(textIn(keys.screens[0], 7, 4, 29), "QWK conference name ..... ");
  EXPECT_EQ(textIn(keys.screens[0], 12, 4, 29), "REP conference number ... ");
  EXPECT_EQ(areaList()[0].areaPath(), "a-1!x");

  // Method 1: the path and both pointers.
  keys.screens.clear();
  press({keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_EQ(textIn(keys.screens[0], 12, 4, 22), "Fido Message Path: ");
  EXPECT_EQ(textIn(keys.screens[0], 13, 4, 26), "Last Message Exported: ");
  EXPECT_EQ(textIn(keys.screens[0], 14, 4, 26), "Last Message Imported: ");
  EXPECT_EQ(textIn(keys.screens[0], 11, 4, 20), "Network tagline: ");
}

TEST_F(AreaEditor, TaglineListShowsTheTenPairs) {
  TaglinePair p = config().tagline(10);
  p.setIncoming("incoming ten");
  p.setOutgoing("outgoing ten");
  config().setTagline(10, p);
  ASSERT_TRUE(saveConfig());
  writeAreas({areaRecord(5, "five")});
  press({keys::down, keys::down, keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  const ScreenImage& list = keys.screens[2];
  EXPECT_EQ(textIn(list, 20, 26, 41), "10) incoming ten");
  EXPECT_EQ(textIn(list, 21, 26, 41), "    outgoing ten");
  EXPECT_EQ(attrIn(list, 26, 20), 112);
  EXPECT_EQ(attrIn(list, 79, 10), 121);
}

TEST_F(AreaEditor, AMissingDirectoryIsCreatedOnY) {
  const std::string path = dir.path() + "/NEW/";
  writeAreas({areaRecord(5, "five", path)});
  press({keys::pgDn, 'Y', ScriptedKeys::kTimePasses, keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());
  const std::string question = "Directory (" + path + "), does NOT exist!";
  int qx = (80 - int(question.size()) - 1) / 2;  // the title keeps its final blank
  EXPECT_EQ(textIn(keys.screens[1], 19, qx, qx + int(question.size()) - 1), question);
  const std::string message = dir.path() + "/NEW/ directory created.";
  int mx = (80 - int(message.size())) / 2;
  EXPECT_EQ(textIn(keys.screens[2], 20, mx, mx + int(message.size()) - 1), message);
  EXPECT_TRUE(exists(dir.path() + "/NEW"));
}

TEST_F(AreaEditor, AMissingDirectoryRefusedKeepsTheRecordUnsavedAndTheCursorOnThePath) {
  const std::string path = dir.path() + "/NEW/";
  const std::vector<AreaRecord> areas = {areaRecord(5, "five", path)};
  writeAreas(areas);
  type("7");
  press({keys::pgDn, 'N', keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());  // no save question
  EXPECT_FALSE(exists(dir.path() + "/NEW"));
  EXPECT_EQ(readFile("HOST.PNT"), bytesOf(areas));
  EXPECT_EQ(lastScreen().cursorY, 12);
}

// Nothing typed is lost: a missing path refused or not made keeps the
// record on screen as typed; PgDn does not move on.
TEST_F(AreaEditor, AMissingDirectoryKeepsTheTypedRecordOnScreen) {
  const std::vector<AreaRecord> areas = {areaRecord(5, "five", "x/"), areaRecord(6, "six", "y/")};
  writeAreas(areas);
  press({keys::down});
  type("FIVE");
  press({keys::down, keys::down, keys::ctrlY});
  type("areas/general");
  press({keys::pgDn, 'N', keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(readFile("HOST.PNT"), bytesOf(areas));
  // Still record 1, as typed, the cursor on the path.
  EXPECT_EQ(textIn(lastScreen(), 2, 58, 78), "Record     1 of     2");
  EXPECT_EQ(textIn(lastScreen(), 7, 30, 33), "FIVE");
  EXPECT_EQ(textIn(lastScreen(), 12, 23, 36), "areas/general/");
  EXPECT_EQ(lastScreen().cursorY, 12);
}

// "Y" makes the nested directory (parents too) in the case typed, and the
// record is saved.
TEST_F(AreaEditor, AMissingNestedDirectoryIsCreatedWithItsParents) {
  writeAreas({areaRecord(5, "five", "x/")});
  press({keys::down, keys::down, keys::down, keys::ctrlY});
  type("areas/Fido/general");
  press({keys::pgDn, 'Y', ScriptedKeys::kTimePasses, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());
  struct stat st {};
  ASSERT_EQ(stat((dir / "areas/Fido/general").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(areaList()[0].areaPath(), "areas/Fido/general/");
  EXPECT_TRUE(std::any_of(keys.screens.begin(), keys.screens.end(), [](const ScreenImage& i) {
    return screenHolds(i, "areas/Fido/general/ directory created.");
  }));
}

// A creation that fails says why; the record stays as typed.
TEST_F(AreaEditor, AFailedCreationSaysWhyAndKeepsTheRecord) {
  writeFile(dir / "afile", "x");
  const std::vector<AreaRecord> areas = {areaRecord(5, "five", "x/")};
  writeAreas(areas);
  press({keys::down, keys::down, keys::down, keys::ctrlY});
  type("afile/general");
  press({keys::pgDn, 'Y', ScriptedKeys::kTimePasses, keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_TRUE(std::any_of(keys.screens.begin(), keys.screens.end(), [](const ScreenImage& i) {
    return screenHolds(i, "Cannot create afile/general: Not a directory");
  }));
  EXPECT_EQ(textIn(lastScreen(), 12, 23, 36), "afile/general/");
  EXPECT_EQ(lastScreen().cursorY, 12);
  EXPECT_EQ(readFile("HOST.PNT"), bytesOf(areas));
}

TEST_F(AreaEditor, TheHighWaterMarkIsShownAndRewritten) {
  writeMarkedArea(250, 100);
  const std::string path = markedPath();
  // Shown; no change by itself.
  press({keys::down, keys::down, keys::down, keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_EQ(textIn(keys.screens[0], 13, 4, 33), "Last Message Exported: 250    ");
  EXPECT_EQ(areaList()[0].lastExported(), 100u);

  // Saved for another change: the file holds 250 too.
  press({keys::enter});
  type("X");
  press({keys::pgDn, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(areaList()[0].lastExported(), 250u);
  EXPECT_EQ(readHighWater(path), 250);

  // 300 into field 5 rewrites 1.MSG.
  saveLastExported("300");
  EXPECT_EQ(areaList()[0].lastExported(), 300u);
  EXPECT_EQ(readHighWater(path), 300);
  EXPECT_EQ(readFile(path + "1.msg").substr(190), highWaterText());
}

// A converter that ran while the record was on screen moved the pointers
// and the mark; saving another change keeps its values, an edited field
// still wins.
TEST_F(AreaEditor, SavingKeepsPointersAConverterMovedMeanwhile) {
  AreaRecord a = writeMarkedArea(250, 250);
  a.setLastImported(40);
  writeAreas({a});
  const std::string path = markedPath();
  auto converterRuns = [&](uint16_t exported, uint32_t imported) {
    return [=, this] {
      AreaRecord moved = a;
      moved.setLastExported(exported);
      moved.setLastImported(imported);
      writeAreas({moved});
      writeHighWater(path, exported);
    };
  };
  keys.meanwhile[2] = converterRuns(260, 45);
  press({keys::enter});
  type("X");
  press({keys::pgDn, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(areaList()[0].areaName().substr(0, 1), "X");
  EXPECT_EQ(areaList()[0].lastExported(), 260u);
  EXPECT_EQ(areaList()[0].lastImported(), 45u);
  EXPECT_EQ(readHighWater(path), 260);

  // Field 5 typed by the sysop is kept whatever the converter did.
  keys.meanwhile.clear();
  keys.read = 0;
  keys.meanwhile[5] = converterRuns(270, 50);
  saveLastExported("300");
  EXPECT_EQ(areaList()[0].lastExported(), 300u);
  EXPECT_EQ(areaList()[0].lastImported(), 50u);
  EXPECT_EQ(readHighWater(path), 300);
}

TEST_F(AreaEditor, NoHighWaterMarkIsMadeWhereThereWasNone) {
  makeDirs(dir / "AREA");
  const std::string path = dir.path() + "/AREA/";
  writeAreas({areaRecord(1, "one", path)});
  press({keys::enter});
  type("X");
  press({keys::pgDn, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 1));
  EXPECT_FALSE(exists(path + "1.msg"));
}

TEST_F(AreaEditor, FindAndTheAttributeTitle) {
  writeAreas({areaRecord(5, "first"), areaRecord(7, ""), areaRecord(5, "second")});
  press({keys::pgDn, keys::f(3), keys::esc, keys::f(4)});
  type("5");
  press({keys::enter, keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(textIn(keys.screens[2], 2, 24, 54), "FidoNet Message Attributes for:");
  EXPECT_EQ(textIn(keys.screens[4], 20, 27, 53), "Locate which area number? 7");
  EXPECT_EQ(textIn(lastScreen(), 7, 30, 34), "first");
}

TEST_F(AreaEditor, NoMoreThan65535Records) {
  std::vector<AreaRecord> areas(65535, areaRecord(1, "x"));
  writeAreas(areas);
  press({keys::altI, ScriptedKeys::kTimePasses, keys::altR, ScriptedKeys::kTimePasses, keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_TRUE(keys.keys.empty());
  EXPECT_EQ(textIn(keys.screens[1], 20, 20, 58), "Maximum message areas allowed is 65534!");
  EXPECT_EQ(readFile("HOST.PNT").size(), 65535u * AreaRecord::kSize);
}

// A converter running for the host holds its lock: the area file is not
// replaced under it, and the user is told why.
TEST_F(AreaEditor, NoWriteWhileAConverterHoldsTheHost) {
  const std::vector<AreaRecord> areas = {areaRecord(7, "seven"), areaRecord(5, "five")};
  writeAreas(areas);
  {
    HostLockElsewhere converter("HOST");
    ASSERT_TRUE(converter.ok());
    type("9");
    press({keys::pgDn, 'Y', ScriptedKeys::kTimePasses, keys::altI, ScriptedKeys::kTimePasses, keys::esc});
    editAreas(hostRecord("HOST", "h", 2));
    EXPECT_TRUE(keys.keys.empty());
    EXPECT_EQ(textIn(keys.screens[3], 20, 21, 58), "HOST is being processed by another run");
    EXPECT_EQ(textIn(keys.screens[5], 20, 21, 58), "HOST is being processed by another run");
    EXPECT_EQ(readFile("HOST.PNT"), bytesOf(areas));
  }
  // Once it has ended, the same keys save, and the file is sorted.
  keys.screens.clear();
  type("9");
  press({keys::pgDn, 'Y', keys::esc});
  editAreas(hostRecord("HOST", "h", 2));
  EXPECT_TRUE(keys.keys.empty());
  auto list = areaList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].confNumber(), 5);
  EXPECT_EQ(list[1].confNumber(), 9);
}

TEST_F(AreaEditor, BlankIdSaysSo) {
  press({ScriptedKeys::kTimePasses});
  editAreas(hostRecord("", "h", 1));
  EXPECT_EQ(textIn(keys.screens[0], 20, 26, 53), "BBS ID has not been defined!");
}

}  // namespace
}  // namespace carrack
