// core/config: the room of configuration: the store, the home's files, their text form and check.
// The configuration text in TOML: written by hand here (so that the export
// carries its comments and reads in a fixed order), read through toml++.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "core/config/config.h"
#include "core/config/configlayout.h"
#include "core/config/configtext.h"
#include "core/text/cp437.h"

namespace carrack {
namespace {

using namespace textform;

// Number fields a TOML text shows as one FidoNet address: zone:net/node,
// and ".point" when the group has a point and it is not 0. One line per
// address of the layouts.
struct AddressGroup {
  const char* name;
  const char* zone;
  const char* net;
  const char* node;
  const char* point = nullptr;

  // True only when the layout has every part the group names, so a record lacking any of them
  // keeps showing its number fields one by one, both in the writer and in the reader's list of
  // allowed keys.
  bool covers(const Layout& layout) const {
    return layout.field(zone) && layout.field(net) && layout.field(node) && (!point || layout.field(point));
  }
};
constexpr AddressGroup kAddresses[] = {
    {"hostAddress", "hostZone", "hostNet", "hostNode"},
    {"destAddress", "destZone", "destNet", "destNode"},
    {"gatewayAddress", "gatewayZone", "gatewayNet", "gatewayNode", "gatewayPoint"},
};

// Compares the name with each part of each group and returns the first group that has it, or null.
// Callers must still check covers, because a name can belong to a group whose other parts this
// layout lacks.
const AddressGroup* addressOf(std::string_view fieldName) {
  for (const AddressGroup& g : kAddresses) {
    if (fieldName == g.zone || fieldName == g.net || fieldName == g.node || (g.point && fieldName == g.point)) {
      return &g;
    }
  }
  return nullptr;
}

// ---- Writing -------------------------------------------------------------

// A TOML string of code page 437 bytes: a literal string for a text with
// backslashes (a DOS path reads as typed), else a basic one; control bytes
// as \u00XX, byte 255 (a no-break space on the screen) as \u00A0.
std::string tomlString(std::string_view cp437) {
  // Two passes: the first decides the form, the second writes it.
  const Cp437Table& t = cp437Table();
  // `plain` falls when a byte must be escaped or is a single quote, since a literal string can
  // hold neither; `backslash` tells whether the literal form is worth using at all.
  bool plain = true, backslash = false;
  for (char c : cp437) {
    uint8_t b = uint8_t(c);
    if (t.escaped[b] || c == '\'') plain = false;
    if (c == '\\') backslash = true;
  }
  if (plain && backslash) {
    std::string out = "'";
    // Inside the literal string ASCII bytes go as they are and bytes from 128 up as the UTF-8 of
    // their glyph.
    for (char c : cp437) out += uint8_t(c) < 128 ? std::string(1, c) : utf8Of(cp437Glyph(uint8_t(c)));
    return out + "'";
  }
  std::string out = "\"";
  for (char c : cp437) {
    uint8_t b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b == 255) {
      out += "\\u00A0";
    } else if (b < 32 || b == 127) {
      out += "\\u00";
      // The byte is split into its high and low four bits, each looked up in kHexDigits; byte 27
      // gives the digits for 1 and 11.
      out += kHexDigits[b >> 4];
      out += kHexDigits[b & 15];
    } else if (b < 128) {
      out += c;
    } else {
      out += utf8Of(cp437Glyph(b));
    }
  }
  return out + "\"";
}

// Each line of the comment becomes a "# " line. "a\nb" gives "# a" and "# b"; a final newline adds
// no empty line, and an empty comment writes nothing.
void writeComment(std::ostream& out, std::string_view comment) {
  while (!comment.empty()) {
    size_t nl = comment.find('\n');
    out << "# " << comment.substr(0, nl) << '\n';
    comment.remove_prefix(nl == std::string_view::npos ? comment.size() : nl + 1);
  }
}

// Holds the stream, the exact flag and the kinds already commented across all record calls of one
// export, so field comments appear only above the first record of each kind.
class TomlWriter {
 public:
  TomlWriter(std::ostream& out, bool exact) : out_(out), exact_(exact) {}

