// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/hostfs.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <string>

#include "core/host/hostpath.h"

namespace carrack {

uint64_t freeDiskSpace(std::string_view dosPath) {
  std::string p = dosPath.empty() ? "." : hostPath(dosPath);
  if (auto r = resolveExisting(dosPath); r && !dosPath.empty()) p = *r;
  struct statvfs vs;
  if (statvfs(p.c_str(), &vs) != 0) return 0;
  return uint64_t(vs.f_bavail) * uint64_t(vs.f_frsize);
}

int currentDrive() { return 3; }

int makeDirectory(std::string_view dosPath) {
  std::string p = hostPath(dosPath);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return 3;
  std::string target = resolveForCreate(p);
  if (mkdir(target.c_str(), 0777) == 0) return 0;
  int err = errno;
  if (err == EEXIST) return 5;
  return dosErrorFor(err, p);
}

}  // namespace carrack
