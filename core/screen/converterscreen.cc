// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
#include "core/screen/converterscreen.h"

#include <algorithm>

#include "core/screen/boxes.h"
#include "core/frame/console.h"
#include "core/screen/terminal.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"

namespace carrack {

const char* const kBannerNotice = "FidoNet echomail to and from QWK packets";

void paintConverterScreen(std::string_view title, std::string_view description) {
  // The window is reset first so clearScreen blanks all 80 x 25 cells and homes the cursor, even
  // after an earlier narrowed console window.
  setConsoleWindow(TextWindow{});
  currentAttr = 7;
  clearScreen();
  drawBox(1, 1, 80, 5, BoxStyle::doubleLine);
  // Each fill stops one cell inside its box, so the frame characters keep attribute 7 from the
  // clear.
  fillAttr(2, 2, 79, 4, 112);
  drawBox(1, 6, 80, 8, BoxStyle::doubleLine);
  fillAttr(2, 7, 79, 7, 31);
  drawBox(1, 9, 80, 11, BoxStyle::doubleLine);
  fillAttr(2, 10, 79, 10, 79);
  currentAttr = 112;
  writeCentred(40, 2, title);
  writeCentred(40, 3, kBannerNotice);
  writeCentred(40, 4, description);
  moveCursor(2, 7);
  currentAttr = 31;
}

bool drawConverterScreen(std::string_view title, std::string_view description) {
  paintConverterScreen(title, description);
  // Painting comes first so the grid holds the layout even in console mode; the short-circuit
  // means openTerminal is never tried on a terminal that is too small.
  if (!terminalFits() || !openTerminal()) return false;
  // Both sinks present right after writing so the text appears at once instead of waiting for the
  // next presentScreen.
  setStatusBarSink([](std::string_view text) {
    writeStatusBar(text);
    presentScreen();
  });
  setConsoleSink([](std::string_view bytes) {
    screenWrite(bytes);
    presentScreen();
  });
  addExitHook(leaveConverterScreen);
  presentScreen();
  return true;
}

void writeStatusBar(std::string_view text) {
  // currentAttr is restored afterwards so a status update between console writes leaves the
  // console text's attribute alone.
  uint8_t saved = currentAttr;
  currentAttr = 79;
  std::string shown(text.substr(0, 78));
  // Padding overwrites any longer earlier message: "Done" becomes "Done" and 74 blanks.
  shown.resize(78, ' ');
  writeAt(2, 10, shown);
  currentAttr = saved;
}

void showUsage(const std::vector<std::string>& lines) {
  // Row 12 is the first row below the status box, which ends on row 11.
  if (screenShown()) {
    moveCursor(1, 12);
    currentAttr = 14;
  }
  for (const std::string& line : lines) consoleErrorLine(line);
}

int rowBelowScreen() {
  int last = 0;
  for (int y = 1; y <= kScreenRows; ++y)
    for (int x = 1; x <= kScreenColumns; ++x) {
      Cell c = cellAt(x, y);
      // A blank on a black background looks like nothing was ever there.
      if ((c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0) {
        last = y;
        break;
      }
    }
  // A cursor past column 1 means its line holds text, so the prompt goes one row lower: cursor (5,
  // 14) gives 15, cursor (1, 14) gives 14; with only the boxes drawn last is 11, so at least 12.
  int cursorLine = cursorX() > 1 ? cursorY() + 1 : cursorY();
  return std::max(last + 1, cursorLine);
}

void leaveConverterScreen() {
  if (!terminalOpen()) return;
  // The sinks are cleared before closeTerminal so nothing writes into the grid or presents once
  // the terminal is gone.
  setStatusBarSink({});
  setConsoleSink({});
  closeTerminal(rowBelowScreen());
}

}  // namespace carrack
