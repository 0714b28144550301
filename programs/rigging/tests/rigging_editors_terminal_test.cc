// The host and area editors of RIGGING in a real terminal (tmux), and a home
// made from nothing with RIGGING alone that DRYDOCK and LANYARD then run on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/config.h"
#include "fido/highwater.h"
#include "programs/rigging/tests/riggingrecords.h"
#include "programs/rigging/tests/riggingterminal.h"
#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

class RiggingEditorsTerminal : public RiggingPane {};

TEST_F(RiggingEditorsTerminal, HomeFromNothingRunsDrydockAndLanyard) {
  TempDir dir(false);
  const std::string homeDir = dir.path();
  // The packet directories a sysop makes; every file comes from RIGGING.
  for (const char* d : {"REP", "QWK", "WORK"}) makeDirs(dir / d);
  TmuxTerminal pane(homeDir);
  ASSERT_TRUE(startsAtMainMenu(pane, riggingAlone()));
  ASSERT_TRUE(opensHosts(pane));
  ASSERT_TRUE(recordShown(pane, 1, 1));
  // The only record is not deleted; with no ID yet, F2 says so.
  press(pane, {key("M-d"), key("F2")});
  ASSERT_TRUE(shows(pane, 20, 26, "BBS ID has not been defined!"));
  ASSERT_TRUE(messageGoes(pane, "BBS ID has not been defined!"));
  EXPECT_TRUE(recordShown(pane, 1, 1));
  EXPECT_FALSE(isFile(dir / "CARRACK.BAK"));
  EXPECT_EQ(readFile(dir / "CARRACK.BBS"), bytesOf(std::vector<HostRecord>{HostRecord::fresh()}));

  ASSERT_TRUE(alphaHostTyped(pane));
  ASSERT_TRUE(recordShown(pane, 1, 1));
  EXPECT_TRUE(shows(pane, 13, 4, "Last Message Exported: 1 "));

  // Paths are kept as typed.
  const std::string areaDir = homeDir + "/GENERAL/";
  typeFields(pane, {"1", "General", ""});  // tagline 0
  press(pane, {typed(areaDir), key("PageDown")});
  ASSERT_TRUE(createAnswered(pane, areaDir, "y"));
  ASSERT_TRUE(createdShown(pane, areaDir));
  ASSERT_TRUE(changeAnswered(pane, "y"));
  ASSERT_TRUE(recordShown(pane, 1, 1));
  ASSERT_TRUE(backToHosts(pane));
  // Back on field 10: zone, net and node each take their key.
  for (int x : {20, 31, 43}) {
    ASSERT_TRUE(cursorAt(pane, x, 18));
    pane.sendKey("Escape");
  }
  ASSERT_TRUE(quits(pane));

  // The files, byte for byte, as the records define them.
  HostRecord expectedHost = HostRecord::fresh();
  expectedHost.setBbsName("Alpha BBS");
  expectedHost.setBbsId("ALPHA");
  expectedHost.setHostTagline("Alpha host tagline");
  expectedHost.setHostZone(1);
  expectedHost.setHostNet(2);
  expectedHost.setHostNode(3);
  expectedHost.setNetworkTagline("Local tagline");
  expectedHost.setDestZone(1);
  expectedHost.setDestNet(2);
  expectedHost.setDestNode(4);
  EXPECT_EQ(readFile(dir / "CARRACK.BBS"), bytesOf(std::vector<HostRecord>{expectedHost}));
  EXPECT_EQ(readFile(dir / "ALPHA.PNT"), bytesOf(std::vector<AreaRecord>{areaRecord(1, "General", areaDir)}));
  EXPECT_TRUE(isDir(homeDir + "/GENERAL"));
  EXPECT_TRUE(isFile(dir / "CARRACK.CFG"));

  // The host's packet comes in; DRYDOCK imports it into the new area.
  ASSERT_TRUE(zipQwkPacket(homeDir, "ALPHA.QWK",
                           qwkMessageFile({qwkMessage(1, qwkBody({"Hello from the host"}), "All", "Host User",
                                                      "Welcome")})));
  auto imported = runProgram("drydock", {"ALPHA"}, homeDir);
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  std::string stored = readFile(homeDir + "/GENERAL/2.msg");
  ASSERT_GE(stored.size(), 190u);
  EXPECT_EQ(stored.substr(72, 7), "Welcome");

  // A reply written locally goes back in the REP packet by LANYARD.
  StoredMessageFixture reply;
  reply.from = "Sysop";
  reply.to = "Host User";
  reply.subject = "Re: Welcome";
  reply.text = "Thanks!\r";
  writeFile(homeDir + "/GENERAL/3.msg", storedMessageBytes(reply));
  auto exported = runProgram("lanyard", {"ALPHA"}, homeDir);
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_TRUE(isFile(dir / "REP/ALPHA.REP"));
  EXPECT_EQ(readHighWater(areaDir), 3);
}

