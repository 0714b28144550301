/*
 * Tests the converter screen twice: first on the in-memory grid, where paintConverterScreen and
 * writeStatusBar are checked cell by cell, then in a real terminal run under tmux, where the
 * carrack_screendemo helper draws the screen and the captured glyphs and attributes are compared.
 * The grid tests cover the layout of the three boxes with their inside attributes, the centred
 * title, notice and description, the status bar cut or padded to 78 columns, and the row
 * rowBelowScreen reports. The terminal tests also check the run log the helper writes, a child's
 * output in its own window, and the fall back to plain lines when the terminal is smaller than 80
 * x 25 or absent.
 */
#include "core/screen/converterscreen.h"

#include <gtest/gtest.h>

#include <string>

#include "core/run/childrunner.h"
#include "core/text/cp437.h"
#include "core/screen/screen.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using carrack::testing::TempDir;
using carrack::testing::TmuxTerminal;

// Each edge is 80 bytes: a corner byte, 78 fill bytes, then the other corner; kSide is the single
// edge byte expected in columns 1 and 80 of every inside row.
const std::string kTop = "\xC9" + std::string(78, '\xCD') + "\xBB";
const std::string kSide = "\xBA";
const std::string kBottom = "\xC8" + std::string(78, '\xCD') + "\xBC";

class ConverterScreenTest : public ::testing::Test {
 protected:
  // Each test starts from the blank grid initWindows gives, spaces in attribute 7 as the
  // ScreenTest cases show.
  void SetUp() override { initWindows(); }
};

TEST_F(ConverterScreenTest, LayoutOfTheThreeBoxes) {
  // Filling with 'x' first means the blank rows 12 to 25 checked below prove that painting cleared
  // them.
  fillChars(1, 1, 80, 25, 'x');
  paintConverterScreen("Carrack 1.20 (CORSAIR)", "QWK packet to FidoNet packets");
  struct Box {
    int top, bottom;
    uint8_t inside;
  } boxes[] = {{1, 5, 112}, {6, 8, 31}, {9, 11, 79}};
  for (const Box& b : boxes) {
    EXPECT_EQ(rowText(b.top), kTop);
    EXPECT_EQ(rowText(b.bottom), kBottom);
    for (int y = b.top + 1; y < b.bottom; ++y) {
      EXPECT_EQ(rowText(y, 1, 1), kSide);
      EXPECT_EQ(rowText(y, 80, 80), kSide);
      EXPECT_EQ(attrAt(1, y), 7);
      EXPECT_EQ(attrAt(2, y), b.inside);
      EXPECT_EQ(attrAt(79, y), b.inside);
      EXPECT_EQ(attrAt(80, y), 7);
    }
    EXPECT_EQ(attrAt(40, b.top), 7);
  }
  // "Carrack 1.20 (CORSAIR)" has 22 characters: it starts at 40 - 11.
  EXPECT_EQ(rowText(2, 29, 50), "Carrack 1.20 (CORSAIR)");
  // Column 28 is blank, so the title really starts at 29 and not one earlier.
  EXPECT_EQ(rowText(2, 28, 28), " ");
  // The description has 29 characters: 40 - 29/2 = 26, and it ends at 26 + 28 = 54.
  EXPECT_EQ(rowText(4, 26, 54), "QWK packet to FidoNet packets");
  std::string notice = kBannerNotice;
  // The notice is centred the same way: first column 40 - size/2, last column that plus size - 1.
  EXPECT_EQ(rowText(3, 40 - int(notice.size()) / 2, 40 - int(notice.size()) / 2 + int(notice.size()) - 1), notice);
  for (int y = 12; y <= 25; ++y) EXPECT_EQ(rowText(y), std::string(80, ' '));  // cleared
  // After painting, the cursor waits in the middle box, at its first inside cell, in that box's
  // attribute 31.
  EXPECT_EQ(cursorX(), 2);
  EXPECT_EQ(cursorY(), 7);
  EXPECT_EQ(currentAttr, 31);
}

TEST_F(ConverterScreenTest, StatusBarKeepsToColumns2To79) {
  paintConverterScreen("T", "D");
  moveCursor(2, 7);
  struct Case {
    std::string text;
    std::string shown;
  } cases[] = {
      {std::string(100, 'S'), std::string(78, 'S')},
      {"short", "short" + std::string(73, ' ')},
      {"", std::string(78, ' ')},
      {std::string(78, 'e'), std::string(78, 'e')},
  };
  // currentAttr is set to 31 before each case so the check after the write shows writeStatusBar
  // leaves it, and the cursor, as they were.
  for (const Case& c : cases) {
    currentAttr = 31;
    writeStatusBar(c.text);
    EXPECT_EQ(rowText(10, 2, 79), c.shown);
    EXPECT_EQ(rowText(10, 1, 1), kSide);
    EXPECT_EQ(rowText(10, 80, 80), kSide);
    EXPECT_EQ(rowText(11), kBottom);
    for (int x = 2; x <= 79; ++x) ASSERT_EQ(attrAt(x, 10), 79);
    EXPECT_EQ(cursorX(), 2);
    EXPECT_EQ(cursorY(), 7);
    EXPECT_EQ(currentAttr, 31);
  }
}

