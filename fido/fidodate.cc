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

QwkDateTime packedDateTimeOf(std::string_view dateTime) {
  // A plain layout with a one-digit hour has its ':' one place earlier:
  // a digit or blank in front tells it from a weekday all the same.
  const bool plain = (dateTime.size() >= 14 && dateTime[13] == ':') ||
                     (!dateTime.empty() && (dateTime[0] == ' ' || (dateTime[0] >= '0' && dateTime[0] <= '9')));
  // The weekday layout is the plain one four characters further on.
  std::string_view rest = plain ? dateTime : (dateTime.size() > 4 ? dateTime.substr(4) : std::string_view{});
  QwkDateTime when{qwkDateOf(rest), std::string(part(dateTime, 12, 5))};
  size_t at = 9;  // just after the year
  while (at < rest.size() && rest[at] == ' ') ++at;
  auto digit = [&](size_t i) { return i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; };
  size_t hourDigits = digit(at) ? (digit(at + 1) ? 2 : 1) : 0;
  size_t colon = at + hourDigits;
  if (hourDigits > 0 && colon < rest.size() && rest[colon] == ':' && digit(colon + 1) && digit(colon + 2)) {
    std::string hour(rest.substr(at, hourDigits));
    if (hour.size() == 1) hour = "0" + hour;
    when.time = hour + ":" + std::string(rest.substr(colon + 1, 2));
  }
  return when;
}

}  // namespace carrack
