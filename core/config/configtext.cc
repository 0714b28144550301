// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/configtext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "core/config/config.h"
#include "core/config/configlayout.h"
#include "core/text/cp437.h"

namespace carrack {
namespace textform {

// ---- Record layouts ------------------------------------------------------

Field text(const char* name, size_t offset, size_t width) { return {name, Kind::text, offset, width}; }
// Builds a numeric field whose width stays 0, since only text fields use a width; `min` and `max`
// are the inclusive range that `RecordBuilder::parseNumber` enforces before storing.
Field number(const char* name, Kind kind, size_t offset, uint32_t min, uint32_t max) {
  return {name, kind, offset, 0, min, max};
}

// CARRACK.CFG without its compressor slots (90..665) and tagline pairs
// (819..2138), which have sections of their own.
const Layout& configLayout() {
  // A text field is a length byte at its offset followed by `width` characters, so userName at 6
  // with width 65 ends at 71 and the reserved range {72, 18} starts right after it, ending at 90
  // where the compressor slots begin. No field or reserved range here touches bytes 90..665 or
  // 819..2138, so building [config] never overwrites compressor or tagline bytes set by their own
  // sections, whatever order the sections come in.
  static const Layout l{ConfigRecord::kSize,
                        {text("userName", 6, 65), text("repDir", 666, 50), text("qwkDir", 717, 50),
                         text("workDir", 768, 50), text("inboundPktDir", 2139, 50),
                         text("outboundPktDir", 2190, 50),
                         number("unpackLimit", Kind::u32, 2242, 0, 0xFFFFFFFFu),
                         number("unpackRatio", Kind::u16, 2246, 0, 65535),
                         number("unpackMembers", Kind::u16, 2248, 0, 65535),
                         number("mailerZone", Kind::u16, 2262, 0, 65535),
                         number("gatewayZone", Kind::u16, 2270, 0, 65535),
                         number("gatewayNet", Kind::u16, 2272, 0, 65535),
                         number("gatewayNode", Kind::u16, 2274, 0, 65535),
                         number("gatewayPoint", Kind::u16, 2276, 0, 65535),
                         number("dupeBaseSize", Kind::u32, 2278, 0, 1000000)},
                        {{0, 6}, {72, 18}, {2241, 1}, {2250, 12}, {2264, 6}, {2282, 112}}};
  // The layout is a function-local static, built on the first call and shared by every later
  // caller.
  return l;
}

// name takes bytes 0..40 (length byte and 40 characters), idByte is the single byte 41, and the
// two commands follow at 42 and 93, each with its own length byte. With no reserved ranges, only
// these four fields can be set from text.
const Layout& compressorLayout() {
  static const Layout l{CompressorEntry::kSize,
                        {text("name", 0, 40), number("idByte", Kind::u8, 41, 0, 255),
                         text("compressCommand", 42, 50), text("decompressCommand", 93, 50)},
                        {}};
  return l;
}

// incoming occupies 0..65 and outgoing starts right after it at 66; both are length-prefixed
// 65-character texts.
const Layout& taglineLayout() {
  static const Layout l{TaglinePair::kSize, {text("incoming", 0, 65), text("outgoing", 66, 65)}, {}};
  return l;
}

// The limits are those the setup screens enforce, so that a text cannot
// set up what the screens refuse.
const Layout& hostLayout() {
  // compressor is limited to 1..4, the four compressor slots, and conversionMethod to 1..3. The
  // reserved ranges fill the gaps between fields: 236..239 lies between netmailConf and
  // packetPassword, 250..259 between qwkeLines and galleonDirection, and 280 onward follows
  // exchangeSwitches, which ends at 279.
  static const Layout l{HostRecord::kSize,
                        {text("bbsId", 0, 8), text("bbsName", 9, 65), text("networkTagline", 75, 65),
                         text("hostTagline", 141, 65), number("compressor", Kind::u8, 207, 1, 4),
                         text("repPacketId", 208, 8), number("conversionMethod", Kind::u8, 217, 1, 3),
                         number("defaultAttributes", Kind::u16, 218, 0, 65535),
                         number("lostMsgsConf", Kind::u16, 220, 0, 65535),
                         number("hostZone", Kind::u16, 222, 0, 65535), number("hostNet", Kind::u16, 224, 0, 65535),
                         number("hostNode", Kind::u16, 226, 0, 65535), number("destZone", Kind::u16, 228, 0, 65535),
                         number("destNet", Kind::u16, 230, 0, 65535), number("destNode", Kind::u16, 232, 0, 65535),
                         number("netmailConf", Kind::u16, 234, 0, 65535), text("packetPassword", 240, 8),
                         number("qwkeLines", Kind::u8, 249, 0, 1),
                         number("galleonDirection", Kind::u8, 260, 0, 2),
                         number("inboundConverter", Kind::u8, 261, 0, 2),
                         number("inboundTarget", Kind::u8, 262, 0, 1),
                         number("outboundConverter", Kind::u8, 263, 0, 2),
                         number("outboundSource", Kind::u8, 264, 0, 1),
                         text("exchangeSwitches", 265, 14)},
                        {{236, 4}, {250, 10}, {280, 449}}};
  return l;
}

// The two message numbers are written by the converters too, not only by
// the screen, so any 32-bit value is taken.
const Layout& areaLayout() {
  // confNumber stops at 65534, so 65535 is refused, and taglineNumber's 0..10 matches the ten
  // [tagline N] slots. Bytes 97..104 and 108 onward are the reserved ranges around taglineNumber
  // and areaAttributes.
  static const Layout l{AreaRecord::kSize,
                        {text("areaPath", 0, 55), text("areaName", 56, 30),
                         number("confNumber", Kind::u16, 87, 0, 65534),
                         number("lastExported", Kind::u32, 89, 0, 0xFFFFFFFFu),
                         number("lastImported", Kind::u32, 93, 0, 0xFFFFFFFFu),
                         number("taglineNumber", Kind::u8, 105, 0, 10),
                         number("areaAttributes", Kind::u16, 106, 0, 65535)},
                        {{97, 8}, {108, 253}}};
  return l;
}

// A record of size 0 with no fields and no reserved ranges.
const Layout& emptyLayout() {
  static const Layout l{0, {}, {}};
  return l;
}

// Adds an entry for each new ID in the order of `ids`, taking its bytes from `builtBytes`.
void listAreaFiles(const std::vector<std::string>& ids, HomeFiles& files,
                   const std::function<std::string*(const std::string&)>& builtBytes) {
  // Seeded with the IDs already in `files.areaFiles`, so an ID listed earlier, or repeated in
  // `ids`, is skipped. For example, ids {A, B, A} adds A and B once each.
  std::set<std::string> listed;
  for (const AreaFileBytes& a : files.areaFiles) listed.insert(a.bbsId);
  for (const std::string& id : ids) {
    // An ID is skipped when `idNamesFile` rejects it, or when `insert` finds it already present
    // (`.second` is false).
    if (!idNamesFile(id) || !listed.insert(id).second) continue;
    AreaFileBytes area;
    area.bbsId = id;
    // A null pointer means no bytes were built for the ID. The entry is still listed, with
    // `exists` left false. Otherwise the bytes are moved out of the caller's storage.
    if (std::string* bytes = builtBytes(id)) {
      area.exists = true;
      area.bytes = std::move(*bytes);
    }
    files.areaFiles.push_back(std::move(area));
  }
}

// Keyed by the field name alone, so a name shared by two layouts gets one comment. Some keys, such
// as hostAddress, name no layout field and are found only when a caller asks for that exact name.
std::string_view fieldComment(std::string_view name) {
  static const std::map<std::string_view, std::string_view> comments = {
      {"userName", "The sysop's name: the user line of CONTROL.DAT; messages to it are personal."},
      {"repDir", "Directories end with their separator; a relative one is inside the home.\nWhere the REP packets for the hosts are made."},
      {"qwkDir", "Where the hosts' QWK packets are found."},
      {"workDir", "Scratch space: packets are unpacked and made here."},
      {"inboundPktDir", "Bundles CORSAIR and TRAWLER make for the tosser; packets MOORING reads (method 3)."},
      {"outboundPktDir", "With /OUT: bundles and flow files for the mailer; packets MOORING /OUT reads."},
      {"mailerZone",
       "The mailer's default zone: the outbound directory serves it, another zone z\n"
       "its sibling <outbound>.zzz (three hex digits); 0: each host's destination zone."},
      {"name", "What RIGGING's compressor list shows."},
      {"idByte", "The first byte of an archive of this kind (kept; no program reads it)."},
      {"compressCommand", "Program and leading options that pack; the archive and the files are added."},
      {"decompressCommand", "Program and leading options that unpack; the archive and the directory are added."},
      {"incoming", "Tagline of messages coming in from the host."},
      {"outgoing", "Tagline of messages going out to the host."},
      {"bbsId", "The host ID, upper case: it names <bbsId>.PNT and the host's packets."},
      {"bbsName", "The host BBS's name."},
      {"networkTagline", "Default network tagline (messages going out to the host)."},
      {"hostTagline", "Default tagline of the host (messages coming in from it)."},
      {"compressor", "The compressor slot (1 to 4) of the host's packets."},
      {"repPacketId", "Name of the REP packet made for the host (conversionMethod 2)."},
      {"conversionMethod",
       "1 stored-message areas (DRYDOCK, LANYARD), 2 REP packets (GALLEON),\n"
       "3 type-2 packets (CORSAIR, TRAWLER, BALLAST, MOORING)."},
      {"defaultAttributes", "FidoNet attribute word given to new areas of the host."},
      {"lostMsgsConf", "Conference of echomail whose area tag has no area; 65535 none (method 3)."},
      {"hostAddress", "The address, zone:net/node, that messages made from the host's mail come from."},
      {"destAddress", "The address packets made from the host's mail go to (methods 1 and 3)."},
      {"gatewayAddress", "The address the gateway speaks for, zone:net/node[.point]; 0:0/0: each host's own."},
      {"netmailConf", "Conference of netmail; 65535 none (method 3)."},
      {"areaPath", "Method 1: the area's directory; method 2: the REP conference number."},
      {"areaName", "The QWK conference name, or the echomail area tag (method 3)."},
      {"confNumber", "The host's conference number (0 to 65534)."},
      {"lastExported", "The last *.msg sent to the host (1.msg of the area, when there, counts)."},
      {"lastImported", "The last *.msg written into the area."},
      {"taglineNumber", "0 the host's own taglines, N tagline pair N."},
      {"areaAttributes", "FidoNet attribute word of messages written into the area."},
  };
  // A name with no entry gives an empty view, which the rule in the header comment reads as "no
  // comment".
  auto it = comments.find(name);
  return it == comments.end() ? std::string_view() : it->second;
}

// Little-endian: the bytes 0x34 0x12 read as u16 give 0x1234 = 4660. Every kind other than u8 and
// u16 reads four bytes.
uint32_t readNumber(const uint8_t* b, Kind kind) {
  switch (kind) {
    case Kind::u8:
      return b[0];
    case Kind::u16:
      return uint32_t(b[0]) | uint32_t(b[1]) << 8;
    default:
      return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
}

void storeNumber(uint8_t* b, Kind kind, uint32_t v) {
  // The byte count follows the kind, and the lowest byte is written first. A value too large for
  // the kind loses its high bytes (u16 of 0x12345 writes 0x45 0x23), so callers check the range
  // first.
  size_t n = kind == Kind::u8 ? 1 : kind == Kind::u16 ? 2 : 4;
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(v >> (8 * i));
}

// ---- Code page 437 in UTF-8 ----------------------------------------------

const Cp437Table& cp437Table() {
  // Built once, on first use. Byte 0 is never put in `byteOf`, so no decoded character maps back
  // to it.
  static const Cp437Table t = [] {
    Cp437Table t;
    for (int b = 1; b < 256; ++b) {
      // `emplace` keeps the first byte inserted for a glyph. When two bytes show the same glyph
      // the lower byte wins, and the higher one fails the reversibility test below.
      char32_t g = cp437Glyph(uint8_t(b));
      // A character iconv could not give reads back as '?'.
      if (b >= 128 && g == U'?') continue;
      t.byteOf.emplace(g, uint8_t(b));
    }
    // The second pass marks as escaped every byte whose glyph does not lead back to that same
    // byte. `quotedText` writes those bytes as \xNN instead of as a character.
    for (int b = 0; b < 256; ++b) {
      auto it = t.byteOf.find(cp437Glyph(uint8_t(b)));
      bool reversible = it != t.byteOf.end() && it->second == b;
      // Control bytes stay visible; 255 shows as a no-break space.
      t.escaped[b] = b < 32 || b == 127 || b == 255 || !reversible;
    }
    return t;
  }();
  return t;
}

// Lower-case digits, used by `hexOf` and by the \x escapes of `quotedText` and `unquotedText`'s
// messages.
const char kHexDigits[] = "0123456789abcdef";

// Two digits per byte, high nibble first: the bytes 0x0A 0xFF give "0aff". Casting to uint8_t
// keeps bytes above 127 from indexing with a negative value.
std::string hexOf(std::string_view bytes) {
  std::string s;
  s.reserve(bytes.size() * 2);
  for (char c : bytes) {
    s += kHexDigits[uint8_t(c) >> 4];
    s += kHexDigits[uint8_t(c) & 15];
  }
  return s;
}

// Either case is accepted; any other character gives -1, which callers test for.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `bytes` is cleared first, so on failure it may hold the bytes decoded so far. Empty hex succeeds
// with no bytes, and an odd digit count fails before any decoding.
bool bytesOfHex(std::string_view hex, std::string& bytes) {
  bytes.clear();
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexValue(hex[i]), lo = hexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += char(hi << 4 | lo);
  }
  return true;
}

// Only trailing NUL bytes are dropped; the view still points into the caller's storage.
std::string_view trimmedZeros(std::string_view bytes) {
  while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
  return bytes;
}

// Four upper-case digits, or six above U+FFFF: 0x263A gives "U+263A" and 0x1F600 gives "U+01F600".
std::string codePoint(char32_t c) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "U+";
  std::string h;
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) h += digits[(c >> shift) & 15];
  return s + h;
}

