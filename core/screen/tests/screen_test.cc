/*
 * Tests the screen grid's drawing primitives directly on the in-memory grid, each test starting
 * from the blank grid initWindows gives. Text output is checked for its placement, its run-on past
 * column 80 and its 80-character cap, while putChar ignores cells off the grid. Attribute helpers,
 * the growing rectangles of the explode effect, boxes in each style and in degenerate shapes, and
 * lines and their effect on the cursor are checked cell by cell. Saved rectangles must come back
 * exactly, at their own place or another, and the text window rules for control bytes, wrapping
 * and scrolling are traced one character at a time, as is console output at the cursor.
 */
#include "core/screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "core/screen/boxes.h"
#include "core/screen/savedrect.h"

namespace carrack {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { initWindows(); }
};

// The first column is x - length/2 with integer division: "ab" starts at 40 - 1 = 39, "x" at 10 -
// 0 = 10, and an empty text writes nothing.
TEST_F(ScreenTest, WriteCentredStartsHalfTheLengthLeftOfTheColumn) {
  struct Case {
    int x;
    std::string text;
    int firstColumn;
  } cases[] = {
      {40, "Main Menu", 36},  // 9 characters: 40 - 4
      {40, "ab", 39},
      {40, "", 40},
      {10, "x", 10},
  };
  for (const Case& c : cases) {
    initWindows();
    writeCentred(c.x, 5, c.text);
    std::string row = rowText(5);
    size_t first = row.find_first_not_of(' ');
    if (c.text.empty()) {
      EXPECT_EQ(first, std::string::npos);
    } else {
      EXPECT_EQ(int(first) + 1, c.firstColumn) << c.text;
      EXPECT_EQ(row.substr(first, c.text.size()), c.text);
    }
  }
}

// Columns 75 to 80 take six characters and the other four continue at column 1 of row 4; column 5
// there keeps the blank attribute 7, so no more was written.
TEST_F(ScreenTest, TextPastColumn80RunsOnIntoTheNextRow) {
  currentAttr = 30;
  writeAt(75, 3, "ABCDEFGHIJ");
  EXPECT_EQ(rowText(3, 75, 80), "ABCDEF");
  EXPECT_EQ(rowText(4, 1, 5), "GHIJ ");
  EXPECT_EQ(attrAt(4, 4), 30);
  EXPECT_EQ(attrAt(4, 5), 7);
}

// Even so the whole write stops after 80 characters: a hundred from column 1 fill row 1 and leave
// row 2 blank.
TEST_F(ScreenTest, WriteAtWritesAtMost80Characters) {
  std::string text(100, 'q');
  writeAt(1, 1, text);
  EXPECT_EQ(rowText(1), std::string(80, 'q'));
  EXPECT_EQ(rowText(2), std::string(80, ' '));
}

// Column 0, row 26 and column 81 are all off the grid and change nothing; reading the off-grid
// cell (0,0) gives 7.
TEST_F(ScreenTest, CellsOutsideTheGridAreLeftAlone) {
  putChar(0, 1, 'A');   // cell number -1
  putChar(1, 26, 'B');  // past the last row
  putChar(81, 25, 'C');
  for (int y = 1; y <= kScreenRows; ++y) EXPECT_EQ(rowText(y), std::string(80, ' '));
  EXPECT_EQ(attrAt(0, 0), 7);
}

// The expected values are the attribute's low three bits, with 7 in place of 0: 62 gives 6, 0x8C
// gives 4, while 112 and 8 give 7.
TEST_F(ScreenTest, ShadowAttrKeepsTheLowForegroundBits) {
  struct Case {
    uint8_t in, out;
  } cases[] = {{0, 7}, {112, 7}, {62, 6}, {31, 7}, {30, 6}, {8, 7}, {0x8C, 4}, {1, 1}};
  for (const Case& c : cases) EXPECT_EQ(shadowAttr(c.in), c.out) << int(c.in);
}

TEST_F(ScreenTest, ShadowRectAndFillAttrKeepTheCharacters) {
  writeAt(1, 1, "abc");
  fillAttr(1, 1, 3, 1, 30);
  EXPECT_EQ(rowText(1, 1, 3), "abc");
  EXPECT_EQ(attrAt(2, 1), 30);
  // The two shaded cells go from 30 to shadowAttr(30) = 6; the third keeps 30, and no character
  // changes.
  shadowRect(1, 1, 2, 1);
  EXPECT_EQ(attrAt(1, 1), 6);
  EXPECT_EQ(attrAt(2, 1), 6);
  EXPECT_EQ(attrAt(3, 1), 30);
  EXPECT_EQ(rowText(1, 1, 3), "abc");
}

