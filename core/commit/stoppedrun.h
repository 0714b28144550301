// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// What a converter does before it reads anything: the list a stopped run
// left is finished or rolled back, and the temporaries stopped runs left
// behind are removed, so every run starts from a whole state.
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/commit/consumejournal.h"

namespace carrack {

// Carries out the journal `journalDos` a stopped run left (`failed` hears
// of each step that could not be), logging `finishedLine` when there was
// one to finish; then removes the stale temporaries in each of `dirs` and
// in the home.
void finishStoppedRun(std::string_view journalDos, const std::string& finishedLine,
                      const ConsumeJournal::Failure& failed, std::initializer_list<std::string> dirs);

}  // namespace carrack