// Decodes one UTF-8 character at `i` and moves past it; false when the
// bytes there are not UTF-8.
bool nextCodePoint(std::string_view s, size_t& i, char32_t& c) {
  // Requires `i < s.size()`, since `s[i]` is read unchecked.
  uint8_t b = uint8_t(s[i]);
  size_t more;
  char32_t least;
  if (b < 0x80) {
    c = b;
    ++i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    more = 1, c = b & 0x1F, least = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    more = 2, c = b & 0x0F, least = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    more = 3, c = b & 0x07, least = 0x10000;
  } else {
    return false;
  }
  // Fails when fewer than `more` bytes follow the lead byte. For example, a two-byte lead byte as
  // the last byte leaves size - i = 1, which is <= 1.
  if (s.size() - i <= more) return false;
  for (size_t k = 1; k <= more; ++k) {
    uint8_t n = uint8_t(s[i + k]);
    if ((n & 0xC0) != 0x80) return false;
    c = c << 6 | (n & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below the least value 0x80), values past U+10FFFF,
  // and UTF-16 surrogates. `i` only moves when the character is accepted.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += more + 1;
  return true;
}

}  // namespace textform

namespace {

using namespace textform;

// ---- Reading the text ------------------------------------------------------

struct Entry {
  // The 1-based line number of the text, used in every error about this entry.
  size_t line;
  std::string key;
  // Already trimmed of blanks on both sides; a `#` after the value is kept as part of it.
  std::string value;
};

struct Section {
  // 1-based line of the header. A header that fails to parse still yields a Section, with an empty
  // kind.
  size_t line;
  std::string kind;
  // True when the header had a blank after its name, even if what follows it fails to decode.
  bool hasArg = false;
  std::string arg;  // code page 437
  std::vector<Entry> entries;
};

// Only space and tab count, so a stray '\r' inside a line is kept.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Letters, digits, '.' and '_'. The dot lets keys such as stale.userName, length.userName and
// reserved.2282 pass as keys.
bool isKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Turns the text into sections of entries. Every fault it finds goes into the caller's error
// vector.
class Parser {
 public:
  explicit Parser(std::vector<ConfigTextError>& errors) : errors_(errors) {}

