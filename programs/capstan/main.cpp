// capstan: the suite's archiver front.
#include <iostream>
#include <string>
#include <vector>

#include "core/commit/ownerlock.h"
#include "programs/capstan/command.h"

int main(int argc, char** argv) {
  // Started by a run: its work files are the run's.
  carrack::adoptTemporaryOwner();
  std::vector<std::string> args(argv + 1, argv + argc);
  return carrack::capstan::runCapstan(args, std::cout, std::cerr);
}
