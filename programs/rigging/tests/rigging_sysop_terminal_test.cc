// RIGGING in a real terminal (tmux) as a sysop meets it: F1 on every
// screen, directories made with their parents, paths as typed, Ctrl-Y, and
// a home set up from nothing for a stored-message host and a packet host
// that carrack-exchange then runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/config/config.h"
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

class RiggingSysopTerminal : public RiggingPane {};

// F1 on each screen shows its topic; Esc comes back to the same field,
// what was typed still there, and nothing is saved.
TEST_F(RiggingSysopTerminal, F1OnEveryScreenShowsItsTopicAndComesBack) {
  makeDirs(home.dir / "AREA");
  const std::string hosts = writeRecords("CARRACK.BBS", std::vector<HostRecord>{hostRecord("HOST", "the host")});
  const std::string areas =
      writeRecords("HOST.PNT", std::vector<AreaRecord>{areaRecord(5, "Five", home.dir.path() + "/AREA/")});
  auto unchanged = [&] {
    EXPECT_TRUE(cfgUnchanged());
    EXPECT_EQ(readFile(home.dir / "CARRACK.BBS"), hosts);
    EXPECT_EQ(readFile(home.dir / "HOST.PNT"), areas);
  };

  ASSERT_TRUE(startsAtMainMenu(term, riggingAlone()));
  term.sendKey("Down");
  ASSERT_TRUE(attrBecomes(term, 24, 10, 62));
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "RIGGING MAIN MENU"));
  EXPECT_TRUE(waitFor(term, [](const auto& r) {
    return r[2].find(U"GENERAL CONFIGURATION") != std::u32string::npos;
  })) << screenDump(term);
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "RIGGING MAIN MENU"));
  ASSERT_TRUE(attrBecomes(term, 24, 10, 62));  // the bar where it was

  struct Screen {
    const char* letter;
    const char* topic;
    int x, y;  // where the first field's cursor stands
    const char* typed;
    std::string row;  // the first field with the letter typed
  } screens[] = {
      {"a", "DIRECTORIES", 24, 5, "q", "Name .............. QYSOP"},
      {"b", "COMPRESSORS", 19, 4, "Q", "Name ......... Qapstan ZIP"},
      {"d", "TAGLINES", 13, 3, "Q", " 1:  IN: Q"},
  };
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.topic);
    term.sendKeys(s.letter);
    ASSERT_TRUE(cursorAt(term, s.x, s.y));
    term.sendKeys(s.typed);
    term.sendKey("F1");
    ASSERT_TRUE(helpShows(term, s.topic));
    unchanged();
    term.sendKey("Escape");
    ASSERT_TRUE(helpGone(term, s.topic));
    EXPECT_TRUE(shows(term, s.y, 4, s.row));
    EXPECT_TRUE(cursorAt(term, s.x, s.y));
    ASSERT_TRUE(backAtMainMenu(term));
    unchanged();
  }

  // The host editor with a changed record: help at once, no save question.
  ASSERT_TRUE(opens(term, "c", 6, 4, "Name   : the host"));
  term.sendKeys("The");
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "HOST BBS ENTRY"));
  EXPECT_FALSE(waitFor(
      term, [](const auto& r) { return r[18].find(U"The information for this record has changed") != std::u32string::npos; },
      200));
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "HOST BBS ENTRY"));
  EXPECT_TRUE(shows(term, 6, 4, "Name   : The host"));
  EXPECT_TRUE(cursorAt(term, 13, 6));
  unchanged();
  // The address has its own topic.
  press(term, {key("Down", 4)});
  ASSERT_TRUE(showsHint(term, "Enter Fido Zone/Net/Node number"));
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "ADDRESSES"));
  EXPECT_TRUE(waitFor(term, [](const auto& r) {
    for (const auto& row : r) {
      if (row.find(U"zone:net/node") != std::u32string::npos) return true;
    }
    return false;
  }));
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "ADDRESSES"));
  EXPECT_TRUE(cursorAt(term, 16, 10));
  // Esc through zone, net and node leaves; the change is asked about.
  press(term, {key("Escape", 3)});
  ASSERT_TRUE(changeAnswered(term, "n"));
  ASSERT_TRUE(atMainMenu(term));
  unchanged();
  // F2: the area editor, whose F1 is its own.
  ASSERT_TRUE(opens(term, "c", 6, 4, "Name   : the host"));
  ASSERT_TRUE(opensAreas(term));
  press(term, {key("Down"), typed("X")});
  ASSERT_TRUE(helpOpensAndCloses(term, "CONFERENCE ENTRY"));
  EXPECT_TRUE(shows(term, 7, 4, "QWK conference name ..... Xive"));
  EXPECT_TRUE(cursorAt(term, 30, 7));
  unchanged();
  ASSERT_TRUE(backToHosts(term));  // the area editor leaves without asking
  term.sendKey("Escape");
  ASSERT_TRUE(quits(term));
  unchanged();
}

