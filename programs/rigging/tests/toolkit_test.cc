// The screen toolkit on the cell grid, driven by scripted keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "core/screen/screen.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/dialogs.h"
#include "programs/rigging/fields.h"
#include "programs/rigging/keyboard.h"
#include "programs/rigging/recordposition.h"
#include "programs/rigging/savedscreen.h"
#include "testing/pinnedclock.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// Each test starts from freshly initialised windows with key reading pointed at `script`, so the
// editors and dialogs consume exactly the keys queued by keys() and type().
class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    initWindows();
    setKeySource(&script);
  }
  // Clears the key source so nothing read after the test goes through a pointer to this fixture's
  // script once it is destroyed.
  void TearDown() override { setKeySource(nullptr); }
  void keys(std::vector<int> k) { script.add(std::move(k)); }
  void type(const std::string& text) { script.addText(text); }
  ScriptedKeys script;
  // Held for the whole test; the date and time the desktop test expects on row 24 rest on this
  // pinned clock.
  PinnedClock clock{march7th1993(9)};
};

// A key source that looks at the screen as the key is asked for, then
// gives `key`.
struct Probe : KeySource {
  // Runs `look` at the moment a key is requested, while a dialog is drawn and waiting, so a test
  // can read cells that are gone once the dialog restores the screen.
  Probe(std::function<void()> onAsk, int answer) : look(std::move(onAsk)), key(answer) {}
  // The argument is ignored and every call returns the same key, so a dialog that asks again gets
  // the same answer.
  int nextKey(int) override {
    look();
    return key;
  }
  std::function<void()> look;
  int key;
};

// The clock field reads zeros until a key is read; after getKey it shows the pinned time, so
// reading a key refreshes it.
TEST_F(Toolkit, DesktopFrameClockAndLabels) {
  drawDesktop();
  EXPECT_EQ(charAt(1, 1), 201);
  EXPECT_EQ(charAt(80, 24), 188);
  EXPECT_EQ(attrAt(1, 1), 9);
  EXPECT_EQ(rowText(24, 4, 13), " 00:00:00 ");
  EXPECT_EQ(attrAt(4, 24), 3);
  EXPECT_EQ(rowText(24, 17, 26), " 03-07-93 ");
  EXPECT_EQ(rowText(24, 33, 43), " F1 = help ");
  EXPECT_EQ(attrAt(33, 24), 15);
  keys({'x'});
  EXPECT_EQ(getKey(), 'x');
  EXPECT_EQ(rowText(24, 4, 13), " 14:05:09 ");
}

// Hint and title are centred on 80 columns: "middle" has 6 characters, (80 - 6) / 2 = 37 is its
// first column; the title loses its trailing blanks, 18 characters, (80 - 18) / 2 = 31.
TEST_F(Toolkit, KeyHintAndTitleLines) {
  showKeyLine(" PgDn [save]");
  EXPECT_EQ(rowText(25, 1, 12), " PgDn [save]");
  EXPECT_EQ(attrAt(80, 25), 31);
  showHint("middle");
  EXPECT_EQ(rowText(23, 37, 42), "middle");
  EXPECT_EQ(attrAt(2, 23), 111);
  EXPECT_EQ(attrAt(79, 23), 111);
  showTitle(2, "Edit Configuration   ");
  EXPECT_EQ(rowText(2, 31, 48), "Edit Configuration");
  EXPECT_EQ(attrAt(31, 2), 12);
}

// Trace from "abc": End, then 'd' appends to give "abcd"; Home and Del give "bcd"; Ins switches to
// insert, so 'X' gives "Xbcd"; Enter leaves. The label sits at column 4 and the value starts at
// 10, padded with blanks to the width of 10, so it ends at column 19.
TEST_F(Toolkit, TextFieldEditsInPlaceAndEndsOnALeavingKey) {
  std::string v = "abc";
  KeyCode last = 0;
  keys({keys::end, 'd', keys::home, keys::del, keys::ins, 'X', keys::enter});
  editText(kEditField, 4, 5, "Name: ", v, 10, false, last);
  EXPECT_EQ(v, "Xbcd");
  EXPECT_EQ(last, keys::enter);
  EXPECT_EQ(rowText(5, 4, 19), "Name: Xbcd      ");
  EXPECT_EQ(attrAt(4, 5), 13);
  EXPECT_EQ(attrAt(10, 5), 11);
  EXPECT_EQ(attrAt(19, 5), 11);
}

