// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/hostlock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/frame/stopsignals.h"

namespace carrack {

std::string hostLockName(std::string_view bbsId) { return std::string(bbsId) + ".LCK"; }

std::string hostFileName(std::string_view bbsId, std::string_view programName) {
  std::string name = std::string(bbsId) + "." + std::string(programName.substr(0, 3));
  for (char& c : name) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  return name;
}

bool HostLock::tryAcquireFile(std::string_view dosName) {
  release();
  std::string path = resolveForCreate(dosName);
  // The file stays: removing it would let two runs lock two different files.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return false;
  // A record lock belongs to this process alone: an archiver forked from
  // it never holds it, so a run killed while its child starts leaves the
  // host free at once.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLK, &whole) != 0) {
    int err = errno == EACCES ? EWOULDBLOCK : errno;
    close(fd);
    errno = err;
    return false;
  }
  fd_ = fd;
  return true;
}

void HostLock::release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void lockHost(std::string_view bbsId) {
  static HostLock lock;
  if (lock.tryAcquire(bbsId)) return;
  if (errno == EWOULDBLOCK) {
    statusLine("! LOCK - " + std::string(bbsId) + " is being processed by another run");
  } else {
    statusLine("! LOCK - Unable to create " + hostLockName(bbsId) + ": " + strerror(errno));
  }
  endRun(1);
}

void lockWorkDirectory() {
  static HostLock lock;
  bool waiting = false;
  while (!lock.tryAcquireFile(kWorkLockName)) {
    if (errno != EWOULDBLOCK) {
      statusLine("! LOCK - Unable to create " + std::string(kWorkLockName) + ": " + strerror(errno));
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

}  // namespace carrack
