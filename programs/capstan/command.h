// The capstan command line: "a" packs, "x" unpacks.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace carrack::capstan {

// Runs one command (the arguments after the program name). Progress lines go
// to `out`; a failure's one-line reason, or the usage text, to `err`.
// Returns the exit code (outcome.h).
int runCapstan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string usageText();

// The line --version prints.
std::string bannerText();

}  // namespace carrack::capstan