// Right puts the cursor on 'c' of "ac"; with insert on, 'b' is inserted before it rather than
// replacing it.
TEST_F(Toolkit, InsertModeShowsTheBlockCursor) {
  std::string v = "ac";
  KeyCode last = 0;
  int before = beepCount();
  keys({keys::right, keys::ins, 'b', keys::enter});
  editText(kEditField, 1, 1, "", v, 3, false, last);
  EXPECT_EQ(v, "abc");
  EXPECT_EQ(cursorShape(), blockCursor);
  // A full field in insert mode overwrites; past its end it beeps.
  keys({keys::ins, keys::ins, 'X', keys::end, 'Y', keys::enter});
  editText(kEditField, 1, 1, "", v, 3, false, last);
  EXPECT_EQ(v, "Xbc");
  EXPECT_EQ(beepCount(), before + 1);
}

// From the start of "ab", two Rights reach its end and a third leaves the field reporting down;
// Left at the start leaves reporting up; neither changes the value.
TEST_F(Toolkit, RightAtTheEndLeavesAsDownLeftAtTheStartAsUp) {
  std::string v = "ab";
  KeyCode last = 0;
  keys({keys::right, keys::right, keys::right});
  editText(kEditField, 1, 1, "", v, 5, false, last);
  EXPECT_EQ(last, keys::down);
  keys({keys::left});
  editText(kEditField, 1, 1, "", v, 5, false, last);
  EXPECT_EQ(last, keys::up);
  EXPECT_EQ(v, "ab");
}

// The first Backspace, at the start, is the one beep; after End a Backspace removes 'b', and Tab
// is stored as a character instead of leaving the field.
TEST_F(Toolkit, BackspaceAtTheStartBeepsAndTextTakesTab) {
  std::string v = "ab";
  KeyCode last = 0;
  int before = beepCount();
  keys({keys::backspace, keys::end, keys::backspace, keys::tab, keys::enter});
  editText(kEditField, 1, 1, "", v, 5, false, last);
  EXPECT_EQ(beepCount(), before + 1);
  EXPECT_EQ(v, "a\t");
}

TEST_F(Toolkit, EveryLeavingKeyEndsEditing) {
  // Each of these codes must leave the field at once, be reported back in `last`, and leave the
  // value untouched.
  for (int k : {3, 4, 5, 13, 18, 27, 161, 165, 174, 201, 205, 210, 214, 215, 222, 223}) {
    std::string v = "x";
    KeyCode last = 0;
    keys({k});
    editText(kEditField, 1, 1, "", v, 5, false, last);
    EXPECT_EQ(last, k);
    EXPECT_EQ(v, "x");
  }
}

// With width 5, "1234" plus '5' fills the field, so '6' beeps; '-' beeps because the lower limit
// is 0: two beeps in all.
TEST_F(Toolkit, SixthDigitAndMinusBeep) {
  int32_t v = 1234;
  KeyCode last = 0;
  int before = beepCount();
  keys({keys::end, '5', '6', '-', keys::enter});
  editNumber(kEditField, 1, 1, "", v, 5, 0, 99999, last);
  EXPECT_EQ(v, 12345);
  EXPECT_EQ(beepCount(), before + 2);
  // A negative lower limit lets "-" in.
  keys({keys::home, keys::ins, '-', keys::enter});
  editNumber(kEditField, 1, 1, "", v, 6, -99999, 99999, last);
  EXPECT_EQ(v, -12345);
}

