// CORSAIR: a host's QWK packets into one FidoNet packet of echomail, packed
// into an ArcMail bundle for the local tosser or mailer.
#pragma once
#include <string>
#include <vector>

namespace carrack {

// The whole program after the program name; returns the exit code.
int runCorsair(std::vector<std::string> args);

}  // namespace carrack
