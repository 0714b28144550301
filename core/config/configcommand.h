// core/config: the room of configuration: the store, the home's files, their text form and check.
// The configuration as text from the setup program's command line:
// --export, --import FILE and --check, run in the current directory (the
// home) before any screen is shown.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace carrack {

// `args` are the arguments after the program name. Returns the exit code:
// 0 done (--check: the configuration is clean), 1 an error or, for
// --check, faults found; -1 when `args` hold none of --export [--exact],
// --import FILE and --check. The text and the check's lines go to `out`,
// errors to `err`.
int runConfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace carrack
