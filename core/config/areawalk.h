// core/config: the room of configuration: the store, the home's files, their text form and check.
// Walking a host's area file record by record, each record written back in
// place after it was worked on (the converters that move message pointers).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/config/config.h"

namespace carrack {

enum class AreaWalk {
  kDone,         // every record was handed over and written back
  kNotOpened,    // the file could not be opened
  kWriteFailed,  // a record could not be written back
};

// Opens `name` as a record file of AreaRecords (buffer of `capacity`
// records), hands each record in file order, with its 0-based number, to
// `process`, which may change it, and writes it back at its place. Stops at
// the end of the file, at a read failure or at a failed write.
AreaWalk updateAreasInPlace(std::string_view name, uint16_t capacity,
                            const std::function<void(AreaRecord&, uint32_t)>& process);

// The same for a converter that only reads the area file: each record in
// file order, with its 0-based number, until the end or a read failure;
// nothing is written. kDone or kNotOpened.
AreaWalk readAreas(std::string_view name, uint16_t capacity,
                   const std::function<void(const AreaRecord&, uint32_t)>& process);

}  // namespace carrack