TEST_F(Toolkit, OutOfRangeNumberBeepsAndRestores) {
  uint16_t v = 7;
  KeyCode last = 0;
  int before = beepCount();
  // 65535 into 0..65534: beep, 7 back, editing goes on; then 8 is taken.
  keys({keys::del, '6', '5', '5', '3', '5', keys::enter, keys::del, '8', keys::enter});
  editWord(kEditField, 1, 1, "", v, 5, 0, 65534, last);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(beepCount(), before + 1);
  // After F1 the old value stays and the field is left.
  keys({keys::del, '6', '5', '5', '3', '5', keys::f1});
  editWord(kEditField, 1, 1, "", v, 5, 0, 65534, last);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(last, keys::f1);
  // The field is redrawn with the kept value, padded with blanks to its width of 5.
  EXPECT_EQ(rowText(1, 1, 5), "8    ");
}

TEST_F(Toolkit, EmptiedNumberIsRefused) {
  uint8_t v = 42;
  KeyCode last = 0;
  int before = beepCount();
  // With the cursor at the start, two Dels remove "4" and "2"; Enter on the empty field beeps and
  // editing goes on until Esc leaves with 42 kept.
  keys({keys::del, keys::del, keys::enter, keys::esc});
  editByte(kEditField, 1, 1, "", v, 3, 0, 255, last);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(last, keys::esc);
  EXPECT_EQ(beepCount(), before + 1);
  // 256 is over the limit of 255, so Enter is refused again and Esc leaves 42 in place.
  keys({keys::del, keys::del, '2', '5', '6', keys::enter, keys::esc});
  editByte(kEditField, 1, 1, "", v, 3, 0, 255, last);
  EXPECT_EQ(v, 42);
}

// Traced below: 'a' stores 2 and shows "A", Del stores 0 and shows a blank, 'x' is refused with a
// beep and 'y' stores 1.
TEST_F(Toolkit, YesNoFields) {
  uint8_t v = 1;
  KeyCode last = 0;
  keys({'a', keys::enter});
  editYesNo(kEditField, 1, 1, "", v, last);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(rowText(1, 1, 1), "A");
  keys({keys::del, keys::enter});
  editYesNo(kEditField, 1, 1, "", v, last);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(rowText(1, 1, 1), " ");
  int before = beepCount();
  keys({'x', 'y', keys::enter});
  editYesNo(kEditField, 1, 1, "", v, last);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(beepCount(), before + 1);
}

// Paths keep the case and the separators typed; a final separator is added
// as the path writes them ("/" unless it uses "\\" only).
TEST_F(Toolkit, PathFieldsGetTheirFinalSeparator) {
  // "C" is stored as typed, with no separator added, while longer names get one in the style they
  // already use.
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"c:\\fido", "c:\\fido\\"},
      {"C", "C"},
      {"c:\\qwk\\", "c:\\qwk\\"},
      {"/srv/Fido", "/srv/Fido/"},
      {"rep", "rep/"},
      {"areas/General", "areas/General/"},
  };
  for (const Case& c : cases) {
    std::string v;
    KeyCode last = 0;
    type(c.typed);
    keys({keys::enter});
    editPath(kEditField, 1, 1, "", v, 50, true, last);
    EXPECT_EQ(v, c.stored) << c.typed;
  }
  // Blanks, wildcards and the like are refused.
  std::string v;
  KeyCode last = 0;
  int before = beepCount();
  // Of these 11 characters only 'a' and 'b' are taken; each of the other 9 beeps once.
  type("a b*?<>=;|\"");
  keys({keys::enter});
  editPath(kEditField, 1, 1, "", v, 50, false, last);
  EXPECT_EQ(v, "ab");
  EXPECT_EQ(beepCount(), before + 9);
  // An upper-cased path stored before is shown and kept as it is.
  std::string old = "/HOME/BBS/QWK/";
  keys({keys::enter});
  editPath(kEditField, 1, 1, "", old, 50, true, last);
  EXPECT_EQ(old, "/HOME/BBS/QWK/");
}

// Names upper case by nature (host IDs, packet names) are upper-cased.
TEST_F(Toolkit, NameFieldsUpperCase) {
  std::string v;
  KeyCode last = 0;
  type("hub-1");
  keys({keys::enter});
  editName(kEditField, 1, 1, "", v, 8, last);
  EXPECT_EQ(v, "HUB-1");
}

