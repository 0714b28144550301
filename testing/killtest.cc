/*
 * Kills a converter at chosen moments and checks that a rerun repairs its home.
 * killAtRandomInstants first times one whole run. A KillSchedule then draws kill instants within
 * the shortest complete run seen, takes each outcome back through ran and measured, and counts
 * rounds through roundDone. killAtCommitSteps instead asks the program to stop itself at named
 * steps through CARRACK_KILL_AT. Both work on fresh copies of a pristine home under scratch and
 * stop at the first failed rerun or gtest failure.
 */
#include "testing/killtest.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace carrack::testing {

int killRounds(int fallback) {
  const char* v = getenv("CARRACK_KILL_ROUNDS");
  // A missing, zero, negative or non-numeric value gives the fallback: "0" or "abc" yields 20 by
  // default.
  return v && atoi(v) > 0 ? atoi(v) : fallback;
}

KillSchedule::KillSchedule(int64_t measuredMicros, int wanted, std::chrono::seconds budget)
    : shortest_(std::max<int64_t>(measuredMicros, 1)),
      wanted_(wanted),
      deadline_(std::chrono::steady_clock::now() + budget),
      seed_(std::random_device{}()),
      random_(seed_) {}

bool KillSchedule::more() const {
  if (rounds_ == 0) return true;
  // Rounds whose kills all came too late still count against a bound, so
  // a run that always finishes first cannot keep the test going.
  return midway_ < wanted_ && rounds_ < 4 * wanted_ && std::chrono::steady_clock::now() < deadline_;
}

// Inclusive at both ends: with shortest_ at 1000, any instant from 0 to 1000 can be drawn.
int64_t KillSchedule::nextInstant() { return std::uniform_int_distribution<int64_t>(0, shortest_)(random_); }

// Only ever lowers the bound, and never below 1.
void KillSchedule::measured(int64_t micros) { shortest_ = std::max<int64_t>(1, std::min(shortest_, micros)); }

void KillSchedule::ran(int exitCode) {
  // This is 137 where SIGKILL is 9; any other code, including 0 for a run the kill came too late
  // for, is not counted.
  if (exitCode == 128 + SIGKILL) ++midway_;
}

std::string KillSchedule::summary() const {
  return std::to_string(midway_) + " kills in " + std::to_string(rounds_) + " rounds hit a run in progress";
}

RunResult timedRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   int64_t& micros, const RunOptions& options) {
  auto start = std::chrono::steady_clock::now();
  RunResult r = runProgram(program, args, cwd, options);
  micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  return r;
}

KillReport killAtRandomInstants(const std::string& program, const std::vector<std::string>& args,
                                const std::string& pristine, const std::string& scratch,
                                const std::function<void(const std::string& home)>& verify) {
  namespace fs = std::filesystem;
  KillReport report;
  std::string timing = scratch + "/timing";
  // The timing run uses a copy of its own, removed once it verifies, so no round starts from its
  // leftovers.
  fs::copy(pristine, timing, fs::copy_options::recursive);
  int64_t wholeMicros = 0;
  RunResult whole = timedRun(program, args, timing, wholeMicros);
  EXPECT_EQ(whole.exitCode, 0) << whole.output;
  if (whole.exitCode != 0) return report;
  verify(timing);
  fs::remove_all(timing);

  KillSchedule schedule(wholeMicros, killRounds());
  SCOPED_TRACE("seed " + std::to_string(schedule.seed()));
  // roundDone sits in the loop's increment, so a round left by break is not counted in the report.
  for (int round = 0; schedule.more(); ++round, schedule.roundDone()) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string home = scratch + "/round" + std::to_string(round);
    fs::copy(pristine, home, fs::copy_options::recursive);
    // One to three kills in a row: a rerun that is killed again resumes too.
    for (int k = 0; k <= round % 3; ++k) {
      RunOptions options;
      options.killAfterMicros = schedule.nextInstant();
      int64_t micros = 0;
      int code = timedRun(program, args, home, micros, options).exitCode;
      schedule.ran(code);
      // A first run the kill came too late for is a whole run, timed.
      if (k == 0 && code == 0) schedule.measured(micros);
    }
    RunResult rerun = runProgram(program, args, home);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    if (rerun.exitCode != 0) break;
    verify(home);
    if (::testing::Test::HasFailure()) {
      if (const char* keep = getenv("CARRACK_KEEP_FAILED")) fs::copy(home, keep, fs::copy_options::recursive);
      break;
    }
    fs::remove_all(home);
  }
  report.rounds = schedule.rounds();
  report.killedMidway = schedule.midway();
  return report;
}

const std::vector<std::string> kCommitSteps = {"staged", "sealed", "placed", "consumed", "applied"};
const std::vector<std::string> kCommitStepsWithoutOutput = {"placed", "consumed", "applied"};

std::vector<std::string> leftoverWorkFiles(const std::string& home) {
  namespace fs = std::filesystem;
  std::vector<std::string> left;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().filename().string();
    // Matches names starting with .carrack-; the paths are relative to home and come in
    // directory-iteration order.
    if (name.rfind(".carrack-", 0) == 0) left.push_back(fs::relative(it->path(), home).string());
  }
  return left;
}

CommitKillReport killAtCommitSteps(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& pristine, const std::string& scratch,
                                   const std::vector<std::string>& steps,
                                   const std::function<void(const std::string& home)>& between,
                                   const std::function<void(const std::string& home)>& verify) {
  namespace fs = std::filesystem;
  CommitKillReport report;
  for (const std::string& step : steps) {
    SCOPED_TRACE(program + " stopped at " + step);
    std::string home = scratch + "/" + step;
    // Clears whatever an earlier failed call may have left at this path, so the copy starts fresh.
    fs::remove_all(home);
    fs::copy(pristine, home, fs::copy_options::recursive);
    RunOptions options;
    options.env["CARRACK_KILL_AT"] = step;
    RunResult killed = runProgram(program, args, home, options);
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << "the run never reached " << step << "\n" << killed.output;
    // A run that ends without reaching the step still goes on to between, the rerun and verify;
    // only real stops are counted.
    if (killed.exitCode == 128 + SIGKILL) ++report.kills;
    if (between) between(home);
    RunResult rerun = runProgram(program, args, home);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    if (rerun.exitCode != 0) break;
    ++report.reruns;
    verify(home);
    EXPECT_EQ(leftoverWorkFiles(home), std::vector<std::string>{});
    if (::testing::Test::HasFailure()) break;
    fs::remove_all(home);
  }
  return report;
}

}  // namespace carrack::testing