TEST_F(ConverterScreenTest, RowBelowScreen) {
  paintConverterScreen("T", "D");
  // Right under the third box, which ends on row 11.
  EXPECT_EQ(rowBelowScreen(), 12);
  drawChildWindow();
  moveCursor(1, 23);
  EXPECT_EQ(rowBelowScreen(), 24);
  initWindows();
  paintConverterScreen("T", "D");
  moveCursor(1, 12);
  currentAttr = 14;
  screenWrite("usage line 1\r\nusage line 2\r\n");
  // With usage text written from row 12, the value follows the cursor: two line ends leave it at
  // column 1 of row 14 and the result is 14, while text without a line end keeps row 14 in use and
  // the result becomes 15.
  EXPECT_EQ(rowBelowScreen(), 14);
  screenWrite("no line end");
  EXPECT_EQ(rowBelowScreen(), 15);
}

// The screen as a terminal shows it, row by row (1-based).
class TerminalScreenTest : public ::testing::Test {
 protected:
  // Maps each code page 437 byte to its Unicode glyph, since the terminal capture holds glyphs,
  // not bytes.
  static std::u32string glyphs(const std::string& cp437) {
    std::u32string s;
    for (char c : cp437) s += cp437Glyph(uint8_t(c));
    return s;
  }
  // Row y and columns x1 to x2, all 1-based and inclusive, from a capture whose vectors are
  // 0-based.
  static std::u32string at(const std::vector<std::u32string>& rows, int y, int x1, int x2) {
    return rows[size_t(y - 1)].substr(size_t(x1 - 1), size_t(x2 - x1 + 1));
  }
  static std::string demoCommand(const std::vector<std::string>& args) {
    std::string line = testing::shellQuote(testing::helperBinary("carrack_screendemo"));
    for (const std::string& a : args) {
      line += ' ';
      line += testing::shellQuote(a);
    }
    return line;
  }
};