// Ctrl-Y empties the field; Ctrl-Left and Ctrl-Right go word by word
// (blanks and path separators part words); Home, End, Del and Backspace.
TEST_F(Toolkit, FieldEditingKeys) {
  struct Case {
    const char* name;
    std::string before;
    std::vector<int> keys;
    std::string after;
  } cases[] = {
      {"Ctrl-Y clears", "/home/bbs/rep/", {keys::ctrlY, 'r', 'e', 'p'}, "rep"},
      {"Ctrl-Y at the end", "abc", {keys::end, keys::ctrlY}, ""},
      {"Ctrl-Right to the next word", "/home/bbs/rep/", {keys::ctrlRight, keys::ctrlRight, 'X'}, "/home/Xbs/rep/"},
      {"Ctrl-Left from the end", "one two three", {keys::end, keys::ctrlLeft, 'X'}, "one two Xhree"},
      {"Ctrl-Left twice", "one two three", {keys::end, keys::ctrlLeft, keys::ctrlLeft, 'X'}, "one Xwo three"},
      {"Ctrl-Left at the start stays", "abc", {keys::ctrlLeft, 'X'}, "Xbc"},
      {"End and Backspace", "abc", {keys::end, keys::backspace}, "ab"},
      {"Home and Del", "abc", {keys::end, keys::home, keys::del}, "bc"},
      {"overwrite by default", "abc", {'X', 'Y'}, "XYc"},
  };
  for (const Case& c : cases) {
    std::string v = c.before;
    KeyCode last = 0;
    std::vector<int> k = c.keys;
    // Enter is added to every case, so a case whose keys left the field early would show up as a
    // different `last`.
    k.push_back(keys::enter);
    keys(k);
    editText(kEditField, 1, 1, "", v, 40, false, last);
    EXPECT_EQ(v, c.after) << c.name;
    EXPECT_EQ(last, keys::enter) << c.name;
  }
}

// With wrapping on, index and key change as traced in the table: Ctrl-End goes to the last of 6
// fields and reports up, Ctrl-Home goes to the first and reports down, Tab and Enter step one
// field down, down at 6 wraps to 1, up at 1 wraps to 6, and PgDn passes through unchanged.
TEST_F(Toolkit, NextFieldMoves) {
  struct Case {
    int index;
    KeyCode key;
    int newIndex;
    KeyCode newKey;
  } cases[] = {
      {2, keys::ctrlEnd, 6, keys::up}, {4, keys::ctrlHome, 1, keys::down}, {2, keys::tab, 3, keys::down},
      {2, keys::enter, 3, keys::down}, {6, keys::down, 1, keys::down},     {1, keys::up, 6, keys::up},
      {3, keys::pgDn, 3, keys::pgDn},
  };
  for (const Case& c : cases) {
    int index = c.index;
    KeyCode key = c.key;
    nextField(true, index, 6, key);
    EXPECT_EQ(index, c.newIndex) << int(c.key);
    EXPECT_EQ(key, c.newKey) << int(c.key);
  }
  int index = 2;
  KeyCode key = keys::down;
  // With false, down on field 2 leaves the index at 2.
  nextField(false, index, 6, key);
  EXPECT_EQ(index, 2);
}

// Ctrl-End (or Ctrl-C) in a screen of fields lands on its last field.
TEST_F(Toolkit, CtrlEndAndCtrlCJumpToTheLastField) {
  for (int k : {int(keys::ctrlEnd), 3}) {
    int index = 1;
    KeyCode key = keys::down;
    std::string values[4];
    keys({k, keys::esc});
    // Trace: field 1 reads the jump key and nextField moves to field 4 and sets key to up, so the
    // loop goes on; field 4 reads Esc, which nextField passes through, and the loop ends on index
    // 4.
    while (key == keys::up || key == keys::down) {
      editText(kEditField, 1, index, "", values[index - 1], 5, false, key);
      nextField(true, index, 4, key);
    }
    EXPECT_EQ(index, 4);
  }
}

