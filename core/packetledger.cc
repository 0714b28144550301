/*
 * Keeps a ledger file that records packets by content identity, which is a size plus a 64-bit hash
 * of every byte. The file starts with a 64-byte header holding the packet in hand and its
 * progress, followed by a ring of kRing 16-byte identities of packets already consumed.
 * identifyPacket hashes a whole file to get an identity, and open loads the ledger or starts a
 * fresh one. begin sets the packet in hand; setIndexesMade, setPending and setArea store its
 * progress; finish moves it into the ring. Each of these rewrites header bytes 8..47 through
 * writeCurrent, and addToRing rewrites the ring position and count at bytes 48..55. All numbers
 * are stored little-endian.
 */
#include "core/packetledger.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/host/hostpath.h"
#include "core/text.h"

namespace carrack {
namespace {

// The first 8 header bytes. open treats a file that lacks them, or is shorter than a header, as a
// new ledger and writes a fresh header over it.
constexpr char kMagic[8] = {'C', 'K', 'L', 'E', 'D', 'G', '0', '1'};
constexpr size_t kHeaderSize = 64;
constexpr size_t kEntrySize = 16;
// Bits of the header word at offset 32: the pending bit and the indexes-made bit of the progress.
constexpr uint32_t kPendingFlag = 1, kIndexesFlag = 2;

void put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// Reads from byte 7 down to byte 0, so byte 0 ends up lowest. This is the inverse of put64.
uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The callers pass r = 31 and r = 27.
uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }

// A word at a time: identity, not secrecy, is what is asked of it.
struct ContentHash {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  // Holds up to 7 bytes that did not fill a whole word at the end of a feed call. The next feed
  // call completes the word, or finish pads it.
  uint8_t carry[8];
  size_t carried = 0;
  void word(uint64_t w) {
    h ^= rotl(w * 0x87C37B91114253D5ull, 31) * 0x4CF5AD432745937Full;
    h = rotl(h, 27) * 5 + 0x52DCE729;
  }
  // The first loop completes a word left partial by the previous call. For example, feeding 5
  // bytes and then 5 more carries 5 bytes, takes 3 from the second call to hash one word, and
  // carries the last 2.
  void feed(const uint8_t* p, size_t n) {
    while (n > 0 && carried > 0 && carried < 8) {
      carry[carried++] = *p++;
      --n;
      if (carried == 8) {
        word(get64(carry));
        carried = 0;
      }
    }
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      memcpy(&w, p, 8);  // the hash only needs to agree with itself
      word(w);
    }
    while (n > 0) {
      carry[carried++] = *p++;
      --n;
    }
  }
  // The leftover bytes are zero-padded and always hashed, even when none are carried, and then the
  // size is mixed in. So "abc" and "abc" followed by a zero byte pad to the same word but still
  // differ through sizes 3 and 4.
  uint64_t finish(uint64_t size) {
    uint8_t last[8] = {};
    memcpy(last, carry, carried);
    word(get64(last));
    word(size);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
  }
};

}  // namespace

