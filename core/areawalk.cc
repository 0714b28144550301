#include "core/areawalk.h"

#include "core/recordfile.h"

namespace carrack {

bool updateAreasInPlace(std::string_view name, uint16_t capacity, const std::function<void(AreaRecord&)>& process) {
  RecordFile areas;
  rfOpen(areas, name, capacity, uint16_t(AreaRecord::kSize));
  if (rfStatus()) return false;
  // Closed on every way out, a stopped run included, so the records worked
  // on so far reach the file.
  struct Closer {
    RecordFile& file;
    ~Closer() { rfClose(file); }
  } closer{areas};
  AreaRecord area;
  while (true) {
    uint32_t at = rfPosition(areas);
    rfRead(areas, area.data());
    if (rfStatus()) break;
    process(area);
    rfSeek(areas, uint16_t(at));
    rfWrite(areas, area.data());
  }
  return true;
}

}  // namespace carrack
