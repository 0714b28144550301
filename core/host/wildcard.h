// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// DOS-style wildcard matching of file names, without regard to case.
#pragma once
#include <string_view>

namespace carrack {

// True when `name` matches `pattern`: '*' matches any run of characters,
// '?' exactly one, letters compare without regard to ASCII case. As in DOS,
// "*.*" matches every name (with or without a dot) and a pattern ending in
// ".*" also matches the name without any extension ("FOO.*" matches "FOO").
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// True when the text holds '*' or '?'.
bool hasWildcards(std::string_view text);

}  // namespace carrack
