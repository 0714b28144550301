/*
 * Runs one whole exchange with a host. It checks the command line and enters the home, takes the
 * host's lock, finishes any home-file change that was left part-done, and loads the configuration.
 * Then, for every host record of the BBS ID, it runs the converter steps that exchangeSteps
 * builds. exchangeSteps turns a record's message type and settings into an ordered list of Steps:
 * each one is a converter to run or a line to print when its packet is missing. dryRun prints that
 * same list and runs nothing. scanSwitches must run before importWaiting or inboundWaiting,
 * because they read /NS and /MULTI from the run state.
 */
#include "programs/exchange/exchange.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/config/homefiles.h"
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

// Printed to the error stream when the command line has neither a BBS ID nor any option; that run
// ends with kExchangeNotStarted.
const std::vector<std::string> kUsage = {
    "Usage: carrack-exchange BBS_ID [SWITCH...]",
    "",
    "One exchange with the host BBS_ID, run in the Carrack home (the current",
    "directory): for message type 1 \"drydock BBS_ID SWITCH...\" when the host's",
    "QWK packet is there, then \"lanyard BBS_ID SWITCH...\"; for type 2 galleon,",
    "for type 3 corsair or trawler, then mooring or ballast, as the host's",
    "record says. Each converter takes the switches it knows.",
    "",
    "Exit codes: 0 done, 1 the import or the export failed, 2 nothing ran",
    "(usage, configuration or lock file), 3 another exchange of the host runs.",
};

// Shared by the --help text and by every commandLineError message, so both name the same form of
// the command.
constexpr const char* kSynopsis = "carrack-exchange [OPTION]... BBS_ID [/SWITCH]...";

