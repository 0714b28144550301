#include "fido/fidodate.h"

namespace carrack {
namespace {

// Characters `from` (1-based) to from + count - 1, as far as the text goes.
std::string_view part(std::string_view text, size_t from, size_t count) {
  if (from > text.size()) return {};
  return text.substr(from - 1, count);
}

}  // namespace

std::string qwkDateOf(std::string_view dateTime) {
  static constexpr std::string_view kMonthNames = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
  std::string name = upperCased(part(dateTime, 4, 3));
  size_t position = name.empty() ? std::string::npos : kMonthNames.find(name);
  int month = position == std::string::npos ? 0 : int(position + 1 + 2) / 3;
  std::string monthText = std::to_string(month);
  if (monthText.size() == 1) monthText = "0" + monthText;
  return monthText + "-" + std::string(part(dateTime, 1, 2)) + "-" + std::string(part(dateTime, 8, 2));
}

std::string qwkTimeOf(std::string_view dateTime) {
  std::string_view t = part(dateTime, 12, 5);
  if (t.size() == 5 && t[4] == ':') return std::string("0").append(t.substr(0, 4));
  return std::string(t);
}

QwkDateTime qwkDateTimeOf(std::string_view dateTime) {
  return {qwkDateOf(dateTime), qwkTimeOf(dateTime)};
}

}  // namespace carrack
