/*
 * Holds a host lock from a forked child so that the code under test meets it as another process's
 * lock. Two pipes tie the processes together: on one, the child reports whether tryAcquireFile
 * succeeded; on the other, it blocks reading until the parent closes its end.
 */
#include "testing/heldlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/commit/hostlock.h"

namespace carrack::testing {

HostLockElsewhere::HostLockElsewhere(const std::string& bbsId) : HostLockElsewhere(LockFile{hostLockName(bbsId)}) {}

HostLockElsewhere::HostLockElsewhere(const LockFile& file) {
  int taken[2], release[2];
  if (pipe2(taken, O_CLOEXEC) != 0) return;
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(taken[0]);
    close(taken[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(taken[0]);
    close(release[1]);
    HostLock lock;
    char answer = lock.tryAcquireFile(file.path) ? 'y' : 'n';
    if (write(taken[1], &answer, 1) != 1) _exit(1);
    char c;
    // Holds on until the test lets go (or ends: the pipe closes).
    ssize_t ignored = read(release[0], &c, 1);
    (void)ignored;
    _exit(0);
  }
  close(taken[1]);
  close(release[0]);
  release_ = release[1];
  char answer = 'n';
  ok_ = pid_ > 0 && read(taken[0], &answer, 1) == 1 && answer == 'y';
  close(taken[0]);
}

HostLockElsewhere::~HostLockElsewhere() {
  // Closing first lets the child's read return end-of-file and exit; waiting before closing would
  // hang.
  if (release_ >= 0) close(release_);
  if (pid_ > 0) waitpid(pid_, nullptr, 0);
}

}  // namespace carrack::testing