  // Errors past `kMaxConfigTextErrors` are dropped, but the vector is already non-empty then, so
  // `failed()` still reports the fault.
  void fail(size_t line, std::string field, std::string message) {
    if (errors_.size() < kMaxConfigTextErrors) errors_.push_back({line, std::move(field), std::move(message)});
  }
  bool failed() const { return !errors_.empty(); }

  // Strips a UTF-8 byte order mark. A final line ending in '\n' adds no extra empty line, so
  // `lastLine_` is the number of lines read (0 for empty text).
  void split(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t line = 0;
    while (!text.empty()) {
      ++line;
      size_t end = text.find('\n');
      std::string_view raw = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
      // Lines ending in CRLF read the same as lines ending in LF.
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      readLine(line, raw);
    }
    lastLine_ = line;
  }

  std::vector<Section> sections;
  size_t lastLine_ = 0;

 private:
  void readLine(size_t line, std::string_view raw) {
    std::string_view s = trimmed(raw);
    // A line is a comment only when '#' is its first non-blank character.
    if (s.empty() || s.front() == '#') return;
    if (s.front() == '[') {
      // A broken header still opens an empty-kind section, so the fields under it attach there
      // instead of each being reported as a field before the first section. The section loop
      // ignores empty kinds.
      if (s.back() != ']') {
        fail(line, std::string(s), "a section header ends with ]");
        sections.push_back({line, "", false, "", {}});
        return;
      }
      std::string_view inner = trimmed(s.substr(1, s.size() - 2));
      // The name ends at the first blank; everything after it, trimmed, is the argument. For
      // example, "[area HOST]" gives kind "area" and argument "HOST".
      size_t blank = inner.find_first_of(" \t");
      Section section{line, std::string(inner.substr(0, blank)), false, "", {}};
      if (section.kind.empty()) fail(line, std::string(s), "a section header needs a name");
      if (blank != std::string_view::npos) {
        section.hasArg = true;
        std::string message;
        // The argument is decoded like a text value, so it may be quoted. On failure the section
        // is still added, with whatever argument was decoded.
        if (!unquotedText(trimmed(inner.substr(blank)), section.arg, message)) {
          fail(line, "[" + section.kind + "]", message);
        }
      }
      sections.push_back(std::move(section));
      return;
    }
    size_t eq = s.find('=');
    // The key is what comes before the first '='; the value may itself contain '='.
    std::string_view key = eq == std::string_view::npos ? s : trimmed(s.substr(0, eq));
    if (eq == std::string_view::npos || !isKey(key)) {
      // The offending text is cut to 40 characters so a long bad line does not flood the message.
      fail(line, std::string(key.substr(0, 40)), "not a \"name = value\" line, a [section] or a # comment");
      return;
    }
    if (sections.empty()) {
      fail(line, std::string(key), "a field before the first [section]");
      return;
    }
    // Repeated keys are all kept here; `RecordBuilder` reports the second and later ones.
    sections.back().entries.push_back({line, std::string(key), std::string(trimmed(s.substr(eq + 1)))});
  }

