// RIGGING, the setup program: command line, terminal, main menu.
#pragma once
#include <string>
#include <vector>

namespace carrack {

// The whole program after its name: --help, -h and --version answered, then
// the main menu on the terminal. Returns the exit code.
int runRigging(const std::vector<std::string>& args);

}  // namespace carrack
