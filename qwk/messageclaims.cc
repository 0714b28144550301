#include "qwk/messageclaims.h"

namespace carrack {

bool MessageClaims::claim(int64_t first, int64_t count) {
  if (count < 1) count = 1;
  int64_t end = first + count;
  auto after = claimed_.lower_bound(first);
  if (after != claimed_.end() && after->first < end) return false;
  auto before = after == claimed_.begin() ? claimed_.end() : std::prev(after);
  if (before != claimed_.end() && before->second > first) return false;
  // Messages side by side make one range: a packet read in file order keeps
  // one entry, not one per message.
  if (after != claimed_.end() && after->first == end) {
    end = after->second;
    after = claimed_.erase(after);
  }
  if (before != claimed_.end() && before->second == first) {
    before->second = end;
    return true;
  }
  claimed_.emplace_hint(after, first, end);
  return true;
}

bool MessageClaims::holds(int64_t block) const {
  auto after = claimed_.upper_bound(block);
  return after != claimed_.begin() && std::prev(after)->second > block;
}

}  // namespace carrack
