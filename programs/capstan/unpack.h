// capstan x: unpacking selected members into a directory.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "programs/capstan/outcome.h"

namespace carrack::capstan {

// How far one archive may unpack; past any of them it is refused.
struct UnpackLimits {
  uint64_t bytes = 0;    // all members together
  uint32_t ratio = 0;    // unpacked bytes per byte of the archive, counted from `ratioFrom` on
  uint64_t ratioFrom = uint64_t(1) << 20;
  uint32_t members = 0;  // entries of any kind
};

struct UnpackRequest {
  std::string archive;                // DOS path, looked up without regard to case
  std::vector<std::string> patterns;  // DOS wildcards; none selects every member
  std::string destination;            // DOS path of the directory; empty: current directory
  UnpackLimits limits;
};

// Unpacks every selected regular member under its bare file name into the
// destination (created when missing, its parent must exist), replacing files
// of the same name whatever their case that were there before. A member
// whose name another member of the archive took already (whatever its case)
// is kept under a numbered name. Links, devices and other special members
// are refused, paths inside the archive are dropped, so nothing is written
// outside the destination. An archive past one of the limits is refused
// (kExitLimit) and the files made from it are removed. Writes one line per
// member to `out`.
Outcome unpackArchive(const UnpackRequest& request, std::ostream& out);

}  // namespace carrack::capstan