  std::vector<ConfigTextError>& errors_;
};

// One record section made into bytes.
class RecordBuilder {
 public:
  // Indexes the section's entries by key. The first occurrence of a key wins, and repeats and
  // unknown keys are reported and left out. `section` must outlive the builder, because `entries_`
  // points into it.
  RecordBuilder(Parser& parser, const Section& section, const Layout& layout, bool allowTrailing)
      : parser_(parser), section_(section), layout_(layout), allowTrailing_(allowTrailing) {
    std::map<std::string, size_t> seen;
    for (const Entry& e : section.entries) {
      // `seen` records every key tried, including unknown ones, so an unknown key given twice is
      // reported as a repeat the second time.
      auto [it, fresh] = seen.emplace(e.key, e.line);
      if (!fresh) {
        parser_.fail(e.line, e.key, "given twice in this section (first on line " + std::to_string(it->second) + ")");
        continue;
      }
      if (!known(e.key)) {
        parser_.fail(e.line, e.key, "unknown field in " + sectionName());
        continue;
      }
      entries_.emplace(e.key, &e);
    }
  }

  std::string sectionName() const { return "[" + section_.kind + "]"; }

  // Null when the key is absent, or when it was rejected as unknown.
  const Entry* entry(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }

  // Fills `bytes` (already holding the record's defaults) from the section.
  void build(uint8_t* bytes) {
    for (const Field& f : layout_.fields) {
      uint8_t* at = bytes + f.offset;
      if (const Entry* e = entry(f.name)) {
        if (f.kind == Kind::text) {
          std::string value, message;
          if (!unquotedText(e->value, value, message)) {
            parser_.fail(e->line, f.name, message);
          } else if (value.size() > f.width) {
            parser_.fail(e->line, f.name,
                         "text too long: " + std::to_string(value.size()) + " characters, at most " +
                             std::to_string(f.width));
          } else {
            at[0] = uint8_t(value.size());
            std::copy(value.begin(), value.end(), at + 1);
          }
        } else if (auto v = parseNumber(*e, f.min, f.max)) {
          storeNumber(at, f.kind, *v);
        }
      }
      // The stale.X and length.X keys exist only for text fields.
      if (f.kind != Kind::text) continue;
      if (const Entry* e = entry(std::string("stale.") + f.name)) {
        std::string stale;
        if (!bytesOfHex(e->value, stale)) {
          parser_.fail(e->line, e->key, "not hexadecimal bytes");
        } else {
          // Stale bytes follow the text and end with the field.
          size_t from = 1 + std::min<size_t>(at[0], f.width);
          size_t room = f.width + 1 - from;
          std::copy_n(stale.begin(), std::min(room, stale.size()), at + from);
        }
      }
      if (const Entry* e = entry(std::string("length.") + f.name)) {
        // A length byte from width+1 to 255 is allowed. It is applied last, so the stale bytes
        // above were placed after the real text length.
        if (auto v = parseNumber(*e, uint32_t(f.width + 1), 255)) at[0] = uint8_t(*v);
      }
    }
    for (const Reserved& r : layout_.reserved) {
      // Keyed by the decimal offset of the range, for example reserved.2282 for the config record.
      // Shorter data fills only the start of the range.
      const Entry* e = entry("reserved." + std::to_string(r.offset));
      if (!e) continue;
      std::string data;
      if (!bytesOfHex(e->value, data)) {
        parser_.fail(e->line, e->key, "not hexadecimal bytes");
      } else if (data.size() > r.size) {
        parser_.fail(e->line, e->key,
                     "too long: " + std::to_string(data.size()) + " bytes, at most " + std::to_string(r.size));
      } else {
        std::copy(data.begin(), data.end(), bytes + r.offset);
      }
    }
  }

