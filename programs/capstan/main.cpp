// capstan: the suite's archiver front.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "core/commit/ownerlock.h"
#include "programs/capstan/command.h"

int main(int argc, char** argv) {
  // Started by a run: its work files are the run's.
  carrack::adoptTemporaryOwner();
  // Member names come out of archives in UTF-8 or a code page; with a
  // UTF-8 locale libarchive turns both into UTF-8 names.
  if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "");
  std::vector<std::string> args(argv + 1, argv + argc);
  return carrack::capstan::runCapstan(args, std::cout, std::cerr);
}
