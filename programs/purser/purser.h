// PURSER: the conference listing of a host's area file.
#pragma once
#include <string>
#include <vector>

namespace carrack {

// The listing's line for one area: name padded to 30, the conference number
// right-aligned in 10 columns, 6 blanks, the area path.
std::string conferenceLine(const std::string& areaName, unsigned confNumber, const std::string& areaPath);

// Lines 1 to 4 of the listing for host `id`.
std::vector<std::string> listingHeader(const std::string& id, const std::string& date, const std::string& time);

// The whole program after the program name; returns the exit code.
int runPurser(const std::vector<std::string>& args);

}  // namespace carrack
