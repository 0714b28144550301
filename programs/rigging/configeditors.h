// The three editors of CARRACK.CFG: user name and directories, the
// compressors, the network taglines. Each loads the file afresh and writes
// it back whole unless left with Esc.
#pragma once
#include <string>

namespace carrack {

// The directory CARRACK.CFG's default compressors point into (where capstan
// is installed beside rigging).
void setProgramDirectory(const std::string& dir);
const std::string& programDirectory();

void editConfiguration();
void editCompressors();
void editTaglines();

}  // namespace carrack
