// core/config: the room of configuration: the store, the home's files, their text form and check.
#include "core/config/configcommand.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/config/configcheck.h"
#include "core/config/configtext.h"
#include "core/config/homefiles.h"

namespace carrack {
namespace {

// Printed with exit code 2 whenever the arguments do not match one of these three shapes exactly.
constexpr const char* kUsage = "rigging: use one of --export [--exact], --import FILE, --check";

// The text file to import; false with errno.
bool readTextFile(const std::string& path, std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A directory opens read-only without error, so it is refused here with EISDIR before any read.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return false;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried rather than treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close() may overwrite errno, so the read's error is saved and restored for the caller's
      // strerror.
      int e = errno;
      close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    text.append(buffer, size_t(n));
  }
  close(fd);
  return true;
}

// Returns 0 on success and 1 when the home cannot be read or the text cannot be written.
int exportCommand(bool exact, std::ostream& out, std::ostream& err) {
  HomeFiles files;
  std::string error;
  if (!readHomeFiles(files, error)) {
    err << error << '\n';
    return 1;
  }
  writeConfigText(files, out, exact);
  // Flushing before testing the stream catches write errors that buffering would otherwise hide
  // until after the status is returned.
  out.flush();
  if (!out) {
    err << "rigging: the text could not be written\n";
    return 1;
  }
  return 0;
}

int importCommand(const std::string& path, std::ostream& out, std::ostream& err) {
  std::string text;
  if (!readTextFile(path, text)) {
    err << "rigging: cannot read " << path << ": " << strerror(errno) << '\n';
    return 1;
  }
  HomeFiles files;
  std::vector<ConfigTextError> errors;
  ConfigTextForm form = ConfigTextForm::toml;
  // parseConfigText sets `form` through the pointer, so the form read is named on both failure and
  // success.
  bool parsed = parseConfigText(text, files, errors, &form);
  const char* formName = form == ConfigTextForm::toml ? "TOML" : "the earlier \"name = value\" form";
  if (!parsed) {
    for (const ConfigTextError& e : errors) err << path << ": " << e.text() << '\n';
    err << path << ": read as " << formName << '\n';
    // Reaching kMaxConfigTextErrors means the error list may have been cut short.
    if (errors.size() >= kMaxConfigTextErrors) err << path << ": more errors may follow\n";
    err << "rigging: nothing was imported\n";
    return 1;
  }
  std::string error;
  if (!commitHomeFiles(files, error)) {
    err << "rigging: " << error << '\n';
    // When the error says files were already replaced, the claim that nothing was imported would
    // be false, so it is left out.
    if (error.find("already replaced") == std::string::npos) err << "rigging: nothing was imported\n";
    return 1;
  }
  out << "rigging: imported " << path << " (" << formName << ")";
  if (form == ConfigTextForm::earlier) out << "; rigging --export now writes TOML";
  out << '\n';
  return 0;
}

// Prints one line per fault and returns 0 only when there are none.
int checkCommand(std::ostream& out) {
  std::vector<std::string> faults = checkHome();
  for (const std::string& line : faults) out << line << '\n';
  out.flush();
  return faults.empty() ? 0 : 1;
}

}  // namespace

int runConfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto is = [](const std::string& a) { return a == "--export" || a == "--import" || a == "--check"; };
  long commands = std::count_if(args.begin(), args.end(), is);
  // -1 tells the caller that no configuration command was given. For example,
  // {"--export","--exact"} expects 2 arguments, {"--import",FILE} expects 2, and {"--check"}
  // expects 1.
  if (commands == 0) return -1;
  // At least one command exists here, so find_if cannot return end.
  const std::string& command = *std::find_if(args.begin(), args.end(), is);
  bool exact = command == "--export" && args.size() == 2 && args[1] == "--exact";
  size_t expected = command == "--import" || exact ? 2 : 1;
  if (commands > 1 || args.size() != expected || args[0] != command) {
    err << kUsage << '\n';
    return 2;
  }
  // What a stopped change of the home's files left is finished or undone
  // before the files are read.
  std::string error;
  HomeRecovery recovery = recoverHomeFiles(error);
  if (recovery == HomeRecovery::kFailed) {
    err << "rigging: " << error << '\n';
    return 1;
  }
  // The recovery notice goes to err, so the exported text on out stays pure.
  if (recovery != HomeRecovery::kNone) err << "rigging: " << homeRecoveryLine(recovery) << '\n';
  if (command == "--export") return exportCommand(exact, out, err);
  if (command == "--import") return importCommand(args[1], out, err);
  return checkCommand(out);
}

}  // namespace carrack
