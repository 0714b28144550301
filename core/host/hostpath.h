// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// Mapping of the suite's DOS paths onto the Linux file system.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace carrack {

// The path with every '\' turned into '/'. A leading drive letter ("C:")
// is dropped: "C:\BBS\X" becomes "/BBS/X", "C:X" becomes "X".
std::string hostPath(std::string_view dosPath);

// The path of an existing file or directory, found by looking up every
// component without regard to case (exact match first, else the first match
// in directory order). Empty when some component does not exist.
std::optional<std::string> resolveExisting(std::string_view dosPath);

// The path to create a file under: the directory part resolved as above, the
// final name as an existing entry spells it when one matches, otherwise as
// given.
std::string resolveForCreate(std::string_view dosPath);

// The entries of one directory, read once, for finding many names in it
// without a search of the directory for each: the same answer as
// resolveForCreate(directory + name) for a name without a directory part.
class DirectoryNames {
 public:
  // `hostDir` is a host path; empty for the current directory.
  explicit DirectoryNames(std::string hostDir);
  std::string pathFor(std::string_view name);

 private:
  std::string dir_;
  std::unordered_map<std::string, std::string> names_;  // upper-cased -> first spelling
  bool loaded_ = false;
};

// DOS error number for an errno met on `dosPath`: 2 file not found,
// 3 path not found (a missing or non-directory component), 5 access denied;
// any other error by its errno value.
int dosErrorFor(int err, std::string_view dosPath);

}  // namespace carrack
