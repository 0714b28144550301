#include "qwk/indexgenerator.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include "core/commit/workstage.h"
#include "core/frame/console.h"
#include "core/host/dirsearch.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"
#include "qwk/messagereader.h"
#include "qwk/qwkheader.h"
#include "qwk/qwkindex.h"

namespace carrack {

namespace {

// MSBIN holds block numbers exactly up to 2^24; a walk goes no further.
constexpr int64_t kLastExactBlock = int64_t(1) << 24;

// The directory part of a message file path with its separator, empty for
// the current directory.
std::string directoryPrefix(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) return std::string(path.substr(0, sep + 1));
  size_t colon = path.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(path.substr(0, colon + 1));
}

// The index files are made in a hidden directory beside the message file
// and moved next to it only when the walk is over: a stopped walk leaves
// no partial index that could pass for a packet's own.
class IndexBuild {
 public:
  explicit IndexBuild(const std::string& dosDir) {
    std::string host = dosDir.empty() ? std::string() : resolveForCreate(dosDir);
    if (!host.empty() && host.back() != '/') host += '/';
    finalDir_ = host;
    // A directory of the run's own, made fresh: no file or link of that
    // name left by anybody is ever written through or stops the build.
    if (!build_.make(host)) {
      int err = errno;
      reportLine("Unable to build indexes in " + (host.empty() ? std::string(".") : host) + ": " + strerror(err));
      endRun(1);
    }
    buildDir_ = build_.path();
  }

  // Moves every index that holds a record into place.
  void commit() {
    for (auto& [name, records] : counts_) {
      std::string built = buildDir_ + name;
      if (records == 0) continue;
      std::string target = resolveForCreate(finalDir_ + name);
      if (rename(built.c_str(), target.c_str()) != 0) {
        int err = errno;
        reportLine("Unable to place " + name + ": " + std::string(strerror(err)));
        endRun(1);
      }
    }
  }

  // The file a conference's records go to, with what the final file held.
  std::string begin(const std::string& name) {
    if (counts_.emplace(name, 0).second) {
      if (auto existing = resolveExisting(finalDir_ + name)) copyInto(*existing, buildDir_ + name, name);
    }
    return buildDir_ + name;
  }
  void counted(const std::string& name) { ++counts_[name]; }

 private:
  // What the final file held goes first; a copy that comes up short would
  // drop those records when the built file takes its place.
  void copyInto(const std::string& from, const std::string& to, const std::string& name) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) copyFailed("read", name, -1, -1);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) copyFailed("write", name, in, -1);
    char buf[8192];
    uint64_t total = 0;
    while (true) {
      ssize_t n = read(in, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) copyFailed("read", name, in, out);
      if (n == 0) break;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buf + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) copyFailed("write", name, in, out);
        done += w;
      }
      total += uint64_t(n);
    }
    close(in);
    // A record cut short at the end is dropped: the records added after it
    // must start on a record boundary to be read at all.
    if (total % 5 != 0 && ftruncate(out, off_t(total - total % 5)) != 0) copyFailed("write", name, -1, out);
    if (close(out) != 0) copyFailed("write", name, -1, -1);
    counts_[name] += total / 5;
  }
  [[noreturn]] void copyFailed(const char* what, const std::string& name, int in, int out) {
    int err = errno == 0 ? ENOSPC : errno;
    if (in >= 0) close(in);
    if (out >= 0) close(out);
    reportLine("Unable to " + std::string(what) + " " + name + ": " + std::string(strerror(err)));
    endRun(1);
  }

  WorkStage build_;
  std::string finalDir_, buildDir_;
  std::map<std::string, uint64_t> counts_;
};

// One index file open for appending, through a buffer.
class IndexAppender {
 public:
  IndexAppender(IndexBuild& build) : build_(build) {}
  ~IndexAppender() { closeQuietly(); }

  void open(const std::string& name) {
    close();
    name_ = name;
    std::string path = build_.begin(name);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) fail();
  }

  void append(int32_t block, uint8_t conferenceByte) {
    QwkIndexRecord r;
    r.setBlockNumber(block);
    r.setConferenceByte(conferenceByte);
    if (used_ + 5 > sizeof buffer_) flush();
    memcpy(buffer_ + used_, r.data(), 5);
    used_ += 5;
    build_.counted(name_);
  }

  void close() {
    if (fd_ < 0) return;
    flush();
    ::close(fd_);
    fd_ = -1;
  }

 private:
  void closeQuietly() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void flush() {
    size_t done = 0;
    while (done < used_) {
      ssize_t w = write(fd_, buffer_ + done, used_ - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) fail();
      done += size_t(w);
    }
    used_ = 0;
  }
  [[noreturn]] void fail() {
    int err = errno == 0 ? ENOSPC : errno;
    closeQuietly();
    reportLine("Unable to write " + name_ + ": " + std::string(strerror(err)));
    endRun(1);
  }

  IndexBuild& build_;
  std::string name_;
  int fd_ = -1;
  uint8_t buffer_[5 * 1024];
  size_t used_ = 0;
};

