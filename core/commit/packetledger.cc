// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/packetledger.h"

#include "core/host/ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <set>
#include <cstring>
#include <memory>

#include "core/frame/stopsignals.h"
#include "core/host/hostpath.h"
#include "core/text/text.h"

namespace carrack {
namespace {

// The ledger's layout, little-endian throughout. A 64-byte header holds the magic, then the packet
// in hand at 8, area at 24, done at 28, flags at 32, pending size at 36, pending inode at 40, ring
// next at 48 and ring count at 52. Then come kRing 16-byte ring entries from 64, then the
// unclaimed tag at 64 + 256 × 16 = 4160, with its 20-byte slots from 4168.
constexpr char kMagic[8] = {'C', 'K', 'L', 'E', 'D', 'G', '0', '1'};
constexpr size_t kHeaderSize = 64;
constexpr size_t kEntrySize = 16;
// One bit of the flags word at header offset 32 for each boolean of PacketProgress that is stored.
constexpr uint32_t kPendingFlag = 1, kIndexesFlag = 2, kAgainFlag = 4;
// The unclaimed table: its tag, then slots of identity and conference.
constexpr char kUnclaimedTag[8] = {'C', 'K', 'U', 'N', 'C', 'L', '0', '1'};
constexpr size_t kUnclaimedSlotSize = 20;

// A fixed little-endian encoding, so a ledger reads the same whatever the host's byte order.
void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// `r` must lie in 1..63, since a shift by 64 is undefined; the callers here pass only 1, 7, 11,
// 12, 18 and 31.
uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }

// Four lanes over 32-byte stripes, so the hash keeps up with reading the
// file: identity, not secrecy, is what is asked of it.
class ContentHash {
 public:
  // Bytes that do not fill a 32-byte stripe wait in carry_ for the next call, so the result does
  // not depend on how the input is cut: feeding 40 then 24 bytes hashes the same two stripes as
  // feeding 64 at once.
  void feed(const uint8_t* p, size_t n) {
    if (carried_ > 0) {
      size_t take = std::min(n, sizeof carry_ - carried_);
      memcpy(carry_ + carried_, p, take);
      carried_ += take;
      p += take;
      n -= take;
      if (carried_ < sizeof carry_) return;
      stripe(carry_);
      carried_ = 0;
    }
    for (; n >= 32; p += 32, n -= 32) stripe(p);
    memcpy(carry_, p, n);
    carried_ = n;
  }
  // Folds the four lanes together and adds the total size, so inputs that differ only in length
  // differ. It then mixes in the up to 31 carried tail bytes one at a time and spreads the high
  // bits into the low ones.
  uint64_t finish(uint64_t size) {
    uint64_t h = rotl(lane_[0], 1) + rotl(lane_[1], 7) + rotl(lane_[2], 12) + rotl(lane_[3], 18);
    for (uint64_t v : lane_) h = (h ^ round(0, v)) * kPrime1 + kPrime4;
    h += size;
    for (size_t i = 0; i < carried_; ++i) h = rotl(h ^ (carry_[i] * kPrime5), 11) * kPrime1;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    h *= kPrime3;
    h ^= h >> 32;
    return h;
  }

 private:
  static constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull, kPrime2 = 0xC2B2AE3D27D4EB4Full,
                            kPrime3 = 0x165667B19E3779F9ull, kPrime4 = 0x85EBCA77C2B2AE63ull,
                            kPrime5 = 0x27D4EB2F165667C5ull;
  static uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * kPrime2, 31) * kPrime1; }
  // Stripes are read as little-endian words on every host; on a big-endian one get64 gives the
  // same value the memcpy gives on a little-endian one.
  static uint64_t load64(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
      uint64_t v;
      memcpy(&v, p, 8);
      return v;
    } else {
      return get64(p);
    }
  }
  void stripe(const uint8_t* p) {
    lane_[0] = round(lane_[0], load64(p));
    lane_[1] = round(lane_[1], load64(p + 8));
    lane_[2] = round(lane_[2], load64(p + 16));
    lane_[3] = round(lane_[3], load64(p + 24));
  }
  uint64_t lane_[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  uint8_t carry_[32];
  size_t carried_ = 0;
};

}  // namespace

