#include "gate/longfields.h"

namespace carrack {
namespace {

constexpr char kLineEnd = '\xE3';
// A header line longer than this is not one.
constexpr size_t kLineMax = 160;

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (upper(s[i]) != upper(prefix[i])) return false;
  }
  return true;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= 32) s.remove_suffix(1);
  return std::string(s);
}

// True when `value` is the whole text of `field` or carries it on.
bool extends(std::string_view value, std::string_view field) {
  std::string f = trimmed(field);
  return !f.empty() && value.size() >= f.size() && startsWithNoCase(value, f);
}

}  // namespace

std::string qwkeLines(std::string_view to, std::string_view from, std::string_view subject) {
  std::string lines;
  auto add = [&](const char* name, std::string_view value) {
    if (value.size() <= kQwkFieldWidth) return;
    lines += name;
    // The line stays one line whatever the value holds.
    for (char c : value) lines += (uint8_t(c) < 32 || c == kLineEnd || c == '\x8D') ? ' ' : c;
    lines += kLineEnd;
  };
  add("To: ", to);
  add("From: ", from);
  add("Subject: ", subject);
  return lines;
}

LongFields takeLongFields(std::string_view body, const QwkMessageHeader& header) {
  LongFields f;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find(kLineEnd, at);
    if (end == std::string_view::npos || end - at > kLineMax) break;
    std::string_view line = body.substr(at, end - at);
    std::string value;
    std::string* slot = nullptr;
    if (startsWithNoCase(line, "To:")) {
      value = trimmed(line.substr(3));
      if (extends(value, header.toName())) slot = &f.to;
    } else if (startsWithNoCase(line, "From:")) {
      value = trimmed(line.substr(5));
      if (extends(value, header.fromName())) slot = &f.from;
    } else if (startsWithNoCase(line, "Subject:")) {
      value = trimmed(line.substr(8));
      if (extends(value, header.subject())) slot = &f.subject;
    } else if (startsWithNoCase(line, "\xFF@SUBJECT:") || startsWithNoCase(line, "@SUBJECT:")) {
      std::string_view rest = line.substr(line.find(':') + 1);
      // 60 characters and a flag letter after them.
      if (rest.size() == 61) rest.remove_suffix(1);
      value = trimmed(rest);
      if (extends(value, header.subject())) slot = &f.subject;
    }
    if (!slot) break;
    // The first of two lines for one field stands.
    if (slot->empty()) *slot = value;
    at = end + 1;
    f.length = at;
  }
  // Readers set their header lines off from the text with a blank line.
  if (f.length > 0 && f.length < body.size() && body[f.length] == kLineEnd) ++f.length;
  return f;
}

}  // namespace carrack
