// core/config: the room of configuration: the store, the home's files, their text form and check.
// The record layouts behind the configuration text, shared by its two forms
// (TOML, and the earlier "name = value" sections that import still reads):
// every field by name, kind and offset, the reserved ranges, and the byte
// helpers both forms use.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/homefiles.h"

namespace carrack::textform {

enum class Kind { text, u8, u16, u32 };

struct Field {
  const char* name;
  Kind kind;
  size_t offset;
  size_t width = 0;  // characters of a text
  uint32_t min = 0;
  uint32_t max = 0;
};

struct Reserved {
  size_t offset;
  size_t size;
};

struct Layout {
  size_t size;
  std::vector<Field> fields;
  std::vector<Reserved> reserved;

  const Field* field(std::string_view name) const {
    for (const Field& f : fields) {
      if (name == f.name) return &f;
    }
    return nullptr;
  }
};

const Layout& configLayout();
const Layout& compressorLayout();
const Layout& taglineLayout();
const Layout& hostLayout();
const Layout& areaLayout();
const Layout& emptyLayout();

// Lists in `files` the area file of each host ID in `ids` that names one,
// once, after those listed already: with the bytes `builtBytes` gives for
// the ID (moved out), or as missing when it gives none.
void listAreaFiles(const std::vector<std::string>& ids, HomeFiles& files,
                   const std::function<std::string*(const std::string&)>& builtBytes);

// The comment the export writes above a field the first time it shows it;
// empty for a field without one.
std::string_view fieldComment(std::string_view name);

uint32_t readNumber(const uint8_t* b, Kind kind);
void storeNumber(uint8_t* b, Kind kind, uint32_t v);

// Code page 437 and the Unicode characters the PC screen showed.
struct Cp437Table {
  std::unordered_map<char32_t, uint8_t> byteOf;
  std::array<bool, 256> escaped{};  // no plain character of its own
};
const Cp437Table& cp437Table();

extern const char kHexDigits[];
std::string hexOf(std::string_view bytes);
int hexValue(char c);
bool bytesOfHex(std::string_view hex, std::string& bytes);
std::string_view trimmedZeros(std::string_view bytes);
std::string codePoint(char32_t c);
bool nextCodePoint(std::string_view s, size_t& i, char32_t& c);

}  // namespace carrack::textform