// Reads with pread from offset 0 upward, so the descriptor's file position neither matters nor
// moves. A read cut short by a signal is retried, and the size is the count of bytes actually read
// up to end of file.
bool identifyOpenFile(int fd, PacketIdentity& identity) {
  constexpr size_t kChunk = 1 << 16;
  auto buffer = std::make_unique<uint8_t[]>(kChunk);
  ContentHash hash;
  uint64_t size = 0;
  for (;;) {
    // A packet of any size may be hashed: a stop ends it between chunks.
    checkForStop();
    ssize_t n = pread(fd, buffer.get(), kChunk, off_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    hash.feed(buffer.get(), size_t(n));
    size += uint64_t(n);
  }
  identity.size = size;
  identity.hash = hash.finish(size);
  return true;
}

bool identifyPacket(std::string_view dosPath, PacketIdentity& identity) {
  auto path = resolveExisting(dosPath);
  if (!path) return false;
  // Only a regular file, never through a link, and the open never waits.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  // O_NONBLOCK keeps the open of a FIFO from waiting; this fstat test then turns away anything
  // that is not a regular file.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  bool ok = identifyOpenFile(fd, identity);
  ::close(fd);
  return ok;
}

PacketLedger::~PacketLedger() { close(); }

void PacketLedger::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Creating with O_EXCL first tells a new ledger from an existing one, so only a newly made file is
// passed to giveDirectoryOwner; on EEXIST the existing file is opened instead.
bool PacketLedger::open(std::string_view dosPath) {
  close();
  std::string path = resolveForCreate(dosPath);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ >= 0) {
    giveDirectoryOwner(fd_, path);
  } else if (errno == EEXIST) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd_ < 0) return false;
  uint8_t header[kHeaderSize] = {};
  ssize_t got = pread(fd_, header, kHeaderSize, 0);
  // The in-memory state is reset before the header is parsed, so a failed or foreign header keeps
  // nothing from a ledger opened earlier.
  current_ = {};
  progress_ = {};
  ringNext_ = ringCount_ = 0;
  unclaimedLoaded_ = false;
  unclaimed_.clear();
  if (got == ssize_t(kHeaderSize) && memcmp(header, kMagic, 8) == 0) {
    current_ = {get64(header + 8), get64(header + 16)};
    progress_.area = get32(header + 24);
    progress_.done = get32(header + 28);
    uint32_t flags = get32(header + 32);
    progress_.pending = flags & kPendingFlag;
    progress_.indexesMade = flags & kIndexesFlag;
    progress_.again = flags & kAgainFlag;
    progress_.pendingInode = get64(header + 40);
    progress_.pendingSize = get32(header + 36);
    // Values from disk are bounded. The next slot is taken modulo kRing, and the count is clamped
    // to kRing and then to the whole entries actually read, so a truncated ledger counts only the
    // entries it holds.
    ringNext_ = get32(header + 48) % kRing;
    ringCount_ = get32(header + 52);
    if (ringCount_ > kRing) ringCount_ = kRing;
    uint8_t entries[kRing * kEntrySize] = {};
    ssize_t n = pread(fd_, entries, sizeof entries, kHeaderSize);
    uint32_t whole = n > 0 ? uint32_t(n) / kEntrySize : 0;
    if (ringCount_ > whole) ringCount_ = whole;
    for (uint32_t i = 0; i < kRing; ++i) {
      ring_[i] = i < whole ? PacketIdentity{get64(entries + i * kEntrySize), get64(entries + i * kEntrySize + 8)}
                           : PacketIdentity{};
    }
    return true;
  }
  // New (or not ours): a fresh ledger.
  memcpy(header, kMagic, 8);
  // A header that is short or lacks the magic is replaced: the magic is written over its start and
  // the in-memory ring is emptied.
  for (auto& r : ring_) r = {};
  if (!writeAt(0, header, kHeaderSize)) return false;
  return true;
}

// Scans only the first ringCount_ slots. addToRing fills the ring from slot 0, so until it wraps
// these are the filled ones, and after that all kRing are.
bool PacketLedger::consumed(const PacketIdentity& id) const {
  for (uint32_t i = 0; i < ringCount_; ++i) {
    if (ring_[i] == id) return true;
  }
  return false;
}

// A short write counts as a failure with errno ENOSPC; a failed pwrite keeps its own errno.
bool PacketLedger::writeAt(uint64_t offset, const void* bytes, size_t size) {
  if (fd_ < 0) return false;
  ssize_t w = pwrite(fd_, bytes, size, off_t(offset));
  if (w == ssize_t(size)) return true;
  if (w >= 0) errno = ENOSPC;
  return false;
}

// One pwrite of bytes 8–47 covers the packet in hand and all of its progress, so they change on
// disk together.
bool PacketLedger::writeCurrent() {
  uint8_t b[40] = {};
  put64(b, current_.hash);
  put64(b + 8, current_.size);
  put32(b + 16, progress_.area);
  put32(b + 20, progress_.done);
  put32(b + 24, (progress_.pending ? kPendingFlag : 0) | (progress_.indexesMade ? kIndexesFlag : 0) |
                    (progress_.again ? kAgainFlag : 0));
  put32(b + 28, progress_.pendingSize);
  put64(b + 32, progress_.pendingInode);
  return writeAt(8, b, sizeof b);
}

