// Choosing the messages of an area to export: those numbered above the
// starting point that do not carry the import mark, with the high-water
// mark and the area record's lastExported moved on afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/config.h"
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
};

struct ExportHandlers {
  // Reads and converts the message; true when it was exported, which puts
  // the import mark into its header.
  std::function<bool(ExportCandidate&)> exportMessage;
  // A candidate that cannot be opened (by its area path + name). Without a
  // handler the message is passed over.
  std::function<void(const std::string& path)> openFailed;
};

struct ExportScan {
  uint32_t startingPoint = 0;
  uint32_t highest = 0;     // never below the starting point
  uint32_t candidates = 0;  // numbered above the starting point, marked ones included
  uint32_t markedSkipped = 0;
  uint32_t exported = 0;
  // True when the highest number is above the starting point: then the
  // high-water mark was rewritten and lastExported holds the highest number.
  bool found() const { return highest != startingPoint; }
};

// The starting point is 1 with ignorePointers, else the high-water mark
// (created with 1 when missing; 0 taken as 1); lastExported receives it.
// The area is listed once; every file numbered above the starting point is
// a candidate and is handed to exportMessage unless it carries the mark.
// When something above the starting point was found, the high-water mark
// is written with the highest number and lastExported becomes it.
ExportScan chooseMessagesToExport(AreaRecord& area, const ExportOptions& options,
                                  const ExportHandlers& handlers);

}  // namespace carrack
