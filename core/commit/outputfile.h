// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// A file the suite writes whole: made under a temporary name in its final
// directory and put in place with one rename (replacing what was there) or
// one link (a new name that must not replace anything). Until then nobody
// sees it, and one that is never committed leaves nothing behind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/commit/ownerlock.h"

namespace carrack {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an uncommitted file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts a new file for the directory of `finalDosPath`. False with errno
  // set when the directory cannot take it.
  bool create(std::string_view finalDosPath);
  // The same for a directory already found on disk (its host path, empty
  // or ending with '/'): no name lookup, for a run of many files.
  bool createInDirectory(const std::string& hostDir);
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The file's inode: after commitNew the final name has the same one.
  uint64_t inode() const { return inode_; }
  // The host directory the file is made in (empty or ending with '/').
  const std::string& directory() const { return dir_; }
  // Bytes written so far.
  uint64_t written() const { return written_; }

  // Appends every byte; false with errno set (ENOSPC for a short write).
  bool write(const void* bytes, size_t size);
  bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  // Counts bytes written to fd() by other means (a DOS handle on it).
  void wrote(uint64_t bytes);

  // For a file synced before it is committed: its bytes start going to
  // disk every few megabytes while it is made, so the sync waits only for
  // the tail instead of the whole file.
  void writeBehind() { writeBehind_ = true; }

  // Puts the file in place under the name given to create, replacing an
  // existing file of that name (whatever its letter case). False with errno.
  bool commitReplacing();
  // The same for a final place found already, as a host path.
  bool commitReplacingAt(const std::string& hostPath);
  // Puts the file in place under `leaf` in its directory only when no file
  // of that name exists, as spelled or (with `otherCase`) in upper case;
  // false with errno EEXIST when one does, so the caller may take another
  // name. A directory known to hold no upper-case names of the kind can
  // skip that second lookup.
  bool commitNew(std::string_view leaf, bool otherCase = true);

  // Gives the file, not yet committed, the name `hostPath` (replacing
  // what holds it) and lets it go: it is the caller's from then on, to put
  // in place or remove. False with errno.
  bool moveTo(const std::string& hostPath);

  // Drops the file.
  void discard();

  // Tests: take the named-temporary way even where anonymous files work.
  static void forceNamedTemporaries(bool on);

 private:
  bool nameTemporary();
  int fd_ = -1;
  bool anonymous_ = false;
  uint64_t inode_ = 0;
  uint64_t written_ = 0;
  bool writeBehind_ = false;
  uint64_t unstarted_ = 0;   // bytes written since writeback last started
  uint64_t startedTo_ = 0;   // the offset writeback has been started up to
  std::string dir_;        // host directory with final '/', or empty
  std::string finalDos_;   // as given to create
  std::string tempPath_;   // the named temporary, when there is one
};


// Removes named temporaries and work directories in the directory of
// `dosDir` (empty: current) whose owners no longer run (ownerlock.h).
void removeStaleTemporaries(std::string_view dosDir);

// Renames `from` over `to` (both found whatever their letter case); `to`
// is never missing meanwhile. False with errno.
bool replaceFile(std::string_view from, std::string_view to);

}  // namespace carrack
