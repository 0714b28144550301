// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/outputfile.h"

#include "core/host/ownership.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/commit/ownerlock.h"
#include "core/files/bytecopy.h"
#include "core/host/hostpath.h"

namespace carrack {
namespace {

bool gForceNamed = false;
constexpr uint64_t kWriteBehindEvery = uint64_t(8) << 20;

std::string directoryOf(const std::string& hostFile) {
  size_t slash = hostFile.find_last_of('/');
  return slash == std::string::npos ? std::string() : hostFile.substr(0, slash + 1);
}

// The directory a final name lives in, resolved whatever its letter case.
std::string hostDirectoryOf(std::string_view finalDosPath) {
  return directoryOf(resolveForCreate(finalDosPath));
}

}  // namespace

void OutputFile::forceNamedTemporaries(bool on) { gForceNamed = on; }

OutputFile::~OutputFile() { discard(); }

bool OutputFile::nameTemporary() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath_ = ownedTemporaryPath(dir_, "");
    if (tempPath_.empty()) break;
    if (anonymous_) {
      std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    } else {
      fd_ = open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) return true;
    }
    if (errno != EEXIST) break;
  }
  tempPath_.clear();
  return false;
}

bool OutputFile::create(std::string_view finalDosPath) {
  std::string dir = hostDirectoryOf(finalDosPath);
  if (!createInDirectory(dir)) return false;
  finalDos_ = std::string(finalDosPath);
  return true;
}

bool OutputFile::createInDirectory(const std::string& hostDir) {
  discard();
  finalDos_.clear();
  dir_ = hostDir;
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
  anonymous_ = false;
  written_ = 0;
  writeBehind_ = false;
  unstarted_ = 0;
  startedTo_ = 0;
  if (!gForceNamed) {
    fd_ = open(dir_.empty() ? "." : dir_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    anonymous_ = fd_ >= 0;
  }
  if (!anonymous_ && !nameTemporary()) {
    int err = errno;
    discard();
    errno = err;
    return false;
  }
  struct stat st;
  inode_ = fstat(fd_, &st) == 0 ? uint64_t(st.st_ino) : 0;
  return true;
}

bool OutputFile::write(const void* bytes, size_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  uint64_t out = 0;
  const bool ok = writeAllBytes(fd_, bytes, size, &out);
  // What went out before a failure counts too; the failure's errno stands.
  const int err = errno;
  wrote(out);
  errno = err;
  return ok;
}

void OutputFile::wrote(uint64_t bytes) {
  written_ += bytes;
  if (!writeBehind_ || fd_ < 0) return;
  unstarted_ += bytes;
  if (unstarted_ < kWriteBehindEvery) return;
  unstarted_ = 0;
  off_t at = lseek(fd_, 0, SEEK_CUR);
  if (at <= off_t(startedTo_)) return;
  // Only a start: nothing waits here, and a file system that cannot do it
  // leaves the whole file to the sync, as before.
  sync_file_range(fd_, off_t(startedTo_), at - off_t(startedTo_), SYNC_FILE_RANGE_WRITE);
  startedTo_ = uint64_t(at);
}

bool OutputFile::commitReplacing() {
  if (fd_ < 0 || finalDos_.empty()) {
    errno = EBADF;
    return false;
  }
  return commitReplacingAt(resolveForCreate(finalDos_));
}

bool OutputFile::commitReplacingAt(const std::string& target) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // An anonymous file gets a name first: rename is the one replacing step.
  if (anonymous_ && tempPath_.empty() && !nameTemporary()) return false;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {
    keepOwnership(fd_, target);
  } else {
    giveDirectoryOwner(fd_, target);
  }
  if (rename(tempPath_.c_str(), target.c_str()) != 0) return false;
  tempPath_.clear();
  close(fd_);
  fd_ = -1;
  return true;
}

bool OutputFile::commitNew(std::string_view leaf, bool otherCase) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  std::string target = dir_ + std::string(leaf);
  // DOS names know no case: 12.MSG takes the place of 12.msg. The upper-case
  // spelling is the other one met in practice; a search for every spelling
  // would cost a directory read per file.
  if (otherCase) {
    std::string upper = dir_;
    for (char c : leaf) upper += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    struct stat st;
    if (upper != target && lstat(upper.c_str(), &st) == 0) {
      errno = EEXIST;
      return false;
    }
  }
  giveDirectoryOwner(fd_, target);
  if (anonymous_ && tempPath_.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  } else if (renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: link, then drop the name.
    if (link(tempPath_.c_str(), target.c_str()) != 0) return false;
    unlink(tempPath_.c_str());
  }
  tempPath_.clear();
  close(fd_);
  fd_ = -1;
  return true;
}

void OutputFile::discard() {
  if (!tempPath_.empty()) unlink(tempPath_.c_str());
  tempPath_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  inode_ = 0;
}

bool OutputFile::moveTo(const std::string& hostPath) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (anonymous_ && tempPath_.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return false;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hostPath.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
  } else if (rename(tempPath_.c_str(), hostPath.c_str()) != 0) {
    return false;
  }
  tempPath_.clear();
  close(fd_);
  fd_ = -1;
  return true;
}

void removeStaleTemporaries(std::string_view dosDir) {
  std::string dir;
  if (!dosDir.empty()) {
    auto resolved = resolveExisting(dosDir);
    if (!resolved) return;
    dir = *resolved;
    if (dir.back() != '/') dir += '/';
  }
  removeLeftoverWork(dir);
}

bool replaceFile(std::string_view from, std::string_view to) {
  auto source = resolveExisting(from);
  if (!source) {
    errno = ENOENT;
    return false;
  }
  std::string target = resolveForCreate(to);
  return rename(source->c_str(), target.c_str()) == 0;
}

}  // namespace carrack
