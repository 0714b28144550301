/*
 * Remembers message keys in a fixed-size ring with a lookup table beside it, and reads and writes
 * the ring as a small little-endian file. Keys are a four-lane 64-bit hash of the area tag plus
 * either the message's MSGID or its names, subject, date and text; for QWK bodies the MSGID comes
 * from kludge lines before the text, after trailing padding is removed. load rebuilds ring and
 * table from the file, keeping the newest keys that fit; seenOrAdd tests and inserts, overwriting
 * the oldest slot once full; bytes writes the ring back in the layout load reads.
 */
#include "gate/dupebase.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/host/hostpath.h"

namespace carrack {
namespace {

// Trailing bytes up to 32 (blanks and control codes) go, so padded fixed fields compare by
// content.
std::string trimmedRight(std::string s) {
  while (!s.empty() && (uint8_t(s.back()) <= ' ')) s.pop_back();
  return s;
}

// File layout: this magic, a 4-byte key count, a 4-byte start slot, then 8-byte keys.
constexpr char kMagic[8] = {'C', 'K', 'D', 'U', 'P', 'E', '0', '1'};
constexpr size_t kHeaderSize = 16;

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char(uint8_t(v >> (8 * i)));
}

// The fields eight bytes at a time into four lanes (a text is hashed
// whole, so its bytes must cost little), each field closed by its length.
class KeyHash {
 public:
  // Whole 32-byte chunks are spread over all four lanes, remaining 8-byte words go to lane 0, the
  // last 0 to 7 bytes zero-padded to lane 1, and the length plus 0xFF to lane 2. A 13-byte field:
  // one word to lane 0, five bytes to lane 1, 268 to lane 2. The length keeps "AB","C" apart from
  // "A","BC".
  void feed(std::string_view s) {
    const char* p = s.data();
    size_t n = s.size();
    for (; n >= 32; p += 32, n -= 32) {
      for (int i = 0; i < 4; ++i) lane_[i] = mix(lane_[i], load(p + 8 * i));
    }
    for (; n >= 8; p += 8, n -= 8) lane_[0] = mix(lane_[0], load(p));
    uint64_t last = 0;
    memcpy(&last, p, n);
    lane_[1] = mix(lane_[1], last);
    lane_[2] = mix(lane_[2], uint64_t(s.size()) + 0xFF);
  }
  uint64_t value() const {
    uint64_t h = 0;
    for (uint64_t lane : lane_) h = mix(h, lane);
    // Zero is never returned, so a caller can use key 0 for a message that has no key.
    return h == 0 ? 1 : h;
  }

 private:
  static uint64_t load(const char* p) {
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
  }
  static uint64_t mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
  }
  uint64_t lane_[4] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x100000001b3ULL, 0x2545F4914F6CDD1DULL};
};

}  // namespace

std::string dupeBaseName(std::string_view bbsId) { return std::string(bbsId) + ".DUP"; }

// The area tag is always hashed first; with a MSGID only the marker and the id follow, so the same
// id in the same area matches whatever the text.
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

// Lines end at 0xE3, CR or LF. Blank lines are skipped; '@' or 0x01 lines are kludges searched for
// a case-sensitive "MSGID:"; 0xFF lines and To:/From:/Subject: lines (any case) are passed over;
// any other line ends the search. "@MSGID: 1:2/3 ab\xE3Hi" gives "1:2/3 ab".
std::string qwkTextMsgid(std::string_view body) {
  // Kludge lines come first, after the header lines of long names and
  // subjects: the search ends at the first line of text.
  size_t at = 0;
  while (at < body.size()) {
    size_t end = at;
    while (end < body.size() && body[end] != '\xE3' && body[end] != '\r' && body[end] != '\n') ++end;
    std::string_view line = body.substr(at, end - at);
    // Only one terminator is skipped, so a CR LF pair leaves an empty line that the next test
    // passes over.
    at = end + 1;
    if (line.empty()) continue;
    if (line[0] != '@' && line[0] != '\x01') {
      bool header = line[0] == '\xFF';
      for (std::string_view field : {"To:", "From:", "Subject:"}) {
        if (line.size() >= field.size() && strncasecmp(line.data(), field.data(), field.size()) == 0) header = true;
      }
      if (!header) break;
      continue;
    }
    line.remove_prefix(1);
    if (line.substr(0, 6) != "MSGID:") continue;
    line.remove_prefix(6);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && (uint8_t(line.back()) <= ' ')) line.remove_suffix(1);
    // A MSGID line with nothing after the tag gives no id, and the search goes on.
    if (!line.empty()) return std::string(line);
  }
  return {};
}

