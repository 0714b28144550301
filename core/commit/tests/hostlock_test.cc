#include "core/commit/hostlock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/tempdir.h"

namespace carrack {
namespace {

// A second holder is refused; a process forked by the holder (an archiver
// starting when the run is killed) does not keep the host locked once the
// holder is gone.
TEST(HostLock, HeldByOneProcessOnlyNotByItsChildren) {
  testing::TempDir dir;
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t holder = fork();
  if (holder == 0) {
    HostLock lock;
    if (!lock.tryAcquire("HOST")) _exit(2);
    // Told when the child has exec'd: until then it shares the lock's
    // descriptor, as a real archiver does for that moment.
    int execd[2];
    if (pipe2(execd, O_CLOEXEC) != 0) _exit(3);
    if (fork() == 0) {
      // A program the holder starts (an archiver) lives on after it: it
      // only waits for a byte on its standard input.
      close(ready[1]);
      close(done[1]);
      dup2(done[0], STDIN_FILENO);
      execl("/bin/sh", "sh", "-c", "read x", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(execd[1]);
    char none;
    while (read(execd[0], &none, 1) > 0) {
    }
    ssize_t ignored = write(ready[1], "x", 1);
    (void)ignored;
    pause();
    _exit(0);
  }
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  HostLock second;
  EXPECT_FALSE(second.tryAcquire("HOST"));
  EXPECT_EQ(errno, EWOULDBLOCK);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(second.tryAcquire("HOST"));
  ssize_t ignored = write(done[1], "x\n", 2);
  (void)ignored;
  close(done[1]);
}

}  // namespace
}  // namespace carrack
