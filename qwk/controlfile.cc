/*
 * Writes CONTROL.DAT for a QWK packet as CR LF lines through LineWriter. The lines are the host
 * BBS name, the run's BBS ID, one clock reading, the user name in proper case and the message
 * count. Then comes the conference list from <BBS_ID>.PNT followed by any extra conferences, and
 * the fixed WELCOME, NEWS and GOODBYE names. A short write is remembered by the writer and
 * reported once by the final flush.
 */
#include "qwk/controlfile.h"

#include <string>

#include "core/config/config.h"
#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/host/clock.h"
#include "core/files/recordfile.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"

namespace carrack {

namespace {

// Area records are read through a buffer of this many records at a time.
constexpr uint16_t kAreaBufferRecords = 200;

// Collects lines and writes them in large pieces.
class LineWriter {
 public:
  explicit LineWriter(int handle) : handle_(handle) {}
  // Lines are buffered and written once 16384 bytes have gathered.
  void line(std::string_view text) {
    pending_.append(text);
    pending_.append("\r\n");
    if (pending_.size() >= kFlushAt) flush();
  }
  // One short write makes every later flush return false as well; the buffer is cleared either
  // way.
  bool flush() {
    if (!pending_.empty()) {
      if (dosWrite(handle_, pending_.data(), uint16_t(pending_.size())) != int(pending_.size()))
        ok_ = false;
      pending_.clear();
    }
    return ok_;
  }

 private:
  static constexpr size_t kFlushAt = 16384;
  int handle_;
  std::string pending_;
  bool ok_ = true;
};

}  // namespace

bool writeControlFile(uint32_t messageCount) { return writeControlFile(messageCount, config().workDir()); }

bool writeControlFile(uint32_t messageCount, const std::string& dir) { return writeControlFile(messageCount, dir, {}); }

bool writeControlFile(uint32_t messageCount, const std::string& dir, const std::vector<ExtraConference>& extra) {
  const std::string areaFile = runState().bbsId + ".PNT";
  // Whole records only: a partial record at the end of the file is not counted.
  uint32_t areas = fileSize(areaFile) / uint32_t(AreaRecord::kSize);
  // A record file numbers its records with 16 bits.
  if (areas > 65535) areas = 65535;

  int handle = dosCreate(dir + "CONTROL.DAT");
  if (handle < 0) return false;
  LineWriter out(handle);
  out.line(host().bbsName());
  out.line("");
  out.line("");
  out.line("SYSOP, Sysop");
  out.line("0000," + runState().bbsId);
  // One clock reading, so the date and the time belong together.
  ClockReading now = readClock();
  // The date is written as MM-DD-YYYY, and the time follows after a comma.
  out.line(twoDigits(now.month) + "-" + twoDigits(now.day) + "-" + std::to_string(now.year) +
           ", " + twoDigits(now.hour) + ":" + twoDigits(now.minute) + ":" + twoDigits(now.second));
  std::string user = config().userName();
  properCase(user);
  out.line(user);
  out.line("");
  out.line("0");
  out.line(std::to_string(messageCount));
  // The conference list is read first: the count comes before it.
  std::vector<ExtraConference> listed;
  if (areas > 0) {
    RecordFile file;
    rfOpen(file, areaFile, kAreaBufferRecords, uint16_t(AreaRecord::kSize));
    AreaRecord area;
    // The first failed read ends the list, and the record it was reading is not added.
    for (uint32_t i = 0; i < areas && !rfStatus(); ++i) {
      rfRead(file, area.data());
      if (rfStatus()) break;
      listed.push_back({area.confNumber(), area.areaName()});
    }
    rfClose(file);
  }
  const size_t fromAreas = listed.size();
  for (const ExtraConference& e : extra) {
    bool known = false;
    // Only the area records are searched, so an extra number given twice in `extra` is listed
    // twice.
    for (size_t i = 0; i < fromAreas && !known; ++i) known = listed[i].number == e.number;
    if (!known) listed.push_back(e);
  }
  // The line holds the count minus one; with no conferences at all, the 64-bit cast makes it -1
  // instead of a wrapped unsigned value.
  out.line(std::to_string(int64_t(listed.size()) - 1));
  for (const ExtraConference& c : listed) {
    out.line(std::to_string(c.number));
    out.line(c.name);
  }
  out.line("WELCOME");
  out.line("NEWS");
  out.line("GOODBYE");
  out.line("0");
  out.line("");
  // The final flush reports whether every write went through in full.
  bool ok = out.flush();
  dosClose(handle);
  return ok;
}

}  // namespace carrack
