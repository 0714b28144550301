// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// One run per host at a time: an exclusive lock on <BBS_ID>.LCK in the home,
// held from the start of a run to its end. The work directory, which the
// hosts of a home share, is one run's at a time too: CARRACK.WLK.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// The lock file of a host: BBS_ID + ".LCK".
std::string hostLockName(std::string_view bbsId);

// A file a program keeps for a host beside its area file: BBS_ID + "." +
// the first three letters of the program (DRYDOCK's for HOST: HOST.DRY).
std::string hostFileName(std::string_view bbsId, std::string_view programName);

// Takes the host's lock for the rest of the process. When another process
// holds it, logs "! LOCK - " + BBS_ID + " is being processed by another
// run" and ends the run with exit code 1; when the lock file cannot be
// made, says why and ends with 1 too.
void lockHost(std::string_view bbsId);

// The descriptors of the locks this process holds: a child closes its
// copies right after it is forked, so that only this process holds them.
const std::vector<int>& heldLockDescriptors();

// The line for a lock file that cannot be opened: the reason and, for a
// permission, whose file (or home directory) it is.
std::string lockFailure(const std::string& dosName, int err);

// The lock file of the home's work directory.
constexpr std::string_view kWorkLockName = "CARRACK.WLK";

// Takes the work directory's lock for the rest of the process. While a run
// for another host holds it, logs "! LOCK - Work directory in use by
// another run, waiting" once and waits; a stop signal ends the wait as an
// early stop. A lock file that cannot be made ends the run with 1.
void lockWorkDirectory();

// The lock as a value, for a program that holds it only while it writes.
class HostLock {
 public:
  HostLock() = default;
  ~HostLock() { release(); }
  HostLock(const HostLock&) = delete;
  HostLock& operator=(const HostLock&) = delete;
  // False when another process holds it or the file cannot be made.
  bool tryAcquire(std::string_view bbsId) { return tryAcquireFile(hostLockName(bbsId)); }
  // The same for any lock file of the home.
  bool tryAcquireFile(std::string_view dosName);
  // The same for the lock file at a host path, found already.
  bool tryAcquirePath(const std::string& hostPath);
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace carrack