// Builds the --help text from a HelpText through helpLines; the converters' rules it describes are
// the ones exchangeSteps carries out.
std::vector<std::string> exchangeHelp() {
  HelpText help;
  help.program = "carrack-exchange";
  help.synopsis = {kSynopsis};
  help.about = {
      "One whole exchange with the host BBS_ID, for cron or a systemd timer, by",
      "the host's message type (each record of the ID in CARRACK.BBS is run):",
      "  1  \"drydock BBS_ID SWITCH...\" when the host's QWK packet is there (in",
      "     qwkDir; with /NS the unpacked MESSAGES.DAT in workDir; with /MULTI any",
      "     BBS_ID.QW*), then \"lanyard BBS_ID SWITCH...\" in any case",
      "  2  \"galleon BBS_ID /IN\", \"/OUT\" or both (galleonDirection 0, 1, 2)",
      "  3  \"corsair\" (inboundConverter 0) or \"trawler\" (1) with /IN or /OUT",
      "     (inboundTarget 0, 1) when the host's QWK or REP packet is there, then",
      "     \"mooring\" (outboundConverter 0) or \"ballast\" (1) with /OUT or /IN",
      "     (outboundSource 0, 1); 2 leaves a side out",
      "The host's exchangeSwitches are added to every converter's switches. Each",
      "converter takes the switches it knows (/MULTI, /TAG, /IP, /IS, /TF:, /TT:,",
      "/NS, ... see their --help) and passes over the others. The converters are",
      "looked for beside carrack-exchange first, then in PATH."};
  // Makes the help list the --dry-run option with the text below.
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

// The single line printed for --version.
std::string bannerText() { return std::string("Carrack ") + kSuiteVersion + " (carrack-exchange)"; }

// Every error of the exchange itself goes to the error stream with the program's name in front,
// e.g. "carrack-exchange: lanyard is neither beside carrack-exchange nor in PATH".
void complain(const std::string& text) { consoleErrorLine("carrack-exchange: " + text); }

// Runs one converter for the host; false when it could not run or failed.
bool runStep(const std::string& program, const std::string& bbsId, const std::vector<std::string>& switches) {
  // A converter that cannot be found counts as a failed step, so the run ends with kExchangeFailed
  // and the remaining steps still run.
  std::optional<std::string> path = siblingProgram(program);
  if (!path) {
    complain(program + " is neither beside carrack-exchange nor in PATH");
    return false;
  }
  // The BBS ID always comes first and the step's switches follow, giving "drydock BBS_ID
  // SWITCH...".
  std::vector<std::string> arguments = {bbsId};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  uint16_t result = runChild(ChildMode::windowed, *path, arguments);
  if (result == 0) return true;
  // The 16-bit result is split into a high byte (kind) and a low byte (code). For example, 0x0001
  // gives kind 0 and code 1, reported as "ended with exit code 1". 0x0109 gives kind 1 and code 9,
  // reported as "stopped by signal 9".
  int kind = result >> 8, code = result & 0xFF;
  if (kind == 0) {
    complain(program + " " + bbsId + " ended with exit code " + std::to_string(code));
  } else {
    complain(program + " " + bbsId + " was stopped by signal " + std::to_string(code));
  }
  return false;
}

// One converter run of an exchange; `waiting` names what it takes when it
// runs only for a packet that is there (empty: it always runs).
struct Step {
  // Empty when the step runs nothing; runExchange then prints `waiting` in place of running a
  // program.
  std::string program;
  std::vector<std::string> switches;  // after the BBS ID
  // For a step with no program, this holds the whole message to print, e.g. "no QWK packet for
  // HOST: nothing to import".
  std::string waiting;
};

// The host's packet for CORSAIR (as DRYDOCK's) or TRAWLER.
bool inboundWaiting(const std::string& bbsId, bool rep) {
  // CORSAIR's QWK packet is tested exactly as DRYDOCK's is.
  if (!rep) return importWaiting(bbsId);
  // With /NS, TRAWLER's packet is the unpacked <BBS_ID>.MSG in the work directory; otherwise it is
  // the zipped <BBS_ID>.REP in repDir.
  if (runState().noCompress) return fileExists(config().workDir() + bbsId + ".MSG");
  return fileExists(config().repDir() + bbsId + ".REP");
}

// The runs a host's record asks for, in order: what comes from the host
// first, then what goes to it (what the import stored is marked and never
// goes back).
std::vector<Step> exchangeSteps(const HostRecord& h, const std::vector<std::string>& switches) {
  // The host's exchangeSwitches string is added as one single argument, after the switches from
  // the command line.
  std::vector<std::string> common = switches;
  if (!h.exchangeSwitches().empty()) common.push_back(h.exchangeSwitches());
  // What counts as a waiting packet depends on /NS and /MULTI.
  scanSwitches(common);
  // Puts the step's own switches in front of the common ones. For example, with({"/IN"}) and
  // common {"--quiet", "/MULTI"} gives {"/IN", "--quiet", "/MULTI"}.
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), common.begin(), common.end());
    return first;
  };
  std::vector<Step> steps;
  const std::string id = h.bbsId();
  switch (h.conversionMethod()) {
    case 1:
      // Type 1: drydock runs only when a packet is waiting. Lanyard is added after it in every
      // case, so replies go out even with nothing to import.
      if (importWaiting(id)) {
        steps.push_back({"drydock", with({}), "QWK packet"});
      } else {
        steps.push_back({"", {}, "no QWK packet for " + id + ": nothing to import"});
      }
      steps.push_back({"lanyard", with({}), ""});
      break;
    case 2:
      // /IN converts the host's QWK packet, /OUT this BBS's (named by the
      // record's repPacketId); each runs when its packet is there.
      for (bool out : {false, true}) {
        // Skips /IN when galleonDirection is 1 and /OUT when it is 0. So 0 runs /IN only, 1 runs
        // /OUT only, and 2 runs both, with /IN first.
        if (h.galleonDirection() == (out ? 0 : 1)) continue;
        // /IN looks for the host's packet under its own ID; /OUT looks for the one named by
        // repPacketId.
        std::string packetId = out ? h.repPacketId() : id;
        if (importWaiting(packetId)) {
          steps.push_back({"galleon", with({out ? "/OUT" : "/IN"}), "QWK packet"});
        } else {
          steps.push_back({"", {}, "no QWK packet " + packetId + " for " + (out ? "the host" : "this BBS") +
                                       ": nothing to convert"});
        }
      }
      break;
    case 3: {
      // inboundConverter 0 picks corsair and 1 picks trawler. Any larger value leaves the inbound
      // side out.
      const bool trawler = h.inboundConverter() == 1;
      if (h.inboundConverter() <= 1) {
        // inboundTarget 1 passes /OUT; every other value passes /IN.
        std::string target = h.inboundTarget() == 1 ? "/OUT" : "/IN";
        // Trawler waits for a REP packet and corsair for a QWK packet, as inboundWaiting tests
        // them.
        if (inboundWaiting(id, trawler)) {
          steps.push_back({trawler ? "trawler" : "corsair", with({target}), trawler ? "REP packet" : "QWK packet"});
        } else {
          steps.push_back({"", {}, std::string("no ") + (trawler ? "REP" : "QWK") + " packet for " + id +
                                       ": nothing to import"});
        }
      }
      // The outbound converter runs without any packet check whenever outboundConverter is 0 or 1.
      // outboundSource 1 passes /IN; other values pass /OUT.
      if (h.outboundConverter() <= 1) {
        std::string source = h.outboundSource() == 1 ? "/IN" : "/OUT";
        steps.push_back({h.outboundConverter() == 1 ? "ballast" : "mooring", with({source}), ""});
      }
      break;
    }
    // Any other message type gives only a message step. runExchange prints it, and the exit code
    // stays kExchangeOk.
    default:
      steps.push_back({"", {}, "host " + id + ": conversion method " + std::to_string(h.conversionMethod()) +
                                   " has no exchange"});
  }
  return steps;
}

