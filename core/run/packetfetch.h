// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
// Unpacking and packing mail packets with the host's archiver: the packet
// fetch, the re-opening of a reply packet, and the command an archiver is
// run with.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// An archiver command as argument words, never a shell text.
struct CompressorCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// The configured prefix split at blanks into the program and its leading
// options, then each of `parts` as one word (a path with blanks stays one
// word), whole.
CompressorCommand buildCommand(std::string_view prefix, const std::vector<std::string>& parts);

// The words joined by blanks, each cut to 128 characters, as the
// "Executing: " line shows them.
std::string commandText(const CompressorCommand& command);

// The words of one of the suite's own file lists ("MESSAGES.DAT *.NDX").
std::vector<std::string> fileListWords(std::string_view list);

// A file or directory of the suite as an archiver must be given it: the
// Linux path, its directories and an existing final name found whatever
// their letter case; a final separator stays.
std::string archiverPath(std::string_view dosPath);

// Runs the archiver `prefix` on `parts`, the paths and file patterns the
// suite adds, each taken through archiverPath and passed as one word. Shows
// "Executing: " + the command in the status line and the log, runs it in
// the mode the switches select (/FS full screen, /SWAP or /EMS swapped with
// `swapName`, else windowed) in text attribute 7, and returns the child's
// result word: 0 is success.
uint16_t runCompressor(std::string_view swapName, std::string_view prefix, const std::vector<std::string>& parts);

// Checks that `packet` exists and unpacks the files of `files` (a file list
// such as "*.*") from it into the directory `destination` (given to the
// archiver with a final separator). Returns only on success; a
// missing packet, one that is no regular file (requireRegularInput) or a
// failed unpacking ends the run with exit code 1.
void fetchPacket(std::string_view swapName, std::string_view decompressCommand, std::string_view packet,
                 std::string_view files, std::string_view destination);

// fetchPacket that returns instead of ending the run (each failure with its
// line): kUnreadable when the packet is no regular file or the archiver
// judged it (capstan's results 1, 4 and 5: damaged or no archive, members
// refused, past a limit), kFailed for any other failure (a full disk, a
// signal, an archiver that cannot start), which is not the packet's fault.
enum class FetchResult { kUnpacked, kUnreadable, kFailed };
FetchResult tryFetchPacket(std::string_view swapName, std::string_view decompressCommand, std::string_view packet,
                           std::string_view files, std::string_view destination);

// Ends the run with "! Not a regular file: " + name and exit code 1 when a
// file of that name exists but is a FIFO, a device, a directory or a
// symbolic link: input from outside is read only from a regular file.
void requireRegularInput(std::string_view name);

// Unpacks all of `packet` into `destination` when it exists; nothing when it
// does not. A failed unpacking ends the run with exit code 1.
void reopenPacket(std::string_view swapName, std::string_view decompressCommand, std::string_view packet,
                  std::string_view destination);

}  // namespace carrack
