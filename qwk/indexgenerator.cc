#include "qwk/indexgenerator.h"

#include <cstdint>
#include <string>

#include "core/console.h"
#include "core/filehelpers.h"
#include "core/recordfile.h"
#include "core/runframe.h"
#include "core/text.h"
#include "qwk/qwkheader.h"
#include "qwk/qwkindex.h"

namespace carrack {

namespace {

constexpr uint16_t kBufferRecords = 512;
// Record numbers of a record file are 16-bit.
constexpr uint32_t kLastRecord = 65535;

// The directory part of a message file path with its separator, empty for
// the current directory.
std::string directoryPrefix(std::string_view path) {
  size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) return std::string(path.substr(0, sep + 1));
  size_t colon = path.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(path.substr(0, colon + 1));
}

// One index file opened for appending. Closing deletes it when it holds no
// record, on every way out of the walk.
class IndexAppender {
 public:
  ~IndexAppender() { close(); }

  void open(const std::string& name) {
    close();
    name_ = name;
    rfOpen(file_, name, kBufferRecords, 5);
    if (rfStatus()) {
      rfClose(file_);
      rfCreateEmpty(name);
      rfOpen(file_, name, kBufferRecords, 5);
    }
    open_ = true;
    uint32_t size = fileSize(name);
    records_ = size / 5;
    rfSeekEnd(file_);
  }

  void append(int32_t block, uint8_t conferenceByte) {
    // A record file cannot place a record past number 65535.
    if (records_ >= kLastRecord) return;
    QwkIndexRecord r;
    r.setBlockNumber(block);
    r.setConferenceByte(conferenceByte);
    rfWrite(file_, r.data());
    ++records_;
  }

  void close() {
    if (!open_) return;
    rfClose(file_);
    open_ = false;
    if (records_ == 0) deleteFile(name_);
  }

 private:
  RecordFile file_;
  std::string name_;
  uint32_t records_ = 0;
  bool open_ = false;
};

// The message file, closed on every way out.
struct MessageFile {
  RecordFile file;
  ~MessageFile() { rfClose(file); }
};

void showConference(uint32_t conference) {
  consoleWrite("Generating indexes # " + std::to_string(conference) + spaces(15) + "\r");
}

[[noreturn]] void stopWith(const std::string& text) {
  consoleErrorLine(text);
  endRun(1);
}

}  // namespace

void generateIndexes(std::string_view path, std::string_view name1, std::string_view name2) {
  const std::string code1 = soundexCode(name1);
  const std::string code2 = soundexCode(name2);
  const std::string dir = directoryPrefix(path);
  const std::string pathText(path);

  MessageFile messages;
  rfOpen(messages.file, path, kBufferRecords, 128);
  if (rfStatus()) stopWith("Cannot open: " + pathText);
  QwkMessageHeader header;
  rfRead(messages.file, header.data());
  if (rfStatus()) stopWith(pathText + " packet header Read error!");

  uint32_t conference = 0;
  uint32_t block = 1;
  showConference(conference);
  IndexAppender confIndex;
  IndexAppender personal;
  confIndex.open(dir + indexFileName(conference));
  personal.open(dir + kPersonalIndexName);
  uint8_t conferenceByte = 0;

  rfRead(messages.file, header.data());
  if (rfStatus()) stopWith("Unexpected end of " + pathText);

  while (true) {
    ++block;
    if (header.conferenceNumber() != conference) {
      confIndex.close();
      conference = header.conferenceNumber();
      showConference(conference);
      conferenceByte = conference < 256 ? uint8_t(conference) : 0;
      confIndex.open(dir + indexFileName(conference));
    }
    int32_t bodyBlocks = header.bodyBlocks();
    if (bodyBlocks < 0) break;
    std::string to = upperCased(header.toName());
    std::string code = soundexCode(to);
    if (code == code1 || code == code2) personal.append(int32_t(block), conferenceByte);
    confIndex.append(int32_t(block), conferenceByte);
    // The next header is record `block` (0-based). Each step moves forward
    // by at least one record, and a record file addresses no further than
    // 65535, so the walk always ends.
    block += uint32_t(bodyBlocks);
    if (block > kLastRecord) break;
    rfSeek(messages.file, uint16_t(block));
    rfRead(messages.file, header.data());
    if (rfStatus()) break;
  }
  confIndex.close();
  personal.close();
}

}  // namespace carrack