void showConference(uint32_t conference) {
  consoleWrite("Generating indexes # " + std::to_string(conference) + spaces(15) + "\r");
}

[[noreturn]] void stopWith(const std::string& text) {
  reportLine(text);
  endRun(1);
}

bool digitsAt(const QwkMessageHeader& h, size_t at, size_t count) {
  for (size_t i = at; i < at + count; ++i) {
    if (h.u8(i) < '0' || h.u8(i) > '9') return false;
  }
  return true;
}

// A block that may start a message: a date MM-DD-YY and a time HH:MM of
// digits, and a block count of at least 1 that ends inside the file. Used
// only to find where the walk goes on after a damaged header.
bool plausibleHeader(const QwkMessageHeader& h, int64_t block, uint32_t fileBlocks) {
  if (!digitsAt(h, QwkMessageHeader::kDate, 2) || h.u8(QwkMessageHeader::kDate + 2) != '-' ||
      !digitsAt(h, QwkMessageHeader::kDate + 3, 2) || h.u8(QwkMessageHeader::kDate + 5) != '-' ||
      !digitsAt(h, QwkMessageHeader::kDate + 6, 2) || !digitsAt(h, QwkMessageHeader::kTime, 2) ||
      h.u8(QwkMessageHeader::kTime + 2) != ':' || !digitsAt(h, QwkMessageHeader::kTime + 3, 2)) {
    return false;
  }
  uint32_t count = h.blockCount();
  return count >= 1 && block - 1 + int64_t(count) <= int64_t(fileBlocks);
}

bool isFiller(const QwkMessageHeader& h) {
  for (size_t i = 0; i < QwkMessageHeader::kSize; ++i) {
    uint8_t b = h.u8(i);
    if (b != ' ' && b != 0 && b != 0x1A) return false;
  }
  return true;
}

// The block of the next plausible header after `block`, with it in
// `header`; 0 when there is none before the end of the file.
int64_t nextPlausibleHeader(QwkMessageReader& messages, int64_t block, QwkMessageHeader& header) {
  for (int64_t at = block + 1; at <= int64_t(messages.fileBlocks()) && at <= kLastExactBlock; ++at) {
    if (messages.readHeader(at, INT32_MAX, header) == HeaderRead::kShort) return 0;
    if (plausibleHeader(header, at, messages.fileBlocks())) return at;
  }
  return 0;
}

// The line for a damaged header, with where the walk goes on. The file by
// its name alone: the run's directory for it is gone when the sysop looks.
void reportDamaged(const std::string& path, int64_t block, const std::string& why, int64_t next) {
  const size_t cut = path.find_last_of("\\/:");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  statusLine("! Damaged message header in " + name + " at block " + std::to_string(block) + " (" + why + "): " +
             (next > 0 ? "the walk goes on at block " + std::to_string(next) : "no message after it"));
}

// Walks the headers of the message file from block 2 to its end: each
// message with a block count goes to `onMessage` (one whose count runs past
// the end too), and the walk goes on past a damaged header at the next
// plausible one. A damaged header is named, and counted, only when
// `named(block)` says so. Each step moves forward by at least one block, so
// the walk ends; it goes no further than block 2^24. Returns the damaged
// headers named that lack a block count.
uint32_t walkHeaders(QwkMessageReader& messages, const std::string& pathText,
                     const std::function<void(int64_t, const QwkMessageHeader&)>& onMessage,
                     const std::function<bool(int64_t)>& named) {
  QwkMessageHeader header;
  int64_t block = 2;
  if (messages.readHeader(block, INT32_MAX, header) == HeaderRead::kShort) return 0;
  const int64_t fileBlocks = messages.fileBlocks();
  uint32_t damaged = 0;
  while (true) {
    int32_t bodyBlocks = header.bodyBlocks();
    if (bodyBlocks < 0) {
      // Blank blocks (spaces, NULs, ^Z) after the messages are padding,
      // no message.
      if (isFiller(header)) {
        int64_t next = nextPlausibleHeader(messages, block, header);
        if (next == 0) break;
        block = next;
        continue;
      }
      // Nothing says where this message ends: the walk takes up the next
      // block that looks like a header.
      std::string why = header.blockCountText().find_first_of("0123456789") == std::string::npos
                            ? "no block count"
                            : "block count 0";
      const int64_t at = block;
      int64_t next = nextPlausibleHeader(messages, block, header);
      if (named(at)) {
        reportDamaged(pathText, at, why, next);
        ++damaged;
      }
      if (next == 0) break;
      block = next;
      continue;
    }
    onMessage(block, header);
    int64_t end = block + int64_t(bodyBlocks) + 1;
    if (end - 1 > fileBlocks) {
      const uint32_t count = header.blockCount();
      // A count past the end of the file: the message is kept (its reader
      // names it short), and the walk goes on at the next header in sight
      // rather than after the end.
      const int64_t at = block;
      int64_t next = nextPlausibleHeader(messages, block, header);
      if (named(at)) {
        reportDamaged(pathText, at, "block count " + std::to_string(count) + " runs past the end", next);
      }
      if (next == 0) break;
      block = next;
      continue;
    }
    block = end;
    if (block > kLastExactBlock) break;
    if (messages.readHeader(block, INT32_MAX, header) == HeaderRead::kShort) break;
  }
  return damaged;
}

}  // namespace

