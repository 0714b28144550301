/*
 * Shows the setup program's modal boxes over rows 17..23. Each saves the screen first and restores
 * it before returning, so the caller's screen needs no redraw.
 */
#include "programs/rigging/dialogs.h"

#include <string>

#include "core/screen/boxes.h"
#include "core/screen/screen.h"
#include "core/text/text.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/keyboard.h"
#include "programs/rigging/savedscreen.h"

namespace carrack {
namespace {

void drawDialogBox() {
  currentAttr = 0;
  explodeRect(4, 17, 77, 23);
  currentAttr = colours::frame;
  drawBox(4, 17, 77, 23, BoxStyle::single);
  // Left in the label colour for the caller's texts.
  currentAttr = colours::label;
}

}  // namespace

void showMessage(std::string_view text) {
  SavedScreen saved;
  saveScreen(saved);
  hideCursor();
  drawDialogBox();
  std::string t(text);
  trimRight(t);
  writeAt((kScreenColumns - int(t.size())) / 2, 20, t);
  while (waitKeyOrTimeout(2000) == 0) {
  }
  setCursorShape(startupCursor);
  restoreScreen(saved);
}

void askChoice(std::string_view title, std::string_view prompt, std::string_view allowed, char& answer) {
  SavedScreen saved;
  saveScreen(saved);
  drawDialogBox();
  writeAt((kScreenColumns - int(title.size())) / 2, 19, title);
  moveCursor((kScreenColumns - int(prompt.size())) / 2, 21);
  screenWrite(prompt);
  currentAttr = colours::editing;
  // The answer cell is one column past the prompt's end; "Y" shows there in the editing colour
  // until a key decides.
  moveCursor(cursorX() + 1, cursorY());
  putChar(cursorX(), cursorY(), 'Y');
  for (;;) {
    KeyCode k = getKey();
    // Lower-case letters count as upper case, so with allowed "YN" typing n answers 'N'; the k <
    // 128 test below keeps extended key codes from matching a letter.
    char upper = (k >= 'a' && k <= 'z') ? char(k - 'a' + 'A') : char(k);
    if (k == keys::enter || k == keys::pgDn) {
      answer = 'Y';
      break;
    }
    if (k == keys::esc) {
      answer = 'N';
      break;
    }
    if (upper != 0 && k < 128 && allowed.find(upper) != std::string_view::npos) {
      answer = upper;
      break;
    }
  }
  putChar(cursorX(), cursorY(), uint8_t(answer));
  presentScreen();
  restoreScreen(saved);
}

}  // namespace carrack
