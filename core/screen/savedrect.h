// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
// Screen rectangles saved and put back, possibly at another place.
#pragma once
#include <cstdint>
#include <vector>

namespace carrack {

struct SavedRect {
  uint16_t width = 0;
  uint16_t height = 0;
  // width * height cells, row by row, each character then attribute:
  // cell (i, j) is at 2 * (j * width + i).
  std::vector<uint8_t> cells;
};

// A rectangle reversed in both directions gives an empty SavedRect.
void saveRect(int x1, int y1, int x2, int y2, SavedRect& rect);
// Writes the cells back with their top-left corner at (x, y).
void restoreRect(int x, int y, const SavedRect& rect);
void freeRect(SavedRect& rect);

}  // namespace carrack
