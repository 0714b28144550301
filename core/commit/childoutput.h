// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// A file that a child program (an archiver) makes by name: it is written
// under a hidden temporary name in its final directory, a name no file
// holds, and put in place by one rename once the child succeeded. Nobody
// sees it half made; one that is never committed is removed, and the next
// run removes what a killed one left (removeStaleTemporaries).
#pragma once
#include <string>
#include <string_view>

namespace carrack {

class ChildOutput {
 public:
  ChildOutput() = default;
  ~ChildOutput() { discard(); }
  ChildOutput(const ChildOutput&) = delete;
  ChildOutput& operator=(const ChildOutput&) = delete;

  // Chooses the temporary name in the directory `dosDir` (empty: the
  // current one). False with errno when that is no directory.
  bool reserve(std::string_view dosDir);
  // The temporary's Linux path, to hand to the child.
  const std::string& path() const { return temp_; }

  // Puts it in place as `leaf` in its directory only when no file of that
  // name exists; false with errno EEXIST when one does.
  bool commitNew(std::string_view leaf);
  // Puts it in place as `leaf`, replacing a file of that name (whatever its
  // letter case).
  bool commitReplacing(std::string_view leaf);

  // Removes whatever the child made.
  void discard();

 private:
  std::string dir_;   // Linux directory, empty or ending with '/'
  std::string temp_;
};

}  // namespace carrack
