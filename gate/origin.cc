/*
 * Formats FidoNet addresses, chooses the gateway's address, reads the parenthesized address ending
 * an origin line, and builds origin lines of at most 79 characters that keep a tagline's own
 * address or add the gateway's.
 */
#include "gate/origin.h"

namespace carrack {
namespace {

constexpr std::string_view kOriginStart = " * Origin: ";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number of at most five digits at `at`; false when there
// is none or it does not fit 16 bits.
bool readNumber(std::string_view s, size_t& at, uint16_t& value) {
  size_t start = at;
  uint32_t v = 0;
  while (at < s.size() && isDigit(s[at]) && at - start < 5) v = v * 10 + uint32_t(s[at++] - '0');
  // A digit right after five read fails the whole number: "123456" is rejected, not read as 12345.
  if (at == start || v > 65535 || (at < s.size() && isDigit(s[at]))) return false;
  value = uint16_t(v);
  return true;
}

// Every trailing byte of value 32 or below is dropped, control characters included.
std::string_view trimmedRight(std::string_view s) {
  while (!s.empty() && uint8_t(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string addressText(const FtnAddress& a) {
  std::string s = std::to_string(a.zone);
  s += ':';
  s += std::to_string(a.net);
  s += '/';
  s += std::to_string(a.node);
  if (a.point != 0) {
    s += '.';
    s += std::to_string(a.point);
  }
  return s;
}

FtnAddress gatewayAddress(const ConfigRecord& cfg, const HostRecord& h) {
  if (cfg.gatewayZone() != 0) return {cfg.gatewayZone(), cfg.gatewayNet(), cfg.gatewayNode(), cfg.gatewayPoint()};
  return {h.hostZone(), h.hostNet(), h.hostNode(), 0};
}

std::optional<FtnAddress> trailingAddress(std::string_view text) {
  text = trimmedRight(text);
  if (text.empty() || text.back() != ')') return std::nullopt;
  size_t open = text.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  // The text between the last '(' and the closing ')': for "BBS (2:250/30)" it is "2:250/30".
  std::string_view inner = text.substr(open + 1, text.size() - open - 2);
  // A domain after '@' (2:250/30@fidonet) is allowed and not kept.
  size_t at = inner.find('@');
  if (at != std::string_view::npos) inner = inner.substr(0, at);
  FtnAddress a;
  size_t i = 0;
  if (!readNumber(inner, i, a.zone) || i >= inner.size() || inner[i++] != ':') return std::nullopt;
  if (!readNumber(inner, i, a.net) || i >= inner.size() || inner[i++] != '/') return std::nullopt;
  if (!readNumber(inner, i, a.node)) return std::nullopt;
  // The point is optional, but anything after the node must be '.' and a number, and nothing may
  // follow.
  if (i < inner.size()) {
    if (inner[i++] != '.' || !readNumber(inner, i, a.point)) return std::nullopt;
  }
  if (i != inner.size()) return std::nullopt;
  return a;
}

std::string originLine(std::string_view tagline, const FtnAddress& gateway) {
  std::string_view text = trimmedRight(tagline);
  std::string address;
  if (std::optional<FtnAddress> own = trailingAddress(text)) {
    // The own address is kept as written, domain included, from its '(' on.
    address = std::string(text.substr(text.rfind('(')));
    text = trimmedRight(text.substr(0, text.rfind('(')));
  } else {
    address = '(';
    address += addressText(gateway);
    address += ')';
  }
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // The free text and the blank before the address share what is left.
  const size_t fixed = kOriginStart.size() + address.size() + 1;
  // Example: with address "(2:250/30)", fixed is 11 + 10 + 1 = 22, so up to 57 free characters fit
  // and the line is at most 79.
  const size_t room = fixed < kOriginLineMax ? kOriginLineMax - fixed : 0;
  std::string free(trimmedRight(text.substr(0, room)));
  std::string line(kOriginStart);
  line += free;
  if (!free.empty()) line += ' ';
  line += address;
  return line;
}

}  // namespace carrack
