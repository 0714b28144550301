// core/text: the room of texts: byte strings, numbers, dates, code page 437.
#include "core/text/text.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

#include "core/host/clock.h"

namespace carrack {

namespace {
// Three letters per month, read at 3 * (month - 1).
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";

std::string pad2(int n) { return twoDigits(n); }

// Only a..z change; all other ASCII and every byte from 128 stays.
uint8_t upper(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }
}  // namespace

void upperCase(std::string& text) {
  for (char& c : text) c = char(upper(uint8_t(c)));
}

void lowerCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  }
}

void properCase(std::string& text) {
  lowerCase(text);
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a space starts a new word. A tab or apostrophe does not, so "o'neil" becomes "O'neil".
    if (i == 0 || text[i - 1] == ' ') text[i] = char(upper(uint8_t(text[i])));
  }
}

std::string upperCased(std::string_view text) {
  std::string s(text);
  upperCase(s);
  return s;
}

void trimRight(std::string& text) {
  size_t n = text.size();
  while (n > 0 && uint8_t(text[n - 1]) <= 32) --n;
  text.resize(n);
}

void trimLeft(std::string& text) {
  size_t i = 0;
  while (i < text.size() && uint8_t(text[i]) <= 32) ++i;
  text.erase(0, i);
}

std::string escapeControls(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Byte 127 is escaped as well as 0..31, so ESC becomes \x1B. Bytes from 128 pass unchanged.
    if (b < 32 || b == 127) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Clamped to 0..255 spaces.
std::string spaces(int n) { return std::string(size_t(n < 0 ? 0 : (n > 255 ? 255 : n)), ' '); }

void replaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return;
  // At most ten replacements, each searching from the start, so a replacement containing `find` is
  // found again. The text is cut back to 255 after each one.
  for (int i = 0; i < 10; ++i) {
    size_t pos = text.find(find);
    if (pos == std::string::npos) return;
    text.replace(pos, find.size(), replacement);
    if (text.size() > 255) text.resize(255);
  }
}

std::string cutAtNul(std::string_view text, size_t width) {
  size_t nul = text.find('\0');
  if (nul == std::string_view::npos) return std::string(text);
  std::string s(text.substr(0, nul));
  // Width only pads; a longer part before the byte 0 is not cut.
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string decimalText(int64_t value) {
  std::string s = std::to_string(value);
  // A sign counts among the 8 characters: -123456789 gives "-1234567".
  if (s.size() > 8) s.resize(8);
  return s;
}

std::string twoDigits(int n) {
  // The remainder keeps the sign of n, so it is made positive: -7 gives "07" and 1993 gives "93".
  int v = n % 100;
  if (v < 0) v = -v;
  return std::string{char('0' + v / 10), char('0' + v % 10)};
}

// The last 4 of the 8 digits; hex3 drops one more, so 2 gives "002".
std::string hexText(uint16_t value) { return hexText32(value).substr(4); }

std::string hexText32(uint32_t value) {
  static const char* digits = "0123456789abcdef";
  std::string s(8, '0');
  // Fills from the right, one nibble per digit.
  for (int i = 7; i >= 0; --i) {
    s[size_t(i)] = digits[value & 15];
    value >>= 4;
  }
  return s;
}

std::string hex3(uint16_t value) { return hexText(value).substr(1); }

uint32_t digitsValue(std::string_view text) {
  uint32_t v = 0;
  // Reads at most 128 characters; the value wraps modulo 2^32 as digits accumulate.
  size_t n = text.size() < 128 ? text.size() : 128;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] >= '0' && text[i] <= '9') v = v * 10 + uint32_t(text[i] - '0');
  }
  return v;
}

// Paths on Linux may use "/" as well as the DOS backslash: both separate.
// They may also be longer than DOS paths: the whole path counts.
std::string directoryOf(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  if (sep == std::string_view::npos) {
    // With no separator, a drive prefix up to and including the colon is the directory ("C:A.QWK"
    // gives "C:"); otherwise the result is empty.
    size_t colon = path.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(path.substr(0, colon + 1));
  }
  return std::string(path.substr(0, sep));
}

