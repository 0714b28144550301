// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// The way back for a file that a child program must find under its own name
// before the run knows it succeeded (a REP message file handed to the
// archiver): what the name held before is kept aside until the run commits,
// and put back when it fails, now or after a kill at the next run.
#pragma once
#include <string>
#include <string_view>

namespace carrack {

class ReplaceUndo {
 public:
  explicit ReplaceUndo(std::string_view dosPath);

  // Puts back what an earlier run left kept aside; nothing when none did.
  void recover();
  // Keeps what the name holds now (or that it holds nothing). False with
  // errno when that cannot be kept.
  bool save();
  // Puts it back.
  void restore() { recover(); }
  // The new contents stay: the kept copy is dropped.
  void forget();
  // True while a copy is kept (a run stopped between save and forget).
  bool pending() const;

 private:
  std::string path_;    // host path of the file
  std::string kept_;    // hard link to its former contents
  std::string absent_;  // marks that there were none
};

}  // namespace carrack