  // The bytes of the `trailing` line (a partial record, or bytes after
  // the one record of CARRACK.CFG), at most `limit` of them.
  std::string trailing(size_t limit) {
    // Gives no bytes when the line is absent or faulty, so callers append the result without
    // testing it.
    const Entry* e = entry("trailing");
    std::string data;
    if (!e) return data;
    if (!bytesOfHex(e->value, data)) {
      parser_.fail(e->line, e->key, "not hexadecimal bytes");
      data.clear();
    } else if (data.size() > limit) {
      parser_.fail(e->line, e->key,
                   std::to_string(data.size()) + " bytes: at most " + std::to_string(limit) +
                       " bytes can follow the whole records");
      data.clear();
    }
    return data;
  }

  std::optional<uint32_t> parseNumber(const Entry& e, uint32_t min, uint32_t max) {
    const std::string& v = e.value;
    // At most ten digits, so `stoull` cannot overflow or throw. A digit string that is too long is
    // reported as out of range, and anything with a sign, a blank or a letter is reported as not a
    // number.
    if (v.empty() || v.size() > 10 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      if (!v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        parser_.fail(e.line, e.key, v + " is out of range " + std::to_string(min) + ".." + std::to_string(max));
      } else {
        parser_.fail(e.line, e.key, "\"" + v + "\" is not a decimal number");
      }
      return std::nullopt;
    }
    uint64_t n = std::stoull(v);
    // Inclusive bounds: for a u16 field limited to 0..65535, "65536" fails here, while
    // "4294967296" (ten digits) fails for u32.
    if (n < min || n > max) {
      parser_.fail(e.line, e.key, v + " is out of range " + std::to_string(min) + ".." + std::to_string(max));
      return std::nullopt;
    }
    return uint32_t(n);
  }

 private:
  bool known(const std::string& key) const {
    // `trailing` is known only to builders made with `allowTrailing`. Every other key must name a
    // field, a text field's stale./length. form, or the exact decimal offset of a reserved range,
    // so "reserved.02282" is unknown.
    if (key == "trailing") return allowTrailing_;
    if (layout_.field(key)) return true;
    for (const char* prefix : {"stale.", "length."}) {
      std::string_view p = prefix;
      if (key.compare(0, p.size(), p) == 0) {
        const Field* f = layout_.field(std::string_view(key).substr(p.size()));
        return f && f->kind == Kind::text;
      }
    }
    for (const Reserved& r : layout_.reserved) {
      if (key == "reserved." + std::to_string(r.offset)) return true;
    }
    return false;
  }

  Parser& parser_;
  const Section& section_;
  const Layout& layout_;
  bool allowTrailing_;
  // Keys point to the first accepted entry of each name, inside `section_.entries`.
  std::map<std::string, const Entry*> entries_;
};

// Sections that hold only a `trailing` line.
class FileSection {
 public:
  // With an empty layout, `trailing` is the only key the builder knows, and any other key in the
  // section is reported as unknown.
  FileSection(Parser& parser, const Section& section) : builder_(parser, section, emptyLayout(), true) {}
  std::string trailing(size_t limit) { return builder_.trailing(limit); }

