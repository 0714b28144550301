// What a capstan run ends with: the exit code and, on failure, a one-line
// reason for standard error.
#pragma once
#include <string>

namespace carrack::capstan {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 2;    // arguments missing or wrong: the suite's code for a wrong command line
constexpr int kExitArchive = 1;  // archive missing, not an archive, or damaged
constexpr int kExitFile = 3;     // a file to add, the destination or the new archive failed
constexpr int kExitRefused = 4;  // members refused for safety; everything else was unpacked
constexpr int kExitLimit = 5;    // the archive was refused: it unpacks past a limit

struct Outcome {
  int exitCode = kExitOk;
  std::string reason;  // empty on success
};

inline Outcome failure(int exitCode, std::string reason) { return {exitCode, std::move(reason)}; }

}  // namespace carrack::capstan