TEST_F(RiggingEditorsTerminal, HostRecordsInsertDuplicateDeleteWrapAndSave) {
  const std::string before =
      writeRecords("CARRACK.BBS", std::vector<HostRecord>{hostRecord("B", "bee"), hostRecord("A", "ay")});
  ASSERT_TRUE(startsAtMainMenu(term, riggingAlone()));
  term.sendKeys("c");
  ASSERT_TRUE(recordShown(term, 1, 2));
  ASSERT_TRUE(shows(term, 6, 4, "Name   : bee "));
  term.sendKey("PageUp");  // from the first to the last
  ASSERT_TRUE(recordShown(term, 2, 2));
  ASSERT_TRUE(shows(term, 6, 4, "Name   : ay "));
  term.sendKey("PageDown");  // from the last to the first
  ASSERT_TRUE(recordShown(term, 1, 2));
  // Fields by method: message type 1 shows the host's address, not the REP
  // packet ID (row 16 blank).
  EXPECT_TRUE(showsAll(term, {{10, 4, "Zone      : 0     Net: 0     Node: 0"}, {16, 4, std::string(41, ' ')}}));
  EXPECT_EQ(attrOf(term, 4, 16), 0);
  term.sendKey("M-i");
  ASSERT_TRUE(recordShown(term, 3, 3));
  ASSERT_TRUE(shows(term, 7, 4, "Host ID:          "));
  term.sendKey("M-d");
  ASSERT_TRUE(recordShown(term, 1, 2));  // the last was deleted: round to the first
  EXPECT_EQ(readFile(home.dir / "CARRACK.BAK"), before + bytesOf(std::vector<HostRecord>{HostRecord::fresh()}));
  EXPECT_EQ(readFile(home.dir / "CARRACK.BBS"), before);
  term.sendKey("M-r");
  ASSERT_TRUE(recordShown(term, 3, 3));
  ASSERT_TRUE(shows(term, 6, 4, "Name   : bee "));
  term.sendKey("PageDown");
  ASSERT_TRUE(recordShown(term, 1, 3));
  const std::string three = readFile(home.dir / "CARRACK.BBS");
  EXPECT_EQ(three, before + bytesOf(std::vector<HostRecord>{hostRecord("B", "bee")}));

  // A change declined: the next record, the file as it was.
  press(term, {typed("X"), key("PageDown")});
  ASSERT_TRUE(changeAnswered(term, "n"));
  ASSERT_TRUE(recordShown(term, 2, 3));
  EXPECT_EQ(readFile(home.dir / "CARRACK.BBS"), three);
  // A change saved: written at once, sorted when the editor is left.
  term.sendKey("PageUp");
  ASSERT_TRUE(recordShown(term, 1, 3));
  press(term, {typed("Z"), key("PageDown")});
  ASSERT_TRUE(changeAnswered(term, "y"));
  ASSERT_TRUE(recordShown(term, 2, 3));
  term.sendKey("Escape");
  ASSERT_TRUE(quits(term));
  EXPECT_EQ(readFile(home.dir / "CARRACK.BBS"),
            bytesOf(std::vector<HostRecord>{hostRecord("A", "ay"), hostRecord("B", "Zee"), hostRecord("B", "bee")}));
}

