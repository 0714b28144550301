// RIGGING's main menu and its three editors of CARRACK.CFG.
#pragma once
#include <functional>
#include <string>

namespace carrack {

// The directory CARRACK.CFG's default compressors point into (where capstan
// is installed beside rigging).
void setProgramDirectory(const std::string& dir);
const std::string& programDirectory();

// The host editor behind item C; until one is set, C says that it is not
// part of this version.
void setHostEditor(std::function<void()> editor);

void mainMenu();
void editConfiguration();
void editCompressors();
void editTaglines();

}  // namespace carrack
