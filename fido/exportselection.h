// Choosing the messages of an area to export: those numbered above the
// starting point that do not carry the import mark. What the export owes
// the area (the import marks, the high-water mark) is kept and applied only
// once the replies are safe, so that a failed run loses nothing.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "fido/area.h"
#include "fido/storedmessage.h"

namespace carrack {

struct ExportOptions {
  bool ignorePointers = false;  // start at 1 without reading the high-water mark
  bool ignoreMark = false;      // export marked candidates too
};

// One candidate without the mark (or with it, when the mark is ignored),
// open for reading and writing with its header read.
struct ExportCandidate {
  const StoredMessageEntry& entry;
  int handle;
  StoredMessageHeader& header;
  bool headerComplete;  // false: the file ends inside its header
  uint64_t size = 0;    // the file's size when it was opened
};

struct ExportHandlers {
  // Reads and converts the message; true when it was exported, which puts
  // it on the list of messages to mark.
  std::function<bool(ExportCandidate&)> exportMessage;
  // A candidate that cannot be opened (by its area path + name; errno
  // tells why). Without a handler the message is passed over.
  std::function<void(const std::string& path)> openFailed;
};

// An exported message by the file it was read from.
struct PendingMark {
  std::string path;  // as found on disk
  std::string shown; // the area path + name, for reports
  uint64_t inode = 0;
};

struct ExportScan {
  uint32_t startingPoint = 0;
  uint32_t highest = 0;     // never below the starting point
  uint32_t candidates = 0;  // numbered above the starting point, marked ones included
  uint32_t markedSkipped = 0;
  uint32_t exported = 0;
  std::string areaPath;
  std::vector<PendingMark> toMark;  // the exported messages, in listing order
  // True when the highest number is above the starting point: then
  // lastExported holds the highest number, and the high-water mark is to
  // be rewritten with it.
  bool found() const { return highest != startingPoint; }
};

// The starting point is 1 with ignorePointers, else the high-water mark
// (created with 1 when missing; 0 taken as 1); lastExported receives it.
// The area is listed once (links left out); every file numbered above the
// starting point is a candidate and is handed to exportMessage unless it
// carries the mark. When something above the starting point was found,
// lastExported becomes the highest number. Nothing is written into the
// area's messages: completeExport does that.
ExportScan chooseMessagesToExport(AreaRecord& area, const ExportOptions& options,
                                  const ExportHandlers& handlers);

// What the export owes the area once its replies are in place: the import
// mark into every exported message, then, when something was found, the
// high-water mark with the highest number. A message that cannot be marked
// (gone, replaced, unwritable) is reported with "! Unable to mark " + path
// and false is returned; the others are marked all the same.
bool completeExport(const ExportScan& scan);

}  // namespace carrack
