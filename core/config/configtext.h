// core/config: the room of configuration: the store, the home's files, their text form and check.
// The configuration of a home as one plain text: UTF-8, one section per
// record, every field by its name, numbers in decimal, texts converted from
// code page 437. Bytes no field shows (stale bytes after a text, reserved
// bytes, a partial last record) are kept in compact hex lines, so that text
// made from the files gives back the same files byte for byte.
// docs/configtext.md describes the form.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/homefiles.h"

namespace carrack {

// Writes the text of the files.
void writeConfigText(const HomeFiles& files, std::ostream& out);
std::string configText(const HomeFiles& files);

struct ConfigTextError {
  size_t line = 0;    // 1-based
  std::string field;  // a field name, or the section as "[host]"
  std::string message;
  // "line <n>: <field>: <message>"
  std::string text() const;
};

// At most this many errors are collected from one text.
constexpr size_t kMaxConfigTextErrors = 20;

// Reads a text back into the files it describes. False with `errors` set
// (in line order) when anything in it is wrong; `files` is then unusable.
bool parseConfigText(std::string_view text, HomeFiles& files, std::vector<ConfigTextError>& errors);

// A text value as the form writes it: bare when that reads back the same,
// else in double quotes with \" \\ and \xHH escapes; code page 437 shown as
// UTF-8. Exposed for the tests.
std::string quotedText(std::string_view cp437);
// The reverse: the code page 437 bytes of a value. False with `message`.
bool unquotedText(std::string_view value, std::string& cp437, std::string& message);

}  // namespace carrack
