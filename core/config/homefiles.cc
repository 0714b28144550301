// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/homefiles.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/config/config.h"
#include "core/host/hostpath.h"
#include "core/commit/consumejournal.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/files/wholefile.h"
#include "core/host/ownership.h"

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

namespace {

// The home's lock, on the home directory itself (no file of its own): a
// change of the home's files, or the completion of a stopped one, is one
// run's at a time. Waited for: a change takes moments.
class HomeLock {
 public:
  ~HomeLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool take(std::string& error) {
    fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      error = std::string("Cannot open the home directory: ") + strerror(errno);
      return false;
    }
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // A file system without locks for directories: runs there take no
      // turns, as with every lock of the suite on such a file system.
      if (errno == EBADF || errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP) return true;
      error = std::string("Cannot lock the home directory: ") + strerror(errno);
      return false;
    }
    return true;
  }

 private:
  int fd_ = -1;
};

HomeRecovery recoverLocked(std::string& error) {
  std::string failed;
  auto failure = [&](char, const std::string& path, int err) {
    if (failed.empty()) failed = "Cannot put " + path + " in place: " + strerror(err);
  };
  bool allDone = true;
  switch (ConsumeJournal::recover(kHomeJournalName, failure, allDone)) {
    case ConsumeJournal::Recovery::kNone:
      return HomeRecovery::kNone;
    case ConsumeJournal::Recovery::kRolledBack:
      return HomeRecovery::kRolledBack;
    case ConsumeJournal::Recovery::kCompleted:
      break;
  }
  if (allDone) return HomeRecovery::kCompleted;
  error = failed.empty() ? std::string("Cannot complete ") + kHomeJournalName : failed;
  return HomeRecovery::kFailed;
}

}  // namespace

HomeRecovery recoverHomeFiles(std::string& error) {
  // Most runs find no journal: no lock is taken, nothing is made.
  if (!resolveExisting(kHomeJournalName)) return HomeRecovery::kNone;
  HomeLock lock;
  if (!lock.take(error)) return HomeRecovery::kFailed;
  return recoverLocked(error);
}

std::string homeRecoveryLine(HomeRecovery recovery) {
  switch (recovery) {
    case HomeRecovery::kCompleted:
      return "The configuration change a stopped run left is complete";
    case HomeRecovery::kRolledBack:
      return "The configuration change a stopped run left was undone";
    default:
      return {};
  }
}

bool commitHomeFiles(const HomeFiles& files, std::string& error) {
  if (files.config.size() < ConfigRecord::kSize) {
    error = "The configuration holds no whole CARRACK.CFG record";
    return false;
  }
  for (const AreaFileBytes& a : files.areaFiles) {
    if (a.exists && !idNamesFile(a.bbsId)) {
      error = "The host ID \"" + a.bbsId + "\" cannot name an area file";
      return false;
    }
  }
  // The home is read once for all the names of locks and area files: a
  // search per host would make thousands of hosts take minutes.
  HomeLock homeLock;
  if (!homeLock.take(error)) return false;
  DirectoryNames home("");
  // The files replaced are those of one set: what a stopped change left is
  // finished or undone first.
  if (recoverLocked(error) == HomeRecovery::kFailed) return false;
  removeStaleTemporaries("");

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

  // Everything is written under the journal's names before anything is put
  // in place, so that a full disk or a file that cannot be made changes
  // nothing, and a stop leaves a list the next run completes or undoes.
  ConsumeJournal journal;
  auto journalFailed = [&] {
    error = std::string("Cannot write ") + kHomeJournalName + ": " + strerror(errno);
    journal.drop();
    return false;
  };
  if (!journal.begin(kHomeJournalName)) return journalFailed();
  auto stage = [&](const std::string& name, const std::string& bytes) {
    const std::string target = home.pathFor(name);
    OutputFile file;
    bool ok = file.createInDirectory("") && file.write(bytes);
    if (ok) {
      struct stat st;
      // A replaced file keeps its owner, group and mode; passwords are
      // never readable by others, not even for an instant.
      if (lstat(target.c_str(), &st) == 0) {
        keepOwnership(file.fd(), target);
      } else {
        giveDirectoryOwner(file.fd(), target);
      }
      if (name == kHostFileName && holdsPacketPasswords(bytes) && fstat(file.fd(), &st) == 0 &&
          (st.st_mode & S_IRWXO) != 0) {
        ok = fchmod(file.fd(), st.st_mode & 07770) == 0;
      }
    }
    if (!ok) {
      error = "Cannot write " + name + ": " + strerror(errno);
      journal.drop();
      return false;
    }
    if (!journal.stageFile(file) || !journal.moveHostFile(journal.stagedPath(), target)) return journalFailed();
    return true;
  };
  for (const AreaFileBytes& a : files.areaFiles) {
    if (a.exists && !stage(areaFileName(a.bbsId), a.bytes)) return false;
  }
  if (files.hostFileExists && !stage(kHostFileName, files.hostFile)) return false;
  if (!stage(kConfigFileName, files.config)) return false;
  // The staged files' bytes reach the disk before the list is in force:
  // one sync for them all, none per file.
  int homeFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (homeFd >= 0) {
    syncfs(homeFd);
    close(homeFd);
  }
  commitStep("staged");
  if (!journal.commitWithoutOutput()) return journalFailed();

  std::string failed;
  auto failure = [&](char, const std::string& path, int err) {
    if (failed.empty()) failed = "Cannot put " + path + " in place: " + strerror(err);
  };
  if (!journal.apply(failure)) {
    error = failed.empty() ? std::string("Cannot complete ") + kHomeJournalName : failed;
    error += " (the other files are already replaced)";
    return false;
  }
  return true;
}

}  // namespace carrack