 private:
  // Has the same content as `textform::emptyLayout`, kept inside the class.
  static const Layout& emptyLayout() {
    static const Layout l{0, {}, {}};
    return l;
  }
  RecordBuilder builder_;
};

}  // namespace


std::string ConfigTextError::text() const {
  return "line " + std::to_string(line) + ": " + field + ": " + message;
}

std::string quotedText(std::string_view cp437) {
  const Cp437Table& t = cp437Table();
  // Quotes are needed for a leading or trailing space, a leading double quote, or any escaped
  // byte. Without quotes, the text is written as it stands and a backslash stays literal.
  bool quote = !cp437.empty() && (cp437.front() == ' ' || cp437.back() == ' ' || cp437.front() == '"');
  for (char c : cp437) quote = quote || t.escaped[uint8_t(c)];
  std::string out;
  if (quote) out += '"';
  for (char c : cp437) {
    uint8_t b = uint8_t(c);
    // Inside quotes, '"' and '\' get a backslash so `unquotedText` can read them back.
    if (quote && (c == '"' || c == '\\')) {
      out += '\\';
      out += c;
    } else if (t.escaped[b]) {
      out += "\\x";
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 15];
    } else if (b < 128) {
      out += c;
    } else {
      // Bytes above 127 that are not escaped are written as the UTF-8 of their screen glyph.
      out += utf8Of(cp437Glyph(b));
    }
  }
  if (quote) out += '"';
  return out;
}

// Reverses `quotedText`. Backslash escapes work only inside quotes; unquoted text maps each UTF-8
// character through `byteOf`, backslash included. An empty value gives empty bytes and succeeds.
bool unquotedText(std::string_view value, std::string& cp437, std::string& message) {
  const Cp437Table& t = cp437Table();
  cp437.clear();
  bool quoted = !value.empty() && value.front() == '"';
  size_t i = quoted ? 1 : 0;
  bool closed = false;
  while (i < value.size()) {
    // The first unescaped double quote ends a quoted text. Anything after it is refused below.
    if (quoted && value[i] == '"') {
      closed = true;
      ++i;
      break;
    }
    if (quoted && value[i] == '\\') {
      char next = i + 1 < value.size() ? value[i + 1] : '\0';
      if (next == '"' || next == '\\') {
        cp437 += next;
        i += 2;
        continue;
      }
      // \x needs two hex digits of either case. For example, \x41 gives byte 0x41 and \x4 fails as
      // an unknown escape.
      if (next == 'x' && i + 3 < value.size() && hexValue(value[i + 2]) >= 0 && hexValue(value[i + 3]) >= 0) {
        cp437 += char(hexValue(value[i + 2]) << 4 | hexValue(value[i + 3]));
        i += 4;
        continue;
      }
      message = "unknown escape: use \\\", \\\\ or \\x and two hex digits";
      return false;
    }
    char32_t c;
    if (!nextCodePoint(value, i, c)) {
      message = "not valid UTF-8";
      return false;
    }
    // Raw control characters are refused even inside quotes; they must be written as \x escapes.
    if (c < 0x20 || c == 0x7F) {
      std::string hex = "\\x";
      hex += kHexDigits[c >> 4];
      hex += kHexDigits[c & 15];
      message = "control character " + codePoint(c) + ": write it as " + hex + " inside double quotes";
      return false;
    }
    auto it = t.byteOf.find(c);
    if (it == t.byteOf.end()) {
      message = "character " + codePoint(c) + " has no code page 437 form";
      return false;
    }
    cp437 += char(it->second);
  }
  if (quoted && !closed) {
    message = "the closing double quote is missing";
    return false;
  }
  // Refuses text after the closing quote, as in "AB" x.
  if (quoted && i != value.size()) {
    message = "text after the closing double quote";
    return false;
  }
  return true;
}

