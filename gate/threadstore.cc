/*
 * Keeps a file of a 32-byte header (magic bytes, next slot, next number) and a ring of fixed
 * 96-byte entries, each linking a conference and message number to a MSGID. In one use, open,
 * takeNumber, remember and save work directly on the file through a held descriptor, save writing
 * the header and syncing. In the other, load reads the ring into memory and indexes it by
 * conference and number and by conference and MSGID. note then adds entries that msgidOf and
 * numberOf answer at once, and bytes gives the whole file for a caller to write. Both place each
 * new entry in the next slot, replacing the oldest once the ring is full.
 */
#include "gate/threadstore.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <functional>

#include "core/host/hostpath.h"

namespace carrack {
namespace {

constexpr char kMagic[8] = {'C', 'K', 'T', 'H', 'R', 'D', '0', '1'};
constexpr size_t kHeaderSize = 32;
constexpr size_t kEntrySize = 96;
// An entry holds 2 conference bytes, 4 number bytes and 1 length byte before its MSGID, leaving 89
// bytes for it.
constexpr size_t kMsgidMax = kEntrySize - 7;

// Both helpers use little-endian order, the order of the header and entries.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The conference sits above the 32-bit number, so each pair gets its own key.
uint64_t keyOf(uint16_t conference, uint32_t number) { return uint64_t(conference) << 32 | number; }
uint64_t keyOf(uint16_t conference, std::string_view msgid) {
  // A hash, so different MSGIDs can share a key; numberOf checks the entry itself before
  // answering.
  return std::hash<std::string_view>()(msgid) * 31 + conference;
}

// A MSGID that does not fit an entry is kept as none: cut, it would name
// another message.
std::string_view storable(std::string_view msgid) { return msgid.size() <= kMsgidMax ? msgid : std::string_view(); }

void makeEntry(uint8_t* entry, uint16_t conference, uint32_t number, std::string_view msgid) {
  // Zeroing first leaves the unused MSGID area zero, and a MSGID that does not fit is stored with
  // length 0.
  memset(entry, 0, kEntrySize);
  entry[0] = uint8_t(conference);
  entry[1] = uint8_t(conference >> 8);
  put32(entry + 2, number);
  msgid = storable(msgid);
  entry[6] = uint8_t(msgid.size());
  if (!msgid.empty()) memcpy(entry + 7, msgid.data(), msgid.size());
}

}  // namespace

std::string threadStoreName(std::string_view bbsId) { return std::string(bbsId) + ".THR"; }
std::string hostThreadStoreName(std::string_view bbsId) { return std::string(bbsId) + ".THH"; }

// Skips leading blanks and reads digits up to the first other character, so "12x4" gives 12. A
// value over 99999999, such as "123456789", gives 0, as does a field with no digits.
uint32_t qwkNumberOf(std::string_view field) {
  uint32_t number = 0;
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    number = number * 10 + uint32_t(field[i] - '0');
    if (number > 99999999) return 0;
  }
  return number;
}

ThreadStore::~ThreadStore() {
  if (fd_ >= 0) ::close(fd_);
}

bool ThreadStore::open(std::string_view dosPath) {
  const std::string path = resolveForCreate(dosPath);
  // Created if absent; O_NOFOLLOW refuses a symbolic link as the last path component.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return false;
  uint8_t header[kHeaderSize];
  ssize_t got = pread(fd_, header, sizeof header, 0);
  // Only a whole header starting with the magic bytes is read. The slot is taken modulo kEntries
  // so it names a ring slot, and a number of 0 or beyond kLastNumber restarts at 1.
  if (got == ssize_t(kHeaderSize) && memcmp(header, kMagic, sizeof kMagic) == 0) {
    nextSlot_ = get32(header + 8) % kEntries;
    nextNumber_ = get32(header + 12);
    if (nextNumber_ == 0 || nextNumber_ > kLastNumber) nextNumber_ = 1;
    return true;
  }
  // New, or not a store of ours: started afresh.
  nextSlot_ = 0;
  nextNumber_ = 1;
  // Truncating drops old content before a fresh header is written and synced.
  return ftruncate(fd_, 0) == 0 && save();
}

