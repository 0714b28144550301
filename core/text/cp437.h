// core/text: the room of texts: byte strings, numbers, dates, code page 437.
// Code page 437 as the PC screen showed it, for terminals that speak UTF-8.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

// The Unicode character the PC screen showed for a CP437 byte: 1..31 and 127
// as their glyphs (☺ ☻ ♥ ... ⌂), 0 as a space, 128..255 through iconv.
char32_t cp437Glyph(uint8_t byte);

// UTF-8 of one code point.
std::string utf8Of(char32_t cp);

// Console text: printable bytes and 128..255 as UTF-8; CR, LF, TAB, BS and
// BEL pass unchanged so that lines stay lines.
std::string cp437ToUtf8(std::string_view bytes);

}  // namespace carrack