// A ledger whose packet in hand is {0, 0} holds none. Example: in hand is {hash 5, size 10} with
// again false. A begin with the same id and again false resumes and returns the stored progress.
// With again true it starts over, and dropped is true unless {5, 10} is already in the ring.
PacketProgress PacketLedger::begin(const PacketIdentity& id, bool& resumed, bool& dropped, bool again) {
  bool inHand = current_.size != 0 || current_.hash != 0;
  resumed = inHand && current_ == id && progress_.again == again;
  // A packet remembered as consumed was finished, only not let go.
  dropped = inHand && !resumed && !consumed(current_);
  // Starting over is written at once, so a stop after this point leaves the new packet in hand
  // with nothing done.
  if (!resumed) {
    current_ = id;
    progress_ = {};
    progress_.again = again;
    writeCurrent();
  }
  return progress_;
}

bool PacketLedger::setIndexesMade() {
  progress_.indexesMade = true;
  return writeCurrent();
}

// Stores the area, the count of messages done and the message handed over (by inode and size),
// with the pending flag, in one header write.
bool PacketLedger::setPending(uint32_t area, uint32_t done, uint64_t inode, uint32_t size) {
  progress_.area = area;
  progress_.done = done;
  progress_.pending = true;
  progress_.pendingInode = inode;
  progress_.pendingSize = size;
  return writeCurrent();
}

// Moving to a new area clears the count and any pending message in the same write.
bool PacketLedger::setArea(uint32_t area) {
  progress_.area = area;
  progress_.done = 0;
  progress_.pending = false;
  progress_.pendingInode = 0;
  progress_.pendingSize = 0;
  return writeCurrent();
}

// Read once and kept, although the method is const. Without the tag the table is taken as empty,
// and a short read fills only whole slots, leaving the rest free.
bool PacketLedger::loadUnclaimed() const {
  if (unclaimedLoaded_) return true;
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  unclaimed_.assign(kUnclaimedSlots, {});
  const uint64_t at = kHeaderSize + uint64_t(kRing) * kEntrySize;
  uint8_t tag[8] = {};
  if (pread(fd_, tag, sizeof tag, off_t(at)) == ssize_t(sizeof tag) && memcmp(tag, kUnclaimedTag, 8) == 0) {
    auto table = std::make_unique<uint8_t[]>(kUnclaimedSlots * kUnclaimedSlotSize);
    ssize_t n = pread(fd_, table.get(), kUnclaimedSlots * kUnclaimedSlotSize, off_t(at + 8));
    uint32_t whole = n > 0 ? uint32_t(n) / kUnclaimedSlotSize : 0;
    for (uint32_t i = 0; i < whole; ++i) {
      const uint8_t* e = table.get() + i * kUnclaimedSlotSize;
      unclaimed_[i] = {{get64(e), get64(e + 8)}, get32(e + 16)};
    }
  }
  unclaimedLoaded_ = true;
  return true;
}

// Slot n sits at 4168 + 20 × n, so slot 2 is at 4208; each slot holds the hash, the size, then the
// conference.
bool PacketLedger::writeUnclaimedSlot(uint32_t slot) {
  uint8_t e[kUnclaimedSlotSize];
  put64(e, unclaimed_[slot].id.hash);
  put64(e + 8, unclaimed_[slot].id.size);
  put32(e + 16, unclaimed_[slot].conference);
  return writeAt(kHeaderSize + uint64_t(kRing) * kEntrySize + 8 + uint64_t(slot) * kUnclaimedSlotSize, e,
                 kUnclaimedSlotSize);
}

