// core/text: the room of texts: byte strings, numbers, dates, code page 437.
// Text, number, date and path helpers shared by every program. Texts are
// CP437 byte strings of at most 255 characters.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

// Case changes touch only the ASCII letters.
void upperCase(std::string& text);
void lowerCase(std::string& text);
// lowerCase, then the first character and each one after a space upper case.
void properCase(std::string& text);
std::string upperCased(std::string_view text);

// Remove trailing / leading bytes of code 32 or less.
void trimRight(std::string& text);
void trimLeft(std::string& text);

std::string spaces(int n);

// The text with each control byte (0 to 31, 127) written as \xHH (upper-case
// digits): a name from outside printed on one line, unable to start another
// or to drive the terminal.
std::string escapeControls(std::string_view text);

// Replaces the first occurrence of `find` up to 10 times, searching from the
// start each time; the result is cut to 255 characters.
void replaceAll(std::string& text, std::string_view find, std::string_view replacement);

// The part before a byte 0 padded with spaces to `width`; the text unchanged
// when it holds no byte 0.
std::string cutAtNul(std::string_view text, size_t width);

// Shortest decimal text ("-" for negatives), cut to its first 8 characters.
std::string decimalText(int64_t value);
// Last two decimal digits with a leading zero.
std::string twoDigits(int n);
std::string hexText(uint16_t value);    // 4 lower-case digits
std::string hexText32(uint32_t value);  // 8 lower-case digits
std::string hex3(uint16_t value);       // last 3 of the 4 digits
// The digits 0-9 of the first 128 characters read as a decimal number; no
// digit gives 0. Values beyond 32 bits wrap around.
uint32_t digitsValue(std::string_view text);

// DOS paths with "\" separators ("/" separates too).
std::string directoryOf(std::string_view path);
std::string baseNameOf(std::string_view path);
std::string stripExtension(std::string_view path);

// Clock texts.
std::string dateText();      // MM-DD-YY
std::string timeText();      // HH:MM
std::string longDateText();  // MM-DD-YYYY
std::string longTimeText();  // HH:MM:SS

// "DD Mon YY  HH:MM:01" and a byte 0 (20 bytes) from MM-DD-YY and HH:MM.
// A month outside 1..12 gives "???".
std::string fidoDateText(std::string_view date, std::string_view time);

struct PackedDateTime {
  uint16_t date = 0;
  uint16_t time = 0;
};
PackedDateTime packedNow();
PackedDateTime packedFromQwk(std::string_view date, std::string_view time);

// Hours to add to local time for UTC, from the TZ environment variable.
int tzOffset();
int daysInMonth(int month, int year);
int daysInYear(int year);
// Seconds since 1970 of a local time, 32-bit unsigned arithmetic.
uint32_t epochSeconds(int year, int month, int day, int hour, int minute, int second);

// Five-character name code for personal-message matching.
std::string soundexCode(std::string_view name);

bool bitTest(uint16_t word, int bit);
uint16_t bitSet(uint16_t word, int bit, bool on);

// 1-based position of the first `value` among the first `count` bytes; 0 when none.
size_t scanByte(const uint8_t* buffer, size_t count, uint8_t value);
// 1-based position of `pattern` within the first `count` bytes; 0 when none,
// when count is smaller than the pattern, or the pattern is empty.
size_t findText(const uint8_t* buffer, size_t count, std::string_view pattern);

// Gives up the rest of the time slice.
void releaseTimeSlice();

}  // namespace carrack
