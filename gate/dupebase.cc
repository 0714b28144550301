#include "gate/dupebase.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "core/host/hostpath.h"

namespace carrack {
namespace {

constexpr char kMagic[8] = {'C', 'K', 'D', 'U', 'P', 'E', '0', '1'};
constexpr size_t kHeaderSize = 16;

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(uint8_t(v >> (8 * i)));
}

// FNV-1a over the fields, each closed by a byte no field holds in order.
class KeyHash {
 public:
  void feed(std::string_view s) {
    for (unsigned char c : s) h_ = (h_ ^ c) * 0x100000001b3ULL;
    h_ = (h_ ^ 0xFF) * 0x100000001b3ULL;
  }
  uint64_t value() const { return h_ == 0 ? 1 : h_; }

 private:
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::string dupeBaseName(std::string_view bbsId) { return std::string(bbsId) + ".DUP"; }

uint64_t dupeKey(std::string_view areaTag, std::string_view msgid, std::string_view from, std::string_view to,
                 std::string_view subject, std::string_view dateTime, std::string_view text) {
  KeyHash h;
  h.feed(areaTag);
  if (!msgid.empty()) {
    h.feed("MSGID");
    h.feed(msgid);
    return h.value();
  }
  for (std::string_view field : {from, to, subject, dateTime, text}) h.feed(field);
  return h.value();
}

bool DupeBase::load(std::string_view dosPath, uint32_t size) {
  size_ = size == 0 ? kDefaultDupeBaseSize : std::min<uint32_t>(size, kMaxDupeBaseSize);
  ring_.clear();
  known_.clear();
  next_ = 0;
  auto path = resolveExisting(dosPath);
  if (!path) return true;
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, size_t(got));
  int err = errno;
  ::close(fd);
  if (got < 0) {
    errno = err;
    return false;
  }
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // Not a base of ours: started afresh.
  if (bytes.size() < kHeaderSize || memcmp(b, kMagic, sizeof kMagic) != 0) return true;
  const uint32_t count = std::min<uint32_t>(get32(b + 8), uint32_t((bytes.size() - kHeaderSize) / 8));
  const uint32_t start = count == 0 ? 0 : get32(b + 12) % count;
  // Oldest first; of more keys than the ring holds now, the newest stay.
  const uint32_t keep = std::min(count, size_);
  for (uint32_t i = count - keep; i < count; ++i) {
    uint64_t key = get64(b + kHeaderSize + size_t((start + i) % count) * 8);
    ring_.push_back(key);
    known_.insert(key);
  }
  next_ = uint32_t(ring_.size()) % size_;
  return true;
}

bool DupeBase::seenOrAdd(uint64_t key) {
  if (!known_.insert(key).second) return true;
  if (ring_.size() < size_) {
    ring_.push_back(key);
  } else {
    known_.erase(ring_[next_]);
    ring_[next_] = key;
  }
  next_ = (next_ + 1) % size_;
  ++added_;
  return false;
}

std::string DupeBase::bytes() const {
  std::string s(kMagic, sizeof kMagic);
  put32(s, uint32_t(ring_.size()));
  put32(s, ring_.size() < size_ ? 0 : next_);
  s.reserve(kHeaderSize + ring_.size() * 8);
  for (uint64_t key : ring_) {
    put32(s, uint32_t(key));
    put32(s, uint32_t(key >> 32));
  }
  return s;
}

}  // namespace carrack
