// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
#include "core/screen/savedrect.h"

#include "core/screen/screen.h"

namespace carrack {

void saveRect(int x1, int y1, int x2, int y2, SavedRect& rect) {
  rect.width = rect.height = 0;
  rect.cells.clear();
  // Reversed in one direction only is never asked for; treat it as empty too
  // rather than allocate a nonsense size.
  if (x2 < x1 || y2 < y1) return;
  rect.width = uint16_t(x2 - x1 + 1);
  rect.height = uint16_t(y2 - y1 + 1);
  rect.cells.resize(size_t(rect.width) * rect.height * 2);
  for (int j = 0; j < rect.height; ++j)
    for (int i = 0; i < rect.width; ++i) {
      Cell c = cellAt(x1 + i, y1 + j);
      size_t n = 2 * (size_t(j) * rect.width + i);
      rect.cells[n] = c.ch;
      rect.cells[n + 1] = c.attr;
    }
}

void restoreRect(int x, int y, const SavedRect& rect) {
  uint8_t saved = currentAttr;
  for (int j = 0; j < rect.height; ++j)
    for (int i = 0; i < rect.width; ++i) {
      size_t n = 2 * (size_t(j) * rect.width + i);
      currentAttr = rect.cells[n + 1];
      putChar(x + i, y + j, rect.cells[n]);
    }
  currentAttr = saved;
}

void freeRect(SavedRect& rect) {
  rect.width = rect.height = 0;
  rect.cells.clear();
  rect.cells.shrink_to_fit();
}

}  // namespace carrack
