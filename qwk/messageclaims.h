// The messages of a message file a run has converted, by their blocks: an
// index record that points at a message taken already, or into one, is not
// converted again.
#pragma once
#include <cstdint>
#include <iterator>
#include <map>

namespace carrack {

class MessageClaims {
 public:
  // Claims the blocks first .. first + count - 1 of a message. False, and
  // nothing claimed, when any of them belongs to a message claimed before.
  bool claim(int64_t first, int64_t count);
  // True when the block belongs to a message claimed before.
  bool holds(int64_t block) const;
  void clear() { claimed_.clear(); }

 private:
  std::map<int64_t, int64_t> claimed_;  // first block -> one past the last
};

}  // namespace carrack
