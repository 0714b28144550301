#include "programs/exchange/exchange.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/frame/console.h"
#include "core/files/filehelpers.h"
#include "core/frame/helpswitches.h"
#include "core/frame/runframe.h"
#include "programs/exchange/exchangelock.h"
#include "programs/exchange/siblingprogram.h"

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

}  // namespace

bool importWaiting(const std::string& bbsId) {
  if (runState().noCompress) return fileExists(config().workDir() + "MESSAGES.DAT");
  std::string base = config().qwkDir() + bbsId;
  return fileExists(hasSwitch("/MULTI") ? base + ".QW*" : base + ".QWK");
}

int runExchange(const std::vector<std::string>& args) {
  if (answerHelpSwitch(args, bannerText(), kUsage)) return kExchangeOk;
  if (args.empty() || args[0].empty() || args[0][0] == '-') {
    if (!args.empty() && !args[0].empty()) complain("unknown option " + args[0]);
    for (const std::string& line : kUsage) consoleErrorLine(line);
    return kExchangeNotStarted;
  }
  const std::string bbsId = takeBbsId(args[0]);
  const std::vector<std::string> switches(args.begin() + 1, args.end());

  ExchangeLock lock;
  switch (lock.take(bbsId)) {
    case ExchangeLock::Result::taken:
      break;
    case ExchangeLock::Result::busy:
      complain("another exchange of " + bbsId + " is running (" + lock.name() + " is locked); nothing done");
      return kExchangeBusy;
    case ExchangeLock::Result::failed:
      complain("cannot lock " + lock.name() + ": " + strerror(errno));
      return kExchangeNotStarted;
  }

  // The converters would report a missing configuration too, but only the
  // exchange knows where the packet is.
  try {
    loadConfig();
  } catch (const RunStop&) {
    return kExchangeNotStarted;
  }
  scanSwitches(switches);

  bool failed = false;
  if (importWaiting(bbsId)) {
    failed = !runStep("drydock", bbsId, switches);
  } else {
    consoleLine("No QWK packet for " + bbsId + ": nothing to import");
  }
  // Replies go out even when the import failed: DRYDOCK marks what it
  // stores, so nothing it imported can go back to the host.
  if (!runStep("lanyard", bbsId, switches)) failed = true;
  return failed ? kExchangeFailed : kExchangeOk;
}

}  // namespace carrack
