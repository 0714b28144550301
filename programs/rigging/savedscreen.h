// Whole screens kept aside and given back, the dimmed screen under a pop-up,
// and the frame sets of pop-up windows.
#pragma once
#include "core/screen/screen.h"

namespace carrack {

// The cells and the console state (colour, window, cursor and its shape).
// A screen never restored (a stop unwinding through a box) still frees its
// block.
struct SavedScreen {
  SavedScreen() = default;
  ~SavedScreen();
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;
  ScreenImage* image = nullptr;
};

// Takes the block with allocBlock (out of memory: exit code 99).
void saveScreen(SavedScreen& saved);
// Puts everything back and frees the block; pairs nest.
void restoreScreen(SavedScreen& saved);

// Every cell of the screen in its shadow colour.
void shadowScreen();

// Frame styles 0..10, eight characters each: top-left, top edge, top-right,
// left edge, right edge, bottom-left, bottom edge, bottom-right.
const uint8_t* popupFrameChars(int style);
// The frame over columns x1..x2 - 1 and rows y1..y2, by console output in
// currentAttr.
void drawPopupFrame(int x1, int y1, int x2, int y2, int style);

}  // namespace carrack
