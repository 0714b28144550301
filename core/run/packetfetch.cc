// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#include "core/run/packetfetch.h"

#include <sys/stat.h>

#include "core/commit/ownerlock.h"

#include "core/run/childrunner.h"
#include "core/files/filehelpers.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"

namespace carrack {
namespace {

constexpr size_t kPartLimit = 128;

std::vector<std::string> blankWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A destination directory as archivers recognise one: with its final
// separator, also when the setting lacks it; the current directory as "./".
std::string directoryWord(std::string_view dir) {
  std::string word(dir);
  if (word.empty()) return "./";
  if (word.back() != '/' && word.back() != '\\') word += '/';
  return word;
}

}  // namespace

CompressorCommand buildCommand(std::string_view prefix, const std::vector<std::string>& parts) {
  CompressorCommand command;
  std::vector<std::string> words = blankWords(prefix);
  if (!words.empty()) {
    command.program = words.front();
    command.arguments.assign(words.begin() + 1, words.end());
  }
  // Paths go to the archiver whole: a cut Linux path would name another file.
  for (const std::string& part : parts) command.arguments.push_back(part);
  return command;
}

std::string commandText(const CompressorCommand& command) {
  std::string text = command.program.substr(0, kPartLimit);
  for (const std::string& a : command.arguments) {
    text += ' ';
    text.append(a, 0, kPartLimit);
  }
  return text;
}

std::vector<std::string> fileListWords(std::string_view list) { return blankWords(list); }

std::string archiverPath(std::string_view dosPath) {
  std::string_view bare = dosPath;
  bool directory = false;
  while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) {
    bare.remove_suffix(1);
    directory = true;
  }
  std::string path = resolveForCreate(bare);
  if (directory && (path.empty() || path.back() != '/')) path += '/';
  return path;
}

uint16_t runCompressor(std::string_view swapName, std::string_view prefix, const std::vector<std::string>& parts) {
  std::vector<std::string> words;
  for (const std::string& part : parts) words.push_back(archiverPath(part));
  // The archiver's work files (beside the archive, in the destination)
  // carry this run's name; this run holds its lock there so that no other
  // run takes them for a dead run's.
  for (const std::string& word : words) {
    std::string dir = word.substr(0, word.find_last_of('/') + 1);
    struct stat st;
    if (!dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) holdOwnerLock(dir);
  }
  holdOwnerLock("");
  CompressorCommand command = buildCommand(prefix, words);
  statusLine("Executing: " + commandText(command));
  uint8_t savedAttr = currentAttr;
  currentAttr = 7;
  const RunState& run = runState();
  ChildMode mode = run.fullScreen ? ChildMode::fullScreen : run.swap ? ChildMode::swapped : ChildMode::windowed;
  uint16_t result = runChild(mode, command.program, command.arguments, swapName, run.ems);
  currentAttr = savedAttr;
  if (result != 0) {
    // The archiver's own reason goes into the log beside its result.
    std::string said = lastChildLine();
    statusLine("! Archiver ended with result " + std::to_string(result) + (said.empty() ? "" : ": " + said));
  }
  return result;
}

namespace {

bool isIrregular(std::string_view name) { return fileExists(name) && !isRegularFile(name); }

// The steps after the packet was found to exist.
FetchResult unpackFound(std::string_view swapName, std::string_view decompressCommand, const std::string& name,
                        std::string_view files, std::string_view destination) {
  if (isIrregular(name)) {
    statusLine("! Not a regular file: " + name);
    return FetchResult::kUnreadable;
  }
  statusLine("\xFE " + name + " found.");
  std::vector<std::string> parts{name};
  for (std::string& w : fileListWords(files)) parts.push_back(std::move(w));
  parts.push_back(directoryWord(destination));
  uint16_t result = runCompressor(swapName, decompressCommand, parts);
  if (result == 0) return FetchResult::kUnpacked;
  statusLine("! Error occured on opening mail packet");
  // capstan's verdicts on the archive itself: damaged or no archive, members
  // refused, past a limit. Anything else (a full disk, a signal) is not the
  // packet's fault.
  return result == 1 || result == 4 || result == 5 ? FetchResult::kUnreadable : FetchResult::kFailed;
}

}  // namespace

void requireRegularInput(std::string_view name) {
  if (!isIrregular(name)) return;
  statusLine("! Not a regular file: " + std::string(name));
  endRun(1);
}

FetchResult tryFetchPacket(std::string_view swapName, std::string_view decompressCommand, std::string_view packet,
                           std::string_view files, std::string_view destination) {
  std::string name(packet);
  statusLine("\xFE Checking for existence of " + name + ".");
  if (!fileExists(packet)) {
    statusLine("! HAWSER - Mail packet not found: " + name);
    return FetchResult::kFailed;
  }
  return unpackFound(swapName, decompressCommand, name, files, destination);
}

void fetchPacket(std::string_view swapName, std::string_view decompressCommand, std::string_view packet,
                 std::string_view files, std::string_view destination) {
  std::string name(packet);
  statusLine("\xFE Checking for existence of " + name + ".");
  if (!fileExists(packet)) {
    statusLine("! HAWSER - Mail packet not found: " + name);
    closeRunLog("* CARRACK halted!");
    endRun(1);
  }
  if (unpackFound(swapName, decompressCommand, name, files, destination) != FetchResult::kUnpacked) endRun(1);
}

void reopenPacket(std::string_view swapName, std::string_view decompressCommand, std::string_view packet,
                  std::string_view destination) {
  if (!fileExists(packet)) return;
  requireRegularInput(packet);
  if (runCompressor(swapName, decompressCommand, {std::string(packet), directoryWord(destination)}) == 0) return;
  statusLine("! Error occured on opening replies packet");
  endRun(1);
}

}  // namespace carrack