TEST_F(ScreenTest, ExplodeRectClearsFromTheCentreOutwards) {
  // Six rectangles, each larger than the one before, from near the centre out to the whole area,
  // which is the last.
  std::array<ScreenRect, 6> expected = {ScreenRect{34, 19, 47, 21}, ScreenRect{27, 19, 54, 21},
                                        ScreenRect{20, 18, 61, 22}, ScreenRect{14, 17, 67, 23},
                                        ScreenRect{7, 17, 74, 23},  ScreenRect{4, 17, 77, 23}};
  EXPECT_EQ(explodeSteps(4, 17, 77, 23), expected);

  fillChars(1, 1, 80, 25, '#');
  currentAttr = 0;
  // Clearing uses currentAttr 0, so the check below can tell cleared cells from the '#' cells in
  // attribute 7 around them.
  explodeRect(4, 17, 77, 23);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      bool inside = x >= 4 && x <= 77 && y >= 17 && y <= 23;
      ASSERT_EQ(charAt(x, y), inside ? ' ' : '#') << x << "," << y;
      ASSERT_EQ(attrAt(x, y), inside ? 0 : 7) << x << "," << y;
    }
}

TEST_F(ScreenTest, ExplodeStepsOfTheSetupWorkArea) {
  // (2,2)-(79,23): 78 wide, 22 high.
  auto steps = explodeSteps(2, 2, 79, 23);
  EXPECT_EQ(steps[0], (ScreenRect{33, 11, 48, 15}));
  EXPECT_EQ(steps[5], (ScreenRect{2, 2, 79, 23}));
}

// Style 0 draws spaces; styles 1 to 4 use different byte sets for the corners and edges. The frame
// takes currentAttr 9, while the inside keeps attribute 7 and the '.' border around stays.
TEST_F(ScreenTest, DrawBoxDrawsEachStyle) {
  const char* expected[5][3] = {
      {"   ", "   ", "   "},
      {"\xDA\xC4\xBF", "\xB3 \xB3", "\xC0\xC4\xD9"},
      {"\xC9\xCD\xBB", "\xBA \xBA", "\xC8\xCD\xBC"},
      {"\xD5\xCD\xB8", "\xB3 \xB3", "\xD4\xCD\xBE"},
      {"\xD6\xC4\xB7", "\xBA \xBA", "\xD3\xC4\xBD"},
  };
  for (int style = 0; style < 5; ++style) {
    initWindows();
    fillChars(1, 1, 5, 5, '.');
    fillChars(2, 2, 4, 4, ' ');
    currentAttr = 9;
    drawBox(2, 2, 4, 4, BoxStyle(style));
    for (int row = 0; row < 3; ++row) EXPECT_EQ(rowText(2 + row, 2, 4), expected[style][row]) << style;
    EXPECT_EQ(attrAt(2, 2), 9);
    EXPECT_EQ(attrAt(3, 3), 7);  // the inside is not touched
    EXPECT_EQ(rowText(1, 1, 5), ".....");
  }
}

