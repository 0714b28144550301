// capstan a: packing files into a new or existing archive.
#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "programs/capstan/outcome.h"

namespace carrack::capstan {

struct PackRequest {
  std::string archive;             // DOS path, looked up without regard to case
  std::vector<std::string> files;  // DOS paths; wildcards in the last component
  std::string format = "zip";      // one of packFormatNames()
};

// Packs the files under their bare names. Wildcards select regular files that
// are not hidden. Members of an existing archive stay, except those whose
// name equals a new member's without regard to case, which are replaced. The
// archive is written in `format` under a temporary name beside it and renamed
// into place at the end, so a failure leaves the old archive as it was.
// Writes "Adding NAME" or "Replacing NAME" per file to `out`.
Outcome packArchive(const PackRequest& request, std::ostream& out);

// True for a format name packArchive takes (case ignored).
bool isPackFormat(std::string_view name);

// The format names, blank-separated, for the usage text.
std::string packFormatNames();

}  // namespace carrack::capstan
