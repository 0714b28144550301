// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/ownerlock.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "core/host/hostfs.h"

namespace carrack {
namespace {

constexpr const char* kOwnerVariable = "CARRACK_TEMP_OWNER";

long gOwner = 0;

// The directories this process holds its lock in, by device and inode;
// the descriptors stay open (and hold the locks) until the process ends.
std::map<std::pair<dev_t, ino_t>, int>& heldLocks() {
  static std::map<std::pair<dev_t, ino_t>, int> held;
  return held;
}

struct flock ownerByte(long owner, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = off_t(owner);
  lock.l_len = 1;
  return lock;
}

}  // namespace

long temporaryOwner() { return gOwner > 0 ? gOwner : long(getpid()); }

void adoptTemporaryOwner() {
  const char* v = getenv(kOwnerVariable);
  if (!v) return;
  char* end = nullptr;
  long owner = strtol(v, &end, 10);
  if (end != v && *end == '\0' && owner > 0) gOwner = owner;
}

std::string temporaryOwnerEnvironment() {
  return std::string(kOwnerVariable) + "=" + std::to_string(temporaryOwner());
}

bool holdOwnerLock(const std::string& hostDir) {
  int fd = open(hostDir.empty() ? "." : hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  auto key = std::make_pair(st.st_dev, st.st_ino);
  if (heldLocks().count(key)) {
    close(fd);
    return true;
  }
  // A shared lock: a run and the archiver it started may both hold the
  // run's byte.
  struct flock lock = ownerByte(temporaryOwner(), F_RDLCK);
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    int err = errno;
    close(fd);
    // A file system without locks cannot tell anybody's files apart:
    // removeLeftoverWork falls back to the process ID there.
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP) return true;
    errno = err;
    return false;
  }
  heldLocks().emplace(key, fd);
  return true;
}

bool ownerAlive(int dirFd, long owner) {
  struct flock probe = ownerByte(owner, F_WRLCK);
  if (fcntl(dirFd, F_OFD_GETLK, &probe) == 0) {
    if (probe.l_type == F_UNLCK) return false;
    // Held, but by a child forked an instant before its owner died, about
    // to die too (it holds the owner's descriptors until it execs or
    // ends): an owner that no longer exists at all is gone.
    return kill(pid_t(owner), 0) == 0 || errno != ESRCH;
  }
  if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) {
    return kill(pid_t(owner), 0) == 0 || errno != ESRCH;
  }
  return true;
}

std::string ownedTemporaryPath(const std::string& hostDir, std::string_view tag) {
  if (!holdOwnerLock(hostDir)) return {};
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = hostDir + std::string(kTemporaryPrefix) + std::to_string(temporaryOwner()) + "-" +
                       std::string(tag) + std::to_string(++counter) + ".tmp";
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return path;
  }
  errno = EEXIST;
  return {};
}

void removeLeftoverWork(const std::string& hostDir) {
  int fd = open(hostDir.empty() ? "." : hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) continue;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".tmp") continue;
    std::string rest(name.substr(kTemporaryPrefix.size()));
    char* end = nullptr;
    long owner = strtol(rest.c_str(), &end, 10);
    if (end == rest.c_str() || *end != '-' || owner <= 0) continue;
    if (owner == temporaryOwner() || owner == long(getpid())) continue;
    if (ownerAlive(dirfd(d), owner)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      removeTree(hostDir + e->d_name);
    } else {
      unlinkat(dirfd(d), e->d_name, 0);
    }
  }
  closedir(d);
}

}  // namespace carrack
