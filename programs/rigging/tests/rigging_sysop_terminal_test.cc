// RIGGING in a real terminal (tmux) as a sysop meets it: F1 on every
// screen, directories made with their parents, paths as typed, Ctrl-Y, and
// a home set up from nothing for a stored-message host and a packet host
// that carrack-exchange then runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "programs/rigging/tests/riggingterminal.h"
#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

template <typename R>
std::string recordBytes(const std::vector<R>& records) {
  std::string out;
  for (const R& r : records) out.append(reinterpret_cast<const char*>(r.data()), R::kSize);
  return out;
}

bool isDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool cursorAt(TmuxTerminal& term, int x, int y) {
  for (int waited = 0; waited < 5000; waited += 20) {
    int cx = 0, cy = 0;
    term.cursor(cx, cy);
    if (cx == x && cy == y) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A help window's title stands in the top edge of its frame, row 1.
bool helpShows(TmuxTerminal& term, const std::string& title) {
  return waitFor(term, [&](const auto& rows) { return rows[0].find(glyphs(title)) != std::u32string::npos; });
}

bool helpGone(TmuxTerminal& term, const std::string& title) {
  return waitFor(term, [&](const auto& rows) { return rows[0].find(glyphs(title)) == std::u32string::npos; });
}

bool messageGoes(TmuxTerminal& term, const std::string& text) {
  return waitFor(term, [&](const auto& rows) { return rows[19].find(glyphs(text)) == std::u32string::npos; });
}

bool recordShown(TmuxTerminal& term, int n, int of) {
  char text[32];
  snprintf(text, sizeof text, "Record %5d of %5d", n, of);
  return shows(term, 2, 58, text);
}

void typeField(TmuxTerminal& term, const std::string& text) {
  if (!text.empty()) term.sendKeys(text);
  term.sendKey("Enter");
}

void leaveRigging(TmuxTerminal& term) {
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration")) << screenDump(term);
  term.sendKey("Escape");
  int status = -1;
  ASSERT_TRUE(term.finished(status));
  EXPECT_EQ(status, 0);
}

HostRecord host(const std::string& id, const std::string& name, uint8_t method = 1) {
  HostRecord h = HostRecord::fresh();
  h.setBbsId(id);
  h.setBbsName(name);
  h.setConversionMethod(method);
  return h;
}

// F1 on each screen shows its topic; Esc comes back to the same field,
// what was typed still there, and nothing is saved.
TEST(RiggingSysopTerminal, F1OnEveryScreenShowsItsTopicAndComesBack) {
  Home h;
  makeDirs(h.dir / "AREA");
  const std::string hosts = recordBytes(std::vector<HostRecord>{host("HOST", "the host")});
  writeFile(h.dir / "CARRACK.BBS", hosts);
  AreaRecord area = AreaRecord::fresh(0);
  area.setConfNumber(5);
  area.setAreaName("Five");
  area.setAreaPath(h.dir.path() + "/AREA/");
  const std::string areas = recordBytes(std::vector<AreaRecord>{area});
  writeFile(h.dir / "HOST.PNT", areas);
  const std::string cfg = h.cfg();
  auto unchanged = [&] {
    EXPECT_TRUE(h.cfg() == cfg);
    EXPECT_EQ(readFile(h.dir / "CARRACK.BBS"), hosts);
    EXPECT_EQ(readFile(h.dir / "HOST.PNT"), areas);
  };

  TmuxTerminal term(h.dir.path());
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  term.sendKey("Down");
  ASSERT_TRUE(attrBecomes(term, 24, 10, 62));
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "RIGGING MAIN MENU")) << screenDump(term);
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
    ASSERT_TRUE(helpShows(term, s.topic)) << screenDump(term);
    unchanged();
    term.sendKey("Escape");
    ASSERT_TRUE(helpGone(term, s.topic));
    EXPECT_TRUE(shows(term, s.y, 4, s.row)) << screenDump(term);
    EXPECT_TRUE(cursorAt(term, s.x, s.y));
    term.sendKey("Escape");
    ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
    unchanged();
  }

  // The host editor with a changed record: help at once, no save question.
  term.sendKeys("c");
  ASSERT_TRUE(shows(term, 6, 4, "Name   : the host"));
  term.sendKeys("The");
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "HOST BBS ENTRY")) << screenDump(term);
  EXPECT_FALSE(waitFor(
      term, [](const auto& r) { return r[18].find(U"The information for this record has changed") != std::u32string::npos; },
      200));
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "HOST BBS ENTRY"));
  EXPECT_TRUE(shows(term, 6, 4, "Name   : The host"));
  EXPECT_TRUE(cursorAt(term, 13, 6));
  unchanged();
  // The address has its own topic.
  for (int i = 0; i < 4; ++i) term.sendKey("Down");
  ASSERT_TRUE(showsHint(term, "Enter Fido Zone/Net/Node number"));
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "ADDRESSES")) << screenDump(term);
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
  for (int i = 0; i < 3; ++i) term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("n");
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  unchanged();
  // F2: the area editor, whose F1 is its own.
  term.sendKeys("c");
  ASSERT_TRUE(shows(term, 6, 4, "Name   : the host"));
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 2, 28, "Message Areas and Paths"));
  term.sendKey("Down");
  term.sendKeys("X");
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "CONFERENCE ENTRY")) << screenDump(term);
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "CONFERENCE ENTRY"));
  EXPECT_TRUE(shows(term, 7, 4, "QWK conference name ..... Xive"));
  EXPECT_TRUE(cursorAt(term, 30, 7));
  unchanged();
  term.sendKey("Escape");  // the area editor leaves without asking
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  term.sendKey("Escape");
  leaveRigging(term);
  unchanged();
}

