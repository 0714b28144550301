// Message identity on the FidoNet side: the MSGID serials the gateway gives
// the messages it sends, and the REPLY a reply carries.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "gate/origin.h"

namespace carrack {

// The home's serial counter: every program of the home takes its serials
// from it, so two hosts sharing one gateway address never give two
// messages one MSGID.
constexpr const char* kSerialFileName = "CARRACK.SER";

// Serials for one run, reserved from CARRACK.SER in blocks under a lock:
// a run that is stopped leaves the rest of its block unused, never used
// twice. A counter found missing or behind the clock starts at the clock's
// seconds, so serials stay unique across a lost file too.
class MessageSerials {
 public:
  // The next serial; false with errno when the counter cannot be kept.
  bool next(uint32_t& serial);

 private:
  bool reserve();
  uint32_t next_ = 0;
  uint32_t end_ = 0;
};

// address + " " + 8 lower-case hex digits: the value of a MSGID.
std::string msgidText(const FtnAddress& address, uint32_t serial);
// "\x01MSGID: " + msgidText + CR.
std::string msgidKludge(const FtnAddress& address, uint32_t serial);
// "\x01REPLY: " + the MSGID answered, as it was + CR.
std::string replyKludge(std::string_view msgid);

}  // namespace carrack
