// The kill test every converter owes: runs of the real program killed at
// random instants, then a rerun to completion, then a check of what it left.
// The verdict is the check's alone: how many kills landed mid-run depends on
// the machine and is reported, never asserted.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testing/tempdir.h"

namespace carrack::testing {

struct KillReport {
  int rounds = 0;
  int killedMidway = 0;  // kills that hit a run in progress
};

// Mid-run kills wanted: CARRACK_KILL_ROUNDS, else `fallback`.
int killRounds(int fallback = 20);

// Kill instants drawn from the run time measured in the same test: within
// the shortest complete run seen so far, so a machine that speeds up or
// slows down keeps being hit mid-run. Rounds go on until the wanted number
// of kills hit a run in progress, or the rounds or the time budget run out
// (a slow machine gets fewer rounds, not a failure).
class KillSchedule {
 public:
  KillSchedule(int64_t measuredMicros, int wanted,
               std::chrono::seconds budget = std::chrono::seconds(150));
  // True while another round is wanted; the first round always is.
  bool more() const;
  // The instant for the next kill, in microseconds after the start.
  int64_t nextInstant();
  // A run that completed took this long.
  void measured(int64_t micros);
  // The outcome of a run that was to be killed: `exitCode` 128 + SIGKILL
  // means the kill hit it midway.
  void ran(int exitCode);
  void roundDone() { ++rounds_; }
  int rounds() const { return rounds_; }
  int midway() const { return midway_; }
  unsigned seed() const { return seed_; }
  // "<kills> kills in <rounds> rounds hit a run in progress" for the test log.
  std::string summary() const;

 private:
  int64_t shortest_;
  int wanted_;
  std::chrono::steady_clock::time_point deadline_;
  unsigned seed_;
  std::mt19937 random_;
  int rounds_ = 0;
  int midway_ = 0;
};

// runProgram, timed: the run's wall time in microseconds to `micros`.
RunResult timedRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                   int64_t& micros, const RunOptions& options = {});

// Times one whole run of `program` `args` on a copy of the home `pristine`
// and checks it with `verify`; then, round after round (as a KillSchedule
// wants), copies `pristine` afresh under `scratch`, kills one to three runs
// in a row at random instants, reruns to completion (exit code 0 expected)
// and calls `verify` on the home. gtest failures carry the seed and round.
KillReport killAtRandomInstants(const std::string& program, const std::vector<std::string>& args,
                                const std::string& pristine, const std::string& scratch,
                                const std::function<void(const std::string& home)>& verify);

// The commit steps a converter stops itself at when CARRACK_KILL_AT names
// one: the output staged (archiver done), the intent sealed, the output in
// place, its inputs' ledger and marks written (before the deletions), the
// list carried out (before it is removed).
extern const std::vector<std::string> kCommitSteps;
// Those of a list without an output of its own (DRYDOCK's).
extern const std::vector<std::string> kCommitStepsWithoutOutput;

struct CommitKillReport {
  int kills = 0;     // runs stopped at a commit step
  int reruns = 0;    // completing reruns checked
};

// For each step of `steps`: a fresh copy of `pristine` under `scratch`, a
// run of `program` `args` stopped at that step with SIGKILL (expected to
// reach it), then `between` (another program, a mailer taking the output
// away; may be empty), a rerun to completion (exit code 0) and `verify`;
// then no work file of the suite (".carrack-*") may be left anywhere in
// the home. No timing is involved: each kill lands at its step.
CommitKillReport killAtCommitSteps(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& pristine, const std::string& scratch,
                                   const std::vector<std::string>& steps,
                                   const std::function<void(const std::string& home)>& between,
                                   const std::function<void(const std::string& home)>& verify);

// The work files of the suite left anywhere under `home`.
std::vector<std::string> leftoverWorkFiles(const std::string& home);

}  // namespace carrack::testing
