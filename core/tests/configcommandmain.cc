// The configuration commands as a program of their own, for the tests that
// kill an import at random instants.
#include <iostream>

#include "core/configcommand.h"

int main(int argc, char** argv) {
  int code = carrack::runConfigCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
  return code < 0 ? 2 : code;
}
