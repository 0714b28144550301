#include "testing/killtest.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "testing/tempdir.h"

namespace carrack::testing {

int killRounds(int fallback) {
  const char* v = getenv("CARRACK_KILL_ROUNDS");
  return v && atoi(v) > 0 ? atoi(v) : fallback;
}

KillReport killAtRandomInstants(const std::string& program, const std::vector<std::string>& args,
                                const std::string& pristine, const std::string& scratch,
                                const std::function<void(const std::string& home)>& verify) {
  namespace fs = std::filesystem;
  KillReport report;
  std::string timing = scratch + "/timing";
  fs::copy(pristine, timing, fs::copy_options::recursive);
  auto start = std::chrono::steady_clock::now();
  RunResult whole = runProgram(program, args, timing);
  int64_t wholeMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(whole.exitCode, 0) << whole.output;
  if (whole.exitCode != 0) return report;
  verify(timing);
  fs::remove_all(timing);

  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int64_t> instant(0, wholeMicros);
  report.rounds = killRounds();
  for (int round = 0; round < report.rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string home = scratch + "/round" + std::to_string(round);
    fs::copy(pristine, home, fs::copy_options::recursive);
    // One to three kills in a row: a rerun that is killed again resumes too.
    for (int k = 0; k <= round % 3; ++k) {
      RunOptions options;
      options.killAfterMicros = instant(random);
      if (runProgram(program, args, home, options).exitCode == 128 + SIGKILL) ++report.killedMidway;
    }
    RunResult rerun = runProgram(program, args, home);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    if (rerun.exitCode != 0) break;
    verify(home);
    if (::testing::Test::HasFailure()) break;
    fs::remove_all(home);
  }
  // Most kills must have hit a run in progress, or the test proves little.
  EXPECT_GE(report.killedMidway, report.rounds / 2);
  return report;
}

}  // namespace carrack::testing
