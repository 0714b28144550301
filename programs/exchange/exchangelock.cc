#include "programs/exchange/exchangelock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/host/hostpath.h"

namespace carrack {

ExchangeLock::~ExchangeLock() {
  if (fd_ >= 0) close(fd_);
}

ExchangeLock::Result ExchangeLock::take(const std::string& bbsId) {
  name_ = bbsId + ".XLK";
  std::string path = resolveForCreate(name_);
  fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
