#include "fido/area.h"


#include <algorithm>
#include <exception>

#include "core/host/dirsearch.h"
#include "core/text/text.h"
#include "fido/highwater.h"

namespace carrack {

uint32_t messageNumber(std::string_view fileName) {
  size_t dot = fileName.find_last_of('.');
  if (dot != std::string_view::npos) fileName = fileName.substr(0, dot);
  uint32_t value = 0;
  for (char c : fileName) {
    if (c >= '0' && c <= '9') value = value * 10 + uint32_t(c - '0');
  }
  return value;
}

bool forEachStoredMessage(std::string_view areaPath,
                          const std::function<bool(const StoredMessageEntry&)>& visit) {
  StoredMessageEntry entry;
  std::string pattern = std::string(areaPath) + "*.MSG";
  // A run stopped inside `visit` leaves the listing first, so that the
  // directory is closed, then goes on stopping.
  std::exception_ptr stopped;
  bool listed = forEachMatching(pattern, [&](const DirEntry& found) {
    // A FIFO or device would block or mislead the readers; a link may point
    // out of the area, where nothing of ours is to be read or marked.
    if (!found.regular || found.link || found.hidden) return true;
    entry.name = found.name;
    entry.path.assign(areaPath);
    entry.path += found.name;
    entry.found = found.path;
    entry.number = messageNumber(found.name);
    entry.inode = found.inode;
    entry.size = found.size;
    try {
      return visit(entry);
    } catch (...) {
      stopped = std::current_exception();
      return false;
    }
  });
  if (stopped) std::rethrow_exception(stopped);
  return listed;
}

uint32_t highestListedNumber(std::string_view areaPath, bool* otherCase) {
  uint32_t highest = 0;
  if (otherCase) *otherCase = false;
  forEachStoredMessage(areaPath, [&](const StoredMessageEntry& e) {
    highest = std::max(highest, e.number);
    return true;
  });
  // Every name counts here, links and directories too: each takes its
  // number from a new message as much as a message does.
  if (otherCase) {
    forEachMatching(std::string(areaPath) + "*.MSG", [&](const DirEntry& found) {
      if (found.name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos) return true;
      *otherCase = true;
      return false;
    });
  }
  return highest;
}

uint32_t lastMessageNumber(std::string_view areaPath, bool* otherCase) {
  uint32_t mark = readHighWater(areaPath);
  return std::max(mark, highestListedNumber(areaPath, otherCase));
}

std::string storedMessagePath(std::string_view areaPath, uint32_t number) {
  return std::string(areaPath) + std::to_string(number) + ".msg";
}

}  // namespace carrack
