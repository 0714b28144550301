// The type-2 packet of a run, written through one buffer into a file made
// aside in the work directory and put in place under its clock name only
// when it is whole.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "core/config/config.h"
#include "core/host/clock.h"
#include "core/commit/outputfile.h"

namespace carrack {

class PacketStream {
 public:
  // Names the packet after the clock (read again while a file of that name
  // exists in `workDir`), starts it aside and puts the header in. False
  // with errno when the work directory cannot take it.
  bool create(std::string_view workDir, const HostRecord& host);

  // Appends bytes; false with errno when the disk took fewer.
  bool write(std::string_view bytes);

  // The two zero bytes that end the packet, everything written out. False
  // with errno.
  bool finish();

  // Puts the finished packet in place under its name, reading the clock
  // again for a new name while the name is taken. False with errno.
  bool commit();

  // workDir + the packet's name.
  const std::string& path() const { return path_; }
  // The clock reading the packet was named after.
  const ClockReading& moment() const { return moment_; }

 private:
  bool flush();
  OutputFile file_;
  std::string workDir_;
  std::string path_;
  ClockReading moment_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

}  // namespace carrack