// Enter on a button reports its hot key; any other leaving key, such as down, comes back as it is.
TEST_F(Toolkit, MenuButtonGivesItsHotKeyForEnter) {
  KeyCode key = 0;
  keys({keys::enter});
  menuButton(kEditField, 24, 9, " A ", 'A', key);
  EXPECT_EQ(key, 'A');
  EXPECT_EQ(attrAt(24, 9), 10);
  EXPECT_EQ(cursorShape(), startupCursor);
  keys({keys::down});
  menuButton(kEditField, 24, 9, " A ", 'A', key);
  EXPECT_EQ(key, keys::down);
}

TEST_F(Toolkit, AskChoiceAnswers) {
  struct Case {
    int key;
    char answer;
  } cases[] = {{keys::enter, 'Y'}, {keys::esc, 'N'}, {'n', 'N'}, {'y', 'Y'}, {keys::pgDn, 'Y'}};
  drawDesktop();
  auto before = captureScreen();
  for (const Case& c : cases) {
    // 'q' and 'x' are not among "YN" and give no answer; left() being 0 shows that all three keys
    // were read. Enter and PgDn take the default 'Y'.
    keys({'q', 'x', c.key});
    char answer = 0;
    askChoice("Delete record?", "Are you sure?", "YN", answer);
    EXPECT_EQ(answer, c.answer) << c.key;
    EXPECT_EQ(script.left(), 0u);
  }
  // After five dialogs the screen must match the desktop cell for cell, so each dialog restores
  // what it covered.
  auto after = captureScreen();
  EXPECT_TRUE(std::equal(std::begin(before.cells), std::end(before.cells), std::begin(after.cells)));
}

TEST_F(Toolkit, AskChoiceShowsTheDefault) {
  std::string seen;
  uint8_t attr = 0;
  Probe probe([&] {
    seen = rowText(21, 1, 80);
    attr = attrAt(cursorX(), cursorY());
  }, keys::esc);
  setKeySource(&probe);
  char answer = 0;
  askChoice("Title", "Sure?", "YN", answer);
  // Zero-based 36 is column 37: the prompt is followed by the default answer, and the cell under
  // the cursor carries attribute 79.
  EXPECT_EQ(seen.substr(36, 7), "Sure? Y");
  EXPECT_EQ(attr, 79);
  EXPECT_EQ(rowText(19, 37, 41), "     ");  // restored
}

TEST_F(Toolkit, MessageBoxLeavesAfterTheTimeOrAKey) {
  drawDesktop();
  auto before = captureScreen();
  // kTimePasses makes the message's wait run out; the box closes on its own and the next message
  // closes on a key.
  keys({ScriptedKeys::kTimePasses});
  showMessage("Directory (C:\\X), does NOT exist! ");
  EXPECT_EQ(script.left(), 0u);
  keys({'k'});
  showMessage("again");
  EXPECT_EQ(script.left(), 0u);
  auto after = captureScreen();
  EXPECT_TRUE(std::equal(std::begin(before.cells), std::end(before.cells), std::begin(after.cells)));
}

TEST_F(Toolkit, MessageBoxLayout) {
  std::string row20;
  uint8_t corner = 0, frameAttr = 0, textAttr = 0;
  Probe probe([&] {
    row20 = rowText(20);
    corner = charAt(4, 17);
    frameAttr = attrAt(4, 17);
    textAttr = attrAt(23, 20);
  }, 'k');
  setKeySource(&probe);
  showMessage("Directory (C:\\X), does NOT exist! ");
  // The trailing blank is not shown: the 33 remaining characters start at column 23, which is also
  // where the text attribute is read.
  EXPECT_EQ(row20.substr(22, 33), "Directory (C:\\X), does NOT exist!");
  EXPECT_EQ(corner, 218);
  EXPECT_EQ(frameAttr, 9);
  EXPECT_EQ(textAttr, 13);
}

