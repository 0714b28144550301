/*
 * Keeps a captured screen in a block from allocBlock, built there as a ScreenImage by placement
 * new, and frees that block on restore or in the destructor. saveScreen frees any image still held
 * before capturing, so two saves without a restore keep only the newest. The file also dims the
 * whole screen and draws pop-up frames from a table of eleven styles of eight characters each.
 */
#include "programs/rigging/savedscreen.h"

#include <new>
#include <string>

#include "core/files/dosfile.h"

namespace carrack {

SavedScreen::~SavedScreen() {
  if (image == nullptr) return;
  void* block = image;
  freeBlock(block);
}

void saveScreen(SavedScreen& saved) {
  if (saved.image != nullptr) {
    void* old = saved.image;
    freeBlock(old);
  }
  void* block = allocBlock(uint16_t(sizeof(ScreenImage)));
  saved.image = new (block) ScreenImage(captureScreen());
}

void restoreScreen(SavedScreen& saved) {
  if (saved.image == nullptr) return;
  restoreScreenImage(*saved.image);
  void* block = saved.image;
  freeBlock(block);
  // Nulling the pointer makes the destructor and any later restoreScreen do nothing, just as a
  // restore without a save returns early.
  saved.image = nullptr;
  presentScreen();
}

void shadowScreen() { shadowRect(1, 1, kScreenColumns, kScreenRows); }

const uint8_t* popupFrameChars(int style) {
  static const uint8_t kStyles[11][8] = {
      {32, 32, 32, 32, 32, 32, 32, 32},         {218, 196, 191, 179, 179, 192, 196, 217},
      {201, 205, 187, 186, 186, 200, 205, 188}, {213, 205, 184, 179, 179, 212, 205, 190},
      {204, 205, 187, 186, 186, 200, 205, 188}, {219, 219, 219, 219, 219, 219, 219, 219},
      {219, 223, 219, 219, 219, 219, 220, 219}, {222, 223, 221, 222, 221, 222, 220, 221},
      {176, 176, 176, 176, 176, 176, 176, 176}, {177, 177, 177, 177, 177, 177, 177, 177},
      {178, 178, 178, 178, 178, 178, 178, 178},
  };
  // A style below 0 or above 10 falls back to style 0 instead of reading past the table.
  return kStyles[style < 0 || style > 10 ? 0 : style];
}

void drawPopupFrame(int x1, int y1, int x2, int y2, int style) {
  const uint8_t* c = popupFrameChars(style);
  // w counts columns x1..x2 - 1, so each horizontal line is the two corners plus w - 2 middles.
  // For example, x1 = 3 and x2 = 80 give 77 characters with 75 middles. Below w = 2 the middle
  // count is clamped to zero, and the two corners are still written.
  const int w = x2 - x1;
  auto line = [&](int y, uint8_t first, uint8_t middle, uint8_t last) {
    std::string text(1, char(first));
    text.append(size_t(std::max(w - 2, 0)), char(middle));
    text += char(last);
    moveCursor(x1, y);
    screenWrite(text);
  };
  line(y1, c[0], c[1], c[2]);
  for (int y = y1 + 1; y < y2; ++y) {
    moveCursor(x1, y);
    screenWrite(std::string(1, char(c[3])));
    // The right edge goes in column x2 - 1, the same column as the last character of the top and
    // bottom lines.
    moveCursor(x2 - 1, y);
    screenWrite(std::string(1, char(c[4])));
  }
  line(y2, c[5], c[6], c[7]);
}

}  // namespace carrack