// On failure `files` stays empty, because it is reset here and filled only after every check
// passes. `errors` holds the faults sorted by line.
bool parseEarlierConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors) {
  errors.clear();
  files = HomeFiles{};
  Parser parser(errors);
  parser.split(text);

  struct HostInText {
    HostRecord record;
    size_t line;
  };
  ConfigRecord config;
  std::string configTrailing;
  bool haveConfig = false;
  // Keyed by the whole header text, so "[compressor 1]" and "[compressor 2]" are distinct.
  std::map<std::string, size_t> once;  // sections that may appear once, by header
  std::vector<HostInText> hosts;
  bool haveHostFile = false;
  std::string hostTrailing;
  struct AreaSections {
    size_t line = 0;  // of the first section naming the ID
    std::string header;
    std::string trailing;
    std::vector<const Section*> areas;
    std::string bytes;
  };
  std::map<std::string, AreaSections> areaFiles;
  std::vector<std::string> areaOrder;  // IDs as their sections first appear
  // Areas and areafile sections of one ID share an entry. Its line and header come from the first
  // section naming that ID, and `areaOrder` keeps those first appearances in order.
  auto areaFileOf = [&](const Section& s) -> AreaSections& {
    auto [it, fresh] = areaFiles.try_emplace(s.arg);
    if (fresh) {
      areaOrder.push_back(s.arg);
      it->second.line = s.line;
      it->second.header = "[" + s.kind + " " + s.arg + "]";
    }
    return it->second;
  };
  // Accepts one or two digits from 1 to `max` and returns 0 otherwise. For example, "[tagline 11]"
  // fails with max 10.
  auto slot = [&](const Section& s, int max) -> int {
    std::string_view arg = s.arg;
    if (!s.hasArg || arg.empty() || arg.size() > 2 ||
        !std::all_of(arg.begin(), arg.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(arg)) < 1 || std::stoi(std::string(arg)) > max) {
      parser.fail(s.line, "[" + s.kind + "]", "needs a number from 1 to " + std::to_string(max));
      return 0;
    }
    return std::stoi(std::string(arg));
  };
  auto single = [&](const Section& s) {
    std::string header = "[" + s.kind + (s.hasArg ? " " + s.arg : "") + "]";
    auto [it, fresh] = once.emplace(header, s.line);
    if (!fresh) parser.fail(s.line, header, "given twice (first on line " + std::to_string(it->second) + ")");
    return fresh;
  };
  auto noArg = [&](const Section& s) {
    // The fault is reported, but the section is still read.
    if (s.hasArg) parser.fail(s.line, "[" + s.kind + "]", "takes nothing after its name");
  };

  for (const Section& s : parser.sections) {
    if (s.kind == "config") {
      noArg(s);
      // A repeated [config] is skipped whole, so only the first one builds the record.
      if (!single(s)) continue;
      haveConfig = true;
      RecordBuilder b(parser, s, configLayout(), true);
      b.build(config.data());
      // `SIZE_MAX` places no limit on the bytes that follow the config record.
      configTrailing = b.trailing(SIZE_MAX);
    } else if (s.kind == "compressor") {
      int k = slot(s, 4);
      if (k == 0 || !single(s)) continue;
      CompressorEntry e;
      RecordBuilder(parser, s, compressorLayout(), false).build(e.data());
      // The compressor slot bytes lie outside configLayout, so the [config] build cannot overwrite
      // them.
      config.setCompressor(k, e);
    } else if (s.kind == "tagline") {
      int n = slot(s, 10);
      if (n == 0 || !single(s)) continue;
      TaglinePair t;
      RecordBuilder(parser, s, taglineLayout(), false).build(t.data());
      config.setTagline(n, t);
    } else if (s.kind == "hostfile") {
      noArg(s);
      if (!single(s)) continue;
      haveHostFile = true;
      // A trailing part is less than one whole host record, so at most kSize - 1 bytes are
      // allowed.
      hostTrailing = FileSection(parser, s).trailing(HostRecord::kSize - 1);
    } else if (s.kind == "host") {
      noArg(s);
      // Fields left out take `HostRecord::fresh()` values. `line` starts at the header and moves
      // to the bbsId line once one is found.
      HostInText h{HostRecord::fresh(), s.line};
      RecordBuilder b(parser, s, hostLayout(), false);
      b.build(h.record.data());
      const Entry* id = b.entry("bbsId");
      if (!id) {
        // The host is still kept and written to the host file; only the error makes the whole
        // parse fail.
        parser.fail(s.line, "bbsId", "missing: every [host] needs its bbsId");
      } else {
        h.line = id->line;
        std::string value = h.record.bbsId();
        if (std::any_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
          parser.fail(id->line, "bbsId", "lower-case letters: the converters look host IDs up in upper case");
        } else if (value.find_first_of("/\\") != std::string::npos) {
          parser.fail(id->line, "bbsId", "a host ID names its area file and cannot hold / or \\");
        }
      }
      hosts.push_back(h);
    } else if (s.kind == "areafile" || s.kind == "area") {
      if (!s.hasArg || s.arg.empty()) {
        parser.fail(s.line, "[" + s.kind + "]", "needs the bbsId of its host, as in [" + s.kind + " HOST]");
        continue;
      }
      AreaSections& file = areaFileOf(s);
      if (s.kind == "areafile") {
        if (!single(s)) continue;
        file.trailing = FileSection(parser, s).trailing(AreaRecord::kSize - 1);
      } else {
        file.areas.push_back(&s);
      }
    } else if (!s.kind.empty()) {
      parser.fail(s.line, "[" + s.kind + "]",
                  "unknown section (config, compressor N, tagline N, hostfile, host, areafile ID, area ID)");
    }
  }
  if (!haveConfig) parser.fail(std::max<size_t>(parser.lastLine_, 1), "[config]", "missing: the text has no [config] section");

  // The converters take the first host of an ID and method: a second one
  // would never be used. Blank records (no ID) are never used at all.
  std::map<std::pair<std::string, uint8_t>, size_t> hostKeys;
  // Hosts with an empty bbsId take no part in the duplicate check. The same ID with a different
  // conversionMethod is allowed.
  for (const HostInText& h : hosts) {
    if (h.record.bbsId().empty()) continue;
    auto [it, fresh] = hostKeys.emplace(std::make_pair(h.record.bbsId(), h.record.conversionMethod()), h.line);
    if (!fresh) {
      parser.fail(h.line, "bbsId",
                  "duplicate host: " + h.record.bbsId() + " with conversionMethod " +
                      std::to_string(h.record.conversionMethod()) + " is already on line " +
                      std::to_string(it->second));
    }
  }

  // Every host goes into the host file in text order, blank and duplicate ones included, and so
  // does its ID in `ids`.
  std::vector<std::string> ids;
  std::string hostFile;
  for (const HostInText& h : hosts) {
    ids.push_back(h.record.bbsId());
    hostFile.append(reinterpret_cast<const char*>(h.record.data()), HostRecord::kSize);
  }
  // The first host of each ID, found without a search per area file.
  std::map<std::string, const HostInText*> firstHost;
  // `emplace` keeps the first host of each ID, whose defaultAttributes seed that ID's areas.
  for (const HostInText& h : hosts) firstHost.emplace(h.record.bbsId(), &h);
  for (const std::string& id : areaOrder) {
    auto found = firstHost.find(id);
    const HostInText* host = found == firstHost.end() ? nullptr : found->second;
    AreaSections& file = areaFiles[id];
    if (!host) {
      parser.fail(file.line, file.header, "no [host] in the text has the bbsId " + id);
      continue;
    }
    // A field left out takes the value of a new record of this host.
    for (const Section* s : file.areas) {
      // Fields left out of [area] take the values of a new area of this host, made from the host's
      // defaultAttributes.
      AreaRecord a = AreaRecord::fresh(host->record.defaultAttributes());
      RecordBuilder b(parser, *s, areaLayout(), false);
      // A missing confNumber is reported, but the record is still built so that its other faults
      // are found too.
      if (!b.entry("confNumber")) parser.fail(s->line, "confNumber", "missing: every [area] needs its confNumber");
      b.build(a.data());
      file.bytes.append(reinterpret_cast<const char*>(a.data()), AreaRecord::kSize);
    }
    // Whole area records come first, then the trailing partial record from [areafile ID].
    file.bytes += file.trailing;
  }
  if (parser.failed()) {
    // `stable_sort` keeps faults on the same line in the order they were found.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const ConfigTextError& a, const ConfigTextError& b) { return a.line < b.line; });
    return false;
  }

  files.config.assign(reinterpret_cast<const char*>(config.data()), ConfigRecord::kSize);
  files.config += configTrailing;
  // A host file exists when [hostfile] is given or any [host] is, even without trailing bytes.
  files.hostFileExists = haveHostFile || !hosts.empty();
  files.hostFile = hostFile + hostTrailing;
  // Area files follow host order. A host without [area] sections is listed as missing, because
  // `areaFiles` has no entry for its ID.
  listAreaFiles(ids, files, [&](const std::string& id) -> std::string* {
    auto it = areaFiles.find(id);
    return it == areaFiles.end() ? nullptr : &it->second.bytes;
  });
  return true;
}


