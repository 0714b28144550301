// The address the gateway speaks for on the FidoNet side, and the origin
// line that closes every echomail message it sends there: tossers and
// other gateways read the address in its parentheses back.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.h"

namespace carrack {

struct FtnAddress {
  uint16_t zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
};

// "zone:net/node", with ".point" when the point is not 0.
std::string addressText(const FtnAddress& address);

// The configuration's gateway address when its zone is set, else the
// host's address (point 0).
FtnAddress gatewayAddress(const ConfigRecord& cfg, const HostRecord& hostRecord);

// The address in parentheses at the very end of a text (trailing blanks
// ignored), as an origin line carries it; none when there is none.
std::optional<FtnAddress> trailingAddress(std::string_view text);

// The longest origin line FTS-0004 allows.
constexpr size_t kOriginLineMax = 79;

// " * Origin: " + the tagline's free text + " (" + address + ")", within
// 79 characters: the free text is cut, never the address. A tagline that
// ends with an address in parentheses keeps its own address; any other
// gets `gateway`.
std::string originLine(std::string_view tagline, const FtnAddress& gateway);

}  // namespace carrack