// Builds the argument text of a dry-run line, e.g. "HOST /OUT" for the line "would run: mooring
// HOST /OUT".
std::string joined(const std::string& bbsId, const std::vector<std::string>& switches) {
  std::string text = bbsId;
  for (const std::string& s : switches) text += " " + s;
  return text;
}

// Takes no lock and recovers no home files, so it can run alongside a real exchange of the same
// host. A RunStop thrown while loading or reading ends it with kExchangeNotStarted.
int dryRun(const std::string& bbsId, const std::vector<std::string>& switches) {
  std::vector<HostRecord> hosts;
  try {
    loadConfig();
    hosts = hostMethods(bbsId);
  } catch (const RunStop&) {
    return kExchangeNotStarted;
  }
  if (hosts.empty()) {
    consoleErrorLine("! " + bbsId + " NOT found in CARRACK.BBS!  Run Rigging to add BBS");
    return kExchangeNotStarted;
  }
  scanSwitches(switches);
  consoleLine("Dry run: carrack-exchange " + bbsId + " in " + homeDirectory());
  for (const HostRecord& h : hosts) {
    for (const Step& step : exchangeSteps(h, switches)) {
      // Message steps are printed as they are, starting in lower case; runnable steps are prefixed
      // with "would run: ".
      consoleLine(step.program.empty() ? step.waiting : "would run: " + step.program + " " + joined(bbsId, step.switches));
    }
  }
  return kExchangeOk;
}

}  // namespace

// Reads CARRACK.BBS one record at a time. The loop ends at the first nonzero rfStatus, so a record
// is kept only after a read that succeeded.
std::vector<HostRecord> hostMethods(const std::string& bbsId) {
  std::vector<HostRecord> found;
  RecordFile f;
  rfOpen(f, kHostFileName, 300, uint16_t(HostRecord::kSize));
  HostRecord r;
  while (true) {
    rfRead(f, r.data());
    if (rfStatus()) break;
    // The ID must match exactly, so callers pass the ID as takeBbsId returned it.
    if (r.bbsId() == bbsId) found.push_back(r);
  }
  rfClose(f);
  return found;
}

bool importWaiting(const std::string& bbsId) {
  // With /NS, any unpacked MESSAGES.DAT in the work directory counts, whatever the BBS ID.
  if (runState().noCompress) return fileExists(config().workDir() + "MESSAGES.DAT");
  std::string base = config().qwkDir() + bbsId;
  // With /MULTI the name ends in .QW*, so a HOST.QW1 also counts; without it, only <BBS_ID>.QWK
  // does.
  return fileExists(hasSwitch("/MULTI") ? base + ".QW*" : base + ".QWK");
}