// A single column draws vertical edge bytes, a single row horizontal ones, and any reversed
// coordinate pair draws nothing at all.
TEST_F(ScreenTest, DrawBoxDegenerateRectangles) {
  struct Case {
    int x1, y1, x2, y2;
    std::string row5;  // columns 1..10 of row 5 afterwards
    std::string column3;  // rows 1..8 of column 3
  } cases[] = {
      {3, 5, 3, 5, "  \xBA       ", "    \xBA   "},         // one vertical-edge character
      {3, 4, 3, 6, "  \xBA       ", "   \xBA\xBA\xBA  "},   // a vertical line
      {3, 6, 3, 4, "          ", "        "},               // vertical, reversed: nothing
      {2, 5, 6, 5, " \xCD\xCD\xCD\xCD\xCD    ", "    \xCD   "},  // a horizontal line
      {6, 5, 2, 5, "          ", "        "},               // horizontal, reversed: nothing
      {2, 7, 6, 4, "          ", "        "},               // x1 < x2 but y1 > y2: nothing
      {6, 4, 2, 7, "          ", "        "},               // x1 > x2: nothing
  };
  for (const Case& c : cases) {
    initWindows();
    drawBox(c.x1, c.y1, c.x2, c.y2, BoxStyle::doubleLine);
    EXPECT_EQ(rowText(5, 1, 10), c.row5) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    std::string column;
    for (int y = 1; y <= 8; ++y) column += char(charAt(3, y));
    EXPECT_EQ(column, c.column3) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
}

TEST_F(ScreenTest, DrawLineMovesTheCursorOnlyWhenHorizontal) {
  moveCursor(50, 20);
  drawLine(3, 23, 80, LineKind::doubleVertical);
  EXPECT_EQ(charAt(80, 3), 186);
  EXPECT_EQ(charAt(80, 23), 186);
  EXPECT_EQ(charAt(80, 24), ' ');
  EXPECT_EQ(cursorX(), 50);
  EXPECT_EQ(cursorY(), 20);
  // A horizontal line from column 5 to 9 on row 2 leaves the cursor at its start, (5,2); the
  // vertical one above left it at (50,20).
  drawLine(5, 9, 2, LineKind::singleHorizontal);
  EXPECT_EQ(rowText(2, 4, 10), " \xC4\xC4\xC4\xC4\xC4 ");
  EXPECT_EQ(cursorX(), 5);
  EXPECT_EQ(cursorY(), 2);
  drawLine(1, 2, 1, LineKind::singleVertical);
  drawLine(3, 4, 1, LineKind::doubleHorizontal);
  EXPECT_EQ(rowText(1, 1, 4), "\xB3 \xCD\xCD");
}

TEST_F(ScreenTest, SavedRectComesBackExactly) {
  // Every cell gets its own character and attribute, so any cell restored to the wrong place would
  // show.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      currentAttr = uint8_t(x * 3 + y);
      putChar(x, y, uint8_t('A' + (x + y) % 26));
    }
  ScreenImage before = captureScreen();
  SavedRect rect;
  // Columns 33 to 57 are 25 wide and rows 11 to 16 are 6 high: 150 cells of two bytes each, 300 in
  // all.
  saveRect(33, 11, 57, 16, rect);
  EXPECT_EQ(rect.width, 25);
  EXPECT_EQ(rect.height, 6);
  EXPECT_EQ(rect.cells.size(), 25u * 6u * 2u);
  // Element j * width + i is cell (33 + i, 11 + j), character then attribute.
  EXPECT_EQ(rect.cells[2 * (2 * 25 + 4)], charAt(37, 13));
  EXPECT_EQ(rect.cells[2 * (2 * 25 + 4) + 1], attrAt(37, 13));
  currentAttr = 0;
  explodeRect(33, 11, 57, 16);
  restoreRect(33, 11, rect);
  ScreenImage after = captureScreen();
  for (int n = 0; n < kScreenCells; ++n) ASSERT_EQ(before.cells[n], after.cells[n]) << n;
  EXPECT_EQ(currentAttr, 0);  // restoring does not change the drawing colour

  // Restored at (1,1), the saved corner (33,11), index (11 - 1) * 80 + 32, lands on (1,1) and
  // (57,16) on (25,6).
  restoreRect(1, 1, rect);  // somewhere else
  EXPECT_EQ(cellAt(1, 1), before.cells[(11 - 1) * 80 + 32]);
  EXPECT_EQ(cellAt(25, 6), before.cells[(16 - 1) * 80 + 56]);
  freeRect(rect);
  EXPECT_EQ(rect.width, 0);
  EXPECT_TRUE(rect.cells.empty());
}

TEST_F(ScreenTest, SavedRectReversedBothWaysIsEmpty) {
  writeAt(1, 1, "keep");
  SavedRect rect;
  // With the corners reversed nothing is saved, and restoring the empty rectangle leaves "keep" in
  // place.
  saveRect(10, 10, 5, 5, rect);
  EXPECT_EQ(rect.width, 0);
  EXPECT_EQ(rect.height, 0);
  restoreRect(1, 1, rect);
  EXPECT_EQ(rowText(1, 1, 4), "keep");
}

TEST_F(ScreenTest, CursorShapes) {
  EXPECT_EQ(cursorShape(), startupCursor);
  hideCursor();
  EXPECT_EQ(cursorShape(), kHiddenCursor);
  setCursorShape(blockCursor);
  // Block and underline shapes have the values 0x71 and 0x76; hideCursor gives kHiddenCursor.
  EXPECT_EQ(cursorShape(), 0x71);
  setCursorShape(underlineCursor);
  EXPECT_EQ(cursorShape(), 0x76);
}

