// DRYDOCK and LANYARD in a real terminal: the converter screen with banner,
// progress line, status bar and the archiver's output in the child window.
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/text/cp437.h"
#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

std::u32string glyphs(const std::string& cp437) {
  std::u32string s;
  for (char c : cp437) s += cp437Glyph(uint8_t(c));
  return s;
}

std::u32string at(const std::vector<std::u32string>& rows, int y, int x1, int x2) {
  return rows[size_t(y - 1)].substr(size_t(x1 - 1), size_t(x2 - x1 + 1));
}

std::u32string padded(const std::string& text, size_t width) {
  std::string s = text;
  s.resize(width, ' ');
  return glyphs(s);
}

TEST(ConverterTerminal, DrydockThenLanyardOnScreen) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(dir.path(), setup);
  makeDirs(dir / "src");
  QwkTestMessage m;
  m.conference = 1;
  m.from = "ANN LEE";
  m.to = "BOB";
  m.subject = "On screen";
  m.body = qwkBody({"text"});
  m.status = '*';
  writeFile(dir / "src/MESSAGES.DAT", qwkMessageFile({m}));
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", dir / "QWK/HOST.QWK", dir / "src/MESSAGES.DAT"}, dir.path()).exitCode,
            0);

  TmuxTerminal term(dir.path());
  ASSERT_TRUE(term.ok());
  ASSERT_TRUE(term.runAndWait(shellQuote(suiteBinary("drydock")) + " HOST"));
  auto rows = term.captureText();
  auto cells = term.captureCells();
  EXPECT_EQ(at(rows, 2, 2, 79), padded(std::string(27, ' ') + "Carrack 1.20 (DRYDOCK)", 78));
  EXPECT_EQ(at(rows, 4, 22, 58), glyphs("QWK => FidoNet(tm) EchoMail Processor"));
  EXPECT_EQ(at(rows, 7, 2, 79), padded("Ann Lee                  Bob                      On screen"
                                       "                 R",
                                       78));
  EXPECT_EQ(at(rows, 10, 2, 79), padded("* DRYDOCK stopped processing: HOST", 78));
  EXPECT_EQ(cells[9][1].attr, 79);
  EXPECT_EQ(cells[6][1].attr, 31);
  bool extracted = false;
  for (int y = 13; y <= 22; ++y) extracted |= at(rows, y, 2, 24) == glyphs("Extracting MESSAGES.DAT");
  EXPECT_TRUE(extracted) << "the archiver's output is in the child window";
  EXPECT_EQ(readFile(dir / "general/2.msg").substr(168, 4), "CARK");

  // A local reply, then LANYARD on the same terminal.
  StoredMessageFixture reply;
  reply.from = "Pat";
  reply.to = "Ann Lee";
  reply.subject = "Re: On screen";
  writeFile(dir / "general/3.msg", storedMessageBytes(reply));
  ASSERT_TRUE(term.runAndWait("clear; " + shellQuote(suiteBinary("lanyard")) + " HOST"));
  rows = term.captureText();
  EXPECT_EQ(at(rows, 2, 2, 79), padded(std::string(27, ' ') + "Carrack 1.20 (LANYARD)", 78));
  EXPECT_EQ(at(rows, 7, 2, 79), padded("PAT                      ANN LEE                  Re: On screen"
                                       "             P",
                                       78));
  EXPECT_EQ(at(rows, 10, 2, 79), padded("* LANYARD stopped processing: HOST", 78));
  bool added = false;
  for (int y = 13; y <= 22; ++y) added |= at(rows, y, 2, 16) == glyphs("Adding HOST.MSG");
  EXPECT_TRUE(added);
  EXPECT_TRUE(pathExists(dir / "REP/HOST.REP"));
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

using namespace carrack::testing;

// Ctrl-C in the middle of a full-screen run: an early stop that says so,
// and the terminal as the shell wants it back.
TEST(ConverterTerminal, CtrlCStopsTheRunAndLeavesTheTerminalSane) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(dir.path(), setup);
  std::string file = qwkMessageFile({});
  // Each its own message: the same one again would be a dupe.
  for (int i = 0; i < 40000; ++i) {
    file += qwkMessageBytes(qwkMessage(1, qwkBody({"a line"}), "All", "Sender", numberedSubject("Subject", i)));
  }
  writeFile(dir / "WORK/MESSAGES.DAT", file);

  TmuxTerminal term(dir.path());
  ASSERT_TRUE(term.ok());
  term.start(shellQuote(suiteBinary("drydock")) + " HOST /NS");
  // Once messages arrive, the run is in the middle of its work.
  for (int i = 0; i < 6000 && listDir(dir / "general").size() < 20; ++i) usleep(10000);
  ASSERT_GE(listDir(dir / "general").size(), 20u);
  term.sendKey("C-c");
  int status = -1;
  ASSERT_TRUE(term.finished(status));
  EXPECT_EQ(status, 1);
  EXPECT_LT(listDir(dir / "general").size(), 40001u);

  std::vector<std::string> log = logTexts(dir.path());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.end()[-2], "! Stopped by SIGINT (Ctrl-C), work not done is left for the next run");
  EXPECT_EQ(log.back(), "* DRYDOCK stopped processing: HOST");

  // Cursor shown, the prompt below the boxes in the terminal's own colours.
  EXPECT_TRUE(term.cursorVisible());
  int x = 0, y = 0;
  term.cursor(x, y);
  auto rows = term.captureText();
  auto cells = term.captureCells();
  ASSERT_GE(y, 2);
  ASSERT_GE(rows.size(), size_t(y));
  EXPECT_EQ(rows[size_t(y - 2)].substr(0, 1), U"\u255a");  // the last box ends just above
  for (const std::u32string& row : rows) EXPECT_EQ(row.find(U"^C"), std::u32string::npos);  // no echo over the boxes
  EXPECT_EQ(rows[size_t(y - 1)].substr(0, 2), U"$ ");
  EXPECT_EQ(cells[size_t(y - 1)][0].attr, 7);

  // The rerun takes up where the stop left off.
  ASSERT_TRUE(term.runAndWait("clear; " + shellQuote(suiteBinary("drydock")) + " HOST /NS", 60000));
  EXPECT_EQ(listDir(dir / "general").size(), 40001u);
}

}  // namespace
}  // namespace carrack
