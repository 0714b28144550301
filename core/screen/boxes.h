// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
// Boxes and lines from the PC's box-drawing characters.
#pragma once
#include <cstdint>

namespace carrack {

// Six characters per style: top-left, horizontal, top-right, vertical,
// bottom-right, bottom-left.
enum class BoxStyle : uint8_t { blank = 0, single = 1, doubleLine = 2, doubleHorizontal = 3, doubleVertical = 4 };

// Even kinds are horizontal, odd vertical; kind div 2 = 0 is single.
enum class LineKind : uint8_t { singleHorizontal = 0, singleVertical = 1, doubleHorizontal = 2, doubleVertical = 3 };

// The six characters of a style (styles outside 0..4 draw blanks).
const uint8_t* boxChars(BoxStyle style);

// x1 = x2: a vertical edge line; y1 = y2: a horizontal edge line; a proper
// rectangle: its frame; anything else: nothing. The inside is not touched.
void drawBox(int x1, int y1, int x2, int y2, BoxStyle style);

// Horizontal kinds: cursor to (from, at), then cells (from..to, at);
// vertical kinds: cells (at, from..to), the cursor stays.
void drawLine(int from, int to, int at, LineKind kind);

}  // namespace carrack
