/*
 * Hands out MSGID serials from blocks reserved in the shared counter file, and builds the MSGID
 * and REPLY kludge lines; next takes serials from the block it holds and calls reserve only when
 * that block is spent.
 */
#include "gate/messageid.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "core/host/hostpath.h"

namespace carrack {
namespace {

constexpr uint32_t kBlock = 4096;

}  // namespace

bool MessageSerials::reserve() {
  const std::string path = resolveForCreate(kSerialFileName);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  bool ok = false;
  if (flock(fd, LOCK_EX) == 0) {
    uint8_t b[4] = {0, 0, 0, 0};
    ssize_t got = pread(fd, b, sizeof b, 0);
    // The counter is four little-endian bytes at offset 0; a missing or short file reads as 0, so
    // the clock's seconds set the start.
    uint32_t stored = got == 4 ? uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24 : 0;
    const uint32_t clock = uint32_t(::time(nullptr));
    uint32_t start = stored > clock ? stored : clock;
    // Near the end of the range the count starts again from the clock.
    if (start > UINT32_MAX - kBlock) start = 1;
    const uint32_t end = start + kBlock;
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(end >> (8 * i));
    // The new end is on disk before any serial of this block is handed out.
    ok = pwrite(fd, b, sizeof b, 0) == 4 && fsync(fd) == 0;
    if (ok) {
      next_ = start;
      end_ = end;
    }
  }
  int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool MessageSerials::next(uint32_t& serial) {
  // Both fields start at 0, so the first call reserves a block.
  if (next_ == end_ && !reserve()) return false;
  serial = next_++;
  return true;
}

std::string msgidText(const FtnAddress& address, uint32_t serial) {
  char hex[9];
  snprintf(hex, sizeof hex, "%08x", serial);
  return addressText(address) + " " + hex;
}

std::string msgidKludge(const FtnAddress& address, uint32_t serial) {
  return "\x01MSGID: " + msgidText(address, serial) + "\r";
}

std::string replyKludge(std::string_view msgid) { return "\x01REPLY: " + std::string(msgid) + "\r"; }

}  // namespace carrack