  // The fields of one record; comments the first time a kind of record is shown.
  void record(const std::string& kind, const Layout& layout, const uint8_t* bytes) {
    // insert reports true only the first time this kind is seen.
    bool comments = commented_.insert(kind).second;
    for (const Field& f : layout.fields) {
      const uint8_t* at = bytes + f.offset;
      if (const AddressGroup* g = addressOf(f.name); g && g->covers(layout)) {
        // Only the zone field writes the address; net, node and point are skipped, so the address
        // stands where zone stands in layout order.
        if (std::string_view(f.name) != g->zone) continue;
        if (comments) writeComment(out_, fieldComment(g->name));
        // Each part is read as a 16-bit number at its own offset, whatever kind the layout gives
        // that field.
        auto part = [&](const char* name) { return readNumber(bytes + layout.field(name)->offset, Kind::u16); };
        out_ << g->name << " = \"" << part(g->zone) << ':' << part(g->net) << '/' << part(g->node);
        // A point of 0 is left out. The reader then leaves the point at 0, so "1:2/5" stores the
        // same bytes again.
        if (g->point && part(g->point) != 0) out_ << '.' << part(g->point);
        out_ << "\"\n";
        continue;
      }
      if (comments) writeComment(out_, fieldComment(f.name));
      if (f.kind != Kind::text) {
        out_ << f.name << " = " << readNumber(at, f.kind) << '\n';
        continue;
      }
      // A text field is one length byte followed by `width` bytes of text.
      size_t stored = at[0];
      // A stored length above the width is clipped for the text: with width 8 and stored 12, eight
      // bytes are shown and "length.NAME = 12" keeps the rest.
      size_t n = std::min(stored, f.width);
      out_ << f.name << " = " << tomlString(std::string_view(reinterpret_cast<const char*>(at + 1), n)) << '\n';
      // The bytes from the end of the shown text to the end of the field, as trimmedZeros leaves
      // them.
      std::string_view stale = trimmedZeros(std::string_view(reinterpret_cast<const char*>(at + 1 + n), f.width - n));
      // Only the exact export keeps these. Otherwise the reader leaves the record's default bytes
      // there.
      if (exact_ && !stale.empty()) out_ << "stale." << f.name << " = \"" << hexOf(stale) << "\"\n";
      // Written even without `exact`, since the shown text alone cannot carry a length above the
      // width.
      if (stored > f.width) out_ << "length." << f.name << " = " << stored << '\n';
    }
    // Reserved runs are keyed by their decimal offset; the reader matches them with
    // std::to_string(r.offset).
    for (const Reserved& r : layout.reserved) {
      std::string_view data = trimmedZeros(std::string_view(reinterpret_cast<const char*>(bytes + r.offset), r.size));
      if (!data.empty()) out_ << "reserved." << r.offset << " = \"" << hexOf(data) << "\"\n";
    }
  }

  // The bytes after the last whole record; an empty tail writes no key.
  void trailing(std::string_view bytes) {
    if (!bytes.empty()) out_ << "trailing = \"" << hexOf(bytes) << "\"\n";
  }

