/*
 * Writes one QWK message into the packet as one or more FidoNet messages, each holding at most the
 * chop size of body and each with its own head, kludges, closing and SEEN-BY end. Only the first
 * part loses its header lines. A part that is not the last is cut at its last line end when that
 * lies near its end, and the text cut off opens the next part after a continued banner.
 */
#include "gate/messagechopper.h"

#include <string.h>

#include <string>

#include "gate/echomailmessage.h"
#include "gate/fidotext.h"

namespace carrack {
namespace {

constexpr std::string_view kContinued = "\r << Continued from previous message.\r";
constexpr std::string_view kContinueNext = "\r\r >> Continue to next message ...\r";
// How far back from a part's end a cut may move to reach a line end; the carry buffer holds this
// many bytes plus that line end.
constexpr uint32_t kCutReach = 1024;

// The QWK message's own tear line would end the FidoNet text early: the
// first of each form in the part ("--- " and a bare "---") becomes "\-\".
// One search for what both forms begin with.
void neutraliseTearLines(char* p, size_t n) {
  constexpr std::string_view kStart = "\xE3---";
  bool spaced = false, bare = false;
  char* end = p + n;
  // Stops once both forms are changed. A match needs the 0xE3 before the dashes and a byte after
  // them, and the search steps one byte so overlapping matches are found.
  for (char* at = p; !(spaced && bare);) {
    at = static_cast<char*>(memmem(at, size_t(end - at), kStart.data(), kStart.size()));
    if (!at || at + kStart.size() >= end) break;
    char next = at[kStart.size()];
    if ((next == ' ' && !spaced) || (next == '\xE3' && !bare)) {
      (next == ' ' ? spaced : bare) = true;
      memcpy(at, "\xE3\\-\\", 4);
    }
    at += 1;
  }
}

// Returns the 1-based place of the last line end, 0 when there is none.
size_t toFidoText(char* p, size_t n) {
  // Found before conversion, because afterwards the QWK line ends are CRs that cannot be told from
  // CRs already in the text.
  const void* last = memrchr(p, '\xE3', n);
  size_t lastEnd = last ? size_t(static_cast<const char*>(last) - p) + 1 : 0;
  qwkToFidoText(p, n);
  return lastEnd;
}

}  // namespace

uint16_t chopSizeOf(std::string_view argument) {
  size_t colon = argument.find(':');
  uint32_t value = 0;
  if (colon != std::string_view::npos) {
    // At most five characters after the colon are read and non-digits are skipped, so the value
    // stays below 100000. No colon gives 0, which the clamp raises to the minimum.
    for (char c : argument.substr(colon + 1, 5)) {
      if (c >= '0' && c <= '9') value = value * 10 + uint32_t(c - '0');
    }
  }
  if (value < kMinChopSize) return kMinChopSize;
  if (value > kMaxChopSize) return kMaxChopSize;
  return uint16_t(value);
}

MessageChopper::MessageChopper(uint16_t chopSize)
    : chopSize_(chopSize), part_(new char[chopSize]), carry_(new char[kCutReach + 1]) {}

uint32_t MessageChopper::write(PacketStream& packet, QwkMessageReader& reader, PackedMessage& message,
                               std::string_view areaTag, std::string_view tearAndOrigin, const HostRecord& host,
                               const std::function<size_t(std::string_view, PackedMessage&)>& takeFields,
                               const std::function<std::string()>& kludges) {
  const std::string closing = std::string(tearAndOrigin) + "\r";
  const std::string seenBy = seenByEnd(host);
  uint32_t remaining = reader.bodyRemaining();
  // For example, a chop size of 8000 and a 20000-byte body give parts of 8000, 8000 and 4000
  // bytes, and the method returns 3.
  const bool chopped = remaining > chopSize_;
  bool first = true;
  size_t carried = 0;
  uint32_t parts = 0;
  textKludges_ = QwkKludges();
  do {
    partNumber_ = parts + 1;
    uint32_t n = remaining < chopSize_ ? remaining : chopSize_;
    remaining -= n;
    char* part = part_.get();
    if (reader.readBody(part, n) != n) {
      statusLine("! RMDAT - MESSAGES.DAT read error!");
      haltRun(1);
    }
    if (first) {
      // The header lines leave the text; every part carries their names.
      size_t taken = takeFields(std::string_view(part, n), message);
      part += taken;
      n -= uint32_t(taken);
      if (readKludges_) textKludges_ = readQwkKludges(part, n);
    }
    neutraliseTearLines(part, n);
    size_t lastEnd = toFidoText(part, n);
    const bool last = remaining == 0;
    writeMessageHead(packet, message, areaTag);
    writeOrHalt(packet, kludges(), "! MINF - Write error!  Drive may be full!");
    // Each part after the first opens with the banner and then the tail carried from the previous
    // part's cut.
    if (chopped && !first) {
      writeOrHalt(packet, kContinued, "! WPBCM - Write error!  Your hard drive may be full.");
      if (carried > 0) {
        writeOrHalt(packet, std::string_view(carry_.get(), carried),
                    "! WPBTT - Write error!  Your hard drive may be full.");
      }
    }
    // With n = 8000 and lastEnd = 7500, the cut is at 7500 and 501 bytes carry over, starting at
    // index 7499. With lastEnd = 6000, the part is written whole and its final line is split.
    size_t cut = (lastEnd == 0 || n - lastEnd > kCutReach || last) ? n : lastEnd;
    // The carry-over begins with the line end the part was cut at.
    carried = cut < n ? n - cut + 1 : 0;
    if (carried > 0) memcpy(carry_.get(), part + cut - 1, carried);
    size_t length = cut;
    while (length > 0 && (part[length - 1] == '\0' || part[length - 1] == '\r' || part[length - 1] == ' ')) --length;
    writeOrHalt(packet, std::string_view(part, length), "! WPKTB - Write error!  Your hard drive may be full.");
    first = false;
    // An unchopped message gets neither banner.
    if (chopped && !last) writeOrHalt(packet, kContinueNext, "! WPFMC - Write error!  Your hard drive may be full.");
    writeOrHalt(packet, closing, "! WPFSL - Write error!  Your hard drive may be full.");
    writeOrHalt(packet, seenBy, "! WPFSL - Write error!  Your hard drive may be full.");
    ++parts;
  } while (remaining > 0);
  return parts;
}

}  // namespace carrack
