// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
// Finding a program named without a directory (an archiver of a compressor
// command, the suite's other programs): the copy installed beside the
// running program wins over one found in PATH, so that cron's short PATH,
// a build tree or a private prefix still runs the suite's own programs.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace carrack {

// The PATH cron gives its jobs.
constexpr std::string_view kCronPath = "/usr/bin:/bin";

// The path of the executable `name` (no "/" in it): in the running
// program's directory when it is there, else the first one in `searchPath`
// (colon-separated; an empty entry is the current directory); nothing when
// there is none.
std::optional<std::string> findProgram(const std::string& name, std::string_view searchPath);

// findProgram with the environment's PATH (a default when it is unset).
std::optional<std::string> siblingProgram(const std::string& name);

// The running program's directory, with its final "/"; empty when unknown.
std::string ownDirectory();

}  // namespace carrack
