#include "gate/qwkkludges.h"

#include <string.h>

#include <string_view>

namespace carrack {
namespace {

constexpr char kLineEnd = '\xE3';

// "@" + upper-case letters or digits + ":".
bool printableKludge(std::string_view line) {
  if (line.size() < 3 || line[0] != '@') return false;
  size_t i = 1;
  while (i < line.size() && ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9'))) ++i;
  return i > 1 && i < line.size() && line[i] == ':';
}

// The value of a kludge line after its name, blanks around it taken off;
// empty when it is not printable ASCII.
std::string valueOf(std::string_view rest) {
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\0')) rest.remove_prefix(1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\0')) rest.remove_suffix(1);
  for (char c : rest) {
    if (c < 0x20 || c > 0x7E) return {};
  }
  return std::string(rest);
}

}  // namespace

QwkKludges readQwkKludges(char* text, size_t n) {
  QwkKludges found;
  size_t at = 0;
  while (at < n) {
    const void* end = memchr(text + at, kLineEnd, n - at);
    if (!end) break;
    char* line = text + at;
    const size_t length = size_t(static_cast<const char*>(end) - line);
    std::string_view view(line, length);
    const bool hidden = length > 0 && line[0] == '\x01';
    if (!hidden && !printableKludge(view)) break;
    std::string_view word = view.substr(1);
    for (auto [name, value] : {std::pair{std::string_view("MSGID:"), &found.msgid},
                               std::pair{std::string_view("REPLY:"), &found.reply}}) {
      if (word.substr(0, name.size()) != name) continue;
      std::string v = valueOf(word.substr(name.size()));
      if (v.empty()) continue;
      // Only the first of a kind: a second would give the message two.
      if (!value->empty()) continue;
      *value = std::move(v);
      if (!hidden) line[0] = '\x01';
    }
    at += length + 1;
  }
  return found;
}

}  // namespace carrack
