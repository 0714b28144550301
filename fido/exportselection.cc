/*
 * Lists an area once, hands each unmarked message numbered above the starting point to the export
 * handler with its file open and header read, and records what was exported. The ExportScan it
 * returns carries the area path, highest number and pending marks to completeExport, which must be
 * called after it. The area's lastExported is set to the starting point first and moved to the
 * highest number only when something above it was listed.
 */
#include "fido/exportselection.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/frame/runframe.h"
#include "fido/highwater.h"

namespace carrack {
namespace {

// Closes the message on every way out, a stopped run included.
struct OpenMessage {
  // A negative handle means the open failed, so there is nothing to close.
  int handle;
  ~OpenMessage() {
    if (handle >= 0) close(handle);
  }
};

}  // namespace

ExportScan chooseMessagesToExport(AreaRecord& area, const ExportOptions& options,
                                  const ExportHandlers& handlers) {
  ExportScan scan;
  scan.areaPath = area.areaPath();
  if (options.ignorePointers) {
    scan.startingPoint = 1;
  } else {
    scan.startingPoint = readHighWater(scan.areaPath);
    // Since the starting point is at least 1, the mark message 1 itself is never a candidate.
    if (scan.startingPoint == 0) scan.startingPoint = 1;
  }
  area.setLastExported(scan.startingPoint);
  scan.highest = scan.startingPoint;

  StoredMessageHeader header;
  forEachStoredMessage(scan.areaPath, [&](const StoredMessageEntry& entry) {
    if (entry.number > scan.highest) scan.highest = entry.number;
    if (entry.number <= scan.startingPoint) return true;
    ++scan.candidates;
    OpenedFile opened;
    OpenMessage message{openStoredMessage(entry.found, &opened)};
    if (message.handle < 0) {
      if (handlers.openFailed) handlers.openFailed(entry.path);
      return true;
    }
    // The header is read even when the file is short; the handler learns that from headerComplete.
    bool complete = readStoredHeader(message.handle, header);
    if (header.hasImportMark() && !options.ignoreMark) {
      ++scan.markedSkipped;
      return true;
    }
    ExportCandidate candidate{entry, message.handle, header, complete, opened.size};
    if (handlers.exportMessage && handlers.exportMessage(candidate)) {
      ++scan.exported;
      // The file as opened, so the mark goes into the very file that was sent.
      scan.toMark.push_back({entry.found, entry.path, opened.inode});
    }
    return true;
  });

  // Example: starting point 10, listing 11 and 14: highest and lastExported become 14; with
  // nothing above 10 they stay 10.
  if (scan.found()) area.setLastExported(scan.highest);
  return scan;
}

bool completeExport(const ExportScan& scan) {
  bool all = true;
  for (const PendingMark& m : scan.toMark) {
    if (!markStoredMessage(m.path, m.inode)) {
      statusLine("! Unable to mark " + m.shown + ": " + strerror(errno));
      all = false;
    }
  }
  // The high-water mark is written even when some marks failed.
  if (scan.found()) writeHighWater(scan.areaPath, scan.highest);
  return all;
}

}  // namespace carrack