// The gateway's settings where a sysop looks for them: the address and the
// dupe base size under the directories of General Configuration, the packet
// password (shown as typed) and QWKE lines in a packet host's record; F1 on
// each opens their topic. What the screens save, the text form shows.
TEST_F(RiggingSysopTerminal, GatewaySettingsOnTheirScreensWithTheirHelp) {
  writeRecords("CARRACK.BBS",
               std::vector<HostRecord>{hostRecord("HOST", "the host", 3), hostRecord("OTHER", "a message host", 1)});
  ASSERT_EQ(chmod((home.dir / "CARRACK.BBS").c_str(), 0644), 0);
  ASSERT_TRUE(startsAtMainMenu(term, riggingAlone()));

  ASSERT_TRUE(opens(term, "a", 19, 4, "Gateway address - Zone  : 0      Net: 0     Node: 0     Point: 0"));
  ASSERT_TRUE(shows(term, 20, 4, "Dupe base size (keys)   : 0"));
  term.sendKey("Up");  // from the name to the last field
  ASSERT_TRUE(showsHint(term, " Messages each host's dupe base remembers (0 = 20000)"));
  ASSERT_TRUE(cursorAt(term, 30, 20));
  term.sendKeys("5000");
  ASSERT_TRUE(helpOpensAndCloses(term, "GATEWAY"));
  EXPECT_TRUE(shows(term, 20, 4, "Dupe base size (keys)   : 5000"));
  term.sendKey("Up");
  ASSERT_TRUE(showsHint(term, " The address the gateway speaks for (zone 0 = each host's own)"));
  typeField(term, "2");
  ASSERT_TRUE(cursorAt(term, 42, 19));
  ASSERT_TRUE(helpOpensAndCloses(term, "GATEWAY"));  // in the net as in the zone
  ASSERT_TRUE(cursorAt(term, 30, 19));                // the field again, from its zone
  typeFields(term, {"", "250", "30"});
  term.sendKeys("7");
  ASSERT_TRUE(backAtMainMenu(term, "PageDown"));
  ConfigRecord saved = home.record();
  EXPECT_EQ(saved.gatewayZone(), 2);
  EXPECT_EQ(saved.gatewayNet(), 250);
  EXPECT_EQ(saved.gatewayNode(), 30);
  EXPECT_EQ(saved.gatewayPoint(), 7);
  EXPECT_EQ(saved.dupeBaseSize(), 5000u);

  // The packet host: both fields, last in the record; each field's F1 the
  // gateway's topic.
  ASSERT_TRUE(opens(term, "c", 6, 4, "Name   : the host"));
  EXPECT_TRUE(showsAll(term, {{19, 4, "Pkt password  :          "}, {20, 4, "QWKE lines    : Y"}}));
  const struct {
    const char* hint;
    const char* typed;
    std::string row;  // as typed, for the sysop to read; empty: not looked at
  } fields[] = {
      {"Y: QWKE header lines for names and subjects too long for QWK, N: never", "N", ""},
      {"Type 2 packet password agreed with the host's mailer, blank for none", "Sec ret1", "Pkt password  : Sec ret1"},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.typed);
    term.sendKey("Up");
    ASSERT_TRUE(showsHint(term, f.hint));
    term.sendKeys(f.typed);
    if (!f.row.empty()) {
      EXPECT_TRUE(shows(term, 19, 4, f.row));
    }
    ASSERT_TRUE(helpOpensAndCloses(term, "GATEWAY"));
  }
  term.sendKey("PageDown");
  ASSERT_TRUE(changeAnswered(term, "y"));
  ASSERT_TRUE(recordShown(term, 2, 2));
  // A message host has neither.
  ASSERT_TRUE(shows(term, 6, 4, "Name   : a message host"));
  EXPECT_TRUE(showsAll(term, {{19, 4, std::string(25, ' ')}, {20, 4, std::string(25, ' ')}}));
  term.sendKey("Escape");
  ASSERT_TRUE(quits(term));

  const std::string hostFile = readFile(home.dir / "CARRACK.BBS");
  ASSERT_EQ(hostFile.size(), 2 * HostRecord::kSize);
  const std::vector<HostRecord> written = recordsOf<HostRecord>(hostFile);
  EXPECT_EQ(written[0].packetPassword(), "Sec ret1");
  EXPECT_EQ(written[0].qwkeLines(), 1);
  // A file that holds a password is kept from other users.
  struct stat st {};
  ASSERT_EQ(stat((home.dir / "CARRACK.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07, 0u);
  RunResult text = runProgram("rigging", {"--export"}, home.dir.path());
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* line : {"gatewayAddress = \"2:250/30.7\"", "dupeBaseSize = 5000", "packetPassword = \"Sec ret1\"",
                           "qwkeLines = 1"}) {
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
  }
}

// A record whose nested directory is missing: "Create it ? Y" makes it with
// its parents, in the case typed, and the record is saved with the path as
// typed. Ctrl-Y cleared the old path first.
TEST_F(RiggingSysopTerminal, NestedDirectoryMadeAndPathKeptAsTyped) {
  writeRecords("CARRACK.BBS", std::vector<HostRecord>{hostRecord("HOST", "the host")});
  writeRecords("HOST.PNT", std::vector<AreaRecord>{areaRecord(5, "Five", "OLD/PATH/")});
  ASSERT_TRUE(startsAtMainMenu(term, riggingAlone()));
  // A lower-case path in the general configuration, kept as typed.
  ASSERT_TRUE(opensGeneral(term));
  press(term, {key("Down", 2)});
  ASSERT_TRUE(showsHint(term, " Location on your drive to store .QWK packets"));
  term.sendKey("C-y");
  ASSERT_TRUE(shows(term, 14, 4, "Location of *.QWK files : " + std::string(50, ' ')));
  press(term, {typed("packets/Qwk"), key("PageDown")});
  ASSERT_TRUE(createAnswered(term, "packets/Qwk", "y"));
  ASSERT_TRUE(messageGoes(term, "packets/Qwk directory created."));
  ASSERT_TRUE(atMainMenu(term));
  EXPECT_TRUE(isDir(home.dir / "packets/Qwk"));
  EXPECT_EQ(home.record().qwkDir(), "packets/Qwk/");
  ASSERT_TRUE(opens(term, "a", 14, 4, "Location of *.QWK files : packets/Qwk/ "));
  ASSERT_TRUE(backAtMainMenu(term));

  ASSERT_TRUE(opensHosts(term));
  ASSERT_TRUE(opensAreas(term));
  ASSERT_TRUE(shows(term, 12, 4, "Fido Message Path: OLD/PATH/"));
  press(term, {key("Down", 3)});
  ASSERT_TRUE(showsHint(term, "Enter the location where this message base resides on your hard drive"));
  term.sendKey("C-y");
  ASSERT_TRUE(shows(term, 12, 4, "Fido Message Path: " + std::string(55, ' ')));
  // Ctrl-Left goes back a word: the typo mended in place.
  press(term, {typed("areas/Fido/xeneral"), key("C-Left"), typed("g"), key("PageDown")});
  ASSERT_TRUE(createAnswered(term, "areas/Fido/general/", "y"));
  ASSERT_TRUE(createdShown(term, "areas/Fido/general/"));
  ASSERT_TRUE(changeAnswered(term, "y"));
  ASSERT_TRUE(recordShown(term, 1, 1));
  EXPECT_TRUE(shows(term, 12, 4, "Fido Message Path: areas/Fido/general/ "));
  ASSERT_TRUE(backToHosts(term));
  term.sendKey("Escape");
  ASSERT_TRUE(quits(term));
  EXPECT_TRUE(isDir(home.dir / "areas/Fido/general"));
  std::vector<AreaRecord> saved = readAreaFile(home.dir / "HOST.PNT");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].areaPath(), "areas/Fido/general/");
}

