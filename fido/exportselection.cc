#include "fido/exportselection.h"

#include "core/dosfile.h"
#include "fido/highwater.h"

namespace carrack {
namespace {

// Closes the message on every way out, a stopped run included.
struct OpenMessage {
  int handle;
  ~OpenMessage() { dosClose(handle); }
};

}  // namespace

ExportScan chooseMessagesToExport(AreaRecord& area, const ExportOptions& options,
                                  const ExportHandlers& handlers) {
  const std::string areaPath = area.areaPath();
  ExportScan scan;
  if (options.ignorePointers) {
    scan.startingPoint = 1;
  } else {
    scan.startingPoint = readHighWater(areaPath);
    if (scan.startingPoint == 0) scan.startingPoint = 1;
  }
  area.setLastExported(scan.startingPoint);
  scan.highest = scan.startingPoint;

  StoredMessageHeader header;
  forEachStoredMessage(areaPath, [&](const StoredMessageEntry& entry) {
    if (entry.number > scan.highest) scan.highest = entry.number;
    if (entry.number <= scan.startingPoint) return true;
    ++scan.candidates;
    OpenMessage message{dosOpen(entry.found, kDosReadWrite)};
    if (message.handle < 0) {
      if (handlers.openFailed) handlers.openFailed(entry.path);
      return true;
    }
    bool complete = readStoredHeader(message.handle, header);
    if (header.hasImportMark() && !options.ignoreMark) {
      ++scan.markedSkipped;
      return true;
    }
    ExportCandidate candidate{entry, message.handle, header, complete};
    if (handlers.exportMessage && handlers.exportMessage(candidate)) {
      ++scan.exported;
      markExported(message.handle, header);
    }
    return true;
  });

  if (scan.found()) {
    area.setLastExported(scan.highest);
    writeHighWater(areaPath, scan.highest);
  }
  return scan;
}

}  // namespace carrack
