// core/files: the room of files: the file layer with retries, record files, file helpers.
// Reading a whole file of the home into memory, found whatever the letter
// case of its name: the record files the setup program edits and exports.
#pragma once
#include <string>
#include <string_view>

namespace carrack {

enum class WholeRead { ok, missing, failed };

// The bytes of the regular file of a DOS name; `err` says why it failed
// (EISDIR for a directory, EINVAL for another kind of file).
WholeRead readWholeFile(std::string_view dosName, std::string& bytes, int& err);

}  // namespace carrack
