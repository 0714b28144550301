// A full disk in one directory: a small file system (tmpfs) mounted over it,
// holding what the directory held, with the rest of its room taken by a
// hidden filler file. Once a run has failed on it, makeRoom() gives the room
// back. Mounting needs root: a test without the right skips (mounted()).
#pragma once
#include <string>

namespace carrack::testing {

class SmallDisk {
 public:
  explicit SmallDisk(std::string dir);
  ~SmallDisk();  // unmounted: what was written there goes with it
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  // The filler goes: the directory has room again. False when it cannot.
  bool makeRoom();
  // The name of the filler in the directory (hidden, so no directory
  // search of the suite lists it).
  static constexpr const char* kFiller = ".filler";

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace carrack::testing

#include <functional>
#include <vector>

namespace carrack::testing {

// One directory of a home made full for a run.
struct FullDiskCase {
  std::string dir;            // relative to the home; empty: the home itself
  bool logElsewhere = false;  // CARRACK.LOG a link to a file on another disk
  std::string namesFile;      // a regular expression a line of the run's output matches
  int exitCode = 1;           // what the failed run ends with
};

// A copy of `pristine` under `scratch`, the case's directory full, a run of
// `program` `args` (given the home by --home, its output kept outside)
// that fails with the case's exit code and a line naming the file; then
// `stopped` on the home (nothing lost, nothing consumed), the room given
// back, a rerun that completes, `verify` on the home, and no work file of
// the suite (".carrack-*") anywhere. False when no small disk can be
// mounted (no root): the caller skips.
bool fullDiskThenRoom(const std::string& program, const std::vector<std::string>& args, const std::string& pristine,
                      const std::string& scratch, const FullDiskCase& fullCase,
                      const std::function<void(const std::string& home)>& stopped,
                      const std::function<void(const std::string& home)>& verify);

}  // namespace carrack::testing