// A home from nothing with RIGGING alone: the general configuration with
// its directories made on the way, a stored-message host with an area, a
// packet host with an area tag; then carrack-exchange runs the first.
TEST_F(RiggingSysopTerminal, HomeFromNothingForAMessageAndAPacketHost) {
  TempDir dir(false);
  const std::string homeDir = dir.path();
  TmuxTerminal pane(homeDir);
  ASSERT_TRUE(startsAtMainMenu(pane, riggingAlone()));
  EXPECT_FALSE(pathExists(dir / "CARRACK.CFG"));

  ASSERT_TRUE(opensGeneral(pane));
  pane.sendKey("C-y");
  typeField(pane, "pat sysop");
  const char* const dirs[] = {"rep", "qwk", "work", "ftn/in", "ftn/out"};
  for (const char* path : dirs) {
    pane.sendKey("C-y");
    typeField(pane, path);
  }
  pane.sendKey("PageDown");
  for (const char* path : dirs) {
    ASSERT_TRUE(createAnswered(pane, path, "y"));
    ASSERT_TRUE(messageGoes(pane, std::string(path) + " directory created."));
  }
  ASSERT_TRUE(atMainMenu(pane));
  ASSERT_TRUE(pathExists(dir / "CARRACK.CFG"));
  ConfigRecord cfg = configOf(readFile(dir / "CARRACK.CFG"));
  EXPECT_EQ(cfg.userName(), "PAT SYSOP");
  EXPECT_EQ(cfg.qwkDir(), "qwk/");
  EXPECT_EQ(cfg.outboundPktDir(), "ftn/out/");

  // The stored-message host and its area.
  pane.sendKeys("c");
  ASSERT_TRUE(recordShown(pane, 1, 1));
  ASSERT_TRUE(alphaHostTyped(pane));
  typeFields(pane, {"1", "General", ""});  // tagline 0
  press(pane, {typed("areas/general"), key("PageDown")});
  ASSERT_TRUE(createAnswered(pane, "areas/general/", "y"));
  ASSERT_TRUE(messageGoes(pane, "areas/general/ directory created."));
  ASSERT_TRUE(changeAnswered(pane, "y"));
  ASSERT_TRUE(recordShown(pane, 1, 1));
  ASSERT_TRUE(backToHosts(pane));

  // The packet host: a new record, message type 3. The cursor is back on
  // the destination's zone: the key goes through zone, net and node.
  ASSERT_TRUE(cursorAt(pane, 20, 18));
  press(pane, {key("M-i", 3)});
  ASSERT_TRUE(recordShown(pane, 2, 2));
  // The cursor stays on the field it was on: to the first one.
  ASSERT_TRUE(cursorAt(pane, 20, 18));
  press(pane, {key("C-Home", 3)});
  ASSERT_TRUE(cursorAt(pane, 13, 6));
  typeFields(pane, {"The Hub", "hub", "Hub tagline", "", "1", "2", "3", "Local tagline", "3"});
  // Lost messages and netmail go nowhere until set.
  ASSERT_TRUE(shows(pane, 16, 4, "Lost Msgs Conf: 65535"));
  typeField(pane, "");
  ASSERT_TRUE(shows(pane, 17, 4, "NetMail Conf  : 65535"));
  typeFields(pane, {"", "1", "2"});
  press(pane, {typed("1"), key("F2")});
  ASSERT_TRUE(changeAnswered(pane, "y"));
  ASSERT_TRUE(shows(pane, 2, 28, "Message Areas and Paths"));
  typeField(pane, "10");
  pane.sendKeys("fido.chat");
  ASSERT_TRUE(shows(pane, 7, 4, "PKT Area Tag ............ FIDO.CHAT"));
  pane.sendKey("PageDown");
  ASSERT_TRUE(changeAnswered(pane, "y"));
  ASSERT_TRUE(recordShown(pane, 1, 1));
  ASSERT_TRUE(backToHosts(pane));
  // Back on the destination's zone: Esc through zone, net and node.
  ASSERT_TRUE(cursorAt(pane, 20, 18));
  press(pane, {key("Escape", 3)});
  ASSERT_TRUE(quits(pane));

  HostRecord hub = HostRecord::fresh();
  hub.setBbsName("The Hub");
  hub.setBbsId("HUB");
  hub.setHostTagline("Hub tagline");
  hub.setHostZone(1), hub.setHostNet(2), hub.setHostNode(3);
  hub.setNetworkTagline("Local tagline");
  hub.setConversionMethod(3);
  hub.setLostMsgsConf(65535);
  hub.setNetmailConf(65535);
  hub.setDestZone(1), hub.setDestNet(2), hub.setDestNode(1);
  std::string bbs = readFile(dir / "CARRACK.BBS");
  ASSERT_EQ(bbs.size(), 2 * HostRecord::kSize);
  EXPECT_EQ(bbs.substr(HostRecord::kSize), bytesOf(std::vector<HostRecord>{hub}));
  std::vector<AreaRecord> hubAreas = readAreaFile(dir / "HUB.PNT");
  ASSERT_EQ(hubAreas.size(), 1u);
  EXPECT_EQ(hubAreas[0].areaName(), "FIDO.CHAT");
  EXPECT_EQ(hubAreas[0].confNumber(), 10);

  // The check finds the set-up sound but for the packet host's compressor
  // programs (capstan is beside the programs, not in PATH here)...
  RunResult check = runProgram("rigging", {"--check"}, homeDir);
  EXPECT_EQ(check.output.find("directory"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("lostMsgsConf"), std::string::npos) << check.output;
  // ... and the text of the home is clean.
  RunResult exported = runProgram("rigging", {"--export"}, homeDir);
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_EQ(exported.output.find("stale."), std::string::npos) << exported.output;
  EXPECT_NE(exported.output.find("hostAddress = \"1:2/3\""), std::string::npos) << exported.output;
  EXPECT_NE(exported.output.find("lostMsgsConf = 65535"), std::string::npos) << exported.output;

  // The host's packet comes in; carrack-exchange imports it and sends the
  // reply written locally.
  TempDir drop(false);
  makeDirs(drop / "QWK");
  ASSERT_TRUE(zipQwkPacket(drop.path(), "ALPHA.QWK",
                           qwkMessageFile({qwkMessage(1, qwkBody({"Hello from the host"}), "All", "Host User",
                                                      "Welcome")})));
  writeFile(dir / "qwk/ALPHA.QWK", readFile(drop / "QWK/ALPHA.QWK"));
  StoredMessageFixture reply;
  reply.from = "Pat Sysop";
  reply.to = "Host User";
  reply.subject = "Re: Welcome";
  reply.text = "Thanks!\r";
  writeFile(dir / "areas/general/2.msg", storedMessageBytes(reply));
  RunResult exchange = runProgram("carrack-exchange", {"ALPHA"}, homeDir);
  ASSERT_EQ(exchange.exitCode, 0) << exchange.output;
  std::string stored = readFile(dir / "areas/general/3.msg");
  ASSERT_GE(stored.size(), 190u);
  EXPECT_EQ(stored.substr(72, 7), "Welcome");
  EXPECT_TRUE(pathExists(dir / "rep/ALPHA.REP"));

  // The packet host's QWK packet becomes a bundle for the tosser in the
  // inbound directory, named for the two addresses typed (1:2/3 and 1:2/1).
  // (carrack-exchange runs stored-message hosts; CORSAIR is run here as
  // the exchange of a packet host would.)
  makeDirs(drop / "QWK");
  ASSERT_TRUE(zipQwkPacket(drop.path(), "HUB.QWK",
                           qwkMessageFile({qwkMessage(10, qwkBody({"Echo from the hub"}), "All", "Hub User",
                                                      "Chat")})));
  writeFile(dir / "qwk/HUB.QWK", readFile(drop / "QWK/HUB.QWK"));
  RunResult corsair = runProgram("corsair", {"HUB"}, homeDir);
  ASSERT_EQ(corsair.exitCode, 0) << corsair.output;
  std::vector<std::string> inbound = listDir(dir / "ftn/in");
  ASSERT_EQ(inbound.size(), 1u) << corsair.output;
  EXPECT_EQ(inbound[0].substr(0, 9), "00000002.") << corsair.output;
}

}  // namespace
}  // namespace carrack