// The gateway's settings where a sysop looks for them: the address and the
// dupe base size under the directories of General Configuration, the packet
// password (shown as typed) and QWKE lines in a packet host's record; F1 on
// each opens their topic. What the screens save, the text form shows.
TEST(RiggingSysopTerminal, GatewaySettingsOnTheirScreensWithTheirHelp) {
  Home h;
  writeFile(h.dir / "CARRACK.BBS",
            recordBytes(std::vector<HostRecord>{host("HOST", "the host", 3), host("OTHER", "a message host", 1)}));
  ASSERT_EQ(chmod((h.dir / "CARRACK.BBS").c_str(), 0644), 0);
  TmuxTerminal term(h.dir.path());
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));

  term.sendKeys("a");
  ASSERT_TRUE(shows(term, 19, 4, "Gateway address - Zone  : 0      Net: 0     Node: 0     Point: 0"))
      << screenDump(term);
  ASSERT_TRUE(shows(term, 20, 4, "Dupe base size (keys)   : 0"));
  term.sendKey("Up");  // from the name to the last field
  ASSERT_TRUE(showsHint(term, " Messages each host's dupe base remembers (0 = 20000)"));
  ASSERT_TRUE(cursorAt(term, 30, 20));
  term.sendKeys("5000");
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "GATEWAY")) << screenDump(term);
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "GATEWAY"));
  EXPECT_TRUE(shows(term, 20, 4, "Dupe base size (keys)   : 5000"));
  term.sendKey("Up");
  ASSERT_TRUE(showsHint(term, " The address the gateway speaks for (zone 0 = each host's own)"));
  typeField(term, "2");
  ASSERT_TRUE(cursorAt(term, 42, 19));
  term.sendKey("F1");  // in the net as in the zone
  ASSERT_TRUE(helpShows(term, "GATEWAY")) << screenDump(term);
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "GATEWAY"));
  ASSERT_TRUE(cursorAt(term, 30, 19));  // the field again, from its zone
  typeField(term, "");
  typeField(term, "250");
  typeField(term, "30");
  term.sendKeys("7");
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  ConfigRecord saved = h.record();
  EXPECT_EQ(saved.gatewayZone(), 2);
  EXPECT_EQ(saved.gatewayNet(), 250);
  EXPECT_EQ(saved.gatewayNode(), 30);
  EXPECT_EQ(saved.gatewayPoint(), 7);
  EXPECT_EQ(saved.dupeBaseSize(), 5000u);

  // The packet host: both fields, last in the record.
  term.sendKeys("c");
  ASSERT_TRUE(shows(term, 6, 4, "Name   : the host"));
  EXPECT_TRUE(shows(term, 19, 4, "Pkt password  :          "));
  EXPECT_TRUE(shows(term, 20, 4, "QWKE lines    : Y"));
  term.sendKey("Up");
  ASSERT_TRUE(showsHint(term, "Y: QWKE header lines for names and subjects too long for QWK, N: never"));
  term.sendKeys("N");
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "GATEWAY")) << screenDump(term);
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "GATEWAY"));
  term.sendKey("Up");
  ASSERT_TRUE(showsHint(term, "Type 2 packet password agreed with the host's mailer, blank for none"));
  term.sendKeys("Sec ret1");
  EXPECT_TRUE(shows(term, 19, 4, "Pkt password  : Sec ret1"));  // as typed, for the sysop to read
  term.sendKey("F1");
  ASSERT_TRUE(helpShows(term, "GATEWAY")) << screenDump(term);
  term.sendKey("Escape");
  ASSERT_TRUE(helpGone(term, "GATEWAY"));
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 2, 2));
  // A message host has neither.
  ASSERT_TRUE(shows(term, 6, 4, "Name   : a message host"));
  EXPECT_TRUE(shows(term, 19, 4, std::string(25, ' ')));
  EXPECT_TRUE(shows(term, 20, 4, std::string(25, ' ')));
  term.sendKey("Escape");
  leaveRigging(term);

  const std::string hostFile = readFile(h.dir / "CARRACK.BBS");
  ASSERT_EQ(hostFile.size(), 2 * HostRecord::kSize);
  HostRecord first;
  std::copy_n(hostFile.data(), HostRecord::kSize, reinterpret_cast<char*>(first.data()));
  EXPECT_EQ(first.packetPassword(), "Sec ret1");
  EXPECT_EQ(first.qwkeLines(), 1);
  // A file that holds a password is kept from other users.
  struct stat st {};
  ASSERT_EQ(stat((h.dir / "CARRACK.BBS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07, 0u);
  RunResult text = runProgram("rigging", {"--export"}, h.dir.path());
  ASSERT_EQ(text.exitCode, 0) << text.output;
  for (const char* line : {"gatewayAddress = \"2:250/30.7\"", "dupeBaseSize = 5000", "packetPassword = \"Sec ret1\"",
                           "qwkeLines = 1"}) {
    EXPECT_NE(text.output.find(line), std::string::npos) << line << "\n" << text.output;
  }
}

// A record whose nested directory is missing: "Create it ? Y" makes it with
// its parents, in the case typed, and the record is saved with the path as
// typed. Ctrl-Y cleared the old path first.
TEST(RiggingSysopTerminal, NestedDirectoryMadeAndPathKeptAsTyped) {
  Home h;
  writeFile(h.dir / "CARRACK.BBS", recordBytes(std::vector<HostRecord>{host("HOST", "the host")}));
  AreaRecord area = AreaRecord::fresh(0);
  area.setConfNumber(5);
  area.setAreaName("Five");
  area.setAreaPath("OLD/PATH/");
  writeFile(h.dir / "HOST.PNT", recordBytes(std::vector<AreaRecord>{area}));

  TmuxTerminal term(h.dir.path());
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  // A lower-case path in the general configuration, kept as typed.
  term.sendKeys("a");
  ASSERT_TRUE(shows(term, 5, 4, "Name .............. SYSOP"));
  term.sendKey("Down");
  term.sendKey("Down");
  ASSERT_TRUE(showsHint(term, " Location on your drive to store .QWK packets"));
  term.sendKey("C-y");
  ASSERT_TRUE(shows(term, 14, 4, "Location of *.QWK files : " + std::string(50, ' ')));
  term.sendKeys("packets/Qwk");
  term.sendKey("PageDown");
  const std::string qwkQuestion = "Directory (packets/Qwk), does NOT exist!";
  ASSERT_TRUE(shows(term, 19, (80 - int(qwkQuestion.size()) - 1) / 2, qwkQuestion)) << screenDump(term);
  term.sendKeys("y");
  ASSERT_TRUE(messageGoes(term, "packets/Qwk directory created."));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  EXPECT_TRUE(isDir(h.dir / "packets/Qwk"));
  EXPECT_EQ(h.record().qwkDir(), "packets/Qwk/");
  term.sendKeys("a");
  ASSERT_TRUE(shows(term, 14, 4, "Location of *.QWK files : packets/Qwk/ "));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));

  term.sendKeys("c");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 2, 28, "Message Areas and Paths"));
  ASSERT_TRUE(shows(term, 12, 4, "Fido Message Path: OLD/PATH/"));
  for (int i = 0; i < 3; ++i) term.sendKey("Down");
  ASSERT_TRUE(showsHint(term, "Enter the location where this message base resides on your hard drive"));
  term.sendKey("C-y");
  ASSERT_TRUE(shows(term, 12, 4, "Fido Message Path: " + std::string(55, ' ')));
  // Ctrl-Left goes back a word: the typo mended in place.
  term.sendKeys("areas/Fido/xeneral");
  term.sendKey("C-Left");
  term.sendKeys("g");
  term.sendKey("PageDown");
  const std::string question = "Directory (areas/Fido/general/), does NOT exist!";
  ASSERT_TRUE(shows(term, 19, (80 - int(question.size()) - 1) / 2, question)) << screenDump(term);
  term.sendKeys("y");
  const std::string created = "areas/Fido/general/ directory created.";
  ASSERT_TRUE(shows(term, 20, (80 - int(created.size())) / 2, created)) << screenDump(term);
  ASSERT_TRUE(messageGoes(term, created));
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 1, 1));
  EXPECT_TRUE(shows(term, 12, 4, "Fido Message Path: areas/Fido/general/ "));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  term.sendKey("Escape");
  leaveRigging(term);
  EXPECT_TRUE(isDir(h.dir / "areas/Fido/general"));
  std::vector<AreaRecord> saved = readAreaFile(h.dir / "HOST.PNT");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].areaPath(), "areas/Fido/general/");
}

