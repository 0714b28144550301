/*
 * Writes a packet file through a 64 KiB buffer: create names it after the clock and writes the
 * header, write appends, finish adds the closing zeros and flushes, commit gives the file its
 * final name. Calls must come in that order.
 */
#include "gate/packetstream.h"

#include <errno.h>
#include <string.h>

#include "core/files/filehelpers.h"
#include "fido/packet.h"
#include "fido/packetwriter.h"

namespace carrack {
namespace {

constexpr size_t kBufferSize = 65536;

}  // namespace

bool PacketStream::create(std::string_view workDir, const HostRecord& host) {
  workDir_ = std::string(workDir);
  // The clock is read again until the name is free.
  for (;;) {
    moment_ = readClock();
    path_ = workDir_ + packetName(moment_);
    if (!fileExists(path_)) break;
  }
  if (!file_.create(path_)) return false;
  buffer_.reset(new char[kBufferSize]);
  used_ = 0;
  PacketHeader header = packetHeaderFor(host, moment_);
  return write(std::string_view(reinterpret_cast<const char*>(header.data()), PacketHeader::kSize));
}

bool PacketStream::flush() {
  if (used_ == 0) return true;
  bool ok = file_.write(buffer_.get(), used_);
  // The buffer is emptied even when the write fails.
  used_ = 0;
  return ok;
}

bool PacketStream::write(std::string_view bytes) {
  // The buffer is flushed first so that a large write still lands after the bytes queued before
  // it.
  if (bytes.size() >= kBufferSize) return flush() && file_.write(bytes.data(), bytes.size());
  if (used_ + bytes.size() > kBufferSize && !flush()) return false;
  if (!bytes.empty()) memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return true;
}

bool PacketStream::finish() { return write(std::string_view("\0\0", 2)) && flush(); }

bool PacketStream::commit() {
  std::string name = path_.substr(workDir_.size());
  // If the name was taken after create, another clock name is tried; any other error ends with
  // false.
  while (!file_.commitNew(name)) {
    if (errno != EEXIST) return false;
    moment_ = readClock();
    name = packetName(moment_);
    path_ = workDir_ + name;
  }
  return true;
}

}  // namespace carrack
