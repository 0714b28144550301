// MOORING: the echomail of type-2 packets from the local mailer into the
// host's REP packet.
#pragma once
#include <string>
#include <vector>

namespace carrack {

// The whole program after the program name; returns the exit code.
int runMooring(std::vector<std::string> args);

}  // namespace carrack