uint32_t ThreadStore::takeNumber() {
  uint32_t n = nextNumber_;
  // Numbers run from 1 to kLastNumber and wrap back to 1, never giving 0, which note takes as no
  // number.
  nextNumber_ = n >= kLastNumber ? 1 : n + 1;
  return n;
}

bool ThreadStore::remember(uint16_t conference, uint32_t number, std::string_view msgid) {
  uint8_t entry[kEntrySize];
  makeEntry(entry, conference, number, msgid);
  // Entries follow the header: slot 2 starts at 32 + 2 × 96 = 224.
  const off_t at = off_t(kHeaderSize + size_t(nextSlot_) * kEntrySize);
  if (pwrite(fd_, entry, sizeof entry, at) != ssize_t(sizeof entry)) {
    // A short write sets no errno; ENOSPC then stands as the reason unless errno already holds
    // one.
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  // The slot moves only in memory until save writes it, so entries remembered after the last save
  // are overwritten by the next run.
  nextSlot_ = (nextSlot_ + 1) % kEntries;
  return true;
}

bool ThreadStore::save() {
  uint8_t header[kHeaderSize] = {};
  memcpy(header, kMagic, sizeof kMagic);
  put32(header + 8, nextSlot_);
  put32(header + 12, nextNumber_);
  if (pwrite(fd_, header, sizeof header, 0) != ssize_t(sizeof header)) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  // Success is reported only once the data reaches the disk.
  return fdatasync(fd_) == 0;
}

bool ThreadStore::load(std::string_view dosPath) {
  // Clearing first lets one object be loaded again; a missing file leaves an empty store and still
  // succeeds.
  slots_.clear();
  slotsByMsgid_.clear();
  ring_.clear();
  nextSlot_ = 0;
  nextNumber_ = 1;
  noted_ = 0;
  auto path = resolveExisting(dosPath);
  if (!path) return true;
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  uint8_t header[kHeaderSize];
  bool ok = pread(fd, header, sizeof header, 0) == ssize_t(kHeaderSize) &&
            memcmp(header, kMagic, sizeof kMagic) == 0;
  if (ok) {
    // The whole ring, so that noting into it never moves it.
    ring_.resize(kEntries * kEntrySize);
    // The read may be short: entries counts only whole entries, and the resize drops any partial
    // one at the end.
    ssize_t got = pread(fd, &ring_[0], ring_.size(), kHeaderSize);
    const uint32_t entries = got > 0 ? uint32_t(size_t(got) / kEntrySize) : 0;
    ring_.resize(size_t(entries) * kEntrySize);
    slots_.reserve(kEntries);
    slotsByMsgid_.reserve(kEntries);
    // If the header names slot 15 but only 10 whole entries were read, the next note appends at
    // slot 10.
    nextSlot_ = get32(header + 8) % kEntries;
    // A ring cut short goes on after its last whole entry.
    if (nextSlot_ > entries) nextSlot_ = entries;
    // Unlike open, load keeps the stored number unchecked.
    nextNumber_ = get32(header + 12);
    // Oldest first, so that a number met again is answered by its newest
    // message.
    for (uint32_t i = 0; i < kEntries; ++i) {
      const uint32_t slot = (nextSlot_ + i) % kEntries;
      // Slots past the end of the read ring are skipped.
      if (slot < entries) index(slot);
    }
  }
  ::close(fd);
  return true;
}

ThreadStore::Entry ThreadStore::entryAt(uint32_t slot) const {
  const uint8_t* e = reinterpret_cast<const uint8_t*>(ring_.data()) + size_t(slot) * kEntrySize;
  // The length byte is capped at 89, so a damaged byte cannot read past its entry.
  const size_t n = e[6] < kMsgidMax ? e[6] : kMsgidMax;
  return {uint16_t(e[0] | e[1] << 8), get32(e + 2), std::string_view(reinterpret_cast<const char*>(e + 7), n)};
}

void ThreadStore::index(uint32_t slot) {
  const Entry e = entryAt(slot);
  // An entry with number 0 is never indexed, so it answers no lookup.
  if (e.number == 0) return;
  slots_.set(keyOf(e.conference, e.number), slot);
  if (!e.msgid.empty()) slotsByMsgid_.set(keyOf(e.conference, e.msgid), slot);
}

void ThreadStore::unindex(uint32_t slot) {
  const Entry e = entryAt(slot);
  if (e.number == 0) return;
  // Only where the slot is still the newest of its key.
  const uint64_t key = keyOf(e.conference, e.number);
  const uint32_t* newest = slots_.find(key);
  // Erasing only its own slot keeps the answer a newer entry with the same key gives.
  if (newest && *newest == slot) slots_.erase(key);
  if (e.msgid.empty()) return;
  const uint64_t byMsgid = keyOf(e.conference, e.msgid);
  const uint32_t* by = slotsByMsgid_.find(byMsgid);
  if (by && *by == slot) slotsByMsgid_.erase(byMsgid);
}

std::string ThreadStore::msgidOf(uint16_t conference, uint32_t number) const {
  const uint32_t* slot = slots_.find(keyOf(conference, number));
  // A missing key gives the empty string, the same as a message stored without a MSGID.
  return slot ? std::string(entryAt(*slot).msgid) : std::string();
}

uint32_t ThreadStore::numberOf(uint16_t conference, std::string_view msgid) const {
  if (msgid.empty()) return 0;
  const uint32_t* slot = slotsByMsgid_.find(keyOf(conference, msgid));
  if (!slot) return 0;
  const Entry e = entryAt(*slot);
  // Rejects an entry that only shares the hashed key.
  if (e.conference != conference || e.msgid != msgid) return 0;
  // A number a later message took names that one now.
  const uint32_t* newest = slots_.find(keyOf(conference, e.number));
  // In the test, number 9 noted twice makes the first MSGID noted for it give 0.
  return newest && *newest == *slot ? e.number : 0;
}

void ThreadStore::note(uint16_t conference, uint32_t number, std::string_view msgid) {
  // Number 0 would never be indexed, so it takes no slot in the ring.
  if (number == 0) return;
  uint8_t entry[kEntrySize];
  makeEntry(entry, conference, number, msgid);
  const uint32_t slot = nextSlot_;
  const size_t at = size_t(slot) * kEntrySize;
  // Before the ring fills, the slot lies past the end of ring_ and the entry is appended;
  // reserving the whole ring once stops appends from reallocating it.
  if (at >= ring_.size()) {
    if (ring_.capacity() < kEntries * kEntrySize) ring_.reserve(kEntries * kEntrySize);
    ring_.append(reinterpret_cast<const char*>(entry), kEntrySize);
  } else {
    // The oldest entry goes: what it answered is forgotten, so the lookups
    // stay as small as the ring.
    unindex(slot);
    // unindex reads the old entry to find its keys, so it must run before the bytes are replaced.
    ring_.replace(at, kEntrySize, reinterpret_cast<const char*>(entry), kEntrySize);
  }
  index(slot);
  nextSlot_ = (nextSlot_ + 1) % kEntries;
  // Counts entries noted since load; number-0 notes are not counted.
  ++noted_;
}

std::string ThreadStore::bytes() const {
  uint8_t header[kHeaderSize] = {};
  memcpy(header, kMagic, sizeof kMagic);
  put32(header + 8, nextSlot_);
  put32(header + 12, nextNumber_);
  std::string bytes;
  bytes.reserve(sizeof header + ring_.size());
  bytes.append(reinterpret_cast<const char*>(header), sizeof header);
  // Before the ring fills the result is shorter than 32 + 96 × kEntries; load counts whole entries
  // and accepts that.
  return bytes += ring_;
}

}  // namespace carrack
