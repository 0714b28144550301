// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#pragma once
// The start every converter makes: its options (--help, --version, --home,
// --quiet, --dry-run), the screen, the
// usage text when arguments are missing, then the run log with its opening
// and closing lines, the host lock, the configuration and the host, and
// last the lock of the work directory the hosts share (waited for).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

struct ConverterStart {
  std::string_view program;      // "DRYDOCK": the log's opening and closing lines
  std::string_view title;        // the banner and the screen's title
  std::string_view description;  // the screen's second line
  const std::vector<std::string>* usage = nullptr;
  size_t leastArguments = 1;     // fewer shows the usage text
  int usageExitCode = 1;
  uint8_t method = 1;            // the host's conversion method
  const std::vector<std::string>* help = nullptr;  // --help: the use on Linux
};

// The --help text of a converter: what it does and its switches, then the
// options, exit codes and files every converter shares. `ledger` names the
// file the program keeps beside the area file ("<BBS_ID>.DRY").
std::vector<std::string> converterHelp(std::string_view program, const std::vector<std::string>& about,
                                       const std::vector<std::string>& switches, int usageExitCode,
                                       std::string_view ledger);

// -1 when the run goes on (the host found and locked, runState() filled),
// else the exit code to end with. The options (--help, --home, --quiet,
// --dry-run, ...) are taken out of `args`; the BBS ID and the switches stay.
// A wrong option ends with 2 before any file is touched; --dry-run checks
// the configuration and the host, shows them and ends without writing.
int startConverter(std::vector<std::string>& args, const ConverterStart& start);

}  // namespace carrack
