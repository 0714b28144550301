// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/consumejournal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/files/bytecopy.h"
#include "core/host/hostpath.h"

namespace carrack {
namespace {

constexpr char kMagic[8] = {'C', 'K', 'J', 'R', 'N', 'L', '0', '2'};
// Lists of the first form: in force when byte 8 is 1, otherwise dropped.
constexpr char kFirstMagic[8] = {'C', 'K', 'J', 'R', 'N', 'L', '0', '1'};
constexpr size_t kHeader = 32;  // magic, the state at 8, the output's identity at 16
constexpr size_t kEntryHead = 1 + 8 + 4 + 4 + 4;
constexpr size_t kFlushAt = 1 << 16;
constexpr char kBuilding = 'B', kSealed = 'S', kInForce = 'F';
constexpr char kStagedStep = 'S', kOutputStep = 'O';

ConsumeJournal::ListOutput gListOutput;

void putLittleEndian(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
}

uint64_t getLittleEndian(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

std::string directoryOf(const std::string& hostFile) {
  size_t slash = hostFile.find_last_of('/');
  return slash == std::string::npos ? std::string() : hostFile.substr(0, slash + 1);
}

std::string leafOf(const std::string& hostFile) {
  size_t slash = hostFile.find_last_of('/');
  return slash == std::string::npos ? hostFile : hostFile.substr(slash + 1);
}

// Makes the entry of a file in its directory durable.
void syncDirectoryOf(const std::string& hostFile) {
  std::string dir = directoryOf(hostFile);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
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

// What tells an input from a file that took its name and, freed inode
// numbers being handed out again at once, its inode: its size and the
// time its content was last written.
std::string contentStamp(const struct stat& st) {
  std::string stamp;
  putLittleEndian(stamp, uint64_t(st.st_size), 8);
  putLittleEndian(stamp, uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec), 8);
  return stamp;
}

// Removes the file at `path` when it is still the regular file of inode
// `inode` with the content stamp `stamp` (lists of older runs have none):
// a file that took the name meanwhile is someone else's.
bool removeIfSame(const std::string& path, uint64_t inode, const std::string& stamp) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || uint64_t(st.st_ino) != inode) return true;
  if (!stamp.empty() && contentStamp(st) != stamp) return true;
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool replaceWith(const std::string& dosPath, const std::string& bytes) {
  OutputFile out;
  return out.create(dosPath) && out.write(bytes) && out.commitReplacing();
}

// The list is read through one buffer: it may hold a step per message.
class StepReader {
 public:
  StepReader(int fd, off_t from) : fd_(fd), at_(from), buffer_(new char[kSize]) {}
  bool read(void* out, size_t size) {
    char* p = static_cast<char*>(out);
    while (size > 0) {
      if (next_ == end_) {
        ssize_t n;
        do {
          n = ::pread(fd_, buffer_.get(), kSize, at_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        at_ += n;
        next_ = 0;
        end_ = size_t(n);
      }
      size_t take = std::min(size, end_ - next_);
      memcpy(p, buffer_.get() + next_, take);
      next_ += take;
      p += take;
      size -= take;
    }
    return true;
  }
  struct Step {
    char kind;
    uint64_t inode;
    uint32_t offset;
    std::string path, data;
  };
  bool next(Step& step) {
    uint8_t head[kEntryHead];
    if (!read(head, kEntryHead)) return false;
    step.kind = char(head[0]);
    step.inode = getLittleEndian(head + 1, 8);
    step.offset = uint32_t(getLittleEndian(head + 9, 4));
    uint32_t pathLength = uint32_t(getLittleEndian(head + 13, 4));
    uint32_t dataLength = uint32_t(getLittleEndian(head + 17, 4));
    if (pathLength > 65536 || dataLength > (1u << 20)) return false;
    step.path.resize(pathLength);
    step.data.resize(dataLength);
    return read(step.path.data(), pathLength) && read(step.data.data(), dataLength);
  }

 private:
  static constexpr size_t kSize = 1 << 16;
  int fd_;
  off_t at_;
  std::unique_ptr<char[]> buffer_;
  size_t next_ = 0, end_ = 0;
};

// The output the list names: where it was staged and the name it took.
struct OutputNames {
  std::vector<std::string> allStaged;
  std::string staged;
  uint64_t stagedInode = 0;
  std::string finalDos;
};

OutputNames outputNamesOf(int fd) {
  OutputNames names;
  StepReader steps(fd, off_t(kHeader));
  StepReader::Step step;
  while (steps.next(step)) {
    if (step.kind == kStagedStep) {
      names.staged = step.path;
      names.allStaged.push_back(step.path);
    }
    if (step.kind == kOutputStep) {
      names.finalDos = step.path;
      names.stagedInode = step.inode;
    }
  }
  return names;
}

// Carries out the steps of the list open on `fd`.
bool applyFrom(int fd, const OutputNames& output, const ConsumeJournal::Failure& failed) {
  bool all = true;
  bool deleting = false;
  bool moved = false;
  StepReader steps(fd, off_t(kHeader));
  StepReader::Step step;
  while (steps.next(step)) {
    bool ok = true;
    if (step.kind == 'D' && !deleting) {
      deleting = true;
      commitStep("consumed");
    }
    switch (step.kind) {
      case kStagedStep:
      case kOutputStep:
        break;
      case 'P':
        ok = patchFile(step.path, step.inode, step.offset, step.data);
        break;
      case 'R':
        ok = replaceWith(step.path, step.data);
        break;
      case 'N':
        ok = replaceFile(step.path, step.data) || errno == ENOENT;
        break;
      case 'M':
        // Gone from where it was staged: moved by an earlier try.
        ok = rename(step.path.c_str(), step.data.c_str()) == 0 || errno == ENOENT;
        if (ok && !moved) {
          moved = true;
          commitStep("moved");
        }
        break;
      case 'D':
        ok = removeIfSame(step.path, step.inode, step.data);
        break;
      case 'C': {
        PacketLedger ledger;
        PacketIdentity packet{step.inode,
                              step.data.size() == 8 ? getLittleEndian(reinterpret_cast<const uint8_t*>(step.data.data()), 8) : 0};
        ok = ledger.open(step.path) && ledger.consume(packet);
        break;
      }
      case 'U': {
        PacketLedger ledger;
        const auto* d = reinterpret_cast<const uint8_t*>(step.data.data());
        ok = step.data.size() >= 8 && (step.data.size() - 8) % 4 == 0;
        if (!ok) {
          errno = EINVAL;
          break;
        }
        std::vector<uint32_t> conferences;
        for (size_t at = 8; at < step.data.size(); at += 4) conferences.push_back(uint32_t(getLittleEndian(d + at, 4)));
        ok = ledger.open(step.path) && ledger.setUnclaimed({step.inode, getLittleEndian(d, 8)}, conferences);
        break;
      }
      case 'F':
        // An output the mailer has sent already (and removed) is listed
        // no more.
        if (!output.finalDos.empty() && resolveExisting(output.finalDos)) {
          ok = gListOutput && gListOutput(step.path, output.finalDos);
          if (!ok && !gListOutput) errno = EINVAL;
        }
        break;
      default:
        ok = false;
        errno = EINVAL;
    }
    if (!ok) {
      all = false;
      // A move is told by the file it was to replace.
      if (failed) failed(step.kind, step.kind == 'M' ? step.data : step.path, errno);
    }
  }
  if (!deleting) commitStep("consumed");
  commitStep("applied");
  return all;
}

}  // namespace

void ConsumeJournal::onListOutput(ListOutput list) { gListOutput = std::move(list); }

void commitStep(std::string_view step) {
  static const char* at = getenv("CARRACK_KILL_AT");
  if (at && step == at) raise(SIGKILL);
}

ConsumeJournal::~ConsumeJournal() {
  if (fd_ >= 0) close(fd_);
}

bool ConsumeJournal::begin(std::string_view dosPath) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
  named_ = false;
  staged_.clear();
  allStaged_.clear();
  stagedCount_ = 0;
  final_.clear();
  stagedInode_ = 0;
  identity_ = {};
  failed_.clear();
  dosPath_ = std::string(dosPath);
  hostPath_ = resolveForCreate(dosPath);
  if (!file_.create(dosPath)) return false;
  // Not inherited by an archiver: a list is held only by its own run.
  fd_ = fcntl(file_.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Held while the list is open: a next run waits for a child this run
  // forked before it takes the list.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  fcntl(fd_, F_OFD_SETLK, &lock);
  std::string header(kMagic, 8);
  header.resize(kHeader, '\0');
  header[8] = kBuilding;
  return writeAllBytes(fd_, header.data(), header.size());
}

bool ConsumeJournal::add(char kind, uint64_t inode, uint32_t offset, std::string_view path, std::string_view data) {
  buffer_ += kind;
  putLittleEndian(buffer_, inode, 8);
  putLittleEndian(buffer_, offset, 4);
  putLittleEndian(buffer_, path.size(), 4);
  putLittleEndian(buffer_, data.size(), 4);
  buffer_ += path;
  if (data.size() >= kFlushAt) {
    // A whole file's bytes (a dupe base, a thread store) go out as they
    // are, not through a buffer that would keep their size for the run.
    return flush() && writeAllBytes(fd_, data.data(), data.size());
  }
  buffer_ += data;
  return buffer_.size() < kFlushAt || flush();
}

bool ConsumeJournal::flush() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool ok = writeAllBytes(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

bool ConsumeJournal::nameJournal() {
  // Steps added after the list got its name are written before it is put
  // in force too.
  if (!flush()) return false;
  if (named_) return true;
  if (!file_.commitReplacing()) return false;
  named_ = true;
  return true;
}

bool ConsumeJournal::setState(char state, bool sync) {
  if (pwrite(fd_, &state, 1, 8) != 1) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  return !sync || fdatasync(fd_) == 0;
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

bool ConsumeJournal::moveHostFile(const std::string& fromHost, const std::string& toHost) {
  return add('M', 0, 0, fromHost, toHost);
}

bool ConsumeJournal::removeInput(const std::string& hostPath, uint64_t inode) {
  struct stat st;
  bool there = lstat(hostPath.c_str(), &st) == 0 && uint64_t(st.st_ino) == inode;
  return add('D', inode, 0, hostPath, there ? contentStamp(st) : std::string());
}

bool ConsumeJournal::removeFile(std::string_view dosPath) {
  auto path = resolveExisting(dosPath);
  struct stat st;
  if (!path || lstat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  return removeInput(*path, uint64_t(st.st_ino));
}

bool ConsumeJournal::consume(std::string_view ledgerDos, const PacketIdentity& packet) {
  std::string size;
  putLittleEndian(size, packet.size, 8);
  return add('C', packet.hash, 0, ledgerDos, size);
}

bool ConsumeJournal::unclaimed(std::string_view ledgerDos, const PacketIdentity& packet,
                               const std::vector<uint32_t>& conferences) {
  std::string data;
  putLittleEndian(data, packet.size, 8);
  for (uint32_t c : conferences) putLittleEndian(data, c, 4);
  return add('U', packet.hash, 0, ledgerDos, data);
}

bool ConsumeJournal::listOutput(std::string_view flowDos) { return add('F', 0, 0, flowDos, {}); }

std::string ConsumeJournal::stage(std::string_view dosDir) {
  std::string dir;
  if (!dosDir.empty()) {
    auto found = resolveExisting(dosDir);
    if (!found) {
      errno = ENOENT;
      return {};
    }
    dir = *found;
    if (dir.back() != '/') dir += '/';
  }
  struct stat st;
  if (stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return {};
  }
  // The journal's own name: no other run's, and no leftover whose owner
  // is gone, for the next run finds it through the journal.
  std::string staged = dir;
  staged += kTemporaryPrefix;
  staged += "commit-";
  staged += leafOf(hostPath_);
  if (stagedCount_ > 0) {
    staged += '-';
    staged += std::to_string(stagedCount_);
  }
  staged += ".tmp";
  ++stagedCount_;
  if (unlink(staged.c_str()) != 0 && errno != ENOENT) return {};
  if (!add(kStagedStep, 0, 0, staged, {}) || !nameJournal()) return {};
  staged_ = staged;
  allStaged_.push_back(staged);
  return staged_;
}

std::string ConsumeJournal::stageCopyOf(std::string_view dosDir, std::string_view dosFrom) {
  std::string staged = stage(dosDir);
  if (staged.empty()) return staged;
  auto from = resolveExisting(dosFrom);
  if (!from) return staged;
  int in = open(from->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return errno == ENOENT ? staged : std::string();
  struct stat st;
  int out = -1;
  bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    out = open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 07777);
    ok = out >= 0;
  } else if (errno == 0) {
    errno = EINVAL;
  }
  ok = ok && copyFileBytes(in, out);
  int err = errno;
  close(in);
  if (out >= 0) close(out);
  if (!ok) {
    unlink(staged.c_str());
    failed_ = staged;
    errno = err;
    return {};
  }
  return staged;
}

bool ConsumeJournal::stageFile(OutputFile& file) {
  std::string staged = stage(file.directory());
  return !staged.empty() && file.moveTo(staged);
}

bool ConsumeJournal::seal(std::string_view finalDos) {
  commitStep("staged");
  failed_ = staged_;
  int out = open(staged_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (out < 0) return false;
  struct stat st;
  // The output's bytes are on disk before any name points to them.
  // Its identity is its size and content time beside the inode noted
  // below: what the next run compares, without reading it all back.
  bool ok = fstat(out, &st) == 0 && S_ISREG(st.st_mode) && fdatasync(out) == 0;
  if (ok) {
    identity_.size = uint64_t(st.st_size);
    identity_.hash = uint64_t(st.st_mtim.tv_sec) * 1000000000u + uint64_t(st.st_mtim.tv_nsec);
  }
  int err = errno;
  close(out);
  if (!ok) {
    errno = err ? err : EINVAL;
    return false;
  }
  failed_.clear();
  stagedInode_ = uint64_t(st.st_ino);
  final_ = std::string(finalDos);
  std::string identity;
  putLittleEndian(identity, identity_.hash, 8);
  putLittleEndian(identity, identity_.size, 8);
  if (!add(kOutputStep, stagedInode_, 0, final_, {}) || !flush()) return false;
  if (pwrite(fd_, identity.data(), identity.size(), 16) != ssize_t(identity.size())) {
    if (errno == 0) errno = ENOSPC;
    return false;
  }
  // The one sync of the commit: the list, the output's name and identity.
  if (!setState(kSealed, true)) return false;
  syncDirectoryOf(hostPath_);
  commitStep("sealed");
  return true;
}

bool ConsumeJournal::putInPlace(bool replacing) {
  std::string target = resolveForCreate(final_);
  if (replacing) {
    if (rename(staged_.c_str(), target.c_str()) != 0) return false;
  } else {
    // DOS names know no case: a file spelt otherwise holds the name too.
    if (resolveExisting(final_)) {
      errno = EEXIST;
      return false;
    }
    if (renameat2(AT_FDCWD, staged_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return false;
      // Without the no-replace rename: link, then drop the staged name (a
      // stop between the two is told by the inode the name holds).
      if (link(staged_.c_str(), target.c_str()) != 0) return false;
      unlink(staged_.c_str());
    }
  }
  staged_.clear();
  commitStep("placed");
  // The staged name is gone: the list is owed whatever the state says; the
  // state only spares the next run a look.
  setState(kInForce, false);
  return true;
}

bool ConsumeJournal::commitWithoutOutput() {
  if (!nameJournal() || !setState(kInForce, true)) return false;
  syncDirectoryOf(hostPath_);
  commitStep("placed");
  return true;
}

bool ConsumeJournal::apply(const Failure& failed) {
  if (fd_ < 0 || !flush()) return false;
  OutputNames names;
  names.finalDos = final_;
  bool all = applyFrom(fd_, names, failed);
  // Removed while still locked: a next run waiting for the lock finds the
  // list gone, not carried out.
  unlink(hostPath_.c_str());
  close(fd_);
  fd_ = -1;
  return all;
}

void ConsumeJournal::drop() {
  if (!staged_.empty()) unlink(staged_.c_str());
  staged_.clear();
  for (const std::string& staged : allStaged_) unlink(staged.c_str());
  allStaged_.clear();
  file_.discard();
  if (named_) unlink(hostPath_.c_str());
  named_ = false;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

ConsumeJournal::Recovery ConsumeJournal::recover(std::string_view dosPath, const Failure& failed, bool& allDone) {
  allDone = true;
  auto path = resolveExisting(dosPath);
  if (!path) return Recovery::kNone;
  int fd = open(path->c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Recovery::kNone;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // Under the host's lock no other run has this list open; only a child
  // its run forked an instant before it was stopped can hold it still,
  // until it execs or ends.
  while (fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
  }
  // A run that held the lock may have carried the list out and removed it
  // meanwhile; a list of that name now is a later run's.
  struct stat mine, named;
  if (fstat(fd, &mine) != 0 || mine.st_nlink == 0 || lstat(path->c_str(), &named) != 0 ||
      named.st_ino != mine.st_ino || named.st_dev != mine.st_dev) {
    close(fd);
    return Recovery::kNone;
  }
  uint8_t header[kHeader];
  bool whole = pread(fd, header, kHeader, 0) == ssize_t(kHeader);
  bool owed = false;
  OutputNames names;
  if (whole && memcmp(header, kFirstMagic, 8) == 0) {
    owed = header[8] == 1;
  } else if (whole && memcmp(header, kMagic, 8) == 0) {
    names = outputNamesOf(fd);
    struct stat st;
    bool stagedThere = !names.staged.empty() && lstat(names.staged.c_str(), &st) == 0;
    switch (char(header[8])) {
      case kInForce:
        owed = true;
        break;
      case kSealed:
        // The staged name is gone exactly when the output appeared, even
        // if it has been taken away since. Linked but not yet unlinked:
        // the final name holds the staged file.
        if (!stagedThere) {
          owed = true;
        } else if (!names.finalDos.empty()) {
          auto target = resolveExisting(names.finalDos);
          struct stat there;
          owed = target && lstat(target->c_str(), &there) == 0 && there.st_ino == st.st_ino &&
                 uint64_t(st.st_ino) == names.stagedInode;
        }
        break;
      default:
        break;
    }
    // A sealed output still under its staged name never got in place (or
    // got its final name by a link already). Files staged for a list in
    // force without an output of its own are what its moves put in place.
    bool sealedOutput = !names.finalDos.empty();
    if (stagedThere && (sealedOutput || !owed)) unlink(names.staged.c_str());
    // Files staged for a list never sealed are nobody's.
    if (!owed) {
      for (const std::string& staged : names.allStaged) unlink(staged.c_str());
    }
  }
  if (owed) allDone = applyFrom(fd, names, failed);
  unlink(path->c_str());
  close(fd);
  return owed ? Recovery::kCompleted : Recovery::kRolledBack;
}

}  // namespace carrack
