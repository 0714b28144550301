// capstan: the suite's archiver front.
#include <iostream>
#include <string>
#include <vector>

#include "programs/capstan/command.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return carrack::capstan::runCapstan(args, std::cout, std::cerr);
}
