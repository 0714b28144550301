// GALLEON: a QWK packet of one QWK system into a REP packet for the other,
// every message renumbered into the other system's conference.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "qwk/qwkheader.h"

namespace carrack {

// The body of a message as GALLEON sends it on: unless it already went
// through a network (netTag '*') and `tagAll` is off, its trailing NULs,
// blanks and line ends removed and the tagline closing it (the tagline line
// alone when the body ends with a tear line, else the tear form first),
// netTag set to '*'; then padded with spaces to whole blocks.
std::string galleonBody(std::string body, QwkMessageHeader& header, std::string_view tagline, bool tagAll);

// The whole program after the program name; returns the exit code.
int runGalleon(std::vector<std::string> args);

}  // namespace carrack
