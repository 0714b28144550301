/*
 * Shows the main menu and runs the editor behind the chosen item. Each pass of the outer loop
 * redraws the whole frame and its four items. It then lets menuButton and nextField move the bar
 * until a letter A to D or Esc comes in. A letter runs its editor and the menu is drawn again with
 * the bar on that item. Item C calls whatever function setHostEditor stored.
 */
#include "programs/rigging/mainmenu.h"

#include "core/screen/boxes.h"
#include "core/screen/screen.h"
#include "programs/rigging/configeditors.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/helpscreens.h"

namespace carrack {
namespace {

// This stays empty until setHostEditor is called; runItem then ignores item C.
std::function<void()> gHostEditor;

struct MenuItem {
  int row;
  const char* text;
  const char* keyLine;
};

// Menu index n (1..4) is kItems[n - 1], and its hot letter is 'A' + n - 1.
const MenuItem kItems[4] = {
    {9, "  A - General Configuration       ",
     " General Program Configuration                                     ESC [exit]"},
    {10, "  B - Setup Compression Programs  ",
     " Define compression programs and parameters                        ESC [exit]"},
    {11, "  C - Host BBSes Information      ",
     " Define Network Hosts                                              ESC [exit]"},
    {12, "  D - Network Taglines            ",
     " Define Network taglines                                           ESC [exit]"},
};
constexpr int kMenuColumn = 24;

void runItem(char letter) {
  switch (letter) {
    case 'A': editConfiguration(); break;
    case 'B': editCompressors(); break;
    case 'C':
      if (gHostEditor) gHostEditor();
      break;
    case 'D': editTaglines(); break;
  }
}

}  // namespace

void setHostEditor(std::function<void()> editor) { gHostEditor = std::move(editor); }

void mainMenu() {
  drawDesktop();
  // selected outlives each editor run, so the bar returns to the item last opened.
  int selected = 1;
  KeyCode key = 0;
  do {
    currentAttr = 7;
    explodeRect(2, 2, 79, 23);
    showTitle(2, "Carrack FidoNet(tm) <=> QWK EchoMail Processor ");
    currentAttr = colours::menuFrame;
    drawBox(6, 5, 75, 23, BoxStyle::doubleHorizontal);
    drawLine(7, 74, 7, LineKind::singleHorizontal);
    currentAttr = colours::menuCaption;
    writeAt(36, 6, "Main Menu");
    currentAttr = colours::hint;
    writeAt(7, 23, "   Use arrow keys to move bar, press ENTER to select, ESC to exit   ");
    currentAttr = colours::button;
    writeAt(56, 6, "Use w/ Carrack 1.20");
    // Every item is drawn in display mode first; the bar then highlights only one of them.
    for (const MenuItem& item : kItems) {
      KeyCode unused = 0;
      showKeyLine(item.keyLine);
      menuButton(kShowField, kMenuColumn, item.row, item.text, 0, unused);
    }
    int index = selected;
    char letter = 0;
    key = keys::down;
    for (;;) {
      const MenuItem& item = kItems[index - 1];
      showKeyLine(item.keyLine);
      menuButton(kEditField, kMenuColumn, item.row, item.text, KeyCode('A' + index - 1), key);
      if (key == keys::f1) {
        showHelp(setupHelp(), kMainMenuTopic, 4, 1);
        continue;
      }
      nextField(true, index, 4, key);
      // Letters are folded to upper case so that a and A both choose item A.
      char upper = (key >= 'a' && key <= 'z') ? char(key - 'a' + 'A') : char(key);
      if (key == keys::esc) break;
      if (upper >= 'A' && upper <= 'D') {
        letter = upper;
        break;
      }
    }
    selected = index;
    // letter stays 0 only when Esc ended the bar, which also ends the do loop.
    if (letter != 0) runItem(letter);
  } while (key != keys::esc);
}

}  // namespace carrack
