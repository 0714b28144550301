// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
// The 80 x 25 text screen as a grid of cells in memory, the console that
// writes at its cursor, and the primitives that draw into it. A renderer
// (core/screen/terminal.h) brings a real terminal up to date from the grid.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace carrack {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenCells = kScreenColumns * kScreenRows;

struct Cell {
  uint8_t ch = ' ';  // code page 437
  uint8_t attr = 7;  // PC text attribute
  bool operator==(const Cell&) const = default;
};

// The attribute every character written by the primitives and the console
// takes; only putAttr, fillAttr and shadowRect set attributes explicitly.
extern uint8_t currentAttr;

// Cursor shapes: start scan line in the low nibble, end line in the high one.
// The renderer only tells hidden, underline and block apart.
extern uint8_t underlineCursor;
extern uint8_t blockCursor;
extern uint8_t startupCursor;
constexpr uint8_t kHiddenCursor = 0x20;

// Cell number n = (y - 1) * 80 + (x - 1); a text past column 80 so runs on
// into the next row. Cells outside the grid are neither read nor written.
Cell cellAt(int x, int y);
uint8_t charAt(int x, int y);
// The characters of row y from column x1 to x2, as bytes (tests, captures).
std::string rowText(int y, int x1 = 1, int x2 = kScreenColumns);

// Drawing primitives. None of them moves the cursor.
void putChar(int x, int y, uint8_t ch);
void putAttr(int x, int y, uint8_t attr);
uint8_t attrAt(int x, int y);
// attr AND 7, or 7 when that is 0.
uint8_t shadowAttr(uint8_t attr);
// The first min(length, 80) characters from (x, y) on.
void writeAt(int x, int y, std::string_view text);
// writeAt(x - n div 2, y, text) with n = min(length, 80).
void writeCentred(int x, int y, std::string_view text);
void fillChars(int x1, int y1, int x2, int y2, uint8_t ch);
void fillAttr(int x1, int y1, int x2, int y2, uint8_t attr);
void shadowRect(int x1, int y1, int x2, int y2);
// Clears the rectangle to blanks in currentAttr in five growing steps from
// its centre, then whole; explodeSteps gives those six rectangles in order.
struct ScreenRect {
  int x1, y1, x2, y2;
  bool operator==(const ScreenRect&) const = default;
};
std::array<ScreenRect, 6> explodeSteps(int x1, int y1, int x2, int y2);
void explodeRect(int x1, int y1, int x2, int y2);

// Tone of hz hertz for ms milliseconds; a terminal can only ring its bell.
void beep(int hz, int ms);
// Tones given since the program started (tests).
int beepCount();
void hideCursor();
uint8_t cursorShape();
void setCursorShape(uint8_t shape);

// Start-up step of every program: a blank grid in attribute 7, the cursor at
// (1, 1) with the underline shape, the console window the whole screen.
void initWindows();

// The console: text written at the cursor into the console window (the
// whole screen unless narrowed), in currentAttr, by the rules of a text
// window: bell ignored, CR to the left edge, LF down or scroll, TAB to the
// next multiple of 8, BS back and blank, wrap at the right edge, scroll at
// the bottom.
struct TextWindow {
  int left = 1, top = 1, right = kScreenColumns, bottom = kScreenRows;  // 1-based, inclusive
};
TextWindow consoleWindow();
void setConsoleWindow(const TextWindow& window);
void moveCursor(int x, int y);  // screen coordinates, 1-based
int cursorX();
int cursorY();
// One character into window `w` at the cursor, which follows the output.
void windowPutChar(const TextWindow& w, uint8_t ch, uint8_t attr);
// Scrolls the window up one line, the new bottom line blank in attr.
void scrollWindowUp(const TextWindow& w, uint8_t attr);
// Console output: every byte through windowPutChar on the console window.
void screenWrite(std::string_view bytes);
// Clears the console window in currentAttr and puts the cursor at its top left.
void clearScreen();
// Blanks from the cursor to the right edge of the console window.
void clearToEndOfLine();

// Whether the grid is what the user sees (a screen was drawn on a terminal).
// Without it the console texts go to standard output and children write
// there directly.
bool screenShown();
void setScreenShown(bool shown);

// Brings the visible screen up to date from the grid; does nothing without
// a presenter. `full` redraws every cell (after a child wrote over it).
void presentScreen(bool full = false);
void setScreenPresenter(std::function<void(bool full)> presenter);

// The cells changed since the last call (one span of cell numbers), for the
// renderer: first..last inclusive, or false when nothing changed.
bool takeDirtySpan(int& first, int& last);

// Whole-grid copy and restore (full-screen child runs).
struct ScreenImage {
  Cell cells[kScreenCells];
  uint8_t attr;
  int cursorX, cursorY;
  uint8_t cursorShape;
  TextWindow window;
};
ScreenImage captureScreen();
void restoreScreenImage(const ScreenImage& image);

}  // namespace carrack
