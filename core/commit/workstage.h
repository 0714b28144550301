// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// A run's own directory for its work files inside a directory runs share
// (the work directory): made fresh with mode 0700 under a name nobody
// holds, never reached through a link, owned by the run (ownerlock.h), and
// removed with everything in it when the run ends, or by the next run when
// the run that made it is gone.
#pragma once
#include <string>
#include <string_view>

namespace carrack {

class WorkStage {
 public:
  WorkStage() = default;
  ~WorkStage() { remove(); }
  WorkStage(const WorkStage&) = delete;
  WorkStage& operator=(const WorkStage&) = delete;

  // Makes the directory inside `dosDir`. False with errno.
  bool make(std::string_view dosDir);
  bool made() const { return !path_.empty(); }
  // Its path, ending with '/'.
  const std::string& path() const { return path_; }
  // Removes it with all it holds.
  void remove();

 private:
  std::string path_;
};

}  // namespace carrack
