/*
 * Draws the setup program's fixed frame and writes the lines every screen shares. Every function
 * but writeDirect goes through the cursor and leaves currentAttr at the colour it used, so callers
 * set their own colour afterwards.
 */
#include "programs/rigging/desktop.h"

#include <string>

#include "core/screen/boxes.h"
#include "core/screen/screen.h"
#include "core/text/text.h"

namespace carrack {

void drawDesktop() {
  // Cleared in black whatever colour the last line left behind.
  setConsoleWindow(TextWindow{});
  currentAttr = 7;
  clearScreen();
  currentAttr = colours::frame;
  drawBox(1, 1, 80, 24, BoxStyle::doubleLine);
  std::string date = " ";
  date += dateText();
  date += ' ';
  writeDirect(17, 24, colours::clock, date);
  writeDirect(4, 24, colours::clock, " 00:00:00 ");
  writeDirect(33, 24, colours::helpLabel, " F1 = help ");
}

void showKeyLine(std::string_view text) {
  moveCursor(1, 25);
  currentAttr = colours::keyLine;
  clearToEndOfLine();
  // The last cell stays unwritten so that the console does not scroll.
  std::string_view shown = text.substr(0, std::min<size_t>(text.size(), kScreenColumns - 1));
  screenWrite(shown);
  // On an 80-column screen an 85-character text shows 79 characters, then its 80th by putChar,
  // which leaves the cursor alone; the last 5 are dropped.
  if (text.size() >= kScreenColumns) putChar(kScreenColumns, 25, uint8_t(text[kScreenColumns - 1]));
}

void showHint(std::string_view text) {
  currentAttr = colours::hint;
  writeAt(2, 23, spaces(78));
  writeCentred(40, 23, text);
}

void showTitle(int row, std::string_view text) {
  currentAttr = colours::title;
  std::string t(text);
  trimRight(t);
  writeAt((kScreenColumns - int(t.size())) / 2, row, t);
}

void writeDirect(int x, int y, uint8_t attr, std::string_view text) {
  // Cells are counted row by row, so "abc" from (79,1) fills (79,1), (80,1) and (1,2) on an
  // 80-column screen.
  int n = (y - 1) * kScreenColumns + (x - 1);
  for (char c : text) {
    if (n < 0 || n >= kScreenCells) break;
    int cx = n % kScreenColumns + 1, cy = n / kScreenColumns + 1;
    putChar(cx, cy, uint8_t(c));
    putAttr(cx, cy, attr);
    ++n;
  }
}

}  // namespace carrack
