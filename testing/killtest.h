// The kill test every converter owes: runs of the real program killed at
// random instants, then a rerun to completion, then a check of what it left.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace carrack::testing {

struct KillReport {
  int rounds = 0;
  int killedMidway = 0;  // kills that hit a run in progress
};

// Rounds from CARRACK_KILL_ROUNDS, else `fallback`.
int killRounds(int fallback = 20);

// Times one whole run of `program` `args` on a copy of the home `pristine`
// and checks it with `verify`; then, round after round, copies `pristine`
// afresh under `scratch`, kills one to three runs in a row at random
// instants within that time, reruns to completion (exit code 0 expected)
// and calls `verify` on the home. gtest failures carry the seed and round.
KillReport killAtRandomInstants(const std::string& program, const std::vector<std::string>& args,
                                const std::string& pristine, const std::string& scratch,
                                const std::function<void(const std::string& home)>& verify);

}  // namespace carrack::testing
