// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/consumejournal.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/host/hostpath.h"

namespace carrack {
namespace {

constexpr char kMagic[8] = {'C', 'K', 'J', 'R', 'N', 'L', '0', '1'};
constexpr size_t kHeader = 32;  // magic, the in-force byte, the output's identity at 16
constexpr size_t kEntryHead = 1 + 8 + 4 + 4 + 4;
constexpr size_t kFlushAt = 1 << 16;

void put(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
}

uint64_t get(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

bool readAll(int fd, void* buffer, size_t size) {
  char* p = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t n = read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool patchFile(const std::string& path, uint64_t inode, uint32_t offset, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_ino) == inode;
  if (!ok) {
    errno = ESTALE;
  } else {
    ssize_t w = pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
    ok = w == ssize_t(bytes.size());
    if (!ok && w >= 0) errno = ENOSPC;
  }
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

// Removes the file at `path` when it is still the regular file of inode
// `inode`: a file that took the name meanwhile is someone else's.
bool removeFile(const std::string& path, uint64_t inode) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || uint64_t(st.st_ino) != inode) return true;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool replaceWith(const std::string& dosPath, const std::string& bytes) {
  OutputFile out;
  return out.create(dosPath) && out.write(bytes) && out.commitReplacing();
}

// The list is read through one buffer: it holds a step per message.
class StepReader {
 public:
  explicit StepReader(int fd) : fd_(fd), buffer_(new char[kSize]) {}
  bool read(void* out, size_t size) {
    char* p = static_cast<char*>(out);
    while (size > 0) {
      if (at_ == end_) {
        ssize_t n;
        do {
          n = ::read(fd_, buffer_.get(), kSize);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        at_ = 0;
        end_ = size_t(n);
      }
      size_t take = std::min(size, end_ - at_);
      memcpy(p, buffer_.get() + at_, take);
      at_ += take;
      p += take;
      size -= take;
    }
    return true;
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t at_ = 0, end_ = 0;
};

// Carries out the steps of the list open on `fd` (after its header).
bool applyFrom(int fd, const ConsumeJournal::Failure& failed) {
  bool all = true;
  uint8_t head[kEntryHead];
  std::string path, data;
  StepReader steps(fd);
  while (steps.read(head, kEntryHead)) {
    char kind = char(head[0]);
    uint64_t inode = get(head + 1, 8);
    uint32_t offset = uint32_t(get(head + 9, 4));
    uint32_t pathLength = uint32_t(get(head + 13, 4));
    uint32_t dataLength = uint32_t(get(head + 17, 4));
    if (pathLength > 65536 || dataLength > (1u << 20)) break;
    path.resize(pathLength);
    data.resize(dataLength);
    if (!steps.read(path.data(), pathLength) || !steps.read(data.data(), dataLength)) break;
    bool ok = true;
    switch (kind) {
      case 'P':
        ok = patchFile(path, inode, offset, data);
        break;
      case 'R':
        ok = replaceWith(path, data);
        break;
      case 'N':
        ok = replaceFile(path, data) || errno == ENOENT;
        break;
      case 'D':
        ok = removeFile(path, inode);
        break;
      case 'C': {
        PacketLedger ledger;
        PacketIdentity packet{inode, data.size() == 8 ? get(reinterpret_cast<const uint8_t*>(data.data()), 8) : 0};
        ok = ledger.open(path) && ledger.remember(packet);
        break;
      }
      default:
        ok = false;
        errno = EINVAL;
    }
    if (!ok) {
      all = false;
      if (failed) failed(kind, path, errno);
    }
  }
  return all;
}

}  // namespace

bool ConsumeJournal::begin(std::string_view dosPath) {
  buffer_.clear();
  hostPath_ = resolveForCreate(dosPath);
  if (!file_.create(dosPath)) return false;
  std::string header(kMagic, 8);
  header.resize(kHeader, '\0');
  return file_.write(header);
}

bool ConsumeJournal::add(char kind, uint64_t inode, uint32_t offset, std::string_view path, std::string_view data) {
  buffer_ += kind;
  put(buffer_, inode, 8);
  put(buffer_, offset, 4);
  put(buffer_, path.size(), 4);
  put(buffer_, data.size(), 4);
  buffer_ += path;
  buffer_ += data;
  return buffer_.size() < kFlushAt || flush();
}

bool ConsumeJournal::flush() {
  bool ok = file_.write(buffer_);
  buffer_.clear();
  return ok;
}

bool ConsumeJournal::patch(const std::string& hostPath, uint64_t inode, uint32_t offset, std::string_view bytes) {
  return add('P', inode, offset, hostPath, bytes);
}

bool ConsumeJournal::replace(std::string_view dosPath, std::string_view bytes) {
  return add('R', 0, 0, dosPath, bytes);
}

bool ConsumeJournal::renameOver(std::string_view fromDos, std::string_view toDos) {
  return add('N', 0, 0, fromDos, toDos);
}

bool ConsumeJournal::removeInput(const std::string& hostPath, uint64_t inode) {
  return add('D', inode, 0, hostPath, {});
}

bool ConsumeJournal::consume(std::string_view ledgerDos, const PacketIdentity& packet) {
  std::string size;
  put(size, packet.size, 8);
  return add('C', packet.hash, 0, ledgerDos, size);
}

bool ConsumeJournal::seal(const PacketIdentity& output) {
  if (!flush()) return false;
  std::string identity;
  put(identity, output.hash, 8);
  put(identity, output.size, 8);
  if (pwrite(file_.fd(), identity.data(), identity.size(), 16) != ssize_t(identity.size())) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  return file_.commitReplacing();
}

bool ConsumeJournal::commit() {
  int fd = open(hostPath_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const char inForce = 1;
  bool ok = pwrite(fd, &inForce, 1, 8) == 1;
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

bool ConsumeJournal::apply(const Failure& failed) {
  int fd = open(hostPath_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool all = lseek(fd, off_t(kHeader), SEEK_SET) == off_t(kHeader) && applyFrom(fd, failed);
  close(fd);
  unlink(hostPath_.c_str());
  return all;
}

void ConsumeJournal::drop() {
  file_.discard();
  if (!hostPath_.empty()) unlink(hostPath_.c_str());
}

bool ConsumeJournal::recover(std::string_view dosPath, const std::function<bool(const PacketIdentity&)>& inPlace,
                             const Failure& failed, bool& allDone) {
  allDone = true;
  auto path = resolveExisting(dosPath);
  if (!path) return false;
  int fd = open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t header[kHeader];
  bool inForce = readAll(fd, header, kHeader) && memcmp(header, kMagic, 8) == 0;
  if (inForce && header[8] != 1) {
    PacketIdentity output{get(header + 16, 8), get(header + 24, 8)};
    inForce = output.size != 0 && inPlace && inPlace(output);
  }
  if (inForce) allDone = applyFrom(fd, failed);
  close(fd);
  unlink(path->c_str());
  return inForce;
}

}  // namespace carrack
