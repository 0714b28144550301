// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#pragma once
// The start every converter makes: --help and --version, the screen, the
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
};

// -1 when the run goes on (the host found and locked, runState() filled),
// else the exit code to end with.
int startConverter(const std::vector<std::string>& args, const ConverterStart& start);

}  // namespace carrack