TEST_F(TerminalScreenTest, BoxesBannerStatusAndChildWindowInARealTerminal) {
  TempDir dir;
  TmuxTerminal term(dir.path());
  ASSERT_TRUE(term.ok());
  // 11 characters of prefix plus 89 of 'x' make 100, more than the 78 the bar can show.
  std::string status = "! STATUS - " + std::string(89, 'x');  // 100 characters
  std::string child = testing::helperBinary("carrack_testchild");
  ASSERT_TRUE(term.runAndWait(demoCommand({"draw", "log", "status:" + status, "console:Converted 12 messages",
                                           "run:" + child + " line:A\\tB lines:12 text:last\\xc3\\xa4", "row23"})));
  std::vector<std::u32string> rows = term.captureText();
  std::vector<std::vector<testing::TerminalCell>> cells = term.captureCells();

  EXPECT_EQ(rows[0], glyphs(kTop));
  EXPECT_EQ(rows[4], glyphs(kBottom));
  EXPECT_EQ(at(rows, 2, 1, 1), glyphs(kSide));
  EXPECT_EQ(at(rows, 2, 28, 52), U"Carrack 1.20 (SCREENDEMO)");
  EXPECT_EQ(at(rows, 4, 27, 52), U"Shows the converter screen");
  // The capture is indexed from 0: cells[1][1] is row 2, column 2, inside the first box.
  EXPECT_EQ(cells[1][1].attr, 112);
  EXPECT_EQ(cells[3][78].attr, 112);
  EXPECT_EQ(cells[1][0].attr, 7);

  EXPECT_EQ(rows[5], glyphs(kTop));
  // The console line lands in the middle box from column 2, where painting left the cursor, in
  // attribute 31.
  EXPECT_EQ(at(rows, 7, 2, 24), U"Converted 12 messages  ");
  EXPECT_EQ(cells[6][1].attr, 31);

  EXPECT_EQ(rows[8], glyphs(kTop));
  // The status bar shows the last status line, the "Executing: " line.
  std::string executing = "Executing: " + child + " line:A\\tB lines:12 text:last\\xc3\\xa4";
  // Padded to 78 columns, the width of the status bar.
  executing.resize(78, ' ');
  EXPECT_EQ(at(rows, 10, 2, 79), glyphs(executing));
  EXPECT_EQ(at(rows, 10, 1, 1), glyphs(kSide));
  EXPECT_EQ(at(rows, 10, 80, 80), glyphs(kSide));
  EXPECT_EQ(rows[10], glyphs(kBottom));
  for (int x = 2; x <= 79; ++x) ASSERT_EQ(cells[9][size_t(x - 1)].attr, 79) << x;

  EXPECT_EQ(rows[11], glyphs(kTop));
  EXPECT_EQ(rows[22], glyphs(kBottom));
  EXPECT_EQ(at(rows, 13, 2, 8), U"line 4 ");
  EXPECT_EQ(at(rows, 21, 2, 9), U"line 12 ");
  EXPECT_EQ(at(rows, 22, 2, 7), U"last\u00e4 ");  // UTF-8 output of the child shown as such
  EXPECT_EQ(cells[12][1].attr, 27);
  EXPECT_EQ(cells[21][78].attr, 27);
  EXPECT_EQ(at(rows, 22, 1, 1), glyphs(kSide));

  // The program has ended: the screen stays, the prompt is below the boxes.
  EXPECT_EQ(at(rows, 24, 1, 1), U"$");
  EXPECT_EQ(cells[23][0].attr, 7);

  // The log keeps each status text whole, not cut to the bar's width, with lines ending in CR LF.
  std::string log = testing::readFile(dir / "CARRACK.LOG");
  EXPECT_NE(log.find(status + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("Executing: " + child + " line:A\\tB lines:12 text:last\\xc3\\xa4\r\n"), std::string::npos);
}

TEST_F(TerminalScreenTest, ALongStatusTextStopsAtColumn79) {
  TempDir dir;
  TmuxTerminal term(dir.path());
  ASSERT_TRUE(term.ok());
  std::string status;
  // The alphabet repeated over 100 characters makes the cut visible: the bar must hold exactly the
  // first 78.
  for (int i = 0; i < 100; ++i) status += char('A' + i % 26);
  ASSERT_TRUE(term.runAndWait(demoCommand({"draw", "status:" + status})));
  std::vector<std::u32string> rows = term.captureText();
  EXPECT_EQ(at(rows, 10, 2, 79), glyphs(status.substr(0, 78)));
  EXPECT_EQ(at(rows, 10, 80, 80), glyphs(kSide));
  EXPECT_EQ(rows[10], glyphs(kBottom));
  EXPECT_EQ(at(rows, 12, 1, 1), U"$");  // no child ran: the prompt follows the boxes
}

TEST_F(TerminalScreenTest, UsageTextInYellowBelowTheBoxes) {
  TempDir dir;
  TmuxTerminal term(dir.path());
  ASSERT_TRUE(term.ok());
  // The helper's exit code 99 reaches the shell, whose echo lands on row 14, under the two usage
  // lines on rows 12 and 13.
  ASSERT_TRUE(term.runAndWait(demoCommand({"draw", "usage", "exit:99"}) + "; echo code=$?"));
  std::vector<std::u32string> rows = term.captureText();
  std::vector<std::vector<testing::TerminalCell>> cells = term.captureCells();
  EXPECT_EQ(rows[10], glyphs(kBottom));
  EXPECT_EQ(at(rows, 12, 1, 37), U"Usage: SCREENDEMO <BBS_ID> [switches]");
  EXPECT_EQ(at(rows, 13, 1, 35), U"  /FS  run the archiver full screen");
  EXPECT_EQ(cells[11][0].attr, 14);
  EXPECT_EQ(cells[12][5].attr, 14);
  EXPECT_EQ(at(rows, 14, 1, 7), U"code=99");
}

TEST_F(TerminalScreenTest, ConsoleModeOnASmallTerminalOrWithoutOne) {
  TempDir dir;
  {
    // 70 x 20 is smaller than the 80 x 25 grid, so no boxes are drawn and each line goes out as
    // plain text from row 1, which clear provides.
    TmuxTerminal term(dir.path(), 70, 20);
    ASSERT_TRUE(term.ok());
    ASSERT_TRUE(term.runAndWait("clear; " + demoCommand({"draw", "log", "status:* first", "console:plain text"})));
    std::vector<std::u32string> rows = term.captureText();
    EXPECT_EQ(at(rows, 1, 1, 37), U"* SCREENDEMO started processing: DEMO");
    EXPECT_EQ(at(rows, 2, 1, 7), U"* first");
    EXPECT_EQ(at(rows, 3, 1, 10), U"plain text");
  }
  // Without a terminal the output is captured from a pipe: the same plain lines, in order, each
  // ended by a bare LF.
  testing::RunResult r =
      testing::runProgram(testing::helperBinary("carrack_screendemo"), {"draw", "status:* status", "usage", "console:more"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "* status\nUsage: SCREENDEMO <BBS_ID> [switches]\n  /FS  run the archiver full screen\nmore\n");
}

}  // namespace
}  // namespace carrack
