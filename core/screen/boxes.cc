// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
#include "core/screen/boxes.h"

#include "core/screen/screen.h"

namespace carrack {
namespace {

// Rows are indexed by the BoxStyle value and columns follow the header's order (top-left,
// horizontal, top-right, vertical, bottom-right, bottom-left); row 0 is all blanks.
constexpr uint8_t kBoxChars[5][6] = {
    {32, 32, 32, 32, 32, 32},
    {218, 196, 191, 179, 217, 192},
    {201, 205, 187, 186, 188, 200},
    {213, 205, 184, 179, 190, 212},
    {214, 196, 183, 186, 189, 211},
};

}  // namespace

// A style above 4 falls back to row 0, so a byte cast into BoxStyle draws blanks instead of
// reading past the table.
const uint8_t* boxChars(BoxStyle style) { uint8_t n = uint8_t(style);
  return kBoxChars[n <= 4 ? n : 0]; }

void drawBox(int x1, int y1, int x2, int y2, BoxStyle style) {
  const uint8_t* c = boxChars(style);
  // Equal x is tested first, so a single cell (x1 == x2 and y1 == y2) gets one vertical character.
  if (x1 == x2) {
    for (int y = y1; y <= y2; ++y) putChar(x1, y, c[3]);
  } else if (y1 == y2) {
    for (int x = x1; x <= x2; ++x) putChar(x, y1, c[1]);
  } else if (x1 < x2 && y1 < y2) {
    putChar(x1, y1, c[0]);
    putChar(x1, y2, c[5]);
    putChar(x2, y2, c[4]);
    putChar(x2, y1, c[2]);
    // The edge loops run strictly between the corners, so a 2 x 2 box is just its four corners.
    for (int y = y1 + 1; y < y2; ++y) {
      putChar(x1, y, c[3]);
      putChar(x2, y, c[3]);
    }
    for (int x = x1 + 1; x < x2; ++x) {
      putChar(x, y1, c[1]);
      putChar(x, y2, c[1]);
    }
  }
}

void drawLine(int from, int to, int at, LineKind kind) {
  // For example doubleVertical = 3: 3 % 2 = 1 makes it vertical and 3 / 2 = 1 makes it not single,
  // so the double vertical character is chosen.
  bool horizontal = uint8_t(kind) % 2 == 0;
  bool single = uint8_t(kind) / 2 == 0;
  uint8_t ch = horizontal ? (single ? 196 : 205) : (single ? 179 : 186);
  if (horizontal) {
    moveCursor(from, at);
    for (int x = from; x <= to; ++x) putChar(x, at, ch);
  } else {
    for (int y = from; y <= to; ++y) putChar(at, y, ch);
  }
}

}  // namespace carrack
