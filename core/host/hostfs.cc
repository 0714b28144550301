// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/hostfs.h"

#include "core/host/ownership.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/statvfs.h>

#include <string>

#include "core/host/hostpath.h"

namespace carrack {
namespace {

// Removes everything below the directory open on `fd`, never following a
// link; closes `fd`.
void emptyDirectory(int fd) {
  // On success fdopendir takes over `fd`, so the closedir at the end closes it; only on failure
  // must it be closed here.
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Not following links means a link to a directory is unlinked as a name, never descended into.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW makes the open fail if the entry became a link after fstatat; each level of
      // recursion holds one descriptor, and a directory that could not be emptied stays, since its
      // unlinkat then fails silently.
      int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) emptyDirectory(sub);
      unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR);
    } else {
      unlinkat(dirfd(d), e->d_name, 0);
    }
  }
  closedir(d);
}

}  // namespace

uint64_t freeDiskSpace(std::string_view dosPath) {
  std::string p = dosPath.empty() ? "." : hostPath(dosPath);
  // A resolvable path uses its on-disk spelling; otherwise the host form is tried as given, and a
  // failing statvfs gives 0.
  if (auto r = resolveExisting(dosPath); r && !dosPath.empty()) p = *r;
  struct statvfs vs;
  if (statvfs(p.c_str(), &vs) != 0) return 0;
  // Free blocks for unprivileged users times the fragment size: 1000 blocks of 4096 bytes gives
  // 4096000.
  return uint64_t(vs.f_bavail) * uint64_t(vs.f_frsize);
}

int currentDrive() { return 3; }

int makeDirectory(std::string_view dosPath) {
  std::string p = hostPath(dosPath);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return 3;
  std::string target = resolveForCreate(p);
  if (mkdir(target.c_str(), 0777) == 0) {
    giveParentOwner(target);
    return 0;
  }
  int err = errno;
  // EEXIST is answered here because dosErrorFor would pass it through as a raw errno.
  if (err == EEXIST) return 5;
  return dosErrorFor(err, p);
}

int makeDirectories(std::string_view dosPath) {
  std::string p = hostPath(dosPath);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return ENOENT;
  // Starting after a leading '/' makes the first prefix "/srv" rather than an empty one; "a/b"
  // tries "a", then "a/b" (substr to npos).
  for (size_t from = p[0] == '/' ? 1 : 0;;) {
    size_t slash = p.find('/', from);
    std::string prefix = p.substr(0, slash);
    if (auto found = resolveExisting(prefix)) {
      struct stat st;
      if (stat(found->c_str(), &st) != 0) return errno;
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    } else if (mkdir(resolveForCreate(prefix).c_str(), 0777) != 0 && errno != EEXIST) {
      return errno;
    }
    if (slash == std::string::npos) return 0;
    from = slash + 1;
  }
}

void removeTree(const std::string& hostPath) {
  // O_NOFOLLOW refuses a link given as the top directory, so nothing beyond it is removed.
  int fd = open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  emptyDirectory(fd);
  // Fails silently when something below could not be removed.
  rmdir(hostPath.c_str());
}

}  // namespace carrack
