// The lock that keeps two exchanges of one host apart. It is a file of its
// own, <BBS_ID>.XLK in the home: the converters the exchange runs lock the
// host themselves, and a lock the exchange held on their file would refuse
// them.
#pragma once
#include <string>

namespace carrack {

class ExchangeLock {
 public:
  enum class Result { taken, busy, failed };

  ExchangeLock() = default;
  ~ExchangeLock();
  ExchangeLock(const ExchangeLock&) = delete;
  ExchangeLock& operator=(const ExchangeLock&) = delete;

  // Creates <bbsId>.XLK in the current directory when missing and takes an
  // exclusive flock on it without waiting. `busy` when another process holds
  // it; `failed` (errno set) when the file cannot be opened or locked. The
  // descriptor is close-on-exec, so child programs never hold the lock.
  Result take(const std::string& bbsId);

  // The file's name as used, for messages.
  const std::string& name() const { return name_; }

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace carrack
