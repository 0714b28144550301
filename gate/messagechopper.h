// CORSAIR's conversion of one QWK message: the body moved in parts of at
// most the chop size, each part a complete packed message with the same
// head, AREA line, closing and SEEN-BY line, joined by the two continuation
// notices; a part is cut at its last line end when that lies within 1024
// bytes of its end, and the rest is carried into the next part.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "core/config/config.h"
#include "fido/packet.h"
#include "gate/packetstream.h"
#include "gate/qwkkludges.h"
#include "qwk/messagereader.h"

namespace carrack {

constexpr uint16_t kMinChopSize = 1024;
constexpr uint16_t kMaxChopSize = 64384;

// The chop size an "/MSIZE:" argument gives: the decimal digits among the
// (at most) 5 characters after its first ':', taken in order, held to 1024
// .. 64384 (no digits: 1024).
uint16_t chopSizeOf(std::string_view argument);

class MessageChopper {
 public:
  explicit MessageChopper(uint16_t chopSize);

  // Writes the body the reader stands before (its header just read) as one
  // or more packed messages; returns how many. A short read logs "! RMDAT -
  // MESSAGES.DAT read error!", a short write its line ("! WPBCM", "! WPBTT",
  // "! WPKTB", "! WPFMC", "! WPFSL"); both halt the run with exit code 1.
  // Header lines at the start of the body (QWKE "To:", "From:",
  // "Subject:", the extended subject line) give `message` its whole names
  // and subject through `takeFields` and leave the text; `kludges` gives
  // each part its kludge lines (its own MSGID), written after the AREA line.
  uint32_t write(PacketStream& packet, QwkMessageReader& reader, PackedMessage& message, std::string_view areaTag,
                 std::string_view tearAndOrigin, const HostRecord& host,
                 const std::function<size_t(std::string_view firstPart, PackedMessage& message)>& takeFields,
                 const std::function<std::string()>& kludges);

  // With `on`, the kludge lines at the start of the text (after the
  // header lines) are read, and their printable MSGID and REPLY lines made
  // FidoNet kludge lines, before the first part's kludges are asked for.
  void readTextKludges(bool on) { readKludges_ = on; }
  // While `kludges` is asked: the part being written, from 1, and what the
  // text's kludge lines gave (with readTextKludges; empty otherwise).
  uint32_t part() const { return partNumber_; }
  const QwkKludges& textKludges() const { return textKludges_; }

 private:
  uint16_t chopSize_;
  bool readKludges_ = false;
  uint32_t partNumber_ = 0;
  QwkKludges textKludges_;
  std::unique_ptr<char[]> part_;   // one part as read and turned into FidoNet text
  std::unique_ptr<char[]> carry_;  // the end of the last part after its cut
};

}  // namespace carrack
