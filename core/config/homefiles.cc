// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/homefiles.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/config/config.h"
#include "core/host/hostpath.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/files/wholefile.h"

namespace carrack {
namespace {

std::string cannotRead(std::string_view name, int err) {
  return "Cannot read " + std::string(name) + ": " + strerror(err);
}

}  // namespace

const AreaFileBytes* HomeFiles::areaFile(std::string_view bbsId) const {
  for (const AreaFileBytes& a : areaFiles) {
    if (a.bbsId == bbsId) return &a;
  }
  return nullptr;
}

std::string areaFileName(std::string_view bbsId) { return std::string(bbsId) + ".PNT"; }

bool idNamesFile(std::string_view bbsId) {
  return !bbsId.empty() && bbsId.find_first_of("/\\") == std::string_view::npos && bbsId.find('\0') == std::string_view::npos;
}

std::vector<std::string> hostIds(std::string_view hostFile) {
  std::vector<std::string> ids;
  for (size_t at = 0; at + HostRecord::kSize <= hostFile.size(); at += HostRecord::kSize) {
    HostRecord h;
    std::copy_n(hostFile.data() + at, HostRecord::kSize, reinterpret_cast<char*>(h.data()));
    ids.push_back(h.bbsId());
  }
  return ids;
}

bool readHomeFiles(HomeFiles& files, std::string& error) {
  files = HomeFiles{};
  int err = 0;
  switch (readWholeFile(kConfigFileName, files.config, err)) {
    case WholeRead::missing:
      error = std::string(kConfigFileName) + " not found!  Run RIGGING to create it.";
      return false;
    case WholeRead::failed:
      error = cannotRead(kConfigFileName, err);
      return false;
    case WholeRead::ok:
      break;
  }
  if (files.config.size() < ConfigRecord::kSize) {
    error = std::string(kConfigFileName) + " Read Error!";
    return false;
  }
  switch (readWholeFile(kHostFileName, files.hostFile, err)) {
    case WholeRead::missing:
      return true;
    case WholeRead::failed:
      error = cannotRead(kHostFileName, err);
      return false;
    case WholeRead::ok:
      files.hostFileExists = true;
      break;
  }
  for (const std::string& id : hostIds(files.hostFile)) {
    if (!idNamesFile(id) || files.areaFile(id)) continue;
    AreaFileBytes area;
    area.bbsId = id;
    switch (readWholeFile(areaFileName(id), area.bytes, err)) {
      case WholeRead::missing:
        break;
      case WholeRead::failed:
        error = cannotRead(areaFileName(id), err);
        return false;
      case WholeRead::ok:
        area.exists = true;
        break;
    }
    files.areaFiles.push_back(std::move(area));
  }
  return true;
}

bool commitHomeFiles(const HomeFiles& files, std::string& error) {
  if (files.config.size() < ConfigRecord::kSize) {
    error = "The configuration holds no whole CARRACK.CFG record";
    return false;
  }
  // Everything is written aside before anything is put in place, so that a
  // full disk or a file that cannot be made changes nothing.
  struct Pending {
    std::string name;
    std::unique_ptr<OutputFile> file;
  };
  std::vector<Pending> pending;
  auto stage = [&](const std::string& name, const std::string& bytes) {
    Pending p{name, std::make_unique<OutputFile>()};
    // Made in the home (the current directory); its final name is found
    // when it is put in place.
    if (!p.file->createInDirectory("") || !p.file->write(bytes)) {
      error = "Cannot write " + name + ": " + strerror(errno);
      return false;
    }
    pending.push_back(std::move(p));
    return true;
  };
  removeStaleTemporaries("");
  for (const AreaFileBytes& a : files.areaFiles) {
    if (!a.exists) continue;
    if (!idNamesFile(a.bbsId)) {
      error = "The host ID \"" + a.bbsId + "\" cannot name an area file";
      return false;
    }
    if (!stage(areaFileName(a.bbsId), a.bytes)) return false;
  }
  if (files.hostFileExists && !stage(kHostFileName, files.hostFile)) return false;
  if (!stage(kConfigFileName, files.config)) return false;

  // No converter may be running for a host whose files change: the hosts
  // of the new configuration and those of the one it replaces.
  std::set<std::string> ids;
  for (const std::string& id : hostIds(files.hostFile)) {
    if (idNamesFile(id)) ids.insert(id);
  }
  std::string current;
  int err = 0;
  if (readWholeFile(kHostFileName, current, err) == WholeRead::ok) {
    for (const std::string& id : hostIds(current)) {
      if (idNamesFile(id)) ids.insert(id);
    }
  }
  std::vector<std::unique_ptr<HostLock>> locks;
  // The home is read once for all the names of locks and area files: a
  // search per host would make thousands of hosts take minutes.
  DirectoryNames home("");
  for (const std::string& id : ids) {
    auto lock = std::make_unique<HostLock>();
    if (!lock->tryAcquirePath(home.pathFor(hostLockName(id)))) {
      if (errno == EWOULDBLOCK) {
        error = id + " is being processed by another run";
      } else {
        error = "Unable to create " + hostLockName(id) + ": " + strerror(errno);
      }
      return false;
    }
    locks.push_back(std::move(lock));
  }

  std::string replaced;
  for (Pending& p : pending) {
    if (!p.file->commitReplacingAt(home.pathFor(p.name))) {
      error = "Cannot put " + p.name + " in place: " + strerror(errno);
      if (!replaced.empty()) error += " (already replaced: " + replaced + ")";
      return false;
    }
    replaced += (replaced.empty() ? "" : ", ") + p.name;
  }
  if (files.hostFileExists && !keepPasswordsPrivate(kHostFileName, files.hostFile)) {
    error = std::string("Cannot keep the packet passwords of ") + kHostFileName + " from other users: " + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace carrack
