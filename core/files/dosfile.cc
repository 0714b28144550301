// core/files: the room of files: the file layer with retries, record files, file helpers.
#include "core/files/dosfile.h"

#include "core/host/ownership.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "core/frame/console.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"

namespace carrack {
namespace {

// Process-wide state that every call in the layer shares. `attempts` comes from initFileLayer,
// `currentName` is set by each open, create and delete, `handleNames` supplies names for report
// lines, `lastError` uses DOS numbering, and `position` holds the last seek result.
struct LayerState {
  int attempts = 5;
  std::string currentName;
  std::map<int, std::string> handleNames;
  int lastError = 0;
  bool shortWrite = false;
  int64_t position = 0;
  int pauseMs = 3000;
};

LayerState& layer() {
  static LayerState s;
  return s;
}

// Indexed by Kind: kRecordSeek (6) prints "RSEEK" and kSeek (7) prints "LSEEK", so the two lists
// must stay in step.
constexpr const char* kOperationNames[] = {"OPEN", "CREAT", "CLOSE", "TIMES", "READ",
                                           "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};
enum Kind { kOpen = 0, kCreate = 1, kRead = 4, kWrite = 5, kRecordSeek = 6, kSeek = 7 };

// The name without trailing blanks and control bytes. Linux paths may be
// longer than DOS ones: the whole name is opened, and only reports show
// the first 64 characters.
std::string cleanName(std::string_view name) {
  std::string s(name);
  trimRight(s);
  return s;
}

// A name of 64 characters or fewer comes back whole.
std::string reportName(const std::string& name) { return name.substr(0, 64); }

std::string nameOfHandle(int handle) {
  auto it = layer().handleNames.find(handle);
  if (it != layer().handleNames.end()) return it->second;
  // A handle the layer did not open: the file it is open on, by its path.
  char path[4096];
  std::string link = "/proc/self/fd/" + std::to_string(handle);
  ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
  return n > 0 ? reportName(std::string(path, size_t(n))) : "handle " + std::to_string(handle);
}

// DOS retried a sharing violation, which another program ends. On Linux
// nothing locks a file against opening: a permission, a read-only file
// system or a missing directory stays as it is, and only a busy or
// exhausted resource may clear.
bool mayClear(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EBUSY || err == ETXTBSY || err == EINTR || err == ENFILE ||
         err == EMFILE || err == ENOMEM || err == EIO;
}

// Every reported failure pauses, including each retry, so five failed attempts at the default 3000
// ms sleep 15 seconds.
void report(int error, const std::string& file, int kind) {
  layer().lastError = error;
  reportLine(dosErrorLine(error, file, kOperationNames[kind]));
  if (layer().pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(layer().pauseMs));
}

}  // namespace

// "3" gives 3, "3x" leaves n at 0 and so gives 5, and "-1" gives -1. With -1, dosOpen returns -1
// and dosRead returns 0 without trying.
void initFileLayer() {
  const char* v = getenv("RETRY_COUNT");
  int n = 0;
  if (v && *v) {
    char* end = nullptr;
    long parsed = strtol(v, &end, 10);
    if (end != v && *end == '\0') n = int(parsed);
  }
  layer().attempts = n == 0 ? 5 : n;
}

int fileLayerAttempts() { return layer().attempts; }

void nameDosHandle(int handle, std::string_view name) {
  if (handle >= 0) layer().handleNames[handle] = reportName(cleanName(name));
}

void forgetDosHandle(int handle) { layer().handleNames.erase(handle); }

// For example, error 5 on A.DAT during OPEN gives " DOS error [ACCESS DENIED] on file [A.DAT]
// during [OPEN]". Other numbers print as digits.
std::string dosErrorLine(int error, std::string_view file, std::string_view operation) {
  std::string text;
  switch (error) {
    case 2: text = "FILE NOT FOUND"; break;
    case 3: text = "DIR NOT FOUND"; break;
    case 5: text = "ACCESS DENIED"; break;
    default: text = std::to_string(error);
  }
  return " DOS error [" + text + "] on file [" + std::string(file) + "] during [" +
         std::string(operation) + "]";
}

int dosOpen(std::string_view name, int mode) {
  if (layer().attempts <= 0) return -1;
  layer().currentName = cleanName(name);
  const std::string& n = layer().currentName;
  if (n.empty()) return -1;
  const bool outside = mode == kDosReadOutside;
  // kDosRead and kDosReadOutside open read-only, kDosWrite opens write-only, and every other mode
  // opens read-write.
  int flags = mode == kDosRead || outside ? O_RDONLY : (mode == kDosWrite ? O_WRONLY : O_RDWR);
  // O_NONBLOCK keeps the open from waiting on a FIFO. O_NOFOLLOW makes a final symbolic link fail
  // with ELOOP, which the check below turns into error 5.
  if (outside) flags |= O_NONBLOCK | O_NOFOLLOW;
  for (int attempt = 1;; ++attempt) {
    // The path is resolved again on each attempt, so a file that appears between attempts is
    // found. An unresolvable name counts as ENOENT.
    auto path = resolveExisting(n);
    int fd = path ? open(path->c_str(), flags | O_CLOEXEC) : -1;
    int err = path ? errno : ENOENT;
    if (outside && (fd >= 0 || err == ELOOP)) {
      struct stat st;
      if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        layer().lastError = 5;
        errno = EINVAL;
        return -1;
      }
      // This resets the status flags, dropping O_NONBLOCK once the file is known to be regular.
      fcntl(fd, F_SETFL, O_RDONLY);
    }
    if (fd >= 0) {
      layer().handleNames[fd] = reportName(n);
      return fd;
    }
    int dosErr = dosErrorFor(err, n);
    if (dosErr == 2) {
      layer().lastError = 2;
      return -1;
    }
    report(dosErr, reportName(n), kOpen);
    // The pause in report also follows the last attempt. An EBUSY with 5 attempts gives five
    // reports before -1 is returned.
    if (!mayClear(err) || attempt >= layer().attempts) return -1;
  }
}

int dosCreate(std::string_view name) {
  layer().currentName = cleanName(name);
  const std::string& n = layer().currentName;
  if (n.empty()) return -1;
  std::string path = resolveForCreate(n);
  struct stat before;
  // The lstat comes before the open so that only a newly made file is passed to
  // giveDirectoryOwner; an existing file that is truncated is not.
  bool existed = lstat(path.c_str(), &before) == 0;
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    report(dosErrorFor(errno, n), reportName(n), kCreate);
    return -1;
  }
  if (!existed) giveDirectoryOwner(fd, path);
  layer().handleNames[fd] = reportName(n);
  return fd;
}