// A home from nothing with RIGGING alone: the general configuration with
// its directories made on the way, a stored-message host with an area, a
// packet host with an area tag; then carrack-exchange runs the first.
TEST(RiggingSysopTerminal, HomeFromNothingForAMessageAndAPacketHost) {
  TempDir dir(false);
  const std::string home = dir.path();
  TmuxTerminal term(home);
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  EXPECT_FALSE(pathExists(dir / "CARRACK.CFG"));

  term.sendKeys("a");
  ASSERT_TRUE(shows(term, 5, 4, "Name .............. SYSOP"));
  term.sendKey("C-y");
  typeField(term, "pat sysop");
  for (const char* path : {"rep", "qwk", "work", "ftn/in", "ftn/out"}) {
    term.sendKey("C-y");
    typeField(term, path);
  }
  term.sendKey("PageDown");
  for (const char* path : {"rep", "qwk", "work", "ftn/in", "ftn/out"}) {
    const std::string question = std::string("Directory (") + path + "), does NOT exist!";
    ASSERT_TRUE(shows(term, 19, (80 - int(question.size()) - 1) / 2, question)) << screenDump(term);
    term.sendKeys("y");
    ASSERT_TRUE(messageGoes(term, std::string(path) + " directory created."));
  }
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  ASSERT_TRUE(pathExists(dir / "CARRACK.CFG"));
  ConfigRecord cfg;
  std::string cfgBytes = readFile(dir / "CARRACK.CFG");
  std::copy(cfgBytes.begin(), cfgBytes.end(), cfg.data());
  EXPECT_EQ(cfg.userName(), "PAT SYSOP");
  EXPECT_EQ(cfg.qwkDir(), "qwk/");
  EXPECT_EQ(cfg.outboundPktDir(), "ftn/out/");

  // The stored-message host and its area.
  term.sendKeys("c");
  ASSERT_TRUE(recordShown(term, 1, 1));
  typeField(term, "Alpha BBS");
  typeField(term, "alpha");
  typeField(term, "Alpha host tagline");
  typeField(term, "");  // compressor 1
  typeField(term, "1");
  typeField(term, "2");
  typeField(term, "3");
  typeField(term, "Local tagline");
  typeField(term, "");  // message type 1
  ASSERT_TRUE(showsHint(term, "Enter Fido Zone/Net/Node number"));
  typeField(term, "1");
  typeField(term, "2");
  term.sendKeys("4");
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(shows(term, 2, 28, "Message Areas and Paths"));
  typeField(term, "1");
  typeField(term, "General");
  typeField(term, "");  // tagline 0
  term.sendKeys("areas/general");
  term.sendKey("PageDown");
  const std::string areaQuestion = "Directory (areas/general/), does NOT exist!";
  ASSERT_TRUE(shows(term, 19, (80 - int(areaQuestion.size()) - 1) / 2, areaQuestion)) << screenDump(term);
  term.sendKeys("y");
  ASSERT_TRUE(messageGoes(term, "areas/general/ directory created."));
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 1, 1));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));

  // The packet host: a new record, message type 3. The cursor is back on
  // the destination's zone: the key goes through zone, net and node.
  ASSERT_TRUE(cursorAt(term, 20, 18));
  for (int i = 0; i < 3; ++i) term.sendKey("M-i");
  ASSERT_TRUE(recordShown(term, 2, 2)) << screenDump(term);
  // The cursor stays on the field it was on: to the first one.
  ASSERT_TRUE(cursorAt(term, 20, 18));
  for (int i = 0; i < 3; ++i) term.sendKey("C-Home");
  ASSERT_TRUE(cursorAt(term, 13, 6));
  typeField(term, "The Hub");
  typeField(term, "hub");
  typeField(term, "Hub tagline");
  typeField(term, "");
  typeField(term, "1");
  typeField(term, "2");
  typeField(term, "3");
  typeField(term, "Local tagline");
  term.sendKeys("3");
  term.sendKey("Enter");
  // Lost messages and netmail go nowhere until set.
  ASSERT_TRUE(shows(term, 16, 4, "Lost Msgs Conf: 65535")) << screenDump(term);
  typeField(term, "");
  ASSERT_TRUE(shows(term, 17, 4, "NetMail Conf  : 65535")) << screenDump(term);
  typeField(term, "");
  typeField(term, "1");
  typeField(term, "2");
  term.sendKeys("1");
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(shows(term, 2, 28, "Message Areas and Paths"));
  typeField(term, "10");
  term.sendKeys("fido.chat");
  ASSERT_TRUE(shows(term, 7, 4, "PKT Area Tag ............ FIDO.CHAT"));
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 1, 1));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  // Back on the destination's zone: Esc through zone, net and node.
  ASSERT_TRUE(cursorAt(term, 20, 18));
  for (int i = 0; i < 3; ++i) term.sendKey("Escape");
  leaveRigging(term);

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
  EXPECT_EQ(bbs.substr(HostRecord::kSize), recordBytes(std::vector<HostRecord>{hub}));
  std::vector<AreaRecord> hubAreas = readAreaFile(dir / "HUB.PNT");
  ASSERT_EQ(hubAreas.size(), 1u);
  EXPECT_EQ(hubAreas[0].areaName(), "FIDO.CHAT");
  EXPECT_EQ(hubAreas[0].confNumber(), 10);

  // The check finds the set-up sound but for the packet host's compressor
  // programs (capstan is beside the programs, not in PATH here)...
  RunResult check = runProgram("rigging", {"--check"}, home);
  EXPECT_EQ(check.output.find("directory"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("lostMsgsConf"), std::string::npos) << check.output;
  // ... and the text of the home is clean.
  RunResult exported = runProgram("rigging", {"--export"}, home);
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
  RunResult exchange = runProgram("carrack-exchange", {"ALPHA"}, home);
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
  RunResult corsair = runProgram("corsair", {"HUB"}, home);
  ASSERT_EQ(corsair.exitCode, 0) << corsair.output;
  std::vector<std::string> inbound = listDir(dir / "ftn/in");
  ASSERT_EQ(inbound.size(), 1u) << corsair.output;
  EXPECT_EQ(inbound[0].substr(0, 9), "00000002.") << corsair.output;
}

}  // namespace
}  // namespace carrack
