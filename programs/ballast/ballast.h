// BALLAST: the echomail of type-2 packets into a QWK packet for a QWK
// reader or BBS.
#pragma once
#include <string>
#include <vector>

namespace carrack {

// The whole program after the program name; returns the exit code.
int runBallast(std::vector<std::string> args);

}  // namespace carrack
