#include "programs/exchange/exchange.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/frame/console.h"
#include "core/files/filehelpers.h"
#include "core/frame/commandline.h"
#include "core/frame/helpswitches.h"
#include "core/files/recordfile.h"
#include "core/frame/runframe.h"
#include "programs/exchange/exchangelock.h"
#include "core/commit/hostlock.h"
#include "core/host/programsearch.h"

namespace carrack {
namespace {

const std::vector<std::string> kUsage = {
    "Usage: carrack-exchange BBS_ID [SWITCH...]",
    "",
    "One exchange with the host BBS_ID, run in the Carrack home (the current",
    "directory): \"drydock BBS_ID SWITCH...\" when the host's QWK packet is there,",
    "then \"lanyard BBS_ID SWITCH...\" in any case. Each converter takes the",
    "switches it knows and passes over the others.",
    "",
    "Exit codes: 0 done, 1 the import or the export failed, 2 nothing ran",
    "(usage, configuration or lock file), 3 another exchange of the host runs.",
};

constexpr const char* kSynopsis = "carrack-exchange [OPTION]... BBS_ID [/SWITCH]...";

std::vector<std::string> exchangeHelp() {
  HelpText help;
  help.program = "carrack-exchange";
  help.synopsis = {kSynopsis};
  help.about = {
      "One whole exchange with the host BBS_ID, for cron or a systemd timer:",
      "\"drydock BBS_ID SWITCH...\" when the host's QWK packet is there (in qwkDir;",
      "with /NS the unpacked MESSAGES.DAT in workDir; with /MULTI any BBS_ID.QW*),",
      "then \"lanyard BBS_ID SWITCH...\" in any case. Each converter takes the",
      "switches it knows (/MULTI, /TAG, /IP, /IS, /TF:, /TT:, /NS, ... see their",
      "--help) and passes over the others. The converters are looked for beside",
      "carrack-exchange first, then in PATH."};
  help.dryRun = true;
  help.dryRunText = "read the configuration, show the steps, run none";
  help.exitCodes = {"  0    every step that ran succeeded; no packet is no error",
                    "  1    a step failed: a converter ended with another code, was killed",
                    "       or was not found",
                    "  2    nothing ran: a wrong command line, a home that cannot be entered,",
                    "       no readable CARRACK.CFG, or the lock file cannot be made",
                    "  3    nothing ran: another exchange of the host is running"};
  help.files = {"  <BBS_ID>.XLK  the exchange's lock: one exchange per host at a time",
                "  CARRACK.LOG   written by the converters"};
  return helpLines(help);
}

std::string bannerText() { return std::string("Carrack ") + kSuiteVersion + " (carrack-exchange)"; }

void complain(const std::string& text) { consoleErrorLine("carrack-exchange: " + text); }

// Runs one converter for the host; false when it could not run or failed.
bool runStep(const std::string& program, const std::string& bbsId, const std::vector<std::string>& switches) {
  std::optional<std::string> path = siblingProgram(program);
  if (!path) {
    complain(program + " is neither beside carrack-exchange nor in PATH");
    return false;
  }
  std::vector<std::string> arguments = {bbsId};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  uint16_t result = runChild(ChildMode::windowed, *path, arguments);
  if (result == 0) return true;
  int kind = result >> 8, code = result & 0xFF;
  if (kind == 0) {
    complain(program + " " + bbsId + " ended with exit code " + std::to_string(code));
  } else {
    complain(program + " " + bbsId + " was stopped by signal " + std::to_string(code));
  }
  return false;
}

int dryRun(const std::string& bbsId, const std::vector<std::string>& switches) {
  try {
    loadConfig();
  } catch (const RunStop&) {
    return kExchangeNotStarted;
  }
  scanSwitches(switches);
  std::string tail;
  for (const std::string& s : switches) tail += " " + s;
  consoleLine("Dry run: carrack-exchange " + bbsId + " in " + homeDirectory());
  if (importWaiting(bbsId)) {
    consoleLine("would run: drydock " + bbsId + tail);
  } else {
    consoleLine("no QWK packet for " + bbsId + ": nothing to import");
  }
  consoleLine("would run: lanyard " + bbsId + tail);
  return kExchangeOk;
}

}  // namespace

std::vector<HostRecord> hostMethods(const std::string& bbsId) {
  std::vector<HostRecord> found;
  RecordFile f;
  rfOpen(f, kHostFileName, 300, uint16_t(HostRecord::kSize));
  HostRecord r;
  while (true) {
    rfRead(f, r.data());
    if (rfStatus()) break;
    if (r.bbsId() == bbsId) found.push_back(r);
  }
  rfClose(f);
  return found;
}

bool importWaiting(const std::string& bbsId) {
  if (runState().noCompress) return fileExists(config().workDir() + "MESSAGES.DAT");
  std::string base = config().qwkDir() + bbsId;
  return fileExists(hasSwitch("/MULTI") ? base + ".QW*" : base + ".QWK");
}

int runExchange(const std::vector<std::string>& arguments) {
  CommandLine line = parseCommandLine(arguments, true);
  if (!line.error.empty()) return commandLineError("carrack-exchange", line.error, kSynopsis);
  if (line.version || line.help) {
    for (const std::string& text : line.version ? std::vector<std::string>{bannerText()} : exchangeHelp()) {
      consoleLine(text);
    }
    return kExchangeOk;
  }
  const std::vector<std::string>& args = line.words;
  if (args.empty()) {
    if (line.anyOption) return commandLineError("carrack-exchange", "missing BBS_ID", kSynopsis);
    for (const std::string& text : kUsage) consoleErrorLine(text);
    return kExchangeNotStarted;
  }
  setQuiet(line.quiet);
  if (!enterHome(line, "carrack-exchange")) return kExchangeNotStarted;
  const std::string bbsId = takeBbsId(args[0]);
  std::vector<std::string> switches(args.begin() + 1, args.end());
  if (line.dryRun) return dryRun(bbsId, switches);
  // The converters are as quiet as the exchange.
  std::vector<std::string> childSwitches = switches;
  if (line.quiet) childSwitches.insert(childSwitches.begin(), "--quiet");

  ExchangeLock lock;
  switch (lock.take(bbsId)) {
    case ExchangeLock::Result::taken:
      break;
    case ExchangeLock::Result::busy:
      complain("another exchange of " + bbsId + " is running (" + lock.name() + " is locked); nothing done");
      return kExchangeBusy;
    case ExchangeLock::Result::failed:
      complain(lockFailure(lock.name(), errno).substr(2));
      return kExchangeNotStarted;
  }

  // The converters would report a missing configuration too, but only the
  // exchange knows where the packet is.
  try {
    loadConfig();
    if (hostMethods(bbsId).empty()) {
      consoleErrorLine("! " + bbsId + " NOT found in CARRACK.BBS!  Run Rigging to add BBS");
      consoleErrorLine("! HOME - Looked in " + homeDirectory() + kHostFileName);
      return kExchangeNotStarted;
    }
  } catch (const RunStop&) {
    return kExchangeNotStarted;
  }
  scanSwitches(switches);

  bool failed = false;
  if (importWaiting(bbsId)) {
    failed = !runStep("drydock", bbsId, childSwitches);
  } else {
    consoleLine("No QWK packet for " + bbsId + ": nothing to import");
  }
  // Replies go out even when the import failed: DRYDOCK marks what it
  // stores, so nothing it imported can go back to the host.
  if (!runStep("lanyard", bbsId, childSwitches)) failed = true;
  return failed ? kExchangeFailed : kExchangeOk;
}

}  // namespace carrack