int runExchange(const std::vector<std::string>& arguments) {
  CommandLine line = parseCommandLine(arguments, true);
  if (!line.error.empty()) return commandLineError("carrack-exchange", line.error, kSynopsis);
  // --version and --help print to the standard output and end with 0 before the home is entered or
  // anything is read.
  if (line.version || line.help) {
    for (const std::string& text : line.version ? std::vector<std::string>{bannerText()} : exchangeHelp()) {
      consoleLine(text);
    }
    return kExchangeOk;
  }
  const std::vector<std::string>& args = line.words;
  if (args.empty()) {
    // Options with no BBS ID are a command-line error. A bare call prints the usage text instead;
    // both end with kExchangeNotStarted.
    if (line.anyOption) return commandLineError("carrack-exchange", "missing BBS_ID", kSynopsis);
    for (const std::string& text : kUsage) consoleErrorLine(text);
    return kExchangeNotStarted;
  }
  setQuiet(line.quiet);
  if (!enterHome(line, "carrack-exchange")) return kExchangeNotStarted;
  // Only the first word is the BBS ID. All words after it are passed on as converter switches.
  const std::string bbsId = takeBbsId(args[0]);
  std::vector<std::string> switches(args.begin() + 1, args.end());
  // The dry run returns before the lock is taken, so it never reports kExchangeBusy.
  if (line.dryRun) return dryRun(bbsId, switches);
  // The converters are as quiet as the exchange.
  std::vector<std::string> childSwitches = switches;
  // --quiet goes ahead of the switches so that the converters are silenced too. The switches are
  // scanned later without it.
  if (line.quiet) childSwitches.insert(childSwitches.begin(), "--quiet");

  // The lock is held until runExchange returns, when the destructor closes its descriptor. It is
  // taken before the home is recovered or read, so two exchanges of one host never overlap.
  ExchangeLock lock;
  switch (lock.take(bbsId)) {
    case ExchangeLock::Result::taken:
      break;
    case ExchangeLock::Result::busy:
      complain("another exchange of " + bbsId + " is running (" + lock.name() + " is locked); nothing done");
      return kExchangeBusy;
    case ExchangeLock::Result::failed:
      // take leaves errno set on failure, and lockFailure turns it into the message.
      complain(lockFailure(lock.name(), errno).substr(2));
      return kExchangeNotStarted;
  }

  // A change of the home's files that a stopped RIGGING left is finished
  // (or undone) before the exchange reads them to choose its steps.
  std::string homeError;
  if (recoverHomeFiles(homeError) == HomeRecovery::kFailed) {
    complain(homeError);
    return kExchangeNotStarted;
  }
  // The converters would report a missing configuration too, but only the
  // exchange knows where the packet is.
  try {
    // loadConfig throws RunStop when the configuration cannot be read; the catch below turns that
    // into kExchangeNotStarted.
    loadConfig();
    // An unknown host stops the run before any converter starts, so no REP packet is made.
    if (hostMethods(bbsId).empty()) {
      consoleErrorLine("! " + bbsId + " NOT found in CARRACK.BBS!  Run Rigging to add BBS");
      consoleErrorLine("! HOME - Looked in " + homeDirectory() + kHostFileName);
      return kExchangeNotStarted;
    }
  } catch (const RunStop&) {
    return kExchangeNotStarted;
  }
  scanSwitches(switches);

  // Every record of the ID is one method of the host's exchange. A step
  // that fails does not stop the next: replies go out even when the import
  // failed, as what was stored is marked and never goes back.
  bool failed = false;
  // The records are read again here; each one adds its own steps in file order.
  for (const HostRecord& h : hostMethods(bbsId)) {
    for (const Step& step : exchangeSteps(h, childSwitches)) {
      if (step.program.empty()) {
        // The message's first letter is made upper case, e.g. "no QWK packet for HOST: ..."
        // becomes "No QWK packet for HOST: ...".
        consoleLine(std::string(1, char(toupper(step.waiting[0]))) + step.waiting.substr(1));
      } else if (!runStep(step.program, bbsId, step.switches)) {
        failed = true;
      }
    }
  }
  // One failed step is enough for exit code 1. Steps that printed only a message never count as
  // failures.
  return failed ? kExchangeFailed : kExchangeOk;
}

}  // namespace carrack