// The test on id keeps a {0, 0} query from matching every free slot. The result is sorted and its
// duplicates removed.
std::vector<uint32_t> PacketLedger::unclaimed(const PacketIdentity& id) const {
  std::vector<uint32_t> out;
  if (!loadUnclaimed()) return out;
  for (const UnclaimedSlot& s : unclaimed_) {
    if (s.id == id && (id.hash != 0 || id.size != 0)) out.push_back(s.conference);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// First pass: a slot of `id` whose conference is wanted stays and takes that conference out of
// `wanted`. Every other slot of `id` is cleared, including a second slot for a conference already
// kept, so the stored list ends up free of duplicates.
bool PacketLedger::setUnclaimed(const PacketIdentity& id, const std::vector<uint32_t>& conferences) {
  if (!loadUnclaimed()) return false;
  const PacketIdentity none{};
  std::set<uint32_t> wanted(conferences.begin(), conferences.end());
  // What the list holds already stays where it is; the rest of it goes.
  for (uint32_t i = 0; i < kUnclaimedSlots; ++i) {
    UnclaimedSlot& s = unclaimed_[i];
    if (!(s.id == id) || wanted.erase(s.conference) == 1) continue;
    s = {};
    if (!writeUnclaimedSlot(i)) return false;
  }
  if (wanted.empty()) return true;
  // The tag is written only when something is to be added, so a ledger never given a list has no
  // table on disk.
  if (!writeAt(kHeaderSize + uint64_t(kRing) * kEntrySize, kUnclaimedTag, sizeof kUnclaimedTag)) return false;
  // How long ago a packet was consumed: the ring's oldest entry is the
  // largest; a packet the ring no longer holds is older still.
  auto age = [&](const PacketIdentity& p) -> uint32_t {
    for (uint32_t k = 0; k < ringCount_; ++k) {
      // k = 0 is the newest entry, the slot just before ringNext_: with ringNext_ at 3, k 0 looks
      // at slot 2 and k 1 at slot 1.
      uint32_t slot = (ringNext_ + kRing - 1 - k) % kRing;
      if (ring_[slot] == p) return k;
    }
    return kRing;
  };
  // A slot is free when it holds nothing or a packet the ring has let go
  // (it would be converted whole again anyway).
  auto isFree = [&](const UnclaimedSlot& s) { return s.id == none || (!(s.id == id) && age(s.id) == kRing); };
  // Each wanted conference takes the first free slot at or after `next`, so slots already passed
  // are not scanned again.
  uint32_t next = 0;
  for (auto it = wanted.begin(); it != wanted.end();) {
    while (next < kUnclaimedSlots && !isFree(unclaimed_[next])) ++next;
    if (next < kUnclaimedSlots) {
      unclaimed_[next] = {id, *it++};
      if (!writeUnclaimedSlot(next)) return false;
      continue;
    }
    // Full: the lists of the packet consumed longest ago make room.
    PacketIdentity oldest = none;
    uint32_t oldestAge = 0;
    for (const UnclaimedSlot& s : unclaimed_) {
      if (s.id == id) continue;
      uint32_t a = age(s.id);
      // The strict > keeps the first packet met among those of equal age. Every slot of the chosen
      // packet is then freed, and the search for free slots starts over from slot 0.
      if (oldest == none || a > oldestAge) {
        oldest = s.id;
        oldestAge = a;
      }
    }
    if (oldest == none) break;  // the table holds this packet's list alone
    for (uint32_t i = 0; i < kUnclaimedSlots; ++i) {
      if (!(unclaimed_[i].id == oldest)) continue;
      unclaimed_[i] = {};
      if (!writeUnclaimedSlot(i)) return false;
    }
    next = 0;
  }
  return true;
}

// The entry is written first, then memory, then the next/count pair at offset 48. For example,
// ringNext_ 255 becomes 0; the ring being full, the count stays 256 and the oldest entry is the
// next one overwritten.
bool PacketLedger::addToRing(const PacketIdentity& id) {
  uint8_t e[kEntrySize];
  put64(e, id.hash);
  put64(e + 8, id.size);
  if (!writeAt(kHeaderSize + uint64_t(ringNext_) * kEntrySize, e, kEntrySize)) return false;
  ring_[ringNext_] = id;
  ringNext_ = (ringNext_ + 1) % kRing;
  if (ringCount_ < kRing) ++ringCount_;
  uint8_t r[8];
  put32(r, ringNext_);
  put32(r + 4, ringCount_);
  return writeAt(48, r, 8);
}

bool PacketLedger::finish() {
  // Remembered first, then let go: a stop between the two leaves the packet
  // both consumed and in hand, which a rerun reads as consumed.
  if (!addToRing(current_)) return false;
  current_ = {};
  progress_ = {};
  return writeCurrent();
}

// An id already in the ring is not added again, so remembering it twice takes no second slot.
bool PacketLedger::remember(const PacketIdentity& id) { return consumed(id) || addToRing(id); }

// The in-hand record is cleared only when `id` is the packet in hand; otherwise progress on
// another packet is kept.
bool PacketLedger::consume(const PacketIdentity& id) {
  if (!remember(id)) return false;
  if (!(current_ == id)) return true;
  current_ = {};
  progress_ = {};
  return writeCurrent();
}

}  // namespace carrack
