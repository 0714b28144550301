#include "programs/rigging/helpscreens.h"

#include "core/screen/screen.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/savedscreen.h"

namespace carrack {
namespace {

constexpr uint8_t kFrameColour = 12;    // light red on black
constexpr uint8_t kTitleColour = 0x1F;  // white on blue
constexpr uint8_t kTextColour = 0x1E;   // yellow on blue
constexpr uint8_t kButtonRowColour = 15;

HelpTopic topic(std::string title, std::array<uint8_t, 7> links, std::vector<std::string> lines) {
  HelpTopic t;
  t.title = std::move(title);
  t.links = links;
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  t.width = uint8_t(width);
  t.height = uint8_t(lines.size());
  t.lines = std::move(lines);
  return t;
}

// Where the window of a topic stands, moved left and up until it fits.
void placeWindow(const HelpTopic& t, int& x, int& y) {
  while (x + t.width + 4 > 79) --x;
  while (y + t.height + 2 > 25) --y;
}

void drawWindow(const HelpTopic& t, int x, int y) {
  setConsoleWindow(TextWindow{});
  currentAttr = kFrameColour;
  drawPopupFrame(x, y, x + t.width + 5, y + t.height + 2, 1);
  currentAttr = kTitleColour;
  moveCursor(x + 2, y);
  screenWrite(t.title);
  setConsoleWindow(TextWindow{x + 1, y + 1, x + t.width + 3, y + t.height + 1});
  currentAttr = kTextColour;
  clearScreen();
  for (const std::string& line : t.lines) screenWrite(" " + line + "\r\n");
}

// The buttons on the window's last row; the key that ends them (Esc or F1).
KeyCode runButtons(const HelpSet& set, int level, int x, int y, int topicNumber) {
  const HelpTopic& t = set.topics[size_t(topicNumber - 1)];
  currentAttr = kButtonRowColour;
  const int row = cursorY();
  int column[8] = {};
  for (int i = 1; i <= 7; ++i) {
    column[i] = cursorX() + 1;
    if (t.links[size_t(i - 1)] != 0) {
      moveCursor(cursorX() + 1, row);
      screenWrite(" " + set.topics[size_t(t.links[size_t(i - 1)] - 1)].title + " ");
    }
  }
  const int q = cursorX() + 1;
  KeyCode key = keys::down;
  if (topicNumber != 1) menuButton(kShowField, q, row, " MAIN ", keys::f1, key);
  int selected = 9;
  key = keys::down;
  for (;;) {
    int link = selected <= 7 ? t.links[size_t(selected - 1)] : 0;
    if (selected == 8) {
      if (topicNumber != 1) menuButton(kEditField, q, row, " MAIN ", keys::f1, key);
    } else if (selected == 9) {
      menuButton(kEditField, q + 8, row, " ESC ", keys::esc, key);
    } else if (link != 0) {
      menuButton(kEditField, column[selected], row, " " + set.topics[size_t(link - 1)].title + " ",
                 KeyCode('A' + selected - 1), key);
    }
    if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');
    if (key == ' ' || key == keys::right) key = keys::down;
    if (key == keys::backspace || key == keys::del || key == keys::left) key = keys::up;
    nextField(true, selected, 9, key);
    link = selected <= 7 ? t.links[size_t(selected - 1)] : 0;
    if (key >= 'A' && key <= 'G' && link >= 1 && link <= 6 && size_t(link) <= set.topics.size()) {
      key = helpWindow(set, level + 1, x + 2, y + 1, link);
      if (key == keys::esc) key = '?';
    }
    if (key == keys::esc || key == keys::f1) return key;
  }
}

}  // namespace

const HelpSet& areaEditorHelp() {
  static const HelpSet set{{
      topic("CONFERENCE ENTRY", {2, 0, 0, 0, 0, 0, 0},
            {"",
             "QWK CONFERENCE NUMBER:",
             "  The message area number inside the QWK mail packet.",
             "",
             "QWK CONFERENCE NAME: (DOES NOT APPLY TO CONVERSION METHOD #3)",
             "  The name of this message area.  This is for your reference only.",
             "",
             "PKT AREA TAG: (APPLIES ONLY TO CONVERSION METHOD #3)",
             "  The name of this message area.  This must be exactly as you have setup",
             "  in your BBS software or provided by your host BBS.  Carrack needs this",
             "  information to put messages into the correct message areas.",
             "",
             "REP CONFERENCE NUMBER: (APPLIES ONLY TO CONVERSION METHOD #2)",
             "  Enter the conference number for the .REP packet here.",
             "",
             "FIDO MESSAGE PATH: (APPLIES ONLY TO CONVERSION METHOD #1)",
             "  Enter the sub-directory where the FidoNet *.MSG files are stored.",
             "",
             "",
             ""}),
      topic("MORE", {0, 0, 0, 0, 0, 0, 0},
            {"",
             "LAST MESSAGE EXPORTED, LAST MESSAGE IMPORTED:",
             "  This only applies to FidoNet *.MSG conversion method.  'Last Message",
             "  Exported' refers to the last message LANYARD processed.  This may be",
             "  changed to tell LANYARD to process messages from a certain point. 'Last",
             "  Message Imported' refers to the last message DRYDOCK processed.",
             "",
             "KEYS:",
             "  F1 - Brief Help.",
             "  F3 - Edit default message attributes (FidoNet message type only)",
             "  F4 - Search for a conference number",
             "  ALT-I    - Insert a record",
             "  ALT-D    - Delete a record",
             "  ALT-R    - Repeat a record (Duplicate current record)",
             "  PageUp   - Previous record",
             "  PageDown - Next record",
             "  ESC      - Exit",
             "",
             ""}),
  }};
  return set;
}

const HelpSet& hostEditorHelp() {
  static const HelpSet set{{
      topic("HOST BBS ENTRY", {2, 0, 0, 0, 0, 0, 0},
            {"",
             "NAME OF HOST BBS:",
             "  The name of the BBS you'll be exchanging mail with.",
             "",
             "HOST ID:",
             "  The .QWK packet name for the BBS you'll be exchanging mail with.  This",
             "  is the name of the .QWK packet that you download from their Qmail door.",
             "",
             "COMPRESSOR:",
             "  The compression method used to squeeze/unsqueeze mail for transfer.",
             "  Choose the method that compresses the fastest and tightest.",
             "",
             "MESSAGE TYPE:",
             "  Mail exchange method that apply to your set up.",
             "    1) FidoNet *.MSG: FidoNet BBS or FidoNet Echo <=> QWK Door",
             "    2) Qmail REP:     QWK Door <=> QWK Door",
             "    3) FidoNet.PKT:   FidoNet BBS or FidoNet Echo <=> QWK Door",
             "",
             "",
             ""}),
      topic("MORE", {0, 0, 0, 0, 0, 0, 0},
            {"",
             "REP PACKET ID:",
             "  This only applies to MESSAGE TYPE #2  QWK Door <=> QWK Door transfer.",
             "  Enter the name of the name of the QWK packet from your BBS.",
             "",
             "KEYS:",
             "  F1 - Brief Help.",
             "  F2 - Edit Message Areas and Paths",
             "  F3 - Edit default message attributes (FidoNet message type only)",
             "  F4 - Search for a BBS",
             "  ALT-I    - Insert a record",
             "  ALT-D    - Delete a record",
             "  ALT-R    - Repeat a record (Duplicate current record)",
             "  PageUp   - Previous record",
             "  PageDown - Next record",
             "  ESC      - Exit",
             "",
             "",
             ""}),
  }};
  return set;
}

void showHelp(const HelpSet& set, const std::string& title, int x, int y) {
  int first = 1;
  for (int t = 1; t <= 2 && size_t(t) <= set.topics.size(); ++t) {
    if (set.topics[size_t(t - 1)].title == title) {
      first = t;
      break;
    }
  }
  helpWindow(set, 1, x, y, first);
}

KeyCode helpWindow(const HelpSet& set, int level, int x, int y, int topicNumber) {
  SavedScreen saved;
  saveScreen(saved);
  KeyCode key;
  for (;;) {
    const HelpTopic& t = set.topics[size_t(topicNumber - 1)];
    shadowScreen();
    placeWindow(t, x, y);
    drawWindow(t, x, y);
    key = runButtons(set, level, x, y, topicNumber);
    if (key == keys::f1 && level == 1) {
      topicNumber = 1;
      continue;
    }
    if (key == keys::esc || key == keys::f1) break;
  }
  restoreScreen(saved);
  return key;
}

}  // namespace carrack
