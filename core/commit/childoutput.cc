// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/childoutput.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/host/hostpath.h"
#include "core/commit/outputfile.h"
#include "core/commit/ownerlock.h"

namespace carrack {

// Drops any temporary from an earlier reserve, then resolves dosDir to a Linux directory ending in
// '/', where empty means the current one and stat checks it as ".".
bool ChildOutput::reserve(std::string_view dosDir) {
  discard();
  dir_.clear();
  if (!dosDir.empty()) {
    auto found = resolveExisting(dosDir);
    if (!found) {
      errno = ENOENT;
      return false;
    }
    dir_ = *found;
    if (dir_.back() != '/') dir_ += '/';
  }
  struct stat st;
  if (stat(dir_.empty() ? "." : dir_.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  temp_ = ownedTemporaryPath(dir_, "child");
  return !temp_.empty();
}

bool ChildOutput::commitNew(std::string_view leaf) {
  if (temp_.empty()) {
    errno = EBADF;
    return false;
  }
  std::string target = dir_ + std::string(leaf);
  // DOS names know no case: a bundle spelt otherwise holds the name too.
  if (resolveExisting(target)) {
    errno = EEXIST;
    return false;
  }
  // RENAME_NOREPLACE fails instead of overwriting a name that appeared after the check above.
  // Where it is not supported (EINVAL, ENOSYS), link fails on an existing name in the same way,
  // and the temporary name is then removed.
  if (renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (link(temp_.c_str(), target.c_str()) != 0) return false;
    unlink(temp_.c_str());
  }
  // Cleared so that a later discard or the destructor unlinks nothing.
  temp_.clear();
  return true;
}

bool ChildOutput::commitReplacing(std::string_view leaf) {
  if (temp_.empty()) {
    errno = EBADF;
    return false;
  }
  // Unlike commitNew, this does no existence check: rename swaps the file in, replacing any file
  // at the target in one step.
  std::string target = resolveForCreate(dir_ + std::string(leaf));
  if (rename(temp_.c_str(), target.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

void ChildOutput::discard() {
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace carrack
