/*
 * Implements one-line input fields. editField draws a label and its text and, in edit mode, reads
 * keys until one leaves the field, handing that key back in lastKey. The typed editors pass
 * editField a character set and turn its text back into their value: paths may gain a final
 * separator, numbers are parsed and range-checked, and yes/no maps to 0..2. nextField turns the
 * key that left a field into the next field's index.
 */
#include "programs/rigging/fields.h"

#include <cerrno>
#include <cstdlib>

#include "core/screen/screen.h"
#include "core/text/text.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/keyboard.h"

namespace carrack {
namespace {

// lastKey holds this while editing goes on; the first key that leaves the field replaces it and
// ends the loop.
constexpr KeyCode kEditing = '0';

bool endsEditing(KeyCode k) {
  switch (k) {
    case keys::esc: case keys::altD: case keys::altI: case keys::altR: case keys::enter: case keys::up:
    case keys::down: case keys::pgUp: case keys::pgDn: case keys::ctrlPgUp: case keys::ctrlPgDn:
    case keys::ctrlHome: case keys::ctrlEnd:
      return true;
    default:
      return keys::isFunctionKey(k);
  }
}

void drawText(int x, int y, const std::string& text, int maxLen, uint8_t attr) {
  currentAttr = attr;
  moveCursor(x, y);
  std::string shown = text;
  // Blanks up to maxLen cover what a longer earlier text left on screen.
  if (int(shown.size()) < maxLen) shown.append(size_t(maxLen) - shown.size(), ' ');
  screenWrite(shown);
}

void fieldBeep() { beep(250, 50); }

// The number in `text`, or false: leading blanks skipped, then an optional
// "-" and at least one digit up to the end.
bool parseNumber(const std::string& text, int64_t& n) {
  // For "  -12", i stops at '-', which sets negative, and -12 is read; "", "-" and "1 2" give
  // false.
  size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = text[i] == '-';
  if (negative) ++i;
  if (i >= text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
    // Past 2^40 no int32 range can hold the value, and stopping here keeps v from overflowing
    // int64.
    if (v > (int64_t(1) << 40)) return false;
  }
  n = negative ? -v : v;
  return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Words of a field for Ctrl-Left and Ctrl-Right: runs of characters between
// blanks and path separators.
bool isWordBreak(char c) { return c == ' ' || isSeparator(c); }

// Backs over breaks, then over a word: in "C:\DOS\BIN" from 10 it returns 7, the start of BIN.
size_t previousWord(const std::string& text, size_t pos) {
  while (pos > 0 && isWordBreak(text[pos - 1])) --pos;
  while (pos > 0 && !isWordBreak(text[pos - 1])) --pos;
  return pos;
}

// Skips the rest of the word, then the breaks: from 0 in "C:\DOS\BIN" it returns 3.
size_t nextWord(const std::string& text, size_t pos) {
  while (pos < text.size() && !isWordBreak(text[pos])) ++pos;
  while (pos < text.size() && isWordBreak(text[pos])) ++pos;
  return pos;
}

}  // namespace

const CharSet& textCharacters() {
  static const CharSet set = [] {
    CharSet s;
    for (int c = 1; c <= 254; ++c) s.set(size_t(c));
    return s;
  }();
  return set;
}

const CharSet& pathCharacters() {
  static const CharSet set = [] {
    CharSet s = nameCharacters();
    for (int c = 'a'; c <= 'z'; ++c) s.set(size_t(c));
    return s;
  }();
  return set;
}

const CharSet& nameCharacters() {
  static const CharSet set = [] {
    CharSet s;
    auto range = [&](int a, int b) {
      for (int c = a; c <= b; ++c) s.set(size_t(c));
    };
    range(33, 33);
    range(35, 41);
    range(43, 58);
    range(64, 96);
    range(123, 123);
    range(125, 126);
    return s;
  }();
  return set;
}

CharSet digitCharacters(bool negative) {
  CharSet s;
  for (int c = '0'; c <= '9'; ++c) s.set(size_t(c));
  if (negative) s.set('-');
  return s;
}

void editField(int mode, int x, int y, std::string_view label, std::string& text, int maxLen, KeyCode& lastKey,
               bool upcase, const CharSet& charset) {
  // Cut and upper-cased before drawing, so even show mode can change the caller's text.
  if (int(text.size()) > maxLen) text.resize(size_t(maxLen));
  if (upcase) upperCase(text);
  currentAttr = colours::label;
  moveCursor(x, y);
  screenWrite(label);
  const int fieldX = x + int(label.size());
  // Show mode reads no key and leaves lastKey as the caller had it.
  if (mode == kShowField) {
    drawText(fieldX, y, text, maxLen, colours::field);
    return;
  }
  drawText(fieldX, y, text, maxLen, colours::editing);
  bool insert = false;
  setCursorShape(underlineCursor);
  size_t pos = 0;
  lastKey = kEditing;
  while (lastKey == kEditing) {
    moveCursor(fieldX + int(pos), y);
    KeyCode k = getKey();
    bool changed = false;
    switch (k) {
      case keys::home: pos = 0; break;
      case keys::end: pos = text.size(); break;
      case keys::ctrlLeft: pos = previousWord(text, pos); break;
      case keys::ctrlRight: pos = nextWord(text, pos); break;
      case keys::ctrlY:
        text.clear();
        pos = 0;
        changed = true;
        break;
      case keys::left:
        // Left at the first character leaves the field as Up, and Right past the last leaves it as
        // Down, as if those keys had been pressed.
        if (pos > 0) --pos; else lastKey = keys::up;
        break;
      case keys::right:
        if (pos < text.size()) ++pos; else lastKey = keys::down;
        break;
      case keys::del:
        if (pos < text.size()) {
          text.erase(pos, 1);
          changed = true;
        }
        break;
      case keys::ins:
        insert = !insert;
        setCursorShape(insert ? blockCursor : underlineCursor);
        break;
      case keys::backspace:
        if (pos > 0) {
          text.erase(pos - 1, 1);
          --pos;
          changed = true;
        } else {
          fieldBeep();
        }
        break;
      default: {
        if (endsEditing(k)) {
          lastKey = k;
          break;
        }
        // With upcase the key is upper-cased before the set is tested, so a typed 'a' is checked
        // as 'A'.
        uint8_t c = k;
        if (upcase) {
          std::string one(1, char(c));
          upperCase(one);
          c = uint8_t(one[0]);
        }
        if (!charset.test(c)) {
          fieldBeep();
          break;
        }
        // Insert mode opens a blank at the cursor while the text is shorter than maxLen; the typed
        // character then overwrites it.
        if (insert && int(text.size()) < maxLen && pos <= text.size()) {
          text.insert(pos, 1, ' ');
          changed = true;
        }
        // With the cursor past the last column, at pos == maxLen, the key only beeps.
        if (int(pos) < maxLen) {
          if (pos < text.size()) text[pos] = char(c); else text += char(c);
          ++pos;
          changed = true;
        } else {
          fieldBeep();
        }
      }
    }
    if (changed) drawText(fieldX, y, text, maxLen, colours::editing);
  }
  // The field colour shows that the field is no longer being edited.
  drawText(fieldX, y, text, maxLen, colours::field);
}

void editText(int mode, int x, int y, std::string_view label, std::string& value, int maxLen, bool upcase,
              KeyCode& lastKey) {
  editField(mode, x, y, label, value, maxLen, lastKey, upcase, textCharacters());
}

void editPath(int mode, int x, int y, std::string_view label, std::string& value, int maxLen, bool finalSeparator,
              KeyCode& lastKey) {
  editField(mode, x, y, label, value, maxLen, lastKey, false, pathCharacters());
  // Only after editing: "C:\DOS" becomes "C:\DOS\" and "data" becomes "data/", while "" and a
  // single character such as "C" stay unchanged.
  if (mode == kEditField && finalSeparator && value.size() > 1 && !isSeparator(value.back())) {
    // A DOS path written with "\" only keeps it; every other gets "/".
    bool dosStyle = value.find('\\') != std::string::npos && value.find('/') == std::string::npos;
    value += dosStyle ? '\\' : '/';
  }
}

void editName(int mode, int x, int y, std::string_view label, std::string& value, int maxLen, KeyCode& lastKey) {
  editField(mode, x, y, label, value, maxLen, lastKey, true, nameCharacters());
}

void editNumber(int mode, int x, int y, std::string_view label, int32_t& value, int width, int32_t min, int32_t max,
                KeyCode& lastKey) {
  const CharSet digits = digitCharacters(min < 0);
  for (;;) {
    // Each round starts from the stored value, so a rejected entry is replaced by the old one
    // before editing resumes.
    std::string text = std::to_string(value);
    editField(mode, x, y, label, text, width, lastKey, false, digits);
    if (mode == kShowField) return;
    int64_t n = 0;
    // With min 0 and max 255, "300" and an empty field fail here, and "42" is stored.
    if (parseNumber(text, n) && n >= min && n <= max) {
      value = int32_t(n);
      return;
    }
    fieldBeep();
    // A function key still leaves: the old value is redrawn in show mode, which keeps that key in
    // lastKey.
    if (keys::isFunctionKey(lastKey)) {
      text = std::to_string(value);
      editField(kShowField, x, y, label, text, width, lastKey, false, digits);
      return;
    }
  }
}

void editWord(int mode, int x, int y, std::string_view label, uint16_t& value, int width, uint16_t min,
              uint16_t max, KeyCode& lastKey) {
  // editNumber only stores values within min..max, which fit uint16_t, so the cast back keeps the
  // value.
  int32_t v = value;
  editNumber(mode, x, y, label, v, width, min, max, lastKey);
  value = uint16_t(v);
}

void editByte(int mode, int x, int y, std::string_view label, uint8_t& value, int width, uint8_t min, uint8_t max,
              KeyCode& lastKey) {
  int32_t v = value;
  editNumber(mode, x, y, label, v, width, min, max, lastKey);
  value = uint8_t(v);
}

void editYesNo(int mode, int x, int y, std::string_view label, uint8_t& value, KeyCode& lastKey) {
  static const CharSet yesNo = [] {
    CharSet s;
    s.set('Y');
    s.set('N');
    s.set('A');
    return s;
  }();
  std::string text = value == 2 ? "A" : value == 1 ? "Y" : "N";
  editField(mode, x, y, label, text, 1, lastKey, true, yesNo);
  // Show mode stores nothing, so a value outside 0..2 is kept.
  if (mode == kShowField) return;
  value = text == "A" ? 2 : text == "Y" ? 1 : 0;
}

void menuButton(int mode, int x, int y, std::string_view text, KeyCode hotKey, KeyCode& key) {
  hideCursor();
  if (mode == kEditField) {
    writeDirect(x, y, colours::buttonSelected, text);
    key = getKey();
    // Enter yields the button's hot key, so the caller sees a chosen button and its hot key alike.
    if (key == keys::enter) key = hotKey;
  }
  writeDirect(x, y, colours::button, text);
  setCursorShape(startupCursor);
}

void nextField(bool active, int& index, int count, KeyCode& key) {
  if (!active) return;
  switch (key) {
    case keys::ctrlEnd:
      index = count;
      key = keys::up;
      break;
    case keys::ctrlHome:
      index = 1;
      key = keys::down;
      break;
    case keys::tab: case keys::enter: case keys::down:
      // With count 9, Tab on field 9 goes to field 1 and Up on field 1 goes to field 9; other keys
      // leave index and key alone.
      index = index >= count ? 1 : index + 1;
      key = keys::down;
      break;
    case keys::up:
      index = index <= 1 ? count : index - 1;
      key = keys::up;
      break;
    default:
      break;
  }
}

}  // namespace carrack
