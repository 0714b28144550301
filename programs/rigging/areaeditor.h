// The area editor: <BBS_ID>.PNT of one host, one AreaRecord per conference,
// with the area directory checked and the high-water mark kept in step.
#pragma once
#include "core/config/config.h"

namespace carrack {

// The host as the host editor has it on screen, saved or not.
void editAreas(const HostRecord& host);

// Puts the host's area file in conference order as the editor does when it
// is left after a write (also for the benchmark).
void sortAreas(const HostRecord& host);

}  // namespace carrack
