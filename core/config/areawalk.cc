// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/areawalk.h"

#include "core/files/recordfile.h"

namespace carrack {

namespace {

// Every record of the area file through `process`; with `writeBack` each
// is written back where it was read.
AreaWalk walkAreas(std::string_view name, uint16_t capacity, const std::function<void(AreaRecord&, uint32_t)>& process,
                   bool writeBack) {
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
    if (rfStatus()) break;
    process(area, at);
    if (!writeBack) continue;
    rfSeek(areas, uint16_t(at));
    rfWrite(areas, area.data());
    if (rfStatus()) return AreaWalk::kWriteFailed;
  }
  if (!writeBack) return AreaWalk::kDone;
  rfClose(areas);
  return rfStatus() ? AreaWalk::kWriteFailed : AreaWalk::kDone;
}

}  // namespace

AreaWalk updateAreasInPlace(std::string_view name, uint16_t capacity,
                            const std::function<void(AreaRecord&, uint32_t)>& process) {
  return walkAreas(name, capacity, process, true);
}

AreaWalk readAreas(std::string_view name, uint16_t capacity,
                   const std::function<void(const AreaRecord&, uint32_t)>& process) {
  return walkAreas(name, capacity, [&](AreaRecord& area, uint32_t at) { process(area, at); }, false);
}

}  // namespace carrack