// The output rules of a text window, one character at a time.
TEST_F(ScreenTest, WindowOutputRules) {
  // The window covers columns 2 to 79 and rows 13 to 22. Tab stops fall every 8 columns from the
  // left edge (2, 10, 18, ...), so 5 and 2 both go to 10 and 10 goes to 18. A cursor at (1,13),
  // left of the window, is moved to (2,13) before the character, which leaves it at 3.
  const TextWindow w{2, 13, 79, 22};
  struct Case {
    const char* name;
    int x, y;         // cursor before
    std::string out;  // bytes written
    int endX, endY;   // cursor after
  } cases[] = {
      {"bell is ignored", 10, 15, "\a", 10, 15},
      {"CR goes to the left edge", 10, 15, "\r", 2, 15},
      {"LF goes down only", 10, 15, "\n", 10, 16},
      {"TAB to the next multiple of 8 from the left edge", 5, 15, "\t", 10, 15},
      {"TAB from the left edge", 2, 15, "\t", 10, 15},
      {"TAB exactly on a stop", 10, 15, "\t", 18, 15},
      {"BS moves back", 10, 15, "\b", 9, 15},
      {"BS stops at the left edge", 2, 15, "\b", 2, 15},
      {"a character moves right", 10, 15, "x", 11, 15},
      {"the right edge wraps", 79, 15, "x", 2, 16},
      {"the cursor starts clamped into the window", 1, 13, "x", 3, 13},
  };
  for (const Case& c : cases) {
    initWindows();
    moveCursor(c.x, c.y);
    for (char ch : c.out) windowPutChar(w, uint8_t(ch), 27);
    EXPECT_EQ(cursorX(), c.endX) << c.name;
    EXPECT_EQ(cursorY(), c.endY) << c.name;
  }
}

TEST_F(ScreenTest, WindowScrollsAtTheBottomOnly) {
  const TextWindow w{2, 13, 79, 22};
  fillChars(1, 1, 80, 25, '#');
  writeAt(2, 13, "top");
  writeAt(2, 14, "second");
  moveCursor(79, 22);
  // Writing the window's last cell scrolls it up one row: "second" moves to row 13, 'z' to row 21,
  // row 22 clears in attribute 27, and the cursor goes to column 2 of the bottom row. Cells
  // outside the window keep '#'.
  windowPutChar(w, 'z', 27);  // last cell: the window scrolls
  EXPECT_EQ(cursorX(), 2);
  EXPECT_EQ(cursorY(), 22);
  EXPECT_EQ(rowText(13, 2, 7), "second");
  EXPECT_EQ(rowText(21, 79, 79), "z");
  EXPECT_EQ(rowText(22, 2, 79), std::string(78, ' '));
  EXPECT_EQ(attrAt(40, 22), 27);
  EXPECT_EQ(rowText(12), std::string(80, '#'));  // outside stays
  EXPECT_EQ(rowText(23), std::string(80, '#'));
  EXPECT_EQ(charAt(1, 22), '#');
  EXPECT_EQ(charAt(80, 22), '#');

  moveCursor(30, 22);
  // A line feed on the bottom row scrolls again but leaves the cursor where it was; 'z' moves up
  // to row 20.
  windowPutChar(w, '\n', 27);
  EXPECT_EQ(cursorX(), 30);
  EXPECT_EQ(cursorY(), 22);
  EXPECT_EQ(rowText(20, 79, 79), "z");

  moveCursor(5, 22);
  windowPutChar(w, 'q', 27);
  // The backspace moves back over the 'q' and leaves a blank in its cell.
  windowPutChar(w, '\b', 27);
  EXPECT_EQ(charAt(5, 22), ' ');
  EXPECT_EQ(cursorX(), 5);
}

TEST_F(ScreenTest, ConsoleWritesAtTheCursorInCurrentAttr) {
  moveCursor(2, 7);
  currentAttr = 31;
  // Console output uses the whole screen, not a window, so after CR LF "def" starts at column 1 of
  // row 8.
  screenWrite("abc\r\ndef");
  EXPECT_EQ(rowText(7, 2, 4), "abc");
  EXPECT_EQ(rowText(8, 1, 3), "def");
  EXPECT_EQ(attrAt(3, 7), 31);
  EXPECT_EQ(cursorX(), 4);
  EXPECT_EQ(cursorY(), 8);
  // Clearing runs from the cursor: at (4,8) "def" is untouched, at (2,8) only "ef" goes.
  clearToEndOfLine();
  EXPECT_EQ(rowText(8, 1, 3), "def");
  moveCursor(2, 8);
  clearToEndOfLine();
  EXPECT_EQ(rowText(8, 1, 3), "d  ");
}

}  // namespace
}  // namespace carrack
