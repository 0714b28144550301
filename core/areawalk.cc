/*
 * Walks an area record file one record at a time. updateAreasInPlace passes each record and its
 * position to a callback and writes it back where it was read, while readAreas only passes records
 * along. Both stop at the first failed read and close the file through a local Closer on every
 * early return.
 */
#include "core/areawalk.h"

#include "core/recordfile.h"

namespace carrack {

AreaWalk updateAreasInPlace(std::string_view name, uint16_t capacity,
                            const std::function<void(AreaRecord&, uint32_t)>& process) {
  RecordFile areas;
  rfOpen(areas, name, capacity, uint16_t(AreaRecord::kSize));
  if (rfStatus()) return AreaWalk::kNotOpened;
  // Closed on every way out, a stopped run included, so the records worked
  // on so far reach the file.
  struct Closer {
    RecordFile& file;
    ~Closer() {
      if (file.buffer) rfClose(file);
    }
  } closer{areas};
  AreaRecord area;
  while (true) {
    uint32_t at = rfPosition(areas);
    rfRead(areas, area.data());
    // The end of the file and a failed read both stop the walk; neither counts as an error.
    if (rfStatus()) break;
    process(area, at);
    // The read moved past the record, so this returns to the position noted before it; otherwise
    // the write would land on the next record.
    rfSeek(areas, uint16_t(at));
    rfWrite(areas, area.data());
    if (rfStatus()) return AreaWalk::kWriteFailed;
  }
  // Closed here rather than by the Closer so that a failed close is reported as kWriteFailed.
  rfClose(areas);
  return rfStatus() ? AreaWalk::kWriteFailed : AreaWalk::kDone;
}

AreaWalk readAreas(std::string_view name, uint16_t capacity,
                   const std::function<void(const AreaRecord&, uint32_t)>& process) {
  RecordFile areas;
  rfOpen(areas, name, capacity, uint16_t(AreaRecord::kSize));
  if (rfStatus()) return AreaWalk::kNotOpened;
  struct Closer {
    RecordFile& file;
    ~Closer() {
      if (file.buffer) rfClose(file);
    }
  } closer{areas};
  AreaRecord area;
  while (true) {
    uint32_t at = rfPosition(areas);
    rfRead(areas, area.data());
    if (rfStatus()) break;
    process(area, at);
  }
  // A failed read looks the same as the end of the file, so kDone is the only result once the file
  // is open.
  return AreaWalk::kDone;
}

}  // namespace carrack
