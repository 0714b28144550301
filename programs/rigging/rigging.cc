/*
 * Runs RIGGING, the configuration editor. runRigging parses the command line and answers version
 * and help requests. It then enters the home and hands any remaining arguments to
 * runConfigCommand, which runs without a screen. Otherwise it finishes or undoes any interrupted
 * change to the home files and checks for an 80 x 25 terminal. After that it takes the terminal,
 * routes console text to a buffer and registers an exit hook that gives everything back. It then
 * loads the configuration and runs the main menu until Esc. The order matters: recovery comes
 * before any file is read, and the configuration is read before the menu draws.
 */
#include "programs/rigging/rigging.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "core/config/config.h"
#include "core/config/configcommand.h"
#include "core/config/homefiles.h"
#include "core/frame/console.h"
#include "core/frame/commandline.h"
#include "core/screen/terminal.h"
#include "core/commit/outputfile.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "programs/rigging/keyboard.h"
#include "programs/rigging/configeditors.h"
#include "programs/rigging/hosteditor.h"
#include "programs/rigging/mainmenu.h"
#include "programs/rigging/savedscreen.h"

namespace carrack {
namespace {

constexpr const char* kBanner = "Carrack 1.20 (RIGGING)";
const std::vector<std::string> kUsage = {
    "Usage: rigging",
    "       rigging --export | --import FILE | --check",
    "",
    "Edits the suite's configuration in the current directory (CARRACK.CFG,",
    "CARRACK.BBS and the area files) on a terminal of at least 80 x 25;",
    "--export writes it as text, --import FILE writes the files from such a",
    "text, --check reports what would make a run fail or lose mail.",
};

// The directory of the running executable is read from /proc/self/exe and kept with its trailing
// slash, or "." when it cannot be read; readlink adds no terminator, so the length n is used.
std::string directoryOfProgram() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, size_t(n));
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash + 1);
}

std::vector<std::string> riggingHelp() {
  HelpText help;
  help.program = "rigging";
  help.synopsis = {"rigging [OPTION]...", "rigging [OPTION]... --export [--exact] | --import FILE | --check"};
  help.about = {
      "Edits the suite's configuration in the home (CARRACK.CFG, CARRACK.BBS and",
      "the area files) on a terminal of at least 80 x 25. Without a terminal:",
      "  --export       write the configuration as text to standard output",
      "                 (--exact: with every stale byte too)",
      "  --import FILE  write the files from such a text; nothing is changed",
      "                 when the text has an error",
      "  --check        report what would make a run fail or lose mail: missing",
      "                 directories and programs, files the running user cannot",
      "                 write, programs found otherwise under cron's PATH"};
  help.exitCodes = {
      "  0    left with Esc; --export or --import done; --check found nothing",
      "  1    no terminal of 80 x 25; CARRACK.CFG unreadable or not creatable;",
      "       --import refused (an error in the text, a host in use); --check",
      "       found a fault; a signal ended it",
      "  2    a wrong command line or a home that cannot be entered",
      "  99   memory ran out"};
  help.files = {"  CARRACK.CFG, CARRACK.BBS, <BBS_ID>.PNT  the configuration",
                "  *.BAK, *.TMP   the copies the editors keep while they save"};
  return helpLines(help);
}

void usageError() {
  for (const std::string& line : kUsage) consoleErrorLine(line);
}

}  // namespace

int runRigging(const std::vector<std::string>& arguments) {
  CommandLine line = parseCommandLine(arguments, false, {"--export", "--exact", "--import", "--check"});
  if (!line.error.empty()) return commandLineError("rigging", line.error, "rigging [OPTION]... [--export | --import FILE | --check]");
  if (line.version || line.help) {
    // --version prints only the banner and --help prints the help lines; both exit with 0.
    for (const std::string& text : line.version ? std::vector<std::string>{kBanner} : riggingHelp()) consoleLine(text);
    return 0;
  }
  const std::vector<std::string>& args = line.words;
  setQuiet(line.quiet);
  if (!enterHome(line, "rigging")) return kCommandLineErrorCode;
  // Switches that work without a screen are dispatched here, before the
  // terminal is taken.
  if (!args.empty()) {
    int code = runConfigCommand(args, std::cout, std::cerr);
    std::cout.flush();
    // A negative code means runConfigCommand did not accept the arguments, so the usage text
    // follows.
    if (code >= 0) return code;
    usageError();
    return kCommandLineErrorCode;
  }
  // A change of the home's files that a stopped run left is finished (or
  // undone) before any of them is read.
  std::string homeError;
  if (recoverHomeFiles(homeError) == HomeRecovery::kFailed) {
    consoleErrorLine("rigging: " + homeError);
    return 1;
  }
  int width = 0, height = 0;
  // Standard input must be a terminal, and standard output must measure at least kScreenColumns by
  // kScreenRows.
  if (!isatty(STDIN_FILENO) || !terminalSize(STDOUT_FILENO, width, height) || width < kScreenColumns ||
      height < kScreenRows) {
    consoleErrorLine("RIGGING needs a terminal of at least 80 x 25 on its standard input and output.");
    usageError();
    return 1;
  }
  setProgramDirectory(directoryOfProgram());
  initWindows();
  if (!openInteractiveTerminal()) {
    // getenv may return null, which is printed as an empty TERM.
    consoleErrorLine("RIGGING cannot use this terminal (TERM=" + std::string(getenv("TERM") ? getenv("TERM") : "") +
                     ").");
    return 1;
  }
  // Texts meant for the console while the screen is up (a failed file
  // operation, a stop) are shown once the user's screen is back.
  auto pending = std::make_shared<std::string>();
  // The buffer is shared through a shared_ptr, so the sink and the exit hook append to and read
  // the same text after this function has returned.
  setConsoleSink([pending](std::string_view bytes) { pending->append(bytes); });
  TerminalKeys terminalKeys;
  setKeySource(&terminalKeys);
  // The hook detaches the key source before closing the terminal and removes the sink. The
  // buffered text then goes to the real console after the user's screen is back.
  addExitHook([pending] {
    setKeySource(nullptr);
    closeTerminal(1);
    setConsoleSink({});
    if (!pending->empty()) consoleErrorWrite(*pending);
  });
  SavedScreen userScreen;
  // The user's screen is saved before clearing and restored once the menu returns.
  saveScreen(userScreen);
  clearScreen();
  // Read now, so that a damaged file stops RIGGING before any screen; a
  // missing one is made by the first save.
  loadOrDefaultConfig(programDirectory());
  removeStaleTemporaries("");
  // The host editor is registered before the menu opens, so item C has something to call.
  setHostEditor(editHosts);
  mainMenu();
  restoreScreen(userScreen);
  return 0;
}

}  // namespace carrack
