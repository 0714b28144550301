// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/workstage.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/commit/ownerlock.h"
#include "core/host/hostfs.h"
#include "core/host/hostpath.h"

namespace carrack {
bool WorkStage::make(std::string_view dosDir) {
  remove();
  std::string dir;
  if (!dosDir.empty()) {
    auto found = resolveExisting(dosDir);
    if (!found) {
      errno = ENOENT;
      return false;
    }
    dir = *found;
    if (dir.back() != '/') dir += '/';
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = ownedTemporaryPath(dir, "stage");
    if (path.empty()) return false;
    // mkdir makes a new directory or fails: a link planted under the name
    // is never followed.
    if (mkdir(path.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
      errno = EEXIST;
      continue;
    }
    path_ = path + "/";
    return true;
  }
  errno = EEXIST;
  return false;
}

void WorkStage::remove() {
  if (path_.empty()) return;
  removeTree(path_.substr(0, path_.size() - 1));
  path_.clear();
}

}  // namespace carrack
