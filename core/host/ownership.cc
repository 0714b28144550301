// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/ownership.h"

#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace carrack {
namespace {

std::string directoryOf(const std::string& hostPath) {
  std::string p = hostPath;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

void keepOwnership(int fd, const std::string& existing) {
  struct stat old;
  if (stat(existing.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  struct stat now;
  if (fstat(fd, &now) != 0) return;
  // Only root may give a file away; a user may still give it any group of
  // their own. What fails leaves the file as made.
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    [[maybe_unused]] int ignored = fchown(fd, geteuid() == 0 ? old.st_uid : uid_t(-1), old.st_gid);
  }
  // After the owner: a change of owner clears set-id bits.
  if ((now.st_mode & 07777) != (old.st_mode & 07777)) {
    [[maybe_unused]] int ignored = fchmod(fd, old.st_mode & 07777);
  }
}

void giveDirectoryOwner(int fd, const std::string& hostPath) {
  if (geteuid() != 0) return;
  struct stat dir;
  if (stat(directoryOf(hostPath).c_str(), &dir) != 0) return;
  struct stat now;
  int got = fd >= 0 ? fstat(fd, &now) : lstat(hostPath.c_str(), &now);
  if (got != 0 || (now.st_uid == dir.st_uid && now.st_gid == dir.st_gid)) return;
  [[maybe_unused]] int ignored = fd >= 0 ? fchown(fd, dir.st_uid, dir.st_gid)
                                         : lchown(hostPath.c_str(), dir.st_uid, dir.st_gid);
}

void giveParentOwner(const std::string& hostDir) { giveDirectoryOwner(-1, hostDir); }

std::string ownerText(const std::string& hostPath) {
  struct stat st;
  if (stat(hostPath.c_str(), &st) != 0) return {};
  struct passwd* pw = getpwuid(st.st_uid);
  std::string user = pw ? pw->pw_name : std::to_string(st.st_uid);
  struct group* gr = getgrgid(st.st_gid);
  std::string group = gr ? gr->gr_name : std::to_string(st.st_gid);
  char mode[8];
  snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
  return "owned by " + user + ":" + group + ", mode " + mode;
}

}  // namespace carrack
