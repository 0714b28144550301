// A file written under a temporary name beside its final place and renamed
// over it only when complete: a failure never leaves half a file, nor
// destroys the file that was there. A symbolic link in the final place is
// replaced, never followed.
#pragma once
#include <sys/types.h>

#include <ctime>
#include <string>

namespace carrack::capstan {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // removes the temporary file unless committed
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file in `directory` (host path; empty for the
  // current directory). False with `error` set when that fails.
  bool create(const std::string& directory, std::string& error);
  int fd() const { return fd_; }
  // Writes all bytes; false with error() set when the disk refuses.
  bool write(const char* data, size_t size);
  // Gives the file `mode` (and `mtime` when not null), closes it and
  // renames it to `target`. False with `error` set when that fails.
  bool commit(const std::string& target, mode_t mode, const std::time_t* mtime, std::string& error);
  const std::string& error() const { return error_; }

 private:
  void discard();
  int fd_ = -1;
  std::string path_;
  std::string error_;
};

// Mode for a new file: read and write for all, less the umask.
mode_t newFileMode();

}  // namespace carrack::capstan
