// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// Whose a work file is. Every process that leaves files under the suite's
// hidden names (".carrack-<owner>-...") in a directory holds, for as long
// as it lives, a lock on byte <owner> of that directory. A file whose
// owner's byte nobody holds belongs to a process that is gone, whatever
// became of its process ID: a zombie holds no lock, and a new process that
// got the same ID holds none there until it makes files of its own.
#pragma once
#include <string>
#include <string_view>

namespace carrack {

// Prefix of the suite's named temporaries: hidden, so that no directory
// search of the suite and no tosser lists them.
constexpr std::string_view kTemporaryPrefix = ".carrack-";

// The owner number this process writes into its work files' names: its
// process ID, or (after adoptTemporaryOwner) that of the run that started it.
long temporaryOwner();

// For an archiver started by a run: its work files count as the run's
// (CARRACK_TEMP_OWNER in the environment), so they are the next run's to
// remove as soon as the run is gone, even while the archiver still dies.
void adoptTemporaryOwner();

// The environment entry a run gives the programs it starts.
std::string temporaryOwnerEnvironment();

// Takes this process's lock in the directory `hostDir` (empty: the current
// one) unless it holds it already. False with errno.
bool holdOwnerLock(const std::string& hostDir);

// False when nobody holds the lock of `owner` in the directory open on
// `dirFd`, or when the one holding it is a child that outlived `owner` by
// an instant (no process of that ID exists any more): its files are left
// over. True while it runs, and when the file system cannot tell (then
// the files stay).
bool ownerAlive(int dirFd, long owner);

// A name for a new work file or directory in `hostDir` (empty or ending
// with '/'): hostDir + ".carrack-<owner>-" + tag + n + ".tmp", with the
// lock held; not yet taken when returned. Empty with errno when the lock
// cannot be held.
std::string ownedTemporaryPath(const std::string& hostDir, std::string_view tag);

// Removes the work files and directories (a directory with all it holds,
// never following a link) in the directory `hostDir` whose owners are gone.
void removeLeftoverWork(const std::string& hostDir);

}  // namespace carrack
