#include "programs/capstan/replacefile.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/commit/outputfile.h"
#include "core/commit/ownerlock.h"

namespace carrack::capstan {
namespace {

// The temporary file in the making, removed when a signal ends the program.
char pendingPath[4096];
volatile sig_atomic_t havePending = 0;

void removePendingAndDie(int sig) {
  if (havePending) unlink(pendingPath);
  signal(sig, SIG_DFL);
  raise(sig);
}

void installSignalCleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction sa {};
    sa.sa_handler = removePendingAndDie;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void setPending(const std::string& path) {
  havePending = 0;
  if (path.size() < sizeof pendingPath) {
    memcpy(pendingPath, path.c_str(), path.size() + 1);
    havePending = 1;
  }
}

}  // namespace

mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

ReplacementFile::~ReplacementFile() { discard(); }

void ReplacementFile::discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!path_.empty()) {
    unlink(path_.c_str());
    havePending = 0;
  }
  path_.clear();
}

bool ReplacementFile::create(const std::string& directory, std::string& error) {
  discard();
  installSignalCleanup();
  std::string dir = directory;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // The suite's own temporary names, with the owner's lock held (the run
  // that started capstan, or capstan itself): what a capstan killed
  // outright leaves is removed by the next run once its owner is gone.
  // A signal between making the file and noting it would leave it behind.
  sigset_t stops, previous;
  sigemptyset(&stops);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
  sigprocmask(SIG_BLOCK, &stops, &previous);
  std::string path;
  int tries = 0;
  do {
    path = ownedTemporaryPath(dir, "c");
    fd_ = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd_ < 0 && errno == EEXIST && ++tries < 100);
  int err = errno;
  if (fd_ >= 0) {
    path_ = path;
    setPending(path_);
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) {
    error = strerror(err);
    return false;
  }
  return true;
}

bool ReplacementFile::write(const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = strerror(errno);
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

bool ReplacementFile::commit(const std::string& target, mode_t mode, const std::time_t* mtime,
                             std::string& error) {
  if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) {
    error = strerror(errno);
    return false;
  }
  if (mtime) {
    struct timespec times[2];
    times[0].tv_sec = *mtime;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    futimens(fd_, times);  // a time that cannot be set is no reason to fail
  }
  int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 || rename(path_.c_str(), target.c_str()) != 0) {
    error = strerror(errno);
    return false;
  }
  path_.clear();
  havePending = 0;
  return true;
}

}  // namespace carrack::capstan
