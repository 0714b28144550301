// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
// The common main of every program of the suite.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// Sets the program name, reads the file layer's settings, installs the stop
// signals, runs `body` with the command-line arguments after the program
// name, and turns every way it ends (return, RunStop, out of memory) into an
// exit code after flushing the run log and running the exit hooks.
int runMain(std::string_view programName, int argc, char** argv,
            const std::function<int(const std::vector<std::string>&)>& body);

}  // namespace carrack
