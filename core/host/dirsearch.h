// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// DOS directory search by wildcard pattern on Linux.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

struct DirEntry {
  std::string name;  // as on disk
  std::string path;  // directory (host form, resolved) + name
  bool directory = false;
  bool hidden = false;    // name begins with '.'
  bool regular = false;   // a regular file (links followed)
  bool link = false;      // a symbolic link itself
  uint64_t inode = 0;     // as the directory lists it
  uint64_t size = 0;
};

// Calls `visit` for every entry of the pattern's directory whose name matches
// the pattern's last component (DOS wildcards, case-insensitive), in the
// order the directory returns them; "." and ".." are never reported.
// `visit` returns false to stop early. Returns false when the directory does
// not exist or cannot be read.
bool forEachMatching(std::string_view dosPattern, const std::function<bool(const DirEntry&)>& visit);

// All matches, for callers that want them at once (small directories only).
std::vector<DirEntry> findMatching(std::string_view dosPattern);

// The directory part of a DOS pattern (host form, with final '/'; empty for
// the current directory) and its last component.
void splitPattern(std::string_view dosPattern, std::string& dir, std::string& leaf);

}  // namespace carrack
