// The host and area editors of RIGGING in a real terminal (tmux), and a home
// made from nothing with RIGGING alone that DRYDOCK and LANYARD then run on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "fido/highwater.h"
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

HostRecord host(const std::string& id, const std::string& name, uint8_t method = 1) {
  HostRecord h = HostRecord::fresh();
  h.setBbsId(id);
  h.setBbsName(name);
  h.setConversionMethod(method);
  return h;
}

bool isDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

// A message box goes by itself after two seconds; a key sent instead could
// reach the field under it on a slow machine.
bool messageGoes(TmuxTerminal& term, const std::string& text) {
  return waitFor(term, [&](const auto& rows) { return rows[19].find(glyphs(text)) == std::u32string::npos; });
}

// Types a field's text and moves on with Enter.
void typeField(TmuxTerminal& term, const std::string& text) {
  if (!text.empty()) term.sendKeys(text);
  term.sendKey("Enter");
}

bool recordShown(TmuxTerminal& term, int n, int of) {
  char text[32];
  snprintf(text, sizeof text, "Record %5d of %5d", n, of);
  return shows(term, 2, 58, text);
}

void leaveRigging(TmuxTerminal& term) {
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration")) << screenDump(term);
  term.sendKey("Escape");
  int status = -1;
  ASSERT_TRUE(term.finished(status));
  EXPECT_EQ(status, 0);
}

TEST(RiggingEditorsTerminal, HomeFromNothingRunsDrydockAndLanyard) {
  TempDir dir(false);
  const std::string home = dir.path();
  // The packet directories a sysop makes; every file comes from RIGGING.
  for (const char* d : {"REP", "QWK", "WORK"}) makeDirs(dir / d);
  TmuxTerminal term(home);
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  term.sendKeys("c");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  ASSERT_TRUE(recordShown(term, 1, 1));
  // The only record is not deleted; with no ID yet, F2 says so.
  term.sendKey("M-d");
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 20, 26, "BBS ID has not been defined!"));
  ASSERT_TRUE(messageGoes(term, "BBS ID has not been defined!"));
  EXPECT_TRUE(recordShown(term, 1, 1));
  EXPECT_FALSE(isFile(dir / "CARRACK.BAK"));
  EXPECT_EQ(readFile(dir / "CARRACK.BBS"), recordBytes(std::vector<HostRecord>{HostRecord::fresh()}));

  typeField(term, "Alpha BBS");
  typeField(term, "alpha");
  typeField(term, "Alpha host tagline");
  typeField(term, "");  // compressor 1
  typeField(term, "1");
  typeField(term, "2");
  typeField(term, "3");
  typeField(term, "Local tagline");
  typeField(term, "");  // message type 1; fields 8 and 9 are passed over
  ASSERT_TRUE(showsHint(term, "Enter Fido Zone/Net/Node number"));
  typeField(term, "1");
  typeField(term, "2");
  term.sendKeys("4");
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(shows(term, 2, 28, "Message Areas and Paths"));
  ASSERT_TRUE(recordShown(term, 1, 1));
  EXPECT_TRUE(shows(term, 13, 4, "Last Message Exported: 1 "));

  // Paths are kept as typed.
  const std::string areaDir = home + "/GENERAL/";
  typeField(term, "1");
  typeField(term, "General");
  typeField(term, "");  // tagline 0
  term.sendKeys(home + "/GENERAL/");
  term.sendKey("PageDown");
  const std::string question = "Directory (" + areaDir + "), does NOT exist!";
  ASSERT_TRUE(shows(term, 19, (80 - int(question.size()) - 1) / 2, question)) << screenDump(term);
  term.sendKeys("y");
  const std::string created = areaDir + " directory created.";
  ASSERT_TRUE(shows(term, 20, (80 - int(created.size())) / 2, created));
  ASSERT_TRUE(messageGoes(term, created));
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 1, 1));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  // Back on field 10: zone, net and node each take their key.
  ASSERT_TRUE(cursorAt(term, 20, 18));
  term.sendKey("Escape");
  ASSERT_TRUE(cursorAt(term, 31, 18));
  term.sendKey("Escape");
  ASSERT_TRUE(cursorAt(term, 43, 18));
  term.sendKey("Escape");
  leaveRigging(term);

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
  EXPECT_EQ(readFile(dir / "CARRACK.BBS"), recordBytes(std::vector<HostRecord>{expectedHost}));
  AreaRecord expectedArea = AreaRecord::fresh(0);
  expectedArea.setConfNumber(1);
  expectedArea.setAreaName("General");
  expectedArea.setAreaPath(areaDir);
  EXPECT_EQ(readFile(dir / "ALPHA.PNT"), recordBytes(std::vector<AreaRecord>{expectedArea}));
  EXPECT_TRUE(isDir(home + "/GENERAL"));
  EXPECT_TRUE(isFile(dir / "CARRACK.CFG"));

  // The host's packet comes in; DRYDOCK imports it into the new area.
  ASSERT_TRUE(zipQwkPacket(home, "ALPHA.QWK",
                           qwkMessageFile({qwkMessage(1, qwkBody({"Hello from the host"}), "All", "Host User",
                                                      "Welcome")})));
  auto imported = runProgram("drydock", {"ALPHA"}, home);
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  std::string stored = readFile(home + "/GENERAL/2.msg");
  ASSERT_GE(stored.size(), 190u);
  EXPECT_EQ(stored.substr(72, 7), "Welcome");

  // A reply written locally goes back in the REP packet by LANYARD.
  StoredMessageFixture reply;
  reply.from = "Sysop";
  reply.to = "Host User";
  reply.subject = "Re: Welcome";
  reply.text = "Thanks!\r";
  writeFile(home + "/GENERAL/3.msg", storedMessageBytes(reply));
  auto exported = runProgram("lanyard", {"ALPHA"}, home);
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_TRUE(isFile(dir / "REP/ALPHA.REP"));
  EXPECT_EQ(readHighWater(areaDir), 3);
}

