// CONTROL.DAT of a QWK packet: the BBS, the user and the conference list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace carrack {

// Writes config().workDir() + "CONTROL.DAT" afresh, CR LF lines: the host's
// bbsName, the BBS ID of the run, the clock, the user name in proper case,
// `messageCount`, and the conferences of <BBS_ID>.PNT in the current
// directory (none when it is missing). False when the file cannot be
// created or a write comes up short.
bool writeControlFile(uint32_t messageCount);
// The same into the directory `dir` (ending with its separator).
bool writeControlFile(uint32_t messageCount, const std::string& dir);

// A conference the run wrote messages into that no area record names.
struct ExtraConference {
  uint16_t number;
  std::string name;
};
// The same, with `extra` listed after the area records (those whose number
// an area record has are left out) and counted with them.
bool writeControlFile(uint32_t messageCount, const std::string& dir, const std::vector<ExtraConference>& extra);

}  // namespace carrack