TEST_F(RiggingEditorsTerminal, AreaEditorEscFindHighWaterAndNewDirectory) {
  writeRecords("CARRACK.BBS", std::vector<HostRecord>{hostRecord("HOST", "the host")});
  makeDirs(home.dir / "AREA");
  const std::string areaPath = home.dir.path() + "/AREA/";
  const std::string newPath = home.dir.path() + "/NEW/";
  writeHighWater(areaPath, 250);
  AreaRecord seven = areaRecord(7, "Seven", newPath);
  AreaRecord five = areaRecord(5, "Five", areaPath);
  five.setLastExported(100);
  const std::string before = writeRecords("HOST.PNT", std::vector<AreaRecord>{seven, five});

  ASSERT_TRUE(startsAtMainMenu(term, riggingAlone()));
  ASSERT_TRUE(opensHosts(term));
  ASSERT_TRUE(opensAreas(term));
  ASSERT_TRUE(recordShown(term, 1, 2));
  // F4 leaves the record: its missing directory is asked about first.
  term.sendKey("F4");
  ASSERT_TRUE(createAnswered(term, newPath, "n"));
  ASSERT_TRUE(shows(term, 20, 27, "Locate which area number? 7"));
  press(term, {typed("5"), key("Enter")});
  ASSERT_TRUE(recordShown(term, 2, 2));
  // The mark's value, not the file's.
  ASSERT_TRUE(shows(term, 13, 4, "Last Message Exported: 250 "));
  // Esc right after a change: no question, nothing written.
  press(term, {key("C-Home"), typed("9")});
  ASSERT_TRUE(shows(term, 6, 4, "QWK conference number ... 9 "));
  ASSERT_TRUE(backToHosts(term));
  EXPECT_EQ(readFile(home.dir / "HOST.PNT"), before);

  term.sendKey("F2");
  ASSERT_TRUE(recordShown(term, 1, 2));
  term.sendKey("PageDown");
  // Declined: the cursor goes to the path; nothing typed, PgDn acts.
  ASSERT_TRUE(createAnswered(term, newPath, "n"));
  ASSERT_TRUE(recordShown(term, 2, 2));
  ASSERT_TRUE(showsHint(term, "Enter the location where this message base resides on your hard drive"));
  // 300 into the high-water field, saved: 1.MSG and the record hold it.
  term.sendKey("Down");
  ASSERT_TRUE(showsHint(term, "The last *.MSG number exported to the host BBS by Carrack"));
  press(term, {typed("300"), key("PageDown")});
  ASSERT_TRUE(changeAnswered(term, "y"));
  ASSERT_TRUE(recordShown(term, 1, 2));
  EXPECT_EQ(readHighWater(areaPath), 300);
  // The missing directory, created on Y.
  term.sendKey("PageDown");
  ASSERT_TRUE(createAnswered(term, newPath, "y"));
  ASSERT_TRUE(createdShown(term, newPath));
  ASSERT_TRUE(recordShown(term, 2, 2));
  EXPECT_TRUE(isDir(home.dir.path() + "/NEW"));
  ASSERT_TRUE(backToHosts(term));
  term.sendKey("Escape");
  ASSERT_TRUE(quits(term));
  five.setLastExported(300);
  EXPECT_EQ(readFile(home.dir / "HOST.PNT"), bytesOf(std::vector<AreaRecord>{five, seven}));
}

// A full disk: the save and the delete fail with the file layer's line,
// CARRACK.BBS stays whole as it was, and no temporary is left.
TEST_F(RiggingEditorsTerminal, FullDiskKeepsTheHostFile) {
  const std::string before =
      writeRecords("CARRACK.BBS", std::vector<HostRecord>{hostRecord("B", "bee"), hostRecord("A", "ay")});
  ASSERT_TRUE(startsAtMainMenu(term, "ulimit -f 2; " + riggingAlone()));  // 1024 bytes
  term.sendKeys("c");
  ASSERT_TRUE(recordShown(term, 1, 2));
  press(term, {typed("X"), key("PageDown")});
  ASSERT_TRUE(changeAnswered(term, "y"));
  ASSERT_TRUE(saveFails(term, "CARRACK.BBS"));
  ASSERT_TRUE(messageGoes(term, "on file [CARRACK.BBS] during [save]"));
  ASSERT_TRUE(recordShown(term, 2, 2));
  term.sendKey("M-d");
  ASSERT_TRUE(saveFails(term, "CARRACK.BAK"));
  ASSERT_TRUE(messageGoes(term, "during [save]"));
  ASSERT_TRUE(recordShown(term, 2, 2));
  term.sendKey("Escape");
  ASSERT_TRUE(quits(term));
  EXPECT_EQ(readFile(home.dir / "CARRACK.BBS"), before);
  EXPECT_TRUE(noTemporaryLeft(home.dir.path()));
}

}  // namespace
}  // namespace carrack