TEST(RiggingEditorsTerminal, HostRecordsInsertDuplicateDeleteWrapAndSave) {
  Home h;
  const std::string before = recordBytes(std::vector<HostRecord>{host("B", "bee"), host("A", "ay")});
  writeFile(h.dir / "CARRACK.BBS", before);
  TmuxTerminal term(h.dir.path());
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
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
  EXPECT_TRUE(shows(term, 10, 4, "Zone      : 0     Net: 0     Node: 0"));
  EXPECT_TRUE(shows(term, 16, 4, std::string(41, ' ')));
  EXPECT_EQ(attrOf(term, 4, 16), 0);
  term.sendKey("M-i");
  ASSERT_TRUE(recordShown(term, 3, 3));
  ASSERT_TRUE(shows(term, 7, 4, "Host ID:          "));
  term.sendKey("M-d");
  ASSERT_TRUE(recordShown(term, 1, 2));  // the last was deleted: round to the first
  EXPECT_EQ(readFile(h.dir / "CARRACK.BAK"), before + recordBytes(std::vector<HostRecord>{HostRecord::fresh()}));
  EXPECT_EQ(readFile(h.dir / "CARRACK.BBS"), before);
  term.sendKey("M-r");
  ASSERT_TRUE(recordShown(term, 3, 3));
  ASSERT_TRUE(shows(term, 6, 4, "Name   : bee "));
  term.sendKey("PageDown");
  ASSERT_TRUE(recordShown(term, 1, 3));
  const std::string three = readFile(h.dir / "CARRACK.BBS");
  EXPECT_EQ(three, before + recordBytes(std::vector<HostRecord>{host("B", "bee")}));

  // A change declined: the next record, the file as it was.
  term.sendKeys("X");
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("n");
  ASSERT_TRUE(recordShown(term, 2, 3));
  EXPECT_EQ(readFile(h.dir / "CARRACK.BBS"), three);
  // A change saved: written at once, sorted when the editor is left.
  term.sendKey("PageUp");
  ASSERT_TRUE(recordShown(term, 1, 3));
  term.sendKeys("Z");
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 2, 3));
  term.sendKey("Escape");
  leaveRigging(term);
  EXPECT_EQ(readFile(h.dir / "CARRACK.BBS"),
            recordBytes(std::vector<HostRecord>{host("A", "ay"), host("B", "Zee"), host("B", "bee")}));
}

