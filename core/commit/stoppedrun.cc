// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/stoppedrun.h"

#include "core/commit/outputfile.h"
#include "core/frame/runframe.h"

namespace carrack {

void finishStoppedRun(std::string_view journalDos, const std::string& finishedLine,
                      const ConsumeJournal::Failure& failed, std::initializer_list<std::string> dirs) {
  bool allDone = true;
  if (ConsumeJournal::recover(journalDos, failed, allDone) == ConsumeJournal::Recovery::kCompleted) {
    statusLine(finishedLine);
  }
  for (const std::string& dir : dirs) removeStaleTemporaries(dir);
  removeStaleTemporaries("");
}

}  // namespace carrack
