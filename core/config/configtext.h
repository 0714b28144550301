// core/config: the room of configuration: the store, the home's files, their text form and check.
// The configuration of a home as one plain text in TOML: UTF-8, a table per
// record ([config], [compressor.N], [tagline.N], [[host]] with its
// [[host.area]]), every field by its name, numbers as numbers, texts
// converted from code page 437, FidoNet addresses as "zone:net/node".
// Import still reads the earlier form ("[area HOST]" sections of
// "name = value" lines). Bytes no field shows (reserved bytes, a partial
// last record) are kept in compact hex fields; the stale bytes behind a
// shortened text only in the exact export, so that text made from the
// files gives back the same files byte for byte.
// docs/configtext.md describes the form.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/homefiles.h"

namespace carrack {

// Writes the text of the files; `exact` keeps the stale bytes behind texts.
void writeConfigText(const HomeFiles& files, std::ostream& out, bool exact = false);
std::string configText(const HomeFiles& files, bool exact = false);

struct ConfigTextError {
  size_t line = 0;    // 1-based
  std::string field;  // a field name, or the table as "[host]"
  std::string message;
  // "line <n>: <field>: <message>"
  std::string text() const;
};

// At most this many errors are collected from one text.
constexpr size_t kMaxConfigTextErrors = 20;

enum class ConfigTextForm { toml, earlier };

// Reads a text back into the files it describes, in whichever form it is
// written (told in `form`). False with `errors` set (in line order) when
// anything in it is wrong; `files` is then unusable.
bool parseConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors,
                     ConfigTextForm* form = nullptr);

// The two readers. `syntaxOk` tells whether the text was TOML at all.
bool parseTomlConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors,
                         bool& syntaxOk);
bool parseEarlierConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors);

// A text value as the earlier form writes it: bare when that reads back the
// same, else in double quotes with \" \\ and \xHH escapes; code page 437
// shown as UTF-8. Exposed for the tests.
std::string quotedText(std::string_view cp437);
// The reverse: the code page 437 bytes of a value. False with `message`.
bool unquotedText(std::string_view value, std::string& cp437, std::string& message);

}  // namespace carrack