TEST(RiggingEditorsTerminal, AreaEditorEscFindHighWaterAndNewDirectory) {
  Home h;
  writeFile(h.dir / "CARRACK.BBS", recordBytes(std::vector<HostRecord>{host("HOST", "the host")}));
  makeDirs(h.dir / "AREA");
  const std::string areaPath = h.dir.path() + "/AREA/";
  const std::string newPath = h.dir.path() + "/NEW/";
  writeHighWater(areaPath, 250);
  AreaRecord seven = AreaRecord::fresh(0);
  seven.setConfNumber(7);
  seven.setAreaName("Seven");
  seven.setAreaPath(newPath);
  AreaRecord five = AreaRecord::fresh(0);
  five.setConfNumber(5);
  five.setAreaName("Five");
  five.setAreaPath(areaPath);
  five.setLastExported(100);
  const std::string before = recordBytes(std::vector<AreaRecord>{seven, five});
  writeFile(h.dir / "HOST.PNT", before);

  TmuxTerminal term(h.dir.path());
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("rigging")));
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  term.sendKeys("c");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  term.sendKey("F2");
  ASSERT_TRUE(shows(term, 2, 28, "Message Areas and Paths"));
  ASSERT_TRUE(recordShown(term, 1, 2));
  // F4 leaves the record: its missing directory is asked about first.
  term.sendKey("F4");
  const std::string question = "Directory (" + newPath + "), does NOT exist!";
  const int questionX = (80 - int(question.size()) - 1) / 2;
  ASSERT_TRUE(shows(term, 19, questionX, question)) << screenDump(term);
  term.sendKeys("n");
  ASSERT_TRUE(shows(term, 20, 27, "Locate which area number? 7")) << screenDump(term);
  term.sendKeys("5");
  term.sendKey("Enter");
  ASSERT_TRUE(recordShown(term, 2, 2));
  // The mark's value, not the file's.
  ASSERT_TRUE(shows(term, 13, 4, "Last Message Exported: 250 "));
  // Esc right after a change: no question, nothing written.
  term.sendKey("C-Home");
  term.sendKeys("9");
  ASSERT_TRUE(shows(term, 6, 4, "QWK conference number ... 9 "));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  EXPECT_EQ(readFile(h.dir / "HOST.PNT"), before);

  term.sendKey("F2");
  ASSERT_TRUE(recordShown(term, 1, 2));
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, questionX, question));
  term.sendKeys("n");  // declined: the cursor goes to the path; nothing typed, PgDn acts
  ASSERT_TRUE(recordShown(term, 2, 2));
  ASSERT_TRUE(showsHint(term, "Enter the location where this message base resides on your hard drive"));
  // 300 into the high-water field, saved: 1.MSG and the record hold it.
  term.sendKey("Down");
  ASSERT_TRUE(showsHint(term, "The last *.MSG number exported to the host BBS by Carrack"));
  term.sendKeys("300");
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  ASSERT_TRUE(recordShown(term, 1, 2));
  EXPECT_EQ(readHighWater(areaPath), 300);
  // The missing directory, created on Y.
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, questionX, question));
  term.sendKeys("y");
  const std::string created = h.dir.path() + "/NEW/ directory created.";
  ASSERT_TRUE(shows(term, 20, (80 - int(created.size())) / 2, created)) << screenDump(term);
  ASSERT_TRUE(messageGoes(term, created));
  ASSERT_TRUE(recordShown(term, 2, 2));
  EXPECT_TRUE(isDir(h.dir.path() + "/NEW"));
  term.sendKey("Escape");
  ASSERT_TRUE(shows(term, 2, 28, "Network Hosts Definition"));
  term.sendKey("Escape");
  leaveRigging(term);
  five.setLastExported(300);
  EXPECT_EQ(readFile(h.dir / "HOST.PNT"), recordBytes(std::vector<AreaRecord>{five, seven}));
}

// A full disk: the save and the delete fail with the file layer's line,
// CARRACK.BBS stays whole as it was, and no temporary is left.
TEST(RiggingEditorsTerminal, FullDiskKeepsTheHostFile) {
  Home h;
  const std::string before = recordBytes(std::vector<HostRecord>{host("B", "bee"), host("A", "ay")});
  writeFile(h.dir / "CARRACK.BBS", before);
  TmuxTerminal term(h.dir.path());
  ASSERT_TRUE(term.ok());
  term.start("ulimit -f 2; " + shellQuote(suiteBinary("rigging")));  // 1024 bytes
  ASSERT_TRUE(shows(term, 9, 24, "  A - General Configuration"));
  term.sendKeys("c");
  ASSERT_TRUE(recordShown(term, 1, 2));
  term.sendKeys("X");
  term.sendKey("PageDown");
  ASSERT_TRUE(shows(term, 19, 18, "The information for this record has changed"));
  term.sendKeys("y");
  auto saveFailed = [](const auto& rows) {
    return rows[19].find(U"on file [CARRACK.BBS] during [save]") != std::u32string::npos;
  };
  ASSERT_TRUE(waitFor(term, saveFailed)) << screenDump(term);
  ASSERT_TRUE(waitFor(term, [&](const auto& rows) { return !saveFailed(rows); }));
  ASSERT_TRUE(recordShown(term, 2, 2));
  term.sendKey("M-d");
  ASSERT_TRUE(waitFor(term, [](const auto& rows) {
    return rows[19].find(U"on file [CARRACK.BAK] during [save]") != std::u32string::npos;
  })) << screenDump(term);
  ASSERT_TRUE(waitFor(term, [](const auto& rows) { return rows[19].find(U"during [save]") == std::u32string::npos; }));
  ASSERT_TRUE(recordShown(term, 2, 2));
  term.sendKey("Escape");
  leaveRigging(term);
  EXPECT_EQ(readFile(h.dir / "CARRACK.BBS"), before);
  for (const std::string& name : listDir(h.dir.path())) EXPECT_NE(name.rfind(".carrack-", 0), 0u) << name;
}

}  // namespace
}  // namespace carrack
