// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/hostlock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "core/host/hostpath.h"
#include "core/host/ownership.h"
#include "core/frame/commandline.h"
#include "core/frame/runframe.h"
#include "core/frame/stopsignals.h"

namespace carrack {

std::string hostLockName(std::string_view bbsId) { return std::string(bbsId) + ".LCK"; }

std::string hostFileName(std::string_view bbsId, std::string_view programName) {
  std::string name = std::string(bbsId) + "." + std::string(programName.substr(0, 3));
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return name;
}

namespace {
// Never destroyed: locks held in statics release into it at exit.
std::vector<int>& lockDescriptors() {
  static auto* fds = new std::vector<int>;
  return *fds;
}
}  // namespace

const std::vector<int>& heldLockDescriptors() { return lockDescriptors(); }

bool HostLock::tryAcquireFile(std::string_view dosName) { return tryAcquirePath(resolveForCreate(dosName)); }

bool HostLock::tryAcquirePath(const std::string& path) {
  release();
  // Read-only: a lock file another user made needs no write access. The
  // file stays: removing it would let two runs lock two different files.
  int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd >= 0) {
    giveDirectoryOwner(fd, path);
  } else if (errno == EEXIST) {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return false;
  // flock works on a descriptor opened for reading, and close-on-exec
  // keeps it from the archivers the run starts.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    errno = err;
    return false;
  }
  fd_ = fd;
  lockDescriptors().push_back(fd);
  return true;
}

void HostLock::release() {
  auto& fds = lockDescriptors();
  if (fd_ >= 0) fds.erase(std::remove(fds.begin(), fds.end(), fd_), fds.end());
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void lockHost(std::string_view bbsId) {
  static HostLock lock;
  if (lock.tryAcquire(bbsId)) return;
  if (errno == EWOULDBLOCK) {
    statusLine("! LOCK - " + std::string(bbsId) + " is being processed by another run");
  } else {
    statusLine(lockFailure(hostLockName(bbsId), errno));
  }
  endRun(1);
}

void lockWorkDirectory() {
  static HostLock lock;
  bool waiting = false;
  while (!lock.tryAcquireFile(kWorkLockName)) {
    if (errno != EWOULDBLOCK) {
      statusLine(lockFailure(std::string(kWorkLockName), errno));
      endRun(1);
    }
    // Hosts of one home run one after another: the work directory holds
    // one run's packet under names every host uses.
    if (!waiting) statusLine("! LOCK - Work directory in use by another run, waiting");
    waiting = true;
    checkForStop();
    usleep(200 * 1000);
    checkForStop();
  }
}

std::string lockFailure(const std::string& dosName, int err) {
  std::string text = "! LOCK - Unable to open " + dosName + ": " + strerror(err);
  if (err == EACCES || err == EPERM) {
    // Whose file (or directory) refused, so the sysop knows what to change.
    auto existing = resolveExisting(dosName);
    std::string path = existing ? *existing : homeDirectory();
    std::string owner = ownerText(path);
    if (!owner.empty()) text += " (" + std::string(existing ? dosName : "the home directory") + " " + owner + ")";
  }
  return text;
}

}  // namespace carrack
