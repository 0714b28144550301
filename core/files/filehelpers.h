// core/files: the room of files: the file layer with retries, record files, file helpers.
// File helpers on DOS names: existence (wildcards allowed), size, delete,
// rename, copy, backup and the next free name of a sequence.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

// True when a search for the name finds any entry (hidden files and
// directories included); wildcards allowed; an empty name is false.
bool fileExists(std::string_view name);
// True when the name (no wildcards) is a regular file itself: not a
// symbolic link to anything, a FIFO, a device or a directory.
bool isRegularFile(std::string_view name);
// Size of the first visible regular file the name matches; 0 when none.
uint32_t fileSize(std::string_view name);
// Deletes the file; trailing blanks and control bytes of the name are
// ignored; errors are not reported.
void deleteFile(std::string_view name);
// Deletes every file the pattern (with its directory) matches.
void deleteMatching(std::string_view pattern);
// Renames; an empty name ends the run with "Need 2 parameters to rename!"
// (exit 1). False when it failed, also when the target exists.
bool renameFile(std::string_view oldName, std::string_view newName);
// Copies source to target (replacing it); failures end the run with their
// console line and exit code 1. Equal names do nothing.
void copyFile(std::string_view source, std::string_view target);
// Deletes stripExtension(name) + ".BAK" and renames the file to it; a
// failed rename ends the run with the system's error number.
void makeBackup(std::string_view name);
// While a file of that name exists (at most 35 times), moves its last
// character on along "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ". True when the
// final name still exists.
bool nextFreeName(std::string& path);

}  // namespace carrack