// The body is trimmed before both the MSGID search and the hash, so two copies padded differently
// give the same key.
uint64_t qwkDupeKey(std::string_view areaTag, const QwkMessageHeader& header, std::string_view body) {
  // Blocks are padded with blanks (some hosts NULs): a resend may pad
  // otherwise.
  while (!body.empty()) {
    const uint8_t c = uint8_t(body.back());
    if (c != ' ' && c != 0 && c != 0xE3) break;
    body.remove_suffix(1);
  }
  const std::string area = "AREA:" + std::string(areaTag);
  return dupeKey(area, qwkTextMsgid(body), trimmedRight(header.fromName()), trimmedRight(header.toName()),
                 trimmedRight(header.subject()), header.date() + " " + header.time(), body);
}

std::string duplicateLine(std::string_view area, std::string_view from, std::string_view subject) {
  return "! Duplicate message skipped: " + std::string(area) + ", from " + std::string(from) + ", " +
         std::string(subject);
}

std::string qwkDuplicateLine(std::string_view areaTag, const QwkMessageHeader& header) {
  return duplicateLine(areaTag, qwkPersonName(header.fromName()), trimmedRight(header.subject()));
}

bool DupeBase::load(std::string_view dosPath, uint32_t size) {
  // A size of 0 means the default; larger sizes are clamped to kMaxDupeBaseSize.
  size_ = size == 0 ? kDefaultDupeBaseSize : std::min<uint32_t>(size, kMaxDupeBaseSize);
  ring_.clear();
  known_.clear();
  next_ = 0;
  auto path = resolveExisting(dosPath);
  if (!path) return true;
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  // Read in one piece, no more than the most keys a base holds.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  const size_t most = kHeaderSize + size_t(kMaxDupeBaseSize) * 8;
  // A file that is not regular reads as zero bytes and so counts as no base.
  std::string bytes(S_ISREG(st.st_mode) ? std::min(size_t(st.st_size), most) : 0, '\0');
  size_t have = 0;
  ssize_t got = 0;
  // EINTR retries; the loop stops at end of file or on another error, which is then reported
  // through errno.
  while (have < bytes.size() && (got = ::pread(fd, &bytes[have], bytes.size() - have, off_t(have))) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    have += size_t(got);
  }
  int err = errno;
  ::close(fd);
  if (got < 0) {
    errno = err;
    return false;
  }
  bytes.resize(have);
  const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // Not a base of ours: started afresh.
  if (bytes.size() < kHeaderSize || memcmp(b, kMagic, sizeof kMagic) != 0) return true;
  // The stored count is trusted only up to the whole keys present: a header claiming 100 with 40
  // key bytes gives 5.
  const uint32_t count = std::min<uint32_t>(get32(b + 8), uint32_t((bytes.size() - kHeaderSize) / 8));
  const uint32_t start = count == 0 ? 0 : get32(b + 12) % count;
  // Oldest first; of more keys than the ring holds now, the newest stay.
  const uint32_t keep = std::min(count, size_);
  ring_.reserve(size_);
  known_.reserve(size_);
  for (uint32_t i = count - keep; i < count; ++i) {
    uint64_t key = get64(b + kHeaderSize + size_t((start + i) % count) * 8);
    ring_.push_back(key);
    known_.insert(key, 0);
  }
  // A full ring gets 0, its oldest slot; otherwise new keys are appended.
  next_ = uint32_t(ring_.size()) % size_;
  return true;
}

bool DupeBase::seenOrAdd(uint64_t key) {
  // A false insert means the key was already present, so it counts as seen.
  if (!known_.insert(key, 0)) return true;
  if (ring_.size() < size_) {
    ring_.push_back(key);
  } else {
    // The evicted key leaves the table too, so remembers stops matching it.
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
  // While not full the oldest key is ring_[0], so 0 is written; once full next_ is the oldest
  // slot, which load reads as its start.
  put32(s, ring_.size() < size_ ? 0 : next_);
  s.reserve(kHeaderSize + ring_.size() * 8);
  for (uint64_t key : ring_) {
    put32(s, uint32_t(key));
    put32(s, uint32_t(key >> 32));
  }
  return s;
}

}  // namespace carrack
