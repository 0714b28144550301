// core/text: the room of texts: byte strings, numbers, dates, code page 437.
#include "core/text/cp437.h"

#include <iconv.h>

#include <array>

namespace carrack {
namespace {

// iconv maps 1..31 and 127 to control characters; the PC showed glyphs.
constexpr char32_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

std::array<char32_t, 256> buildTable() {
  std::array<char32_t, 256> t{};
  for (int i = 0; i < 32; ++i) t[i] = kLowGlyphs[i];
  for (int i = 32; i < 128; ++i) t[i] = char32_t(i);
  t[127] = 0x2302;
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  for (int i = 128; i < 256; ++i) {
    t[i] = U'?';
    if (cd == (iconv_t)-1) continue;
    char in = char(i);
    unsigned char out[8] = {};
    char* ip = &in;
    char* op = reinterpret_cast<char*>(out);
    size_t il = 1, ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 4) {
      // The four little-endian output bytes assembled into one code point.
      t[i] = char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 |
             char32_t(out[3]) << 24;
    }
    // Resets the conversion state, so one byte cannot affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (cd != (iconv_t)-1) iconv_close(cd);
  return t;
}

// Built once on first use; every later call shares the same table.
const std::array<char32_t, 256>& table() {
  static const std::array<char32_t, 256> t = buildTable();
  return t;
}

}  // namespace

char32_t cp437Glyph(uint8_t byte) { return table()[byte]; }

// Encodes by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four. For
// example, 0x263A gives E2 98 BA.
std::string utf8Of(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    uint8_t b = uint8_t(ch);
    // Byte 0, the other controls and every byte from 0x80 go through the glyph table. 127 is not
    // below 32, so here it passes as the raw byte.
    if (b < 0x80 && (b >= 32 || b == '\r' || b == '\n' || b == '\t' || b == '\b' || b == 7)) {
      out += ch;
    } else {
      out += utf8Of(cp437Glyph(b));
    }
  }
  return out;
}

}  // namespace carrack
