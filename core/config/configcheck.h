// core/config: the room of configuration: the store, the home's files, their text form and check.
// What in a home's configuration will make a run fail or lose mail,
// found before a run meets it: one line per fault.
#pragma once
#include <string>
#include <vector>

#include "core/config/homefiles.h"

namespace carrack {

// The faults of the files (paths are looked up from the current directory,
// programs in PATH as the converters start them). Empty when clean.
std::vector<std::string> checkConfiguration(const HomeFiles& files);

// Reads the home in the current directory and checks it; a configuration
// that cannot be read is one fault line.
std::vector<std::string> checkHome();

}  // namespace carrack