namespace {

// Signs of the earlier form that TOML does not allow: a section header
// with an argument ("[area HOST]"), a value left empty or written bare.
// A header only TOML has ("[[host]]", "[compressor.1]") settles it the
// other way, so that a TOML text with a missing quote is told as TOML.
bool looksEarlier(std::string_view text) {
  // Returns false as soon as it sees a header only TOML has. Otherwise it returns whether any line
  // shows a sign of the earlier form, so a late "[[host]]" wins over earlier signs.
  bool earlier = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view s = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    if (s.empty() || s.front() == '#') continue;
    if (s.front() == '[') {
      if (s.substr(0, 2) == "[[") return false;
      size_t close = s.find(']');
      // The name runs from after '[' to the first ']', or to the end of the line when there is
      // none.
      std::string_view name = s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      size_t blank = name.find_first_of(" \t");
      if (name.substr(0, blank).find('.') != std::string_view::npos) return false;
      if (blank != std::string_view::npos) earlier = true;
      continue;
    }
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view v = s.substr(eq + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (v.empty()) {
      earlier = true;
      continue;
    }
    char c = v.front();
    // Quoted strings, arrays and inline tables are valid in both forms and decide nothing.
    if (c == '"' || c == '\'' || c == '[' || c == '{') continue;
    // A number or a word of TOML stands alone up to a comment.
    size_t end = v.find_first_of(" \t");
    std::string_view word = v.substr(0, end), rest = end == std::string_view::npos ? "" : v.substr(end);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    bool number = c == '+' || c == '-' || (c >= '0' && c <= '9');
    bool tomlWord = number || word == "true" || word == "false" || word == "inf" || word == "nan";
    // A bare value such as "bbsName = My BBS" points to the earlier form, while "unpackRatio = 5 #
    // ratio" does not.
    if (!tomlWord || (!rest.empty() && rest.front() != '#')) earlier = true;
  }
  return earlier;
}

}  // namespace

bool parseConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors,
                     ConfigTextForm* form) {
  // The byte order mark is stripped here so that both parsers and `looksEarlier` see the same
  // text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool syntaxOk = false;
  if (form) *form = ConfigTextForm::toml;
  // TOML is tried first. `syntaxOk` reports whether TOML could read the text even when it rejected
  // its content.
  if (parseTomlConfigText(text, files, errors, syntaxOk)) return true;
  std::vector<ConfigTextError> earlierErrors;
  HomeFiles earlier;
  // A text TOML reads but does not take may still be one of the earlier form.
  if ((syntaxOk || looksEarlier(text)) &&
      (parseEarlierConfigText(text, earlier, earlierErrors) || !syntaxOk)) {
    if (form) *form = ConfigTextForm::earlier;
    files = std::move(earlier);
    errors = std::move(earlierErrors);
    return errors.empty();
  }
  // `files` is reset so that a failed call leaves no partial result; `errors` keeps TOML's faults.
  files = HomeFiles{};
  return false;
}

}  // namespace carrack
