// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
#include "core/frame/helpswitches.h"

#include "core/frame/console.h"

namespace carrack {

const char* const kSuiteVersion = "1.20";

bool answerHelpSwitch(const std::vector<std::string>& args, std::string_view banner,
                      const std::vector<std::string>& usage) {
  if (args.size() != 1) return false;
  if (args[0] == "--version") {
    consoleLine(banner);
  } else if (args[0] == "--help" || args[0] == "-h") {
    for (const std::string& line : usage) consoleLine(line);
  } else {
    return false;
  }
  consoleFlush();
  return true;
}

}  // namespace carrack
