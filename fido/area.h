// A message area: one directory of stored messages named by number, listed
// as the directory returns them and numbered for new messages.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace carrack {

struct StoredMessageEntry {
  std::string name;    // as on disk
  std::string path;    // the area path + name, as reports show it
  std::string found;   // the file as found on disk: opening it needs no lookup
  uint32_t number = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
};

// The value of the decimal digits of the name without its extension, taken
// together in order ("0012.MSG" is 12); no digit gives 0. Wraps at 32 bits.
uint32_t messageNumber(std::string_view fileName);

// Calls `visit` for every regular file matching areaPath + "*.MSG" (any
// case), in directory order; directories, dot-files and anything that is
// not a regular file are left out. `visit` returns false to stop. Returns
// false when the directory cannot be read.
bool forEachStoredMessage(std::string_view areaPath,
                          const std::function<bool(const StoredMessageEntry&)>& visit);

// The highest number in the listing; 0 for an empty or missing area. With
// `otherCase`, whether any listed name is not all lower case.
uint32_t highestListedNumber(std::string_view areaPath, bool* otherCase = nullptr);

// The greater of the high-water mark (created with 1 when missing) and the
// highest listed number: new messages take the numbers after it.
uint32_t lastMessageNumber(std::string_view areaPath, bool* otherCase = nullptr);

// areaPath + the number in decimal + ".msg": the name of a message the
// suite creates (Linux tossers read only the lower-case extension).
std::string storedMessagePath(std::string_view areaPath, uint32_t number);

}  // namespace carrack
