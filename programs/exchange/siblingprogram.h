// Finding the suite's other programs: the copy installed beside the running
// program wins over one found in PATH, so that a build tree or a private
// prefix runs its own converters.
#pragma once
#include <optional>
#include <string>

namespace carrack {

// The path of the executable `name`: in the running program's directory
// when it is there, else the first one in PATH; empty when there is none.
std::optional<std::string> siblingProgram(const std::string& name);

}  // namespace carrack
