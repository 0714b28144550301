// A table of 64-bit keys to 32-bit values in two flat arrays, open
// addressed with linear probing: the keys a gateway remembers (tens of
// thousands of dupe keys, thousands of thread entries) in a fraction of the
// memory a map of nodes takes, and without an allocation per key.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace carrack {

class KeyTable {
 public:
  KeyTable() = default;
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Makes room for `keys` keys at once, so that filling the table to that
  // size moves nothing.
  void reserve(size_t keys);
  // The value of `key`; nullptr when the table does not hold it.
  const uint32_t* find(uint64_t key) const;
  // Adds `key` with `value` and returns true; when the key is there
  // already, leaves it as it is and returns false.
  bool insert(uint64_t key, uint32_t value);
  // Adds `key` or gives the one there `value`.
  void set(uint64_t key, uint32_t value);
  // Removes `key`; false when it was not there.
  bool erase(uint64_t key);
  void clear();
  size_t size() const { return size_ + (hasZero_ ? 1 : 0); }

 private:
  size_t slotOf(uint64_t key) const;
  // The slot holding `key`, or the empty slot where it would go.
  size_t probe(uint64_t key) const;
  void grow(size_t slots);
  // Key 0 marks an empty slot; a key 0 of the caller's is kept apart.
  std::unique_ptr<uint64_t[]> keys_;
  std::unique_ptr<uint32_t[]> values_;
  size_t slots_ = 0;  // a power of two, or 0
  unsigned shift_ = 64;
  size_t size_ = 0;
  bool hasZero_ = false;
  uint32_t zeroValue_ = 0;
};

}  // namespace carrack
