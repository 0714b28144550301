#pragma once
// One log line for each conference of an unpacked packet that no area
// record takes, so that no message leaves a run without a trace; and, for a
// packet taken again once such a conference has an area, the messages the
// first conversion took.
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "qwk/messageclaims.h"
#include "qwk/messagereader.h"

namespace carrack {

// `notDone` ends the line: "imported", "converted". With `only`, the
// conferences outside it are passed over. Returns the conferences
// reported, in ascending order.
std::vector<uint32_t> reportConferencesWithoutArea(std::string_view directory, const std::set<uint32_t>& claimed,
                                                   std::string_view notDone,
                                                   const std::set<uint32_t>* only = nullptr);

// Claims in `claims` every message that the conference indexes in
// `directory` list, except those of the conferences `except` (headers read
// with the body limit `bodyLimit`): what a packet's first conversion took,
// when `except` are the conferences it left unclaimed.
void claimConferencesOtherThan(std::string_view directory, QwkMessageReader& messages, MessageClaims& claims,
                               const std::set<uint32_t>& except, int32_t bodyLimit);

}  // namespace carrack
