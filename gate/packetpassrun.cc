/*
 * Carries out the steps of a packet-pass run on one shared object. start builds the usage and help
 * texts, parses the switches into `options` and names the run's journal; loadDupes points
 * `options.dupes` at the loaded dupe base; read runs the pass; rememberDupes and consumeInputs
 * write and then apply the journal; end turns `failed` into the exit code. `failed` is set both by
 * the deletion callback and by packets set aside, so any of them makes end return 1.
 */
#include "gate/packetpassrun.h"

#include <errno.h>
#include <string.h>

#include "core/commit/hostlock.h"
#include "core/commit/stoppedrun.h"
#include "core/config/config.h"
#include "core/frame/runframe.h"
#include "core/run/converterstart.h"
#include "core/text/text.h"

namespace carrack {

int PacketPassRun::start(std::vector<std::string>& args, const PacketPassProgram& program) {
  const std::vector<std::string> usage = packetPassUsage(program.name);
  std::string lowerName(program.name);
  lowerCase(lowerName);
  const std::vector<std::string> help = converterHelp(
      lowerName, program.about,
      {"  /IN          look for bundles and packets in inboundPktDir",
       "  /OUT         look in outboundPktDir",
       "  /NOSEENBY    strip \"SEEN-BY: \" lines",
       "  /NOORIGIN    strip \" * Origin: \" lines",
       "  /FSPEC:ARC;PKT  the bundle and packet name patterns (default *;*.PKT)",
       "  /TF:, /TT:   accepted, no effect"},
      1, program.ledger);
  const int early = startConverter(args, {program.name, program.title, program.description, &usage, 2, 1, 3, &help});
  if (early >= 0) return early;
  // args[0] is left out: the switches start at the second argument.
  options = packetPassOptions(std::vector<std::string>(args.begin() + 1, args.end()), program.swapName,
                              program.taglineUse);
  // Set here because finishStopped and rememberDupes both name this journal, so start must come
  // first.
  owedName = hostFileName(runState().bbsId, program.name);
  return -1;
}

ConsumeJournal::Failure PacketPassRun::failure() {
  // The callback captures `this`, so it must not outlive the run; its first parameter is ignored.
  return [this](char, const std::string& path, int err) {
    failed = true;
    statusLine("! Unable to delete " + path + ": " + strerror(err));
  };
}

void PacketPassRun::finishStopped(const std::string& finishedLine, std::initializer_list<std::string> dirs) {
  finishStoppedRun(owedName, finishedLine, failure(), dirs);
}

void PacketPassRun::loadDupes() {
  dupesName = dupeBaseName(runState().bbsId);
  if (!dupes.load(dupesName, config().dupeBaseSize())) {
    statusLine("! Unable to read " + dupesName + ": " + strerror(errno));
    stopRun(1);
  }
  // `options` now holds the address of the member `dupes`, so a pass built from `options` relies
  // on this object staying alive.
  options.dupes = &dupes;
}

bool PacketPassRun::read(PacketPass& pass) {
  const bool found = pass.run();
  // What could not be taken (a wrong password, a bundle that cannot be
  // read, a packet cut short) is set aside as *.bad: the run says so.
  if (pass.packetsSetAside() > 0) failed = true;
  return found;
}

void PacketPassRun::rememberDupes() {
  // Nothing is written when the pass added no keys; the failure line names the journal, not the
  // dupe base.
  if (dupes.added() > 0 && !owed.replace(dupesName, dupes.bytes())) {
    statusLine("! Unable to write " + owedName + ": " + strerror(errno));
    stopRun(1);
  }
}

void PacketPassRun::consumeInputs() { owed.apply(failure()); }

int PacketPassRun::end() {
  closeRunLog(runState().closingText);
  return failed ? 1 : 0;
}

}  // namespace carrack
