#include "qwk/unclaimedreport.h"

#include <string>

#include "core/frame/runframe.h"
#include "qwk/qwkindex.h"

namespace carrack {

void reportConferencesWithoutArea(std::string_view directory, const std::set<uint32_t>& claimed,
                                  std::string_view notDone) {
  for (const UnclaimedIndex& u : unclaimedIndexes(directory, claimed)) {
    statusLine("! No area for conference # " + std::to_string(u.conference) + " - " + std::to_string(u.messages) +
               " messages not " + std::string(notDone));
  }
}

}  // namespace carrack
