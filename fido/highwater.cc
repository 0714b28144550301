/*
 * Reads and writes an area's high-water mark message, whose replyTo holds the number of the last
 * exported message. Writes go through OutputFile so the mark is replaced whole. highWaterBytes and
 * writeHighWater use the same header and text builders, so both give the same layout.
 */
#include "fido/highwater.h"

#include "core/files/dosfile.h"
#include "core/commit/outputfile.h"
#include "core/frame/runframe.h"

namespace carrack {

std::string highWaterPath(std::string_view areaPath) { return std::string(areaPath) + "1.msg"; }

uint16_t readHighWater(std::string_view areaPath) {
  std::string path = highWaterPath(areaPath);
  // Opened for reading and writing; any open failure, not only a missing file, leads to a fresh
  // mark with 1.
  int handle = dosOpen(path, kDosReadWrite);
  if (handle < 0) {
    writeHighWater(areaPath, 1);
    return 1;
  }
  StoredMessageHeader header;
  readStoredHeader(handle, header);
  dosClose(handle);
  return header.replyTo();
}

StoredMessageHeader highWaterHeader(uint32_t value) {
  StoredMessageHeader header;
  header.setFromUserName("Carrack v1.20");
  header.setToUserName("Carrack v1.20");
  header.setSubject("EchoMail high-water mark");
  header.setDateTime(fidoDateText(dateText(), timeText()));
  // Only 16 bits are kept: 70000 is stored as 4464.
  header.setReplyTo(uint16_t(value));
  header.setAttributeBit(kAttrPrivate, true);
  header.setAttributeBit(kAttrSent, true);
  return header;
}

std::string highWaterText() {
  using namespace std::string_literals;
  return "\rThe EchoMail message pointer is stored here.  Don't delete this message"s +
         "\r\r\rCheck the \x22Reply To\x22 field for the number of the last exported message."s +
         "\r\r\r\x00"s;
}

std::string highWaterBytes(uint32_t value) {
  StoredMessageHeader header = highWaterHeader(value);
  return std::string(reinterpret_cast<const char*>(header.data()), StoredMessageHeader::kSize) + highWaterText();
}

void writeHighWater(std::string_view areaPath, uint32_t value) {
  std::string path = highWaterPath(areaPath);
  // Replaced whole: a stop while it is written leaves the old mark.
  OutputFile mark;
  StoredMessageHeader header = highWaterHeader(value);
  std::string text = highWaterText();
  if (!mark.create(path) || !mark.write(header.data(), StoredMessageHeader::kSize) || !mark.write(text) ||
      !mark.commitReplacing()) {
    statusLine("Unable to create echomail high-water: " + path);
    // A mark that cannot be written ends the whole run.
    endRun(1);
  }
}

}  // namespace carrack
