#include "gate/keytable.h"

namespace carrack {

namespace {
// At most three quarters full: a probe then meets a few slots on average.
bool tooFull(size_t keys, size_t slots) { return keys * 4 > slots * 3; }
}  // namespace

size_t KeyTable::slotOf(uint64_t key) const {
  // Keys made of small numbers (a conference and a message number) are
  // spread over the table by the multiplication.
  return size_t((key * 0x9E3779B97F4A7C15ULL) >> shift_);
}

size_t KeyTable::probe(uint64_t key) const {
  const size_t mask = slots_ - 1;
  size_t i = slotOf(key);
  while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask;
  return i;
}

void KeyTable::grow(size_t slots) {
  std::unique_ptr<uint64_t[]> oldKeys = std::move(keys_);
  std::unique_ptr<uint32_t[]> oldValues = std::move(values_);
  const size_t oldSlots = slots_;
  keys_ = std::make_unique<uint64_t[]>(slots);  // zeroed: every slot empty
  values_ = std::make_unique<uint32_t[]>(slots);
  slots_ = slots;
  shift_ = 64;
  for (size_t s = slots; s > 1; s >>= 1) --shift_;
  for (size_t i = 0; i < oldSlots; ++i) {
    if (oldKeys[i] == 0) continue;
    const size_t at = probe(oldKeys[i]);
    keys_[at] = oldKeys[i];
    values_[at] = oldValues[i];
  }
}

void KeyTable::reserve(size_t keys) {
  size_t slots = slots_ == 0 ? 16 : slots_;
  while (tooFull(keys, slots)) slots *= 2;
  if (slots != slots_) grow(slots);
}

const uint32_t* KeyTable::find(uint64_t key) const {
  if (key == 0) return hasZero_ ? &zeroValue_ : nullptr;
  if (slots_ == 0) return nullptr;
  const size_t at = probe(key);
  return keys_[at] == 0 ? nullptr : &values_[at];
}

bool KeyTable::insert(uint64_t key, uint32_t value) {
  if (key == 0) {
    if (hasZero_) return false;
    hasZero_ = true;
    zeroValue_ = value;
    return true;
  }
  if (slots_ == 0 || tooFull(size_ + 1, slots_)) reserve(size_ + 1);
  const size_t at = probe(key);
  if (keys_[at] != 0) return false;
  keys_[at] = key;
  values_[at] = value;
  ++size_;
  return true;
}

void KeyTable::set(uint64_t key, uint32_t value) {
  if (insert(key, value)) return;
  if (key == 0) {
    zeroValue_ = value;
  } else {
    values_[probe(key)] = value;
  }
}

bool KeyTable::erase(uint64_t key) {
  if (key == 0) {
    const bool had = hasZero_;
    hasZero_ = false;
    return had;
  }
  if (slots_ == 0) return false;
  const size_t mask = slots_ - 1;
  size_t hole = probe(key);
  if (keys_[hole] == 0) return false;
  // The keys after the hole that probed past it move back into it, so a
  // search never stops at an empty slot short of its key (no tombstones).
  for (size_t i = (hole + 1) & mask; keys_[i] != 0; i = (i + 1) & mask) {
    const size_t home = slotOf(keys_[i]);
    // Stays when its home lies cyclically in (hole, i].
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    keys_[hole] = keys_[i];
    values_[hole] = values_[i];
    hole = i;
  }
  keys_[hole] = 0;
  --size_;
  return true;
}

void KeyTable::clear() {
  for (size_t i = 0; i < slots_; ++i) keys_[i] = 0;
  size_ = 0;
  hasZero_ = false;
}

}  // namespace carrack