TEST_F(Toolkit, SavedScreensNest) {
  drawDesktop();
  currentAttr = 0x1E;
  moveCursor(10, 10);
  setConsoleWindow(TextWindow{5, 5, 20, 20});
  auto first = captureScreen();
  SavedScreen outer, inner;
  // The saves nest: inner is taken after the shadowing and restored first, outer brings back the
  // first capture together with currentAttr, the cursor and the console window.
  saveScreen(outer);
  shadowScreen();
  EXPECT_EQ(attrAt(1, 1), 1);
  EXPECT_EQ(attrAt(4, 24), 3);
  saveScreen(inner);
  setConsoleWindow(TextWindow{});
  clearScreen();
  restoreScreen(inner);
  EXPECT_EQ(attrAt(1, 1), 1);
  restoreScreen(outer);
  auto back = captureScreen();
  EXPECT_TRUE(std::equal(std::begin(first.cells), std::end(first.cells), std::begin(back.cells)));
  EXPECT_EQ(currentAttr, 0x1E);
  EXPECT_EQ(cursorX(), 10);
  EXPECT_EQ(consoleWindow().left, 5);
}

TEST_F(Toolkit, PopupFrameStyles) {
  currentAttr = 12;
  // The frame covers columns 3 to 9 and column 10 stays blank, so its right edge is one column
  // left of the x given; its cells take currentAttr, 12.
  drawPopupFrame(3, 1, 10, 4, 1);
  EXPECT_EQ(rowText(1, 3, 9), "\xDA\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(rowText(2, 3, 9), "\xB3     \xB3");
  EXPECT_EQ(rowText(4, 3, 9), "\xC0\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(charAt(10, 1), ' ');
  EXPECT_EQ(attrAt(3, 1), 12);
  EXPECT_EQ(popupFrameChars(7)[0], 222);
  EXPECT_EQ(popupFrameChars(10)[7], 178);
}

TEST_F(Toolkit, RecordPositionBar) {
  // Record numbers are shown from 1, right-aligned in 5 columns; with one record, column 80 gets
  // no scroll marks.
  showRecordPosition(0, 0, 0, 80, 4, 22);
  EXPECT_EQ(rowText(2, 58, 78), "Record     1 of     1");
  EXPECT_EQ(attrAt(58, 2), 14);
  EXPECT_EQ(charAt(80, 3), ' ');
  showRecordPosition(4000, 0, 4000, 80, 4, 22);
  EXPECT_EQ(rowText(2, 58, 78), "Record  4001 of  4001");
  EXPECT_EQ(charAt(80, 3), 24);
  EXPECT_EQ(charAt(80, 23), 25);
  EXPECT_EQ(charAt(80, 22), 8);
  EXPECT_EQ(attrAt(80, 22), 121);
  EXPECT_EQ(charAt(80, 4), 177);
  EXPECT_EQ(attrAt(80, 4), 112);
  // thumbRow spreads 0..65535 over rows 4..22: 32767 lands on 4 + 8 = 12, that is the 18 rows
  // scaled by 32767/65535 with the fraction dropped.
  EXPECT_EQ(thumbRow(0, 0, 65535, 4, 22), 4);
  EXPECT_EQ(thumbRow(65535, 0, 65535, 4, 22), 22);
  EXPECT_EQ(thumbRow(32767, 0, 65535, 4, 22), 12);
}

TEST_F(Toolkit, RecordChecksumIsCrc32) {
  // 0xCBF43926 is the standard CRC-32 check value for "123456789"; empty input gives 0.
  EXPECT_EQ(recordChecksum("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(recordChecksum("", 0), 0u);
  std::string record(729, '\0');
  uint32_t empty = recordChecksum(record.data(), record.size());
  // Changing only the last of 729 bytes must change the sum, so the whole length is covered.
  record[728] = 1;
  EXPECT_NE(recordChecksum(record.data(), record.size()), empty);
}

TEST_F(Toolkit, WaitKeyOrTimeoutGivesTheKeyOr255) {
  keys({ScriptedKeys::kTimePasses});
  EXPECT_EQ(waitKeyOrTimeout(2000), keys::timeout);
  keys({'z'});
  EXPECT_EQ(waitKeyOrTimeout(2000), 'z');
}

}  // namespace
}  // namespace carrack
