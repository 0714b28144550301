// One-line fields shown or edited in place, menu buttons, and the way a
// screen of fields moves from one to the next.
#pragma once
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "programs/rigging/keycode.h"

namespace carrack {

enum FieldMode { kShowField = 0, kEditField = 1 };

using CharSet = std::bitset<256>;
// Every byte 1..254.
const CharSet& textCharacters();
// Letters of both cases, digits and the punctuation a path may hold: no
// blank, no * ? < > = ; | nor double quote.
const CharSet& pathCharacters();
// The same without lower-case letters: names that are upper case by nature.
const CharSet& nameCharacters();
// Digits, and "-" when `negative`.
CharSet digitCharacters(bool negative);

// The label at (x, y) in the label colour, the text after it. Mode 0 shows
// the text padded to maxLen and returns; mode 1 edits it until a key that
// leaves the field, returned in lastKey. Characters outside `charset`, one
// too many, and Backspace at the start beep and change nothing. Besides the
// keys of the toolkit, Ctrl-Y clears the field and Ctrl-Left/Right move the
// cursor word by word.
void editField(int mode, int x, int y, std::string_view label, std::string& text, int maxLen, KeyCode& lastKey,
               bool upcase, const CharSet& charset);

void editText(int mode, int x, int y, std::string_view label, std::string& value, int maxLen, bool upcase,
              KeyCode& lastKey);
// A path as typed, letter case included; with `finalSeparator` a text longer
// than one character that does not end in a separator gets one: "\" for a
// DOS path written with "\" only, "/" for any other.
void editPath(int mode, int x, int y, std::string_view label, std::string& value, int maxLen, bool finalSeparator,
              KeyCode& lastKey);
// A name that is upper case by nature (a host ID, a packet name): the path
// characters, upper-cased as typed.
void editName(int mode, int x, int y, std::string_view label, std::string& value, int maxLen, KeyCode& lastKey);
// A decimal number within min..max. An empty, malformed or out-of-range entry
// beeps and brings the old value back; editing goes on unless a function key
// ended it.
void editNumber(int mode, int x, int y, std::string_view label, int32_t& value, int width, int32_t min, int32_t max,
                KeyCode& lastKey);
void editWord(int mode, int x, int y, std::string_view label, uint16_t& value, int width, uint16_t min,
              uint16_t max, KeyCode& lastKey);
void editByte(int mode, int x, int y, std::string_view label, uint8_t& value, int width, uint8_t min, uint8_t max,
              KeyCode& lastKey);
// "N" (0), "Y" (1) or "A" (2); anything else typed in, or nothing, stores 0.
void editYesNo(int mode, int x, int y, std::string_view label, uint8_t& value, KeyCode& lastKey);

// Mode 0 draws the button; mode 1 draws it selected and reads a key into
// `key`, Enter giving `hotKey`. The cursor is hidden meanwhile.
void menuButton(int mode, int x, int y, std::string_view text, KeyCode hotKey, KeyCode& key);

// Moves `index` (1..count) by the key that left a field: Tab, Enter and Down
// to the next (after the last: the first), Up to the previous, Ctrl-Home to
// the first, Ctrl-End to the last; the key becomes Down or Up.
void nextField(bool active, int& index, int count, KeyCode& key);

}  // namespace carrack
