// Walking a host's area file record by record, each record written back in
// place after it was worked on (the converters that move message pointers).
#pragma once
#include <functional>
#include <string_view>

#include "core/config.h"

namespace carrack {

// Opens `name` as a record file of AreaRecords (buffer of `capacity`
// records), hands each record in file order to `process`, which may change
// it, and writes it back at its place. Stops at the end of the file or at a
// read failure. False when the file cannot be opened.
bool updateAreasInPlace(std::string_view name, uint16_t capacity, const std::function<void(AreaRecord&)>& process);

}  // namespace carrack
