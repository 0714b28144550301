// A host lock held by another process for as long as the object lives, as
// a converter running beside a test holds it. (A lock taken in the test's
// own process would not stand in the way of the code under test.)
#pragma once
#include <sys/types.h>

#include <string>

namespace carrack::testing {

// A lock file by its name or path (CARRACK.WLK of a home).
struct LockFile {
  std::string path;
};

class HostLockElsewhere {
 public:
  // Holds <bbsId>.LCK of the current directory once constructed; ok() is
  // false when the other process could not take it.
  explicit HostLockElsewhere(const std::string& bbsId);
  explicit HostLockElsewhere(const LockFile& file);
  ~HostLockElsewhere();
  HostLockElsewhere(const HostLockElsewhere&) = delete;
  HostLockElsewhere& operator=(const HostLockElsewhere&) = delete;
  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool ok_ = false;
};

}  // namespace carrack::testing
