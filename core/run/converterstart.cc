// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#include "core/run/converterstart.h"

#include "core/commit/hostlock.h"
#include "core/config/config.h"
#include "core/config/homefiles.h"
#include "core/frame/commandline.h"
#include "core/frame/console.h"
#include "core/frame/helpswitches.h"
#include "core/frame/runframe.h"
#include "core/run/childrunner.h"
#include "core/screen/converterscreen.h"
#include "core/screen/screen.h"
#include "core/text/text.h"

namespace carrack {
namespace {

// Lowercases ASCII letters only; every other byte passes unchanged.
std::string lowerName(std::string_view program) {
  std::string s(program);
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  return s;
}

// What a dry run shows: the host as the run would take it; nothing is
// opened for writing, no lock is taken.
int dryRun(const std::vector<std::string>& args, const ConverterStart& start) {
  // Takes the BBS id from the first word, loads the configuration and finds the host for the
  // start's method, then prints what it found. No log is opened and no lock is taken.
  RunState& state = runState();
  state.bbsId = takeBbsId(args[0]);
  loadConfig();
  findHost(state.bbsId, start.method);
  consoleLine("Dry run: " + std::string(start.program) + " " + state.bbsId + " in " + homeDirectory());
  consoleLine("Host " + state.bbsId + " found in CARRACK.BBS, conversion method " + std::to_string(start.method));
  consoleLine("Nothing was changed.");
  return 0;
}

}  // namespace

// Builds the help page from the program's own about and switch lines, then appends the switches
// and exit codes that every converter shares.
std::vector<std::string> converterHelp(std::string_view program, const std::vector<std::string>& about,
                                       const std::vector<std::string>& switches, int usageExitCode,
                                       std::string_view ledger) {
  std::string p(program);
  HelpText help;
  help.program = program;
  help.synopsis = {p + " [OPTION]... BBS_ID [/SWITCH]..."};
  help.about = about;
  help.about.push_back("");
  help.about.push_back("BBS_ID is the host's ID in CARRACK.BBS (upper-cased, first 8 characters).");
  help.about.push_back("Without any argument the program shows its original usage screen.");
  help.switches = switches;
  help.switches.push_back("  /NS          run no archiver: work on what is unpacked in workDir already");
  help.switches.push_back("  /FS          the archiver gets the whole terminal instead of the window");
  help.switches.push_back("  /SWAP, /EMS  hold a swap file (" + upperCased(p) + ".$W$) while the archiver runs");
  help.dryRun = true;
  help.dryRunText = "read CARRACK.CFG and find the host, show them, change nothing";
  help.exitCodes = {
      "  0    the run is complete",
      "  1    the run failed or stopped (the reason is the last lines of CARRACK.LOG);",
      "       CARRACK.CFG, the host or the packet missing; another run holds the host",
      "  2    a wrong command line (unknown option, no BBS_ID) or a home that cannot",
      "       be entered: nothing was touched",
  };
  // With usage code 99, the usage screen shares code 99 with running out of memory. Otherwise the
  // usage screen's code 1 is added to the end of the last existing exit-code line.
  if (usageExitCode == 99) {
    help.exitCodes.push_back("  99   no arguments (the usage screen); memory ran out");
  } else {
    help.exitCodes.back() += "; 1 without arguments (the usage screen)";
    help.exitCodes.push_back("  99   memory ran out");
  }
  help.exitCodes.push_back("  other  the system's error number when CARRACK.LOG cannot be written");
  // The ledger name is padded to 24 columns so its text lines up with the other rows. An
  // 11-character name gets 13 spaces; a name of 24 or more characters gets one space.
  help.files = {
      "  CARRACK.CFG, CARRACK.BBS  the configuration (made with rigging)",
      "  <BBS_ID>.PNT             the host's areas and message pointers",
      "  CARRACK.LOG              the run log, appended to",
      "  <BBS_ID>.LCK, CARRACK.WLK  locks: one run per host, one per work directory",
      "  " + std::string(ledger) + std::string(ledger.size() < 24 ? 24 - ledger.size() : 1, ' ') +
          " what the program converted already, so nothing goes twice",
  };
  return helpLines(help);
}

// Returns -1 when the caller should go on with the conversion; any other value is the exit code to
// end with. The steps run in this order: parse the command line, handle version and help, enter
// the home, handle a dry run, set up windows and the child runner, draw the screen, then open the
// log, lock the host, recover the home files, load the configuration, find the host and lock the
// work directory.
int startConverter(std::vector<std::string>& args, const ConverterStart& start) {
  const std::string program = lowerName(start.program);
  const std::string synopsis = program + " [OPTION]... BBS_ID [/SWITCH]...";
  CommandLine line = parseCommandLine(args, true);
  if (!line.error.empty()) return commandLineError(program, line.error, synopsis);
  if (line.version) {
    consoleLine(start.title);
    consoleFlush();
    return 0;
  }
  if (line.help) {
    // The long help is shown when the start provides one; otherwise the usage lines are shown.
    for (const std::string& text : start.help ? *start.help : *start.usage) consoleLine(text);
    consoleFlush();
    return 0;
  }
  args = line.words;
  // Options without a host are a wrong command line; no arguments at all
  // show the usage screen with the program's own code.
  if (line.anyOption && args.size() < start.leastArguments) {
    // With no words left the BBS id is what is missing; with some words but fewer than
    // leastArguments, a switch is missing.
    return commandLineError(program, args.empty() ? "missing BBS_ID" : "missing switch", synopsis);
  }
  setQuiet(line.quiet);
  if (!enterHome(line, program)) return kCommandLineErrorCode;
  // A dry run needs a BBS id. Without any words it goes on as a run without the dry-run option
  // would.
  if (line.dryRun && !args.empty()) return dryRun(args, start);
  initWindows();
  // Installs the exit hook that deletes a held swap file before any child can be started.
  initChildRunner();
  if (!line.quiet) drawConverterScreen(start.title, start.description);
  // Only a start with no options reaches this point with too few words, since the option case
  // already returned. It gets the usage screen and the start's own exit code.
  if (args.size() < start.leastArguments) {
    showUsage(*start.usage);
    return start.usageExitCode;
  }
  RunState& state = runState();
  state.bbsId = takeBbsId(args[0]);
  // The start line goes into the log as it opens. The matching stop line is kept in the run state.
  openRunLog("* " + std::string(start.program) + " started processing: " + state.bbsId);
  state.closingText = "* " + std::string(start.program) + " stopped processing: " + state.bbsId;
  lockHost(state.bbsId);
  // A change of the home's files that a stopped RIGGING left is finished
  // (or undone) before any of them is read.
  std::string error;
  HomeRecovery recovery = recoverHomeFiles(error);
  // A failed recovery writes a status line and ends the run with code 1. A recovery that changed
  // something is reported and the run continues.
  if (recovery == HomeRecovery::kFailed) {
    statusLine("! HOME - " + error);
    endRun(1);
  }
  if (recovery != HomeRecovery::kNone) statusLine("\xFE " + homeRecoveryLine(recovery));
  loadConfig();
  findHost(state.bbsId, start.method);
  // The work-directory lock is taken last, after the host has been found.
  lockWorkDirectory();
  return -1;
}

}  // namespace carrack