 private:
  std::ostream& out_;
  bool exact_;
  std::set<std::string> commented_;
};

bool allZero(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

const uint8_t* asBytes(const std::string& s, size_t at = 0) {
  return reinterpret_cast<const uint8_t*>(s.data()) + at;
}

// ---- Reading -------------------------------------------------------------

size_t lineOf(const toml::node& n) { return n.source().begin.line; }

std::string numberRange(uint32_t min, uint32_t max) { return std::to_string(min) + ".." + std::to_string(max); }

// Collects errors into the caller's vector. Each reading method returns nothing on a bad value and
// leaves the record's bytes as they were, so reading goes on and one pass finds many errors.
class TomlReader {
 public:
  explicit TomlReader(std::vector<ConfigTextError>& errors) : errors_(errors) {}

  // Errors beyond the limit are dropped, but failed() stays true.
  void fail(size_t line, std::string field, std::string message) {
    if (errors_.size() < kMaxConfigTextErrors) errors_.push_back({line, std::move(field), std::move(message)});
  }
  bool failed() const { return !errors_.empty(); }

  // A number field; nothing when the node is no integer in range (said).
  std::optional<uint32_t> number(const toml::node& n, const std::string& field, uint32_t min, uint32_t max) {
    // value_exact takes only TOML integers, so 5.0 or "5" is refused.
    auto v = n.value_exact<int64_t>();
    if (!v) {
      fail(lineOf(n), field, "a whole number is wanted here, as in " + field + " = " + std::to_string(min));
      return std::nullopt;
    }
    // The comparison is done in 64 bits, so negative values are caught: -1 with a range of 0..255
    // gives "-1 is out of range 0..255".
    if (*v < int64_t(min) || *v > int64_t(max)) {
      fail(lineOf(n), field, std::to_string(*v) + " is out of range " + numberRange(min, max));
      return std::nullopt;
    }
    return uint32_t(*v);
  }

  // A text field in code page 437; nothing when it is not a string or has
  // a character code page 437 lacks (said).
  std::optional<std::string> text(const toml::node& n, const std::string& field) {
    auto v = n.value_exact<std::string>();
    if (!v) {
      fail(lineOf(n), field, "a text in double quotes is wanted here");
      return std::nullopt;
    }
    const Cp437Table& t = cp437Table();
    std::string out;
    size_t i = 0;
    while (i < v->size()) {
      char32_t c;
      // nextCodePoint moves `i` past the character it decodes.
      if (!nextCodePoint(*v, i, c)) {
        fail(lineOf(n), field, "not valid UTF-8");
        return std::nullopt;
      }
      if (c < 0x20 || c == 0x7F) {
        out += char(c);
        continue;
      }
      // Any other character must have a code page 437 byte in byteOf.
      auto it = t.byteOf.find(c);
      if (it == t.byteOf.end()) {
        fail(lineOf(n), field, "character " + codePoint(c) + " has no code page 437 form");
        return std::nullopt;
      }
      out += char(it->second);
    }
    return out;
  }

  // Hex bytes given as a string.
  std::optional<std::string> hex(const toml::node& n, const std::string& field) {
    auto v = n.value_exact<std::string>();
    std::string bytes;
    // Both a value that is not a string and a string that is not hex give the same error.
    if (!v || !bytesOfHex(*v, bytes)) {
      fail(lineOf(n), field, "not hexadecimal bytes in double quotes");
      return std::nullopt;
    }
    return bytes;
  }

  // The bytes of the "trailing" key, at most `limit` of them. The result is empty when the key is
  // absent or wrong; only the wrong case is reported.
  std::string trailing(const toml::table& t, size_t limit) {
    const toml::node* n = t.get("trailing");
    if (!n) return {};
    auto bytes = hex(*n, "trailing");
    if (!bytes) return {};
    // The host and area files pass one record's size less one, since a whole record's worth of
    // bytes would be a record; [config] passes SIZE_MAX.
    if (bytes->size() > limit) {
      fail(lineOf(*n), "trailing",
           std::to_string(bytes->size()) + " bytes: at most " + std::to_string(limit) +
               " bytes can follow the whole records");
      return {};
    }
    return *bytes;
  }

  // Fills `bytes` (holding the record's defaults) from its table, following
  // the layout; `extras` are keys the caller reads itself.
  void record(const toml::table& t, const std::string& where, const Layout& layout, uint8_t* bytes,
              std::initializer_list<std::string_view> extras) {
    // Address keys are accepted only for groups this layout covers, the same groups the writer
    // shows as addresses.
    std::set<std::string_view> addressNames;
    for (const AddressGroup& g : kAddresses) {
      if (g.covers(layout)) addressNames.insert(g.name);
    }
    // First pass: every key is checked and unknown ones are reported; values are read in the
    // passes below.
    for (auto&& [key, node] : t) {
      std::string_view k = key.str();
      // When the key has no line, the line of its value is used.
      size_t line = key.source().begin.line ? key.source().begin.line : lineOf(node);
      if (layout.field(k) || addressNames.count(k) ||
          std::find(extras.begin(), extras.end(), k) != extras.end()) {
        continue;
      }
      if (k == "stale" || k == "length" || k == "reserved") {
        const toml::table* sub = node.as_table();
        if (!sub) {
          fail(line, std::string(k), "holds fields, as in " + std::string(k) + ".NAME = ...");
          continue;
        }
        for (auto&& [subKey, subNode] : *sub) {
          std::string name = std::string(k) + "." + std::string(subKey.str());
          bool known = false;
          if (k == "reserved") {
            // A reserved key is known when it is the decimal offset of one of the layout's
            // reserved runs.
            for (const Reserved& r : layout.reserved) known = known || subKey.str() == std::to_string(r.offset);
          } else {
            const Field* f = layout.field(subKey.str());
            // stale and length keys must name a text field.
            known = f && f->kind == Kind::text;
          }
          if (!known) fail(lineOf(subNode), name, "unknown field in " + where);
        }
        continue;
      }
      fail(line, std::string(k), "unknown field in " + where);
    }
    const toml::table* stale = t.get_as<toml::table>("stale");
    const toml::table* length = t.get_as<toml::table>("length");
    const toml::table* reserved = t.get_as<toml::table>("reserved");
    for (const Field& f : layout.fields) {
      uint8_t* at = bytes + f.offset;
      if (const toml::node* n = t.get(f.name)) {
        if (f.kind == Kind::text) {
          if (auto v = text(*n, f.name)) {
            // The length is counted after conversion, one byte per character, so a character
            // outside ASCII still counts as one.
            if (v->size() > f.width) {
              fail(lineOf(*n), f.name,
                   "text too long: " + std::to_string(v->size()) + " characters, at most " + std::to_string(f.width));
            } else {
              // The length byte comes first, then the text; bytes after the text keep the record's
              // defaults.
              at[0] = uint8_t(v->size());
              std::copy(v->begin(), v->end(), at + 1);
            }
          }
        } else if (auto v = number(*n, f.name, f.min, f.max)) {
          storeNumber(at, f.kind, *v);
        }
      }
      if (f.kind != Kind::text) continue;
      if (const toml::node* n = stale ? stale->get(f.name) : nullptr) {
        if (auto data = hex(*n, std::string("stale.") + f.name)) {
          // Stale bytes follow the text and end with the field.
          size_t from = 1 + std::min<size_t>(at[0], f.width);
          size_t room = f.width + 1 - from;
          std::copy_n(data->begin(), std::min(room, data->size()), at + from);
        }
      }
      if (const toml::node* n = length ? length->get(f.name) : nullptr) {
        // Applied after the stale bytes, so their start above came from the real text length and
        // not from this value above the width.
        if (auto v = number(*n, std::string("length.") + f.name, uint32_t(f.width + 1), 255)) at[0] = uint8_t(*v);
      }
    }
    for (const Reserved& r : layout.reserved) {
      const toml::node* n = reserved ? reserved->get(std::to_string(r.offset)) : nullptr;
      if (!n) continue;
      std::string name = "reserved." + std::to_string(r.offset);
      if (auto data = hex(*n, name)) {
        // Shorter data fills the run from its start; the rest keeps the defaults.
        if (data->size() > r.size) {
          fail(lineOf(*n), name, "too long: " + std::to_string(data->size()) + " bytes, at most " + std::to_string(r.size));
        } else {
          std::copy(data->begin(), data->end(), bytes + r.offset);
        }
      }
    }
    // Addresses are read last and overwrite the part fields; giving a part field as well is
    // refused below.
    for (const AddressGroup& g : kAddresses) {
      const toml::node* n = addressNames.count(g.name) ? t.get(g.name) : nullptr;
      if (!n) continue;
      // A part given on its own passes the first pass as a layout field, so this check is what
      // refuses the address and its parts side by side.
      if (t.get(g.zone) || t.get(g.net) || t.get(g.node) || (g.point && t.get(g.point))) {
        fail(lineOf(*n), g.name,
             std::string("given beside ") + g.zone + ", " + g.net + " or " + g.node + ": write the address once");
        continue;
      }
      // Zeroed first, so an address without a point stores point 0.
      uint16_t parts[4] = {0, 0, 0, 0};
      auto v = n->value_exact<std::string>();
      if (!v || !parseAddress(*v, parts, g.point != nullptr)) {
        fail(lineOf(*n), g.name,
             g.point ? "not an address: write zone:net/node or zone:net/node.point in double quotes, as in \"1:2/5\""
                     : "not an address: write zone:net/node in double quotes, as in \"1:2/5\"");
        continue;
      }
      storeNumber(bytes + layout.field(g.zone)->offset, Kind::u16, parts[0]);
      storeNumber(bytes + layout.field(g.net)->offset, Kind::u16, parts[1]);
      storeNumber(bytes + layout.field(g.node)->offset, Kind::u16, parts[2]);
      if (g.point) storeNumber(bytes + layout.field(g.point)->offset, Kind::u16, parts[3]);
    }
  }

  // "zone:net/node", with ".point" when `point`, each 0..65535.
  static bool parseAddress(std::string_view s, uint16_t parts[4], bool point) {
    // At most five digits keeps `v` at or below 99999, so it cannot overflow before the 65535
    // check.
    auto number = [](std::string_view digits, uint16_t& out) {
      if (digits.empty() || digits.size() > 5) return false;
      uint32_t v = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint32_t(c - '0');
      }
      out = uint16_t(v);
      return v <= 65535;
    };
    size_t colon = s.find(':'), slash = s.find('/');
    // The colon must come before the slash: "1/2:3" is refused.
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
    std::string_view node = s.substr(slash + 1);
    size_t dot = node.find('.');
    // A dot is refused outright for a group without a point.
    if (dot != std::string_view::npos && !point) return false;
    // "2:280/5.1" splits into 2, 280, 5 and 1. An empty part, as in "1:/5", fails because each
    // part needs at least one digit.
    return number(s.substr(0, colon), parts[0]) && number(s.substr(colon + 1, slash - colon - 1), parts[1]) &&
           number(node.substr(0, dot), parts[2]) &&
           (dot == std::string_view::npos || number(node.substr(dot + 1), parts[3]));
  }

 private:
  std::vector<ConfigTextError>& errors_;
};

// The field named on a line of the text, for an error toml++ reports there.
std::string fieldOnLine(std::string_view text, size_t line) {
  // Skips the lines before the given 1-based line.
  for (size_t n = 1; n < line && !text.empty(); ++n) {
    size_t nl = text.find('\n');
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  std::string_view s = text.substr(0, text.find('\n'));
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // A table header is taken through its closing bracket, a key up to its "=", and either is cut to
  // 40 characters.
  size_t end = s.front() == '[' ? s.find(']') : s.find('=');
  if (!s.empty() && s.front() == '[' && end != std::string_view::npos) ++end;
  s = s.substr(0, std::min(end, size_t(40)));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  // When nothing is found there, "(text)" names the place.
  return s.empty() ? "(text)" : std::string(s);
}

}  // namespace

// Writes in a fixed order: [config] with its tail, the used compressor and tagline slots, then
// when CARRACK.BBS exists its tail and each host followed by its areas.
void writeConfigText(const HomeFiles& files, std::ostream& out, bool exact) {
  out << "# Carrack configuration: CARRACK.CFG, CARRACK.BBS and the area files, in TOML.\n"
         "# Import with: rigging --import FILE  (the form: docs/configtext.md)\n";
  TomlWriter w(out, exact);
  const std::string& cfg = files.config;
  out << "\n[config]\n";
  w.record("config", configLayout(), asBytes(cfg));
  // Bytes past the configuration record are kept in [config] as its trailing key.
  if (cfg.size() > ConfigRecord::kSize) w.trailing(std::string_view(cfg).substr(ConfigRecord::kSize));
  for (int k = 1; k <= 4; ++k) {
    const uint8_t* at = asBytes(cfg, ConfigRecord::kCompressorsAt + CompressorEntry::kSize * size_t(k - 1));
    // An all-zero slot is left out of the text.
    if (allZero(at, CompressorEntry::kSize)) continue;
    out << "\n[compressor." << k << "]\n";
    w.record("compressor", compressorLayout(), at);
  }
  for (int n = 1; n <= 10; ++n) {
    const uint8_t* at = asBytes(cfg, ConfigRecord::kTaglinesAt + TaglinePair::kSize * size_t(n - 1));
    if (allZero(at, TaglinePair::kSize)) continue;
    out << "\n[tagline." << n << "]\n";
    w.record("tagline", taglineLayout(), at);
  }
  // With no host file, no host and no area is written.
  if (!files.hostFileExists) return;
  const std::string& hosts = files.hostFile;
  // Rounded down to whole records: two and a half records give two, and the half goes to the
  // [hostfile] trailing key.
  size_t whole = hosts.size() / HostRecord::kSize * HostRecord::kSize;
  // CARRACK.BBS without a whole record still exists.
  if (whole == 0 || whole < hosts.size()) {
    out << "\n[hostfile]\n";
    w.trailing(std::string_view(hosts).substr(whole));
  }
  // Sets and maps, not searches per host: thousands of hosts stay fast.
  std::set<std::string> written;
  std::vector<std::string> ids = hostIds(hosts);
  std::map<std::string, const AreaFileBytes*> areaOf;
  // emplace keeps the first area file of each bbsId.
  for (const AreaFileBytes& a : files.areaFiles) areaOf.emplace(a.bbsId, &a);
  for (size_t i = 0; i < ids.size(); ++i) {
    out << "\n[[host]]\n";
    w.record("host", hostLayout(), asBytes(hosts, i * HostRecord::kSize));
    auto found = areaOf.find(ids[i]);
    const AreaFileBytes* area = found == areaOf.end() ? nullptr : found->second;
    // Areas are written only under the first host of an ID. Later hosts of that ID get only their
    // [[host]] table, which the reader needs, since it refuses a second set of areas for one ID.
    if (!area || !area->exists || !written.insert(ids[i]).second) continue;
    size_t areaWhole = area->bytes.size() / AreaRecord::kSize * AreaRecord::kSize;
    // Same rule as the host file: a [host.areafile] table for an empty area file or a partial last
    // record.
    if (areaWhole == 0 || areaWhole < area->bytes.size()) {
      out << "\n[host.areafile]\n";
      w.trailing(std::string_view(area->bytes).substr(areaWhole));
    }
    for (size_t at = 0; at < areaWhole; at += AreaRecord::kSize) {
      out << "\n[[host.area]]\n";
      w.record("area", areaLayout(), asBytes(area->bytes, at));
    }
  }
}

std::string configText(const HomeFiles& files, bool exact) {
  std::ostringstream out;
  writeConfigText(files, out, exact);
  return out.str();
}

bool parseTomlConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors,
                         bool& syntaxOk) {
  // All outputs are reset first, so nothing from an earlier call stays in them.
  errors.clear();
  files = HomeFiles{};
  syntaxOk = false;
  toml::table root;
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    size_t line = e.source().begin.line;
    errors.push_back({line, fieldOnLine(text, line), std::string(e.description())});
    return false;
  }
  syntaxOk = true;
  TomlReader r(errors);

  ConfigRecord config;
  std::string configTrailing;
  bool haveHostFile = false;
  std::string hostTrailing;
  struct HostInText {
    HostRecord record;
    size_t line;
  };
  std::vector<HostInText> hosts;
  struct AreaFile {
    size_t line;  // of the host that holds the areas
    std::string bytes;
  };
  std::map<std::string, AreaFile> areaFiles;

  // Unknown top-level tables are reported, but reading goes on with the known ones.
  for (auto&& [key, node] : root) {
    std::string_view k = key.str();
    size_t line = key.source().begin.line ? key.source().begin.line : lineOf(node);
    if (k != "config" && k != "compressor" && k != "tagline" && k != "hostfile" && k != "host") {
      r.fail(line, std::string(k), "unknown table (config, compressor.N, tagline.N, hostfile, host)");
    }
  }
  if (const toml::node* n = root.get("config")) {
    if (const toml::table* t = n->as_table()) {
      r.record(*t, "[config]", configLayout(), config.data(), {"trailing"});
      configTrailing = r.trailing(*t, SIZE_MAX);
    } else {
      r.fail(lineOf(*n), "config", "write the configuration as a [config] table");
    }
  } else {
    // A missing [config] is reported at the last line, counted as the number of newlines and at
    // least 1.
    size_t last = size_t(std::count(text.begin(), text.end(), '\n'));
    r.fail(std::max<size_t>(last, 1), "[config]", "missing: the text has no [config] table");
  }
  struct Slots {
    const char* name;
    int count;
  };
  for (Slots s : {Slots{"compressor", 4}, Slots{"tagline", 10}}) {
    const toml::node* n = root.get(s.name);
    if (!n) continue;
    const toml::table* t = n->as_table();
    if (!t) {
      r.fail(lineOf(*n), s.name, std::string("write each as [") + s.name + ".N], N from 1 to " + std::to_string(s.count));
      continue;
    }
    for (auto&& [key, node] : *t) {
      std::string name = std::string(s.name) + "." + std::string(key.str());
      int slot = 0;
      // The key must equal "1" to "count" exactly, so "01", or "5" for a compressor, finds no
      // slot.
      for (int i = 1; i <= s.count; ++i) {
        if (key.str() == std::to_string(i)) slot = i;
      }
      const toml::table* record = node.as_table();
      size_t line = key.source().begin.line ? key.source().begin.line : lineOf(node);
      if (slot == 0 || !record) {
        r.fail(line, "[" + name + "]", std::string("needs a number from 1 to ") + std::to_string(s.count));
        continue;
      }
      // The count tells the two kinds apart: 4 for compressors, 10 for taglines.
      if (s.count == 4) {
        CompressorEntry e;
        r.record(*record, "[" + name + "]", compressorLayout(), e.data(), {});
        config.setCompressor(slot, e);
      } else {
        TaglinePair p;
        r.record(*record, "[" + name + "]", taglineLayout(), p.data(), {});
        config.setTagline(slot, p);
      }
    }
  }
  if (const toml::node* n = root.get("hostfile")) {
    if (const toml::table* t = n->as_table()) {
      haveHostFile = true;
      // With an empty layout nothing is written through the null pointer; the call only reports
      // any key besides trailing.
      r.record(*t, "[hostfile]", emptyLayout(), nullptr, {"trailing"});
      hostTrailing = r.trailing(*t, HostRecord::kSize - 1);
    } else {
      r.fail(lineOf(*n), "hostfile", "write it as a [hostfile] table");
    }
  }
  if (const toml::node* n = root.get("host")) {
    const toml::array* list = n->as_array();
    // A single [host] table, or a host key that is not an array of tables, is refused.
    if (!list || !list->is_array_of_tables()) {
      r.fail(lineOf(*n), "[host]", "write each host as [[host]]");
    } else {
      for (const toml::node& element : *list) {
        // Not null here, since the array was checked to hold only tables.
        const toml::table& t = *element.as_table();
        // The line starts as the table's own line and moves to the bbsId line when that key is
        // given.
        HostInText h{HostRecord::fresh(), lineOf(t)};
        r.record(t, "[[host]]", hostLayout(), h.record.data(), {"area", "areafile"});
        // A type-2 packet host sends lost echomail and netmail nowhere
        // until the sysop names their conferences.
        if (h.record.conversionMethod() == 3) {
          // Only keys absent from the text get 65535, so a value the text gives wins.
          if (!t.get("lostMsgsConf")) h.record.setLostMsgsConf(65535);
          if (!t.get("netmailConf")) h.record.setNetmailConf(65535);
        }
        const toml::node* id = t.get("bbsId");
        // Read from the filled record; without a bbsId key this is the fresh record's value.
        std::string value = h.record.bbsId();
        if (!id) {
          r.fail(lineOf(t), "bbsId", "missing: every [[host]] needs its bbsId");
        } else {
          h.line = lineOf(*id);
          if (std::any_of(value.begin(), value.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
            r.fail(h.line, "bbsId", "lower-case letters: the converters look host IDs up in upper case");
          } else if (value.find_first_of("/\\") != std::string::npos) {
            r.fail(h.line, "bbsId", "a host ID names its area file and cannot hold / or \\");
          }
        }
        const toml::node* areas = t.get("area");
        const toml::node* areaFile = t.get("areafile");
        if (areas || areaFile) {
          // The error line points at the area file table when there is one, else at the areas.
          const toml::node& first = areaFile ? *areaFile : *areas;
          // Area files are keyed by the host's bbsId; only the first host of an ID fills one.
          auto [it, fresh] = areaFiles.try_emplace(value, AreaFile{h.line, {}});
          if (!fresh) {
            r.fail(lineOf(first), "[host.area]",
                   "the areas of " + value + " are given already under the host on line " +
                       std::to_string(it->second.line));
          } else if (!idNamesFile(value)) {
            r.fail(lineOf(first), "[host.area]", "a host without a bbsId that names a file has no area file");
          }
          std::string trailing;
          if (areaFile) {
            if (const toml::table* at = areaFile->as_table()) {
              r.record(*at, "[host.areafile]", emptyLayout(), nullptr, {"trailing"});
              trailing = r.trailing(*at, AreaRecord::kSize - 1);
            } else {
              r.fail(lineOf(*areaFile), "areafile", "write it as a [host.areafile] table");
            }
          }
          if (areas) {
            const toml::array* al = areas->as_array();
            if (!al || !al->is_array_of_tables()) {
              r.fail(lineOf(*areas), "area", "write each area as [[host.area]]");
            } else {
              for (const toml::node& a : *al) {
                const toml::table& at = *a.as_table();
                AreaRecord record = AreaRecord::fresh(h.record.defaultAttributes());
                if (!at.get("confNumber")) r.fail(lineOf(at), "confNumber", "missing: every [[host.area]] needs its confNumber");
                r.record(at, "[[host.area]]", areaLayout(), record.data(), {});
                // Areas of a refused second host are still read, so their own errors are reported,
                // but their bytes are not kept.
                if (fresh) it->second.bytes.append(reinterpret_cast<const char*>(record.data()), AreaRecord::kSize);
              }
            }
          }
          // The tail of partial bytes follows the whole area records.
          if (fresh) it->second.bytes += trailing;
        }
        hosts.push_back(h);
      }
    }
  }

  // The converters take the first host of an ID and method: a second one
  // would never be used. Blank records (no ID) are never used at all.
  std::map<std::pair<std::string, uint8_t>, size_t> hostKeys;
  // Hosts clash only on the same ID and the same conversionMethod; one ID with two methods is
  // allowed.
  for (const HostInText& h : hosts) {
    if (h.record.bbsId().empty()) continue;
    auto [it, fresh] = hostKeys.emplace(std::make_pair(h.record.bbsId(), h.record.conversionMethod()), h.line);
    if (!fresh) {
      r.fail(h.line, "bbsId",
             "duplicate host: " + h.record.bbsId() + " with conversionMethod " +
                 std::to_string(h.record.conversionMethod()) + " is already on line " + std::to_string(it->second));
    }
  }
  if (r.failed()) {
    // Errors arrive table by table, not in line order; the stable sort puts them in line order and
    // keeps the order of errors on the same line.
    std::stable_sort(errors.begin(), errors.end(),
                     [](const ConfigTextError& a, const ConfigTextError& b) { return a.line < b.line; });
    if (errors.size() > kMaxConfigTextErrors) errors.resize(kMaxConfigTextErrors);
    return false;
  }

  // The files are built only after a reading without errors.
  files.config.assign(reinterpret_cast<const char*>(config.data()), ConfigRecord::kSize);
  files.config += configTrailing;
  // The host file exists when the text has [hostfile] or at least one host.
  files.hostFileExists = haveHostFile || !hosts.empty();
  for (const HostInText& h : hosts) files.hostFile.append(reinterpret_cast<const char*>(h.record.data()), HostRecord::kSize);
  files.hostFile += hostTrailing;
  std::vector<std::string> ids;
  for (const HostInText& h : hosts) ids.push_back(h.record.bbsId());
  // The callback gives the area bytes read for an ID, or null when the text had none for it.
  textform::listAreaFiles(ids, files, [&](const std::string& id) -> std::string* {
    auto it = areaFiles.find(id);
    return it == areaFiles.end() ? nullptr : &it->second.bytes;
  });
  return true;
}

}  // namespace carrack
