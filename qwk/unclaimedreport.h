#pragma once
// One log line for each conference of an unpacked packet that no area
// record takes, so that no message leaves a run without a trace.
#include <cstdint>
#include <set>
#include <string_view>

namespace carrack {

// `notDone` ends the line: "imported", "converted".
void reportConferencesWithoutArea(std::string_view directory, const std::set<uint32_t>& claimed,
                                  std::string_view notDone);

}  // namespace carrack