// Reads with pread at a running offset, so the descriptor's file position is never moved. EINTR is
// retried. Any other read error returns false and leaves identity untouched. An empty file gets
// size 0.
bool identifyOpenFile(int fd, PacketIdentity& identity) {
  constexpr size_t kChunk = 1 << 16;
  auto buffer = std::make_unique<uint8_t[]>(kChunk);
  ContentHash hash;
  uint64_t size = 0;
  for (;;) {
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

// Returns false when the DOS path has no existing host file or the file cannot be opened for
// reading.
bool identifyPacket(std::string_view dosPath, PacketIdentity& identity) {
  auto path = resolveExisting(dosPath);
  if (!path) return false;
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = identifyOpenFile(fd, identity);
  ::close(fd);
  return ok;
}

PacketLedger::~PacketLedger() { close(); }

void PacketLedger::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PacketLedger::open(std::string_view dosPath) {
  close();
  std::string path = resolveForCreate(dosPath);
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) return false;
  uint8_t header[kHeaderSize] = {};
  ssize_t got = pread(fd_, header, kHeaderSize, 0);
  current_ = {};
  progress_ = {};
  ringNext_ = ringCount_ = 0;
  // Only a complete 64-byte header that starts with the magic is loaded; anything else goes to the
  // fresh-ledger branch below.
  if (got == ssize_t(kHeaderSize) && memcmp(header, kMagic, 8) == 0) {
    current_ = {get64(header + 8), get64(header + 16)};
    progress_.area = get32(header + 24);
    progress_.done = get32(header + 28);
    uint32_t flags = get32(header + 32);
    progress_.pending = flags & kPendingFlag;
    progress_.indexesMade = flags & kIndexesFlag;
    progress_.pendingInode = get64(header + 40);
    progress_.pendingSize = get32(header + 36);
    // The position is taken modulo kRing and the count is clamped to kRing, so a damaged header
    // cannot index outside ring_.
    ringNext_ = get32(header + 48) % kRing;
    ringCount_ = get32(header + 52);
    if (ringCount_ > kRing) ringCount_ = kRing;
    uint8_t entries[kRing * kEntrySize] = {};
    ssize_t n = pread(fd_, entries, sizeof entries, kHeaderSize);
    // Only entries present in full are counted. For example, a file holding the header plus 40
    // bytes gives whole = 2, which caps ringCount_ at 2. A failed read gives 0.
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
  // The rest of the fresh header stays zero: nothing is in hand, and ring position and count are
  // 0. Old ring bytes on disk stay where they are, but a count of 0 hides them.
  for (auto& r : ring_) r = {};
  if (!writeAt(0, header, kHeaderSize)) return false;
  return true;
}

bool PacketLedger::consumed(const PacketIdentity& id) const {
  for (uint32_t i = 0; i < ringCount_; ++i) {
    if (ring_[i] == id) return true;
  }
  return false;
}

// A short write is reported as ENOSPC, so callers always have an errno to show after a false
// result.
bool PacketLedger::writeAt(uint64_t offset, const void* bytes, size_t size) {
  if (fd_ < 0) return false;
  ssize_t w = pwrite(fd_, bytes, size, off_t(offset));
  if (w == ssize_t(size)) return true;
  if (w >= 0) errno = ENOSPC;
  return false;
}

bool PacketLedger::writeCurrent() {
  uint8_t b[40] = {};
  put64(b, current_.hash);
  put64(b + 8, current_.size);
  put32(b + 16, progress_.area);
  put32(b + 20, progress_.done);
  put32(b + 24, (progress_.pending ? kPendingFlag : 0) | (progress_.indexesMade ? kIndexesFlag : 0));
  put32(b + 28, progress_.pendingSize);
  put64(b + 32, progress_.pendingInode);
  return writeAt(8, b, sizeof b);
}

// An all-zero identity means no packet is in hand. If id equals the packet in hand, resumed is
// true and the stored progress is returned. If it differs, dropped is true and the progress is
// reset and written.
PacketProgress PacketLedger::begin(const PacketIdentity& id, bool& resumed, bool& dropped) {
  bool inHand = current_.size != 0 || current_.hash != 0;
  resumed = inHand && current_ == id;
  dropped = inHand && !resumed;
  if (!resumed) {
    current_ = id;
    progress_ = {};
    writeCurrent();
  }
  return progress_;
}

bool PacketLedger::setIndexesMade() {
  progress_.indexesMade = true;
  return writeCurrent();
}

bool PacketLedger::setPending(uint32_t area, uint32_t done, uint64_t inode, uint32_t size) {
  progress_.area = area;
  progress_.done = done;
  progress_.pending = true;
  progress_.pendingInode = inode;
  progress_.pendingSize = size;
  return writeCurrent();
}

bool PacketLedger::setArea(uint32_t area) {
  progress_.area = area;
  // A new area starts with nothing done and no pending item.
  progress_.done = 0;
  progress_.pending = false;
  progress_.pendingInode = 0;
  progress_.pendingSize = 0;
  return writeCurrent();
}

bool PacketLedger::addToRing(const PacketIdentity& id) {
  uint8_t e[kEntrySize];
  put64(e, id.hash);
  put64(e + 8, id.size);
  // The entry goes to disk before the in-memory ring changes, so a failed write leaves ring_ and
  // the position as they were. Once the ring is full, each new entry overwrites the oldest slot.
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

// A packet already in the ring is not added again, so duplicates never take a slot.
bool PacketLedger::remember(const PacketIdentity& id) { return consumed(id) || addToRing(id); }

}  // namespace carrack
