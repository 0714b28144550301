// The high-water mark message 1.MSG of an area: its replyTo field holds the
// number of the last message exported from the area.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "fido/storedmessage.h"

namespace carrack {

// The area directory (ending with its separator) + "1.msg". Lookups of an
// existing mark find it whatever the case of its name.
std::string highWaterPath(std::string_view areaPath);

// The replyTo of the mark. A mark that cannot be opened is written with 1
// and 1 is returned; a short one gives what its bytes hold (0 for bytes
// it lacks).
uint16_t readHighWater(std::string_view areaPath);

// Creates or truncates the mark and writes the message with `value` (its low
// 16 bits). When it cannot be created, reports "Unable to create echomail
// high-water: " + path and ends the run with exit code 1.
void writeHighWater(std::string_view areaPath, uint32_t value);

// The header of the mark as written: both names "Carrack v1.20", the
// subject, the clock's date-time text, replyTo and the Private and Sent bits.
StoredMessageHeader highWaterHeader(uint32_t value);

// The three parts of its text, the last ending with a NUL.
std::string highWaterText();

// The whole mark message as written: header, then text.
std::string highWaterBytes(uint32_t value);

}  // namespace carrack
