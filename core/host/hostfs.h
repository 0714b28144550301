// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// Disk-level services: free space, the current drive stand-in, new directories.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

// Bytes free for an unprivileged writer on the file system holding `dosPath`
// (the current directory when empty); 0 when it cannot be told.
uint64_t freeDiskSpace(std::string_view dosPath = "");

// Linux has no drives: the current directory stands for drive C (number 3,
// A = 1), which is what the suite shows and passes on.
int currentDrive();

// Creates one directory (its parent must exist). Returns 0, or the DOS error
// number (5 when it exists already, as DOS answered).
int makeDirectory(std::string_view dosPath);

// Creates the directory and every missing parent (mkdir -p), each existing
// component found without regard to case. Returns 0, or the errno of the
// step that failed (ENOTDIR when a component is a file).
int makeDirectories(std::string_view dosPath);

// Removes the directory `hostPath` with all it holds, never following a
// link.
void removeTree(const std::string& hostPath);

}  // namespace carrack
