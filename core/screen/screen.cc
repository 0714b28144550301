// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
#include "core/screen/screen.h"

#include <algorithm>
#include <utility>

#include "core/screen/terminal.h"

namespace carrack {

uint8_t currentAttr = 7;
uint8_t underlineCursor = 0x76;
uint8_t blockCursor = 0x71;
uint8_t startupCursor = 0x76;

namespace {

// All screen state lives here and is reached only through grid(): cells, cursor, cursor shape,
// console window, shown flag, dirty span and presenter.
struct Grid {
  Cell cells[kScreenCells];
  int cursorX = 1, cursorY = 1;
  uint8_t shape = 0x76;
  TextWindow window;
  bool shown = false;
  // An empty span is marked by dirtyFirst > dirtyLast, as takeDirtySpan leaves it (1 > 0);
  // starting with every cell makes the first present draw the whole grid.
  int dirtyFirst = 0, dirtyLast = kScreenCells - 1;  // everything at start
  std::function<void(bool)> presenter;
};

// A function-local static is built on first use, so other files' static initialisers can draw into
// it in any order.
Grid& grid() {
  static Grid g;
  return g;
}

// (1, 1) gives 0 and (80, 25) gives 1999; x = 81 on row 1 gives 80, the first cell of row 2.
int indexOf(int x, int y) { return (y - 1) * kScreenColumns + (x - 1); }
bool inGrid(int n) { return n >= 0 && n < kScreenCells; }

// One span, not a set: changing cells 5 and 1500 marks 5..1500, so the renderer also redraws the
// unchanged cells between them.
void markDirty(int n) {
  Grid& g = grid();
  if (g.dirtyFirst > g.dirtyLast) {
    g.dirtyFirst = g.dirtyLast = n;
  } else {
    g.dirtyFirst = std::min(g.dirtyFirst, n);
    g.dirtyLast = std::max(g.dirtyLast, n);
  }
}

void setCell(int n, Cell c) {
  if (!inGrid(n)) return;
  Cell& cell = grid().cells[n];
  // Rewriting a cell with the same value leaves the dirty span untouched.
  if (cell == c) return;
  cell = c;
  markDirty(n);
}

}  // namespace

Cell cellAt(int x, int y) {
  int n = indexOf(x, y);
  // Outside the grid the result is a default Cell, a blank in attribute 7.
  return inGrid(n) ? grid().cells[n] : Cell{};
}

uint8_t charAt(int x, int y) { return cellAt(x, y).ch; }

std::string rowText(int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s += char(charAt(x, y));
  return s;
}

void putChar(int x, int y, uint8_t ch) { setCell(indexOf(x, y), Cell{ch, currentAttr}); }

void putAttr(int x, int y, uint8_t attr) {
  int n = indexOf(x, y);
  if (!inGrid(n)) return;
  setCell(n, Cell{grid().cells[n].ch, attr});
}

uint8_t attrAt(int x, int y) { return cellAt(x, y).attr; }

uint8_t shadowAttr(uint8_t attr) {
  // 31 & 7 = 7 stays 7; 112 & 7 = 0 becomes 7.
  uint8_t a = attr & 7;
  return a == 0 ? 7 : a;
}

void writeAt(int x, int y, std::string_view text) {
  // Only the count is limited, not the end column: ten characters from x = 75 put the last five on
  // row y + 1, columns 1..5.
  size_t n = std::min<size_t>(text.size(), kScreenColumns);
  for (size_t i = 0; i < n; ++i) putChar(x + int(i), y, uint8_t(text[i]));
}

void writeCentred(int x, int y, std::string_view text) {
  // "QWK" (n = 3) at column 40 covers 39..41; a four-character text covers 38..41.
  int n = int(std::min<size_t>(text.size(), kScreenColumns));
  writeAt(x - n / 2, y, text);
}

void fillChars(int x1, int y1, int x2, int y2, uint8_t ch) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) putChar(x, y, ch);
}

void fillAttr(int x1, int y1, int x2, int y2, uint8_t attr) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) putAttr(x, y, attr);
}

void shadowRect(int x1, int y1, int x2, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) putAttr(x, y, shadowAttr(attrAt(x, y)));
}

std::array<ScreenRect, 6> explodeSteps(int x1, int y1, int x2, int y2) {
  std::array<ScreenRect, 6> steps;
  // Each step spans the centre plus or minus i elevenths of the size; for x1 = 1, x2 = 80, dx is
  // about 7.27 and cx is 40.5, so step 1 covers columns 33..47.
  double dx = (x2 - x1 + 1) / 11.0, dy = (y2 - y1 + 1) / 11.0;
  double cx = (x1 + x2 + 1) / 2.0, cy = (y1 + y2 + 1) / 2.0;
  for (int i = 1; i <= 5; ++i) {
    // Truncation towards zero, as the growth was computed on real numbers.
    steps[i - 1] = ScreenRect{int(cx - i * dx), int(cy - i * dy), int(cx + i * dx), int(cy + i * dy)};
  }
  // The last step is the exact rectangle, so truncation in the earlier steps can never leave edge
  // cells uncleared.
  steps[5] = ScreenRect{x1, y1, x2, y2};
  return steps;
}

void explodeRect(int x1, int y1, int x2, int y2) {
  for (const ScreenRect& r : explodeSteps(x1, y1, x2, y2)) fillChars(r.x1, r.y1, r.x2, r.y2, ' ');
}

namespace {
int gBeeps = 0;
}