int dosRead(int handle, void* buffer, uint16_t count) {
  if (layer().attempts <= 0) return 0;
  for (int attempt = 1;; ++attempt) {
    // An EINTR retries without using up an attempt.
    ssize_t r = read(handle, buffer, count);
    if (r >= 0) return int(r);
    if (errno == EINTR) continue;
    int dosErr = dosErrorFor(errno, nameOfHandle(handle));
    report(dosErr, nameOfHandle(handle), kRead);
    if (!mayClear(errno) || attempt >= layer().attempts) return -1;
  }
}

int dosWrite(int handle, const void* buffer, uint16_t count) {
  size_t done = 0;
  const char* p = static_cast<const char*>(buffer);
  while (done < count) {
    // Failed writes are never retried. For a 512-byte request where 300 bytes go out and then
    // write returns 0, the result is 300 with the short-write flag set.
    ssize_t w = write(handle, p + done, count - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w < 0) {
        report(dosErrorFor(errno, nameOfHandle(handle)), nameOfHandle(handle), kWrite);
        layer().shortWrite = true;
        return -1;
      }
      break;
    }
    done += size_t(w);
  }
  layer().shortWrite = done < count;
  return int(done);
}

namespace {
int64_t seekWith(int handle, int64_t offset, int origin, int kind) {
  // Any origin other than start or current is taken as from the end.
  int whence = origin == kDosFromStart ? SEEK_SET : (origin == kDosFromCurrent ? SEEK_CUR : SEEK_END);
  off_t r = lseek(handle, off_t(offset), whence);
  if (r < 0) {
    report(dosErrorFor(errno, nameOfHandle(handle)), nameOfHandle(handle), kind);
    layer().position = -1;
  } else {
    layer().position = int64_t(r);
  }
  return layer().position;
}
}  // namespace

int64_t dosSeek(int handle, int32_t offset, int origin) { return seekWith(handle, offset, origin, kSeek); }

int64_t dosSeekRecord(int handle, uint32_t record, uint32_t recordSize, int origin) {
  // The product is formed in 32 bits before widening, so the offset is always below 2^32. Record 3
  // of 128-byte records seeks to 384.
  return seekWith(handle, int64_t(uint32_t(record * recordSize)), origin, kRecordSeek);
}

// This is the last seek's result only; reads and writes do not change it.
int64_t dosPosition() { return layer().position; }

void dosClose(int handle) {
  if (handle < 0) return;
  close(handle);
  // Dropping the name keeps a reused descriptor number from being reported under the old file's
  // name.
  layer().handleNames.erase(handle);
}

void dosDelete(std::string_view name) {
  layer().currentName = cleanName(name);
  if (layer().currentName.empty()) return;
  // A name that does not resolve, or an unlink that fails, passes silently.
  if (auto p = resolveExisting(layer().currentName)) unlink(p->c_str());
}

bool shortWrite() { return layer().shortWrite; }
void setShortWrite(bool on) { layer().shortWrite = on; }
// This is set by report and by dosOpen's missing-file and outside-file paths, and is never cleared
// on success.
int dosLastError() { return layer().lastError; }
void setReportPauseMs(int ms) { layer().pauseMs = ms; }

}  // namespace carrack