uint32_t generateIndexes(std::string_view path, std::string_view name1, std::string_view name2) {
  const std::string code1 = soundexCode(name1);
  const std::string code2 = soundexCode(name2);
  const std::string dir = directoryPrefix(path);
  const std::string pathText(path);

  QwkMessageReader messages;
  if (!messages.open(path)) stopWith("Cannot open: " + pathText);
  if (messages.fileBlocks() < 1) stopWith(pathText + " packet header Read error!");

  uint32_t conference = 0;
  showConference(conference);
  QwkMessageHeader first;
  if (messages.readHeader(2, INT32_MAX, first) == HeaderRead::kShort) stopWith("Unexpected end of " + pathText);
  IndexBuild build(dir);
  IndexAppender confIndex(build);
  IndexAppender personal(build);
  confIndex.open(indexFileName(conference));
  personal.open(kPersonalIndexName);
  uint8_t conferenceByte = 0;

  const uint32_t damaged = walkHeaders(
      messages, pathText,
      [&](int64_t block, const QwkMessageHeader& header) {
        if (header.conferenceNumber() != conference) {
          confIndex.close();
          conference = header.conferenceNumber();
          showConference(conference);
          conferenceByte = conference < 256 ? uint8_t(conference) : 0;
          confIndex.open(indexFileName(conference));
        }
        std::string code = soundexCode(upperCased(header.toName()));
        if (code == code1 || code == code2) personal.append(int32_t(block), conferenceByte);
        confIndex.append(int32_t(block), conferenceByte);
      },
      [](int64_t) { return true; });
  confIndex.close();
  personal.close();
  build.commit();
  return damaged;
}

uint32_t completeIndexes(std::string_view path) {
  const std::string dir = directoryPrefix(path);
  const std::string pathText(path);
  QwkMessageReader messages;
  if (!messages.open(path)) return 0;

  // The header blocks listed by the conference indexes as the converters
  // read them (<n>.NDX by its conference number), one bit per block.
  std::vector<bool> listed(size_t(std::min<int64_t>(messages.fileBlocks(), kLastExactBlock)) + 1, false);
  std::set<uint32_t> conferences;
  for (const DirEntry& e : findMatching(dir + "*.NDX")) {
    const std::string stem = e.name.substr(0, e.name.find('.'));
    if (e.directory || stem.empty() || stem.size() > 9 || stem.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    conferences.insert(uint32_t(std::stoul(stem)));
  }
  for (uint32_t conference : conferences) {
    ConferenceIndex index;
    if (!index.open(dir, conference)) continue;
    int32_t block;
    while (index.next(block)) {
      if (block >= 1 && size_t(block) < listed.size()) listed[size_t(block)] = true;
    }
  }
  auto isListed = [&](int64_t block) { return block >= 0 && size_t(block) < listed.size() && listed[size_t(block)]; };

  struct Unlisted {
    uint32_t count = 0;
    int64_t first = 0;
  };
  std::map<uint32_t, Unlisted> unlisted;
  // Built aside only when a message is missing: a whole index set costs
  // nothing but the walk.
  std::optional<IndexBuild> build;
  std::optional<IndexAppender> appender;
  uint32_t current = UINT32_MAX;
  const uint32_t damaged = walkHeaders(
      messages, pathText,
      [&](int64_t block, const QwkMessageHeader& header) {
        if (isListed(block)) return;
        const uint32_t conference = header.conferenceNumber();
        if (!build) {
          build.emplace(dir);
          appender.emplace(*build);
        }
        if (conference != current) {
          appender->open(indexFileName(conference));
          current = conference;
        }
        appender->append(int32_t(block), conference < 256 ? uint8_t(conference) : 0);
        Unlisted& u = unlisted[conference];
        if (u.count++ == 0) u.first = block;
      },
      [&](int64_t block) { return !isListed(block); });
  if (build) {
    appender->close();
    build->commit();
  }
  for (const auto& [conference, u] : unlisted) {
    statusLine("! " + std::to_string(u.count) + " messages of conference # " + std::to_string(conference) +
               " in no index of the packet (the first at block " + std::to_string(u.first) + "): added to " +
               indexFileName(conference));
  }
  return damaged;
}

}  // namespace carrack
