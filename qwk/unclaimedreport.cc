/*
 * Reports and claims the messages of conferences that have no area, using the unclaimedIndexes
 * list from qwkindex. reportConferencesWithoutArea logs one status line for each unclaimed index.
 * claimConferencesOtherThan walks every other conference's index and records in MessageClaims the
 * block span of each message whose header reads.
 */
#include "qwk/unclaimedreport.h"

#include <algorithm>
#include <string>

#include "core/frame/runframe.h"
#include "qwk/qwkindex.h"

namespace carrack {

std::vector<uint32_t> reportConferencesWithoutArea(std::string_view directory, const std::set<uint32_t>& claimed,
                                                   std::string_view notDone, const std::set<uint32_t>* only) {
  std::vector<uint32_t> reported;
  for (const UnclaimedIndex& u : unclaimedIndexes(directory, claimed)) {
    if (only && !only->count(u.conference)) continue;
    statusLine("! No area for conference # " + std::to_string(u.conference) + " - " + std::to_string(u.messages) +
               " messages not " + std::string(notDone));
    reported.push_back(u.conference);
  }
  // Sorting and unique leave each conference once, in ascending order, even if two indexes name
  // it.
  std::sort(reported.begin(), reported.end());
  reported.erase(std::unique(reported.begin(), reported.end()), reported.end());
  return reported;
}

void claimConferencesOtherThan(std::string_view directory, QwkMessageReader& messages, MessageClaims& claims,
                               const std::set<uint32_t>& except, int32_t bodyLimit) {
  // Every conference index is an unclaimed one when all are passed over as
  // claimed: what is left is what the first conversion took.
  std::set<uint32_t> none;
  std::set<uint32_t> all;
  for (const UnclaimedIndex& u : unclaimedIndexes(directory, none)) all.insert(u.conference);
  for (uint32_t conference : all) {
    if (except.count(conference)) continue;
    ConferenceIndex index;
    if (!index.open(directory, conference)) continue;
    int32_t block;
    QwkMessageHeader header;
    while (index.next(block)) {
      // A block already held is skipped, so a message that two indexes list is claimed once.
      if (claims.holds(block)) continue;
      if (messages.readHeader(block, bodyLimit, header) == HeaderRead::kOk) {
        // The span is the header block plus the body blocks; the widening to int64_t comes before
        // the addition.
        claims.claim(block, int64_t(header.bodyBlocks()) + 1);
      }
    }
  }
}

}  // namespace carrack