// hz and ms are ignored because a terminal bell has neither pitch nor length; the counter lets
// tests check that a tone was asked for.
void beep(int hz, int ms) {
  (void)hz;
  (void)ms;
  ++gBeeps;
  terminalBell();
}

int beepCount() { return gBeeps; }

void hideCursor() { setCursorShape(kHiddenCursor); }

uint8_t cursorShape() { return grid().shape; }

void setCursorShape(uint8_t shape) { grid().shape = shape; }

void initWindows() {
  Grid& g = grid();
  // Going through setCell marks only the cells that were not already blank in attribute 7.
  for (int n = 0; n < kScreenCells; ++n) setCell(n, Cell{' ', 7});
  currentAttr = 7;
  g.cursorX = g.cursorY = 1;
  g.window = TextWindow{};
  underlineCursor = 0x76;
  blockCursor = 0x71;
  startupCursor = underlineCursor;
  g.shape = startupCursor;
}

TextWindow consoleWindow() { return grid().window; }

void setConsoleWindow(const TextWindow& window) { grid().window = window; }

void moveCursor(int x, int y) {
  grid().cursorX = x;
  grid().cursorY = y;
}

int cursorX() { return grid().cursorX; }
int cursorY() { return grid().cursorY; }

void scrollWindowUp(const TextWindow& w, uint8_t attr) {
  Grid& g = grid();
  for (int y = w.top; y < w.bottom; ++y)
    for (int x = w.left; x <= w.right; ++x) {
      int from = indexOf(x, y + 1);
      if (inGrid(from)) setCell(indexOf(x, y), g.cells[from]);
    }
  // A one-row window skips the copy loop and only blanks its row.
  for (int x = w.left; x <= w.right; ++x) setCell(indexOf(x, w.bottom), Cell{' ', attr});
}

void windowPutChar(const TextWindow& w, uint8_t ch, uint8_t attr) {
  Grid& g = grid();
  int& x = g.cursorX;
  int& y = g.cursorY;
  // The clamped position is stored back through the references, so a cursor moved outside the
  // window continues from its nearest cell.
  x = std::clamp(x, w.left, w.right);
  y = std::clamp(y, w.top, w.bottom);
  switch (ch) {
    case 7:
      return;
    case 13:
      x = w.left;
      return;
    case 10:
      // LF keeps the column; only CR returns to the left edge.
      if (y >= w.bottom)
        scrollWindowUp(w, attr);
      else
        ++y;
      return;
    case 9: {
      // Left edge 1 and x 4 give (3 + 8) / 8 * 8 + 1 - 4 = 5 spaces, reaching x 9; from x 9 it
      // gives 8, so a TAB always advances. The spaces go through windowPutChar, so they wrap and
      // scroll too.
      int spaces = (x - w.left + 8) / 8 * 8 + w.left - x;
      for (int i = 0; i < spaces; ++i) windowPutChar(w, ' ', attr);
      return;
    }
    case 8:
      if (x > w.left) {
        --x;
        setCell(indexOf(x, y), Cell{' ', attr});
      }
      return;
    default:
      setCell(indexOf(x, y), Cell{ch, attr});
      // Writing in the bottom-right cell scrolls at once, so the cursor never rests past the right
      // edge or below the bottom.
      if (x < w.right) {
        ++x;
      } else if (y < w.bottom) {
        ++y;
        x = w.left;
      } else {
        scrollWindowUp(w, attr);
        x = w.left;
      }
  }
}

void screenWrite(std::string_view bytes) {
  TextWindow w = grid().window;
  for (char c : bytes) windowPutChar(w, uint8_t(c), currentAttr);
}

void clearScreen() {
  const TextWindow& w = grid().window;
  // putChar fills with currentAttr, so the cleared window takes the current attribute.
  fillChars(w.left, w.top, w.right, w.bottom, ' ');
  moveCursor(w.left, w.top);
}

void clearToEndOfLine() {
  const TextWindow& w = grid().window;
  fillChars(cursorX(), cursorY(), w.right, cursorY(), ' ');
}

bool screenShown() { return grid().shown; }

void setScreenShown(bool shown) { grid().shown = shown; }

void presentScreen(bool full) {
  if (grid().presenter) grid().presenter(full);
}

void setScreenPresenter(std::function<void(bool)> presenter) {
  grid().presenter = std::move(presenter);
}

bool takeDirtySpan(int& first, int& last) {
  Grid& g = grid();
  if (g.dirtyFirst > g.dirtyLast) return false;
  first = g.dirtyFirst;
  last = g.dirtyLast;
  // 1 > 0 is the empty-span state that markDirty tests for before starting a new span.
  g.dirtyFirst = 1;
  g.dirtyLast = 0;
  return true;
}

ScreenImage captureScreen() {
  const Grid& g = grid();
  ScreenImage image;
  std::copy(std::begin(g.cells), std::end(g.cells), std::begin(image.cells));
  image.attr = currentAttr;
  image.cursorX = g.cursorX;
  image.cursorY = g.cursorY;
  image.cursorShape = g.shape;
  image.window = g.window;
  return image;
}

void restoreScreenImage(const ScreenImage& image) {
  Grid& g = grid();
  // setCell marks only the cells that differ from the image, so the next present redraws just
  // those.
  for (int n = 0; n < kScreenCells; ++n) setCell(n, image.cells[n]);
  currentAttr = image.attr;
  g.cursorX = image.cursorX;
  g.cursorY = image.cursorY;
  g.shape = image.cursorShape;
  g.window = image.window;
}

}  // namespace carrack
