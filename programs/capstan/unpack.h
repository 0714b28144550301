// capstan x: unpacking selected members into a directory.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "programs/capstan/outcome.h"

namespace carrack::capstan {

struct UnpackRequest {
  std::string archive;                // DOS path, looked up without regard to case
  std::vector<std::string> patterns;  // DOS wildcards; none selects every member
  std::string destination;            // DOS path of the directory; empty: current directory
};

// Unpacks every selected regular member under its bare file name into the
// destination (created when missing, its parent must exist), replacing files
// of the same name whatever their case. Links, devices and other special
// members are refused, paths inside the archive are dropped, so nothing is
// written outside the destination. Writes one line per member to `out`.
Outcome unpackArchive(const UnpackRequest& request, std::ostream& out);

}  // namespace carrack::capstan
