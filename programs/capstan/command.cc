/*
 * Parses capstan's command line and hands it to packing or unpacking. runCapstan drops empty
 * words, answers a lone help or version word, then picks runPack or runUnpack by the first word.
 * Each of those fills a request, calls packArchive or unpackArchive, and passes the Outcome to
 * finish, which turns it into the exit code. Every error path flushes `out` before writing to
 * `err`, so progress lines already printed come before the reason.
 */
#include "programs/capstan/command.h"

#include <cstring>

#include "core/config/config.h"
#include "core/files/wholefile.h"
#include "core/frame/helpswitches.h"

#include "programs/capstan/outcome.h"
#include "programs/capstan/pack.h"
#include "programs/capstan/unpack.h"

namespace carrack::capstan {
namespace {

// A word ending in '/' or '\' names the destination directory, such as "OUT/" or "C:\TMP\"; "OUT"
// alone is a member pattern.
bool isDestination(const std::string& arg) {
  return !arg.empty() && (arg.back() == '/' || arg.back() == '\\');
}

// The reason on one line: whatever a library said, no control characters.
std::string oneLine(std::string text) {
  for (char& c : text) {
    // The cast keeps bytes of 128 and above, such as UTF-8 sequences, where a signed char would
    // read them as negative and blank them.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return text;
}

// The limits of the home capstan runs in (the converters start it there),
// the defaults elsewhere.
UnpackLimits homeLimits() {
  ConfigRecord config;
  std::string bytes;
  int err = 0;
  // A missing or short file leaves `config` as constructed, and the effective values come from
  // that record instead.
  if (readWholeFile(kConfigFileName, bytes, err) == WholeRead::ok && bytes.size() >= ConfigRecord::kSize) {
    memcpy(config.data(), bytes.data(), ConfigRecord::kSize);
  }
  UnpackLimits limits;
  // The limit is in mebibytes and is widened to 64 bits before the shift: 64 becomes 67108864
  // bytes.
  limits.bytes = uint64_t(effectiveUnpackLimit(config)) << 20;
  limits.ratio = effectiveUnpackRatio(config);
  limits.members = effectiveUnpackMembers(config);
  return limits;
}

int usageError(const std::string& reason, std::ostream& out, std::ostream& err) {
  out.flush();
  err << "capstan: " << oneLine(reason) << '\n' << usageText() << std::flush;
  return kExitUsage;
}

int finish(const Outcome& o, std::ostream& out, std::ostream& err) {
  // Success writes nothing to `err`.
  if (o.exitCode == kExitOk) return kExitOk;
  out.flush();
  err << "capstan: " << oneLine(o.reason) << '\n' << std::flush;
  return o.exitCode;
}

int runPack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  PackRequest request;
  size_t i = 1;
  // Options are words of two or more characters starting with '-', so a lone "-" is taken as the
  // archive. For "a -f tar x.tar a.txt", "-f" moves `i` to "tar", the loop steps to "x.tar", and
  // that becomes the archive with files ["a.txt"]. A repeated -f keeps the last format.
  for (; i < args.size() && args[i].size() > 1 && args[i][0] == '-'; ++i) {
    if (args[i] == "--") {
      ++i;
      break;
    }
    if (args[i] != "-f") return usageError("Unknown option: " + args[i], out, err);
    if (++i == args.size()) return usageError("-f needs a format", out, err);
    if (!isPackFormat(args[i])) return usageError("Unknown archive format: " + args[i], out, err);
    request.format = args[i];
  }
  if (i == args.size()) return usageError("No archive given", out, err);
  request.archive = args[i++];
  request.files.assign(args.begin() + long(i), args.end());
  if (request.files.empty()) return usageError("No files given", out, err);
  return finish(packArchive(request, out), out, err);
}

int runUnpack(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  UnpackRequest request;
  size_t i = 1;
  // Unpacking has no options: a leading "--" is skipped, and any other word, even one starting
  // with '-', is the archive.
  if (i < args.size() && args[i] == "--") ++i;
  if (i == args.size()) return usageError("No archive given", out, err);
  request.archive = args[i++];
  // Patterns and the destination may come in any order: "x a.zip *.txt OUT/" gives patterns
  // ["*.txt"] and destination "OUT/".
  for (; i < args.size(); ++i) {
    if (!isDestination(args[i])) {
      request.patterns.push_back(args[i]);
    } else if (request.destination.empty()) {
      request.destination = args[i];
    } else {
      return usageError("More than one destination: " + args[i], out, err);
    }
  }
  // The configured limits are read only for unpacking.
  request.limits = homeLimits();
  return finish(unpackArchive(request, out), out, err);
}

}  // namespace

std::string bannerText() { return std::string("Carrack ") + kSuiteVersion + " (capstan)"; }

std::string usageText() {
  return "Usage: capstan a [-f FORMAT] ARCHIVE FILE...    pack files into ARCHIVE\n"
         "       capstan x ARCHIVE [MEMBER...] [DIR/]     unpack members into DIR\n"
         "FILE and MEMBER take the wildcards * and ?, without regard to case.\n"
         "DIR/ ends in / or \\; without it, members go to the current directory.\n"
         "FORMAT: " +
         packFormatNames() +
         " (default zip).\n"
         "Unpacking reads ZIP, ARJ, LHA, 7-Zip, RAR, CAB, tar and cpio archives.\n";
}

int runCapstan(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
  // Empty words come from blank settings in a command line: they name nothing.
  std::vector<std::string> args;
  for (const std::string& a : given) {
    if (!a.empty()) args.push_back(a);
  }
  // Help and version answer only when they are the only word; "-h" followed by more words falls
  // through to "Unknown command".
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help" || args[0] == "-?")) {
    out << usageText() << std::flush;
    return kExitOk;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << bannerText() << '\n' << std::flush;
    return kExitOk;
  }
  if (args.empty()) return usageError("No command given", out, err);
  const std::string& command = args[0];
  // Commands are accepted in either case.
  if (command == "a" || command == "A") return runPack(args, out, err);
  if (command == "x" || command == "X") return runUnpack(args, out, err);
  return usageError("Unknown command: " + command, out, err);
}

}  // namespace carrack::capstan