std::string baseNameOf(std::string_view path) {
  // The colon also separates here, and the extension is taken from the name part only, so
  // "C:\\BBS.DIR\\HOST" gives "HOST".
  size_t sep = path.find_last_of("\\/:");
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::string stripExtension(std::string_view path) {
  // Unlike baseNameOf, this takes the last dot of the whole path, directory parts included.
  size_t dot = path.find_last_of('.');
  return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string dateText() {
  ClockReading c = readClock();
  return pad2(c.month) + "-" + pad2(c.day) + "-" + twoDigits(c.year);
}

std::string timeText() {
  ClockReading c = readClock();
  return pad2(c.hour) + ":" + pad2(c.minute);
}

std::string longDateText() {
  ClockReading c = readClock();
  return pad2(c.month) + "-" + pad2(c.day) + "-" + std::to_string(c.year);
}

std::string longTimeText() {
  ClockReading c = readClock();
  return pad2(c.hour) + ":" + pad2(c.minute) + ":" + pad2(c.second);
}

std::string fidoDateText(std::string_view date, std::string_view time) {
  std::string d(date);
  // Padding to 8 and 5 characters keeps the fixed substrings in range for short input. "11-30-93"
  // and "09:05" give "30 Nov 93  09:05:01" and a byte 0.
  d.resize(8, ' ');
  uint32_t month = digitsValue(d.substr(0, 2));
  std::string mon = (month >= 1 && month <= 12) ? std::string(kMonths + 3 * (month - 1), 3) : "???";
  std::string t(time);
  t.resize(5, ' ');
  std::string s = d.substr(3, 2) + " " + mon + " " + d.substr(6, 2) + "  " + t + ":01";
  s.push_back('\0');
  return s;
}

PackedDateTime packedNow() {
  ClockReading c = readClock();
  PackedDateTime p;
  // Year since 1980 times 512, month times 32, plus day; the time stores seconds halved.
  p.date = uint16_t((c.year - 1980) * 512 + c.month * 32 + c.day);
  p.time = uint16_t(c.hour * 2048 + c.minute * 32 + c.second / 2);
  return p;
}

PackedDateTime packedFromQwk(std::string_view date, std::string_view time) {
  std::string d(date), t(time);
  d.resize(8, ' ');
  t.resize(5, ' ');
  int yy = int(digitsValue(d.substr(6, 2)));
  // Two-digit years below 92 are taken as 2000 and later.
  int year = yy < 92 ? 2000 + yy : 1900 + yy;
  int month = int(digitsValue(d.substr(0, 2)));
  int day = int(digitsValue(d.substr(3, 2)));
  int hour = int(digitsValue(t.substr(0, 2)));
  int minute = int(digitsValue(t.substr(3, 2)));
  PackedDateTime p;
  p.date = uint16_t((year - 1980) * 512 + month * 32 + day);
  // A QWK time has no seconds, so the field is set to 10 seconds halved.
  p.time = uint16_t(hour * 2048 + minute * 32 + 10 / 2);
  return p;
}

int tzOffset() {
  const char* tz = getenv("TZ");
  // TZ unset or of 2 characters or fewer gives 5, the same as a TZ naming no listed zone.
  if (!tz || strlen(tz) <= 2) return 5;
  std::string_view s(tz);
  static const struct {
    const char* name;
    int offset;
  } table[] = {{"EST", 5}, {"EDT", 4}, {"CST", 6}, {"MST", 7}, {"PST", 8}, {"GMT", 0}, {"TYO", -14}};
  for (auto& e : table) {
    // A substring search in table order, so EST5EDT stops at EST and gives 5.
    if (s.find(e.name) != std::string_view::npos) return e.offset;
  }
  return 5;
}

int daysInMonth(int month, int year) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12:
      return 31;
    case 2:
      // Leap years: 2000 gives 29 days, 1900 gives 28.
      return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    default:
      // Any other month number, 0 and 13 included, gives 30.
      return 30;
  }
}

// 337 is 365 less February's 28.
int daysInYear(int year) { return 337 + daysInMonth(2, year); }

uint32_t epochSeconds(int year, int month, int day, int hour, int minute, int second) {
  uint32_t days = 0;
  // Years before 1970 add no days.
  for (int y = 1970; y < year; ++y) days += uint32_t(daysInYear(y));
  for (int m = 1; m < month; ++m) days += uint32_t(daysInMonth(m, year));
  days += uint32_t(day - 1);
  // The zone offset is added to the local hour. All of this is unsigned 32-bit arithmetic, which
  // wraps on overflow. 1993-03-07 14:05 with offset 0 gives 731513100.
  return days * 86400u + uint32_t(tzOffset() + hour) * 3600u + uint32_t(minute) * 60u +
         uint32_t(second);
}

std::string soundexCode(std::string_view name) {
  std::string n = upperCased(name);
  std::string code;
  // The first character is kept after upper-casing, even if it is not a letter.
  if (!n.empty()) code += n[0];
  char last = 0;
  int added = 0;
  for (size_t i = 1; i < n.size() && added < 4; ++i) {
    char c = n[i];
    // Non-letters are skipped without resetting the last digit, so the apostrophe in O'BRIEN has
    // no effect.
    if (c < 'A' || c > 'Z') continue;
    char digit;
    switch (c) {
      case 'A': case 'E': case 'H': case 'I': case 'O': case 'U': case 'W': case 'Y':
        // Vowels, H, W and Y add nothing but reset the last digit, so a code repeated on both
        // sides of them is added twice.
        last = '0';
        continue;
      case 'B': case 'F': case 'P': case 'V':
        digit = '1';
        break;
      case 'D': case 'T':
        digit = '3';
        break;
      case 'L':
        digit = '4';
        break;
      case 'M': case 'N':
        digit = '5';
        break;
      case 'R':
        digit = '6';
        break;
      default:
        digit = '2';
    }
    // Adjacent letters with the same code give one digit. The loop stops after four digits, and a
    // shorter code is padded with 0 to five characters.
    if (digit != last) {
      code += digit;
      last = digit;
      ++added;
    }
  }
  while (code.size() < 5) code += '0';
  return code;
}

// Bits outside 0..15 read as clear.
bool bitTest(uint16_t word, int bit) { return bit >= 0 && bit <= 15 && (word >> bit) & 1; }

uint16_t bitSet(uint16_t word, int bit, bool on) {
  // A bit outside 0..15 leaves the word unchanged.
  if (bit < 0 || bit > 15) return word;
  return on ? uint16_t(word | (1u << bit)) : uint16_t(word & ~(1u << bit));
}

size_t scanByte(const uint8_t* buffer, size_t count, uint8_t value) {
  if (count == 0) return 0;
  const void* p = memchr(buffer, value, count);
  // 1-based, so 0 means not found.
  return p ? size_t(static_cast<const uint8_t*>(p) - buffer) + 1 : 0;
}

size_t findText(const uint8_t* buffer, size_t count, std::string_view pattern) {
  // An empty pattern, or a buffer shorter than the pattern, gives 0.
  if (pattern.empty() || count < pattern.size()) return 0;
  std::string_view hay(reinterpret_cast<const char*>(buffer), count);
  size_t pos = hay.find(pattern);
  return pos == std::string_view::npos ? 0 : pos + 1;
}

void releaseTimeSlice() { sched_yield(); }

}  // namespace carrack
