// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
#include "core/commit/replaceundo.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "core/host/hostpath.h"
#include "core/commit/outputfile.h"

namespace carrack {

// Both markers sit beside the file under the temporary prefix, so each rename stays within one
// directory. Since "undo-" follows the prefix where removeLeftoverWork expects an owner number,
// that sweep leaves them alone.
ReplaceUndo::ReplaceUndo(std::string_view dosPath) {
  path_ = resolveForCreate(dosPath);
  size_t slash = path_.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string base = dir + std::string(kTemporaryPrefix) + "undo-" + leaf;
  kept_ = base + ".old";
  absent_ = base + ".none";
}

// A kept copy is renamed back over the file; with only the absence marker, the file made since is
// removed.
void ReplaceUndo::recover() {
  if (access(kept_.c_str(), F_OK) == 0) {
    rename(kept_.c_str(), path_.c_str());
  } else if (access(absent_.c_str(), F_OK) == 0) {
    unlink(path_.c_str());
  }
  unlink(absent_.c_str());
}

bool ReplaceUndo::save() {
  unlink(kept_.c_str());
  unlink(absent_.c_str());
  // A hard link keeps the old contents without copying them. ENOENT means no file exists, and the
  // empty marker records that.
  if (link(path_.c_str(), kept_.c_str()) == 0) return true;
  if (errno != ENOENT) return false;
  int fd = open(absent_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool ReplaceUndo::pending() const {
  return access(kept_.c_str(), F_OK) == 0 || access(absent_.c_str(), F_OK) == 0;
}

void ReplaceUndo::forget() {
  unlink(kept_.c_str());
  unlink(absent_.c_str());
}

}  // namespace carrack
