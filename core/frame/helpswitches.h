// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
// --help, -h and --version as a program's only argument. They are answered
// before anything else, so they never touch a file.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// The version every program of the suite reports.
extern const char* const kSuiteVersion;

// True when `args` (the arguments after the program name) is exactly one of
// --help, -h or --version; the usage lines or the banner line then went to
// standard output and the program ends with exit code 0.
bool answerHelpSwitch(const std::vector<std::string>& args, std::string_view banner,
                      const std::vector<std::string>& usage);

}  // namespace carrack
