// Reading the members of an archive one after another, whatever its format:
// libarchive's formats, plus ARJ, which libarchive does not read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace carrack::capstan {

enum class MemberKind { file, directory, symlink, hardlink, special };

struct MemberInfo {
  std::string path;  // as stored in the archive
  MemberKind kind = MemberKind::file;
  int64_t size = -1;  // -1 when the archive does not tell it beforehand
  std::time_t mtime = 0;
  bool hasMtime = false;
};

// Takes a block of a member's data; false stops the reading.
using DataSink = std::function<bool(const char* data, size_t size)>;

class MemberReader {
 public:
  virtual ~MemberReader() = default;
  // The next member. False at the end of the archive, or when the archive is
  // damaged: then error() is not empty.
  virtual bool next(MemberInfo& info) = 0;
  // Streams the current member's data to `sink`. False when the sink stops
  // (error() stays empty) or the data is damaged (error() says why). Data not
  // read is skipped by next().
  virtual bool readData(const DataSink& sink) = 0;
  virtual const std::string& error() const = 0;
};

// Opens the archive at the host path `path`. Empty with `error` set when the
// file cannot be read or is no archive of a known format.
std::unique_ptr<MemberReader> openMemberReader(const std::string& path, std::string& error);

}  // namespace carrack::capstan
