#include "programs/exchange/exchangelock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/host/hostpath.h"
#include "core/host/ownership.h"

namespace carrack {

ExchangeLock::~ExchangeLock() {
  if (fd_ >= 0) close(fd_);
}

ExchangeLock::Result ExchangeLock::take(const std::string& bbsId) {
  name_ = bbsId + ".XLK";
  std::string path = resolveForCreate(name_);
  // Read-only: the lock file of another user needs no write access.
  fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ >= 0) {
    giveDirectoryOwner(fd_, path);
  } else if (errno == EEXIST) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd_ < 0) return Result::failed;
  // The file stays when the exchange ends: removing it would let a third
  // exchange lock a new file while a second one waits on the old one.
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd_);
    fd_ = -1;
    errno = err;
    return err == EWOULDBLOCK ? Result::busy : Result::failed;
  }
  return Result::taken;
}

}  // namespace carrack
