#include "gate/echomailrun.h"

#include <errno.h>
#include <string.h>

#include <set>

#include "core/config/areawalk.h"
#include "core/commit/consumejournal.h"
#include "core/host/hostpath.h"
#include "core/files/filehelpers.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "fido/bundle.h"
#include "fido/flowfile.h"
#include "qwk/qwkindex.h"
#include "qwk/unclaimedreport.h"

namespace carrack {
namespace {

[[noreturn]] void ledgerFailed(const EchomailRun& run) {
  statusLine("! Unable to write " + run.intake.ledgerName + ": " + strerror(errno));
  haltRun(1);
}

void convertArea(EchomailRun& run, const AreaRecord& area, int32_t bodyLimit, const ConvertMessage& convert) {
  // Taken again: the conferences converted the first time are not.
  if (run.intake.takenAgain && !run.intake.again.conferences.count(area.confNumber())) return;
  const std::string label = std::to_string(area.confNumber()) + " - " + area.areaName();
  statusLine(("\xFE Processing area # " + label).substr(0, 78));
  AreaContext context{area, areaClosings(taglineFor(run.options.taglineUse, config(), host(), area.taglineNumber()),
                                               gatewayAddress(config(), host()))};
  ConferenceIndex index;
  if (!index.open(run.workDir, area.confNumber())) {
    statusLine("! No messages in area # " + label);
    return;
  }
  uint32_t count = 0, position = 0, repeats = 0;
  int32_t block;
  QwkMessageHeader qwk;
  std::string body;  // for the dupe key, reused
  while (index.next(block)) {
    ++position;
    checkForStop();
    MessagePlace at{label, position, block};
    HeaderRead read = run.intake.messages.readHeader(block, bodyLimit, qwk);
    if (run.intake.claims.holds(block) ||
        (read == HeaderRead::kOk && !run.intake.claims.claim(block, int64_t(qwk.bodyBlocks()) + 1))) {
      // Listed before, or inside a message taken: converted once.
      ++repeats;
      continue;
    }
    uint64_t key = 0;
    if (read == HeaderRead::kOk && uint64_t(block) + uint64_t(qwk.bodyBlocks()) <= run.intake.messages.fileBlocks()) {
      body.resize(run.intake.messages.bodyRemaining());
      body.resize(run.intake.messages.readBody(body.data(), uint32_t(body.size())));
      key = qwkDupeKey(area.areaName(), qwk, body);
      if (run.intake.dupes.remembers(key)) {
        statusLine(qwkDuplicateLine(area.areaName(), qwk));
        ++run.intake.duplicates;
        continue;
      }
      // The body is read again by the conversion.
      read = run.intake.messages.readHeader(block, bodyLimit, qwk);
    }
    if (convert(read, qwk, context, at)) {
      if (key != 0) run.intake.dupes.seenOrAdd(key);
      ++count;
      continue;
    }
    statusLine("! Message skipped: area # " + label + ", message " + std::to_string(position) + " (block " +
               std::to_string(block) + ")");
    ++run.skipped;
  }
  index.close();
  if (repeats > 0) {
    statusLine("! " + std::to_string(repeats) + " index records of area # " + label +
               " repeat or overlap a message: converted once");
  }
  statusLine("+ Tossed " + std::to_string(count) + " messages to area # " + label);
  run.total += count;
}

}  // namespace

void startEchomailRun(EchomailRun& run, std::string_view programName) {
  run.tf = runState().tf;
  run.tt = runState().tt;
  for (std::string* s : {&run.tf.fromText, &run.tf.toText, &run.tt.fromText, &run.tt.toText}) properCase(*s);
  run.workDir = config().workDir();
  run.gateway = gatewayAddress(config(), host());
  const std::string threads = threadStoreName(runState().bbsId);
  if (!run.threads.load(threads)) {
    // Replies then go without REPLY; the messages themselves are whole.
    statusLine("! Unable to read " + threads + ": " + strerror(errno));
    run.failed = true;
  }
  run.intake.ledgerName = hostFileName(runState().bbsId, programName);
  run.intake.keptRoot = keptRoot(programName);
  // The commit's list: COJ for CORSAIR, TRJ for TRAWLER.
  run.journalName = hostFileName(runState().bbsId, std::string(programName.substr(0, 2)) + "J");
  ConsumeJournal::onListOutput([](const std::string& flow, const std::string& bundle) {
    switch (listInFlowFile(flow, bundle)) {
      case FlowListing::kAdded:
        return true;
      case FlowListing::kAlreadyListed:
        statusLine("\xFE " + flow + " lists " + bundle + " already");
        return true;
      case FlowListing::kFailed:
        break;
    }
    statusLine("! The bundle is not listed for sending: " + bundle);
    return false;
  });
  // A run stopped once its bundle was in place still owes it its listing
  // and its inputs their consumption; one stopped before has its staged
  // bundle removed, and its inputs are converted again.
  bool allDone = true;
  auto failed = [&](char kind, const std::string& path, int err) {
    run.failed = true;
    if (kind == 'C') statusLine("! Unable to write " + path + ": " + strerror(err));
    if (kind == 'D') statusLine("! Unable to delete " + path + ": " + strerror(err));
  };
  if (ConsumeJournal::recover(run.journalName, failed, allDone) == ConsumeJournal::Recovery::kCompleted) {
    statusLine("\xFE Inputs of the last run's bundle consumed");
  }
  removeStaleTemporaries("");
  removeStaleTemporaries(run.workDir);
  // Read once the stopped run's list is carried out: it may have owed the
  // base what its bundle holds.
  run.intake.dupesName = dupeBaseName(runState().bbsId);
  if (!run.intake.dupes.load(run.intake.dupesName, config().dupeBaseSize())) {
    statusLine("! Unable to read " + run.intake.dupesName + ": " + strerror(errno));
    haltRun(1);
  }
  if (!run.intake.ledger.open(run.intake.ledgerName)) ledgerFailed(run);
  // The packet is made in the run's own directory: what a stopped run
  // left there is removed by the next, which converts its inputs again.
  if (!run.stage.make(run.workDir)) {
    statusLine("! Unable to create .PKT file in " + run.workDir + ": " + strerror(errno));
    haltRun(1);
  }
  // The packet is unpacked there too: nothing another run or packet left
  // in the work directory is taken for its own.
  if (!runState().noCompress) run.workDir = run.stage.path();
  if (!run.packet.create(run.stage.path(), host())) {
    statusLine("! Unable to create .PKT file: " + run.packet.path());
    haltRun(1);
  }
}

std::string nextMsgid(EchomailRun& run) {
  uint32_t serial;
  if (!run.serials.next(serial)) {
    statusLine(std::string("! Unable to write ") + kSerialFileName + ": " + strerror(errno));
    haltRun(1);
  }
  return msgidText(run.gateway, serial);
}

std::string messageKludges(EchomailRun& run, const QwkMessageHeader& qwk, bool replyKnown) {
  std::string kludges = "\x01MSGID: " + nextMsgid(run) + "\r";
  if (!replyKnown) return kludges;
  const uint32_t number = qwkNumberOf(qwk.referenceNumber());
  if (number == 0) return kludges;
  std::string answered = run.threads.msgidOf(qwk.conferenceNumber(), number);
  if (!answered.empty()) kludges += replyKludge(answered);
  return kludges;
}

namespace {

std::vector<uint32_t> convertAreas(EchomailRun& run, int32_t bodyLimit, const ConvertMessage& convert) {
  const std::string pointers = runState().bbsId + ".PNT";
  std::set<uint32_t> withArea;
  AreaWalk walk = readAreas(pointers, 200, [&](const AreaRecord& area, uint32_t) {
    withArea.insert(area.confNumber());
    convertArea(run, area, bodyLimit, convert);
  });
  if (walk == AreaWalk::kNotOpened) {
    statusLine("! OUTPNT - Error opening " + pointers);
    haltRun(1);
  }
  return reportConferencesWithoutArea(run.workDir, withArea, "converted",
                                      run.intake.takenAgain ? &run.intake.again.leftBefore : nullptr);
}

void inputConverted(EchomailRun& run, const PacketIdentity& identity, const std::vector<uint32_t>& unclaimed,
                    const std::string& packet, const std::string& messageFile) {
  run.intake.taken.push_back(identity);
  run.unclaimed.push_back(unclaimed);
  run.intake.takenAgain = false;
  // The work files that are the only copy of their mail go once bundled.
  keepOrLetGo(run.intake, identity, unclaimed, packet, messageFile, run.ownInputs, haltRun);
}

}  // namespace

void convertInput(EchomailRun& run, const std::string& packet, const std::string& messageLeaf,
                  QwkPacketSteps steps, const ConvertMessage& convert) {
  steps.swapName = run.options.swapName;
  steps.messageFileNeeded = false;
  steps.stop = haltRun;
  PacketIdentity identity;
  if (!openQwkPacket(run.intake, packet, run.workDir, messageLeaf, identity, run.skipped, steps)) return;
  const int32_t bodyLimit = steps.bodyLimit > 0 ? steps.bodyLimit : int32_t(run.intake.messages.fileBlocks());
  const std::vector<uint32_t> unclaimed = convertAreas(run, bodyLimit, convert);
  run.intake.messages.close();
  const std::string messageFile = run.workDir + messageLeaf;
  inputConverted(run, identity, unclaimed, packet, messageFile);
  // Indexes made afresh are the run's own; unpacked, the input can be
  // unpacked again.
  if (steps.freshIndexes) deleteMatching(run.workDir + "*.NDX");
  if (!runState().noCompress) {
    deleteFile(messageFile);
    deleteMatching(run.workDir + "*.NDX");
  }
}

bool convertKeptInputs(EchomailRun& run, const std::string& messageLeaf, const std::string& packetPattern,
                       const std::string& ownPackets,
                       const std::function<void(const std::string& file)>& convertInput) {
  return takeKeptInputs(run.intake, run.workDir, messageLeaf, packetPattern, ownPackets, areaConference,
                        [&](const KeptInput& k) {
                          run.keptTaken.push_back(k.directory);
                          convertInput(k.file);
                        });
}

int deliverPacket(EchomailRun& run) {
  const RunState& state = runState();
  const HostRecord& h = host();
  if (run.intake.taken.empty()) {
    // Nothing new came in: no bundle of an empty packet.
    statusLine("= Total messages processed: " + std::to_string(run.total));
    closeRunLog(state.closingText);
    return run.failed ? 1 : 0;
  }
  checkForStop();
  if (!run.packet.finish()) {
    statusLine("! Unable to write .PKT file: " + run.packet.path() + " - " + strerror(errno));
    haltRun(1);
  }
  // The flow file, and the bundle unless /OUT: names its directory, go
  // where the mailer looks for the destination's zone.
  std::string flowDir;
  if (run.options.outbound) {
    flowDir = outboundZoneDirectory(config().outboundPktDir(), mailerDefaultZone(config(), h), h.destZone());
    if (flowDir != config().outboundPktDir()) {
      if (int err = makeZoneDirectory(flowDir, config().outboundPktDir())) {
        statusLine("! Unable to create zone directory " + flowDir + ": " + strerror(err));
        haltRun(1);
      }
    }
  }
  const std::string dir = !run.options.outbound      ? config().inboundPktDir()
                          : run.options.outDir.empty() ? flowDir
                                                       : run.options.outDir + "\\";
  removeStaleTemporaries(dir);
  if (run.options.outbound) removeStaleTemporaries(flowDir);
  if (!resolveExisting(dir)) {
    statusLine("! Unable to create a bundle in " + dir + ": " + strerror(ENOENT));
    haltRun(1);
  }
  const int weekday = run.packet.moment().weekday;
  auto freeName = [&] {
    return run.options.outbound ? outboundBundleName(dir, h, weekday) : inboundBundleName(dir, h, weekday);
  };
  std::string bundle = freeName();
  // Every name of the day is taken: only a bundle the mailer has sent (and
  // emptied) may be replaced; one waiting to be sent never is.
  bool replacing = fileExists(bundle);
  if (replacing && fileSize(bundle) != 0) {
    statusLine("! No free bundle name left: " + bundle);
    haltRun(1);
  }
  if (!run.packet.commit()) {
    statusLine("! Unable to create .PKT file: " + run.packet.path() + " - " + strerror(errno));
    haltRun(1);
  }
  const std::string& packet = run.packet.path();
  // The intent, written down before the bundle is made: the flow file
  // lists it, the ledger notes its inputs, the work files that were the
  // only copy of its mail go (deletions last).
  ConsumeJournal& owed = run.journal;
  auto journalFailed = [&] {
    int err = errno;
    // The file that found no room: the journal or the staged output.
    const std::string file = owed.failedFile();
    owed.drop();
    statusLine("! Unable to write " + file + ": " + strerror(err));
    haltRun(1);
  };
  bool noted = owed.begin(run.journalName);
  const std::string flow =
      run.options.outbound ? flowFileName(flowDir, h.destNet(), h.destNode()) : std::string();
  if (run.options.outbound) noted = noted && owed.listOutput(flow);
  // The MSGIDs sent are remembered exactly when the bundle is in place.
  if (!run.sentName.empty() && run.sent.noted() > 0) noted = noted && owed.replace(run.sentName, run.sent.bytes());
  for (size_t i = 0; i < run.intake.taken.size(); ++i) {
    noted = noted && owed.unclaimed(run.intake.ledgerName, run.intake.taken[i], run.unclaimed[i]) &&
            owed.consume(run.intake.ledgerName, run.intake.taken[i]);
  }
  // What the bundle holds is remembered once it is in place.
  if (run.intake.dupes.added() > 0) noted = noted && owed.replace(run.intake.dupesName, run.intake.dupes.bytes());
  for (const KeptMove& m : run.intake.keptMoves) noted = noted && owed.renameOver(m.from, m.to);
  for (const std::string& input : run.ownInputs) {
    std::string dir = input.substr(0, input.find_last_of("\\/:") + 1);
    for (const DirEntry& e : findMatching(input)) {
      if (!e.directory) noted = noted && owed.removeFile(dir + e.name);
    }
  }
  if (!noted) journalFailed();
  const std::string staged = owed.stage(dir);
  if (staged.empty()) journalFailed();
  uint16_t result =
      runCompressor(run.options.swapName, hostCompressor(config(), h).compressCommand(), {staged, packet});
  if (result != 0 || !fileExists(staged)) {
    owed.drop();
    // The converted mail is still in the inputs, which were not consumed.
    statusLine("! Error occured while compressing " + packet + " (result " + std::to_string(result) +
               ") - its messages are converted again by the next run");
    haltRun(1);
  }
  for (;;) {
    if (!owed.seal(bundle)) journalFailed();
    if (owed.putInPlace(replacing)) break;
    if (replacing || errno != EEXIST) {
      int err = errno;
      owed.drop();
      statusLine("! Unable to create bundle " + bundle + ": " + strerror(err));
      haltRun(1);
    }
    // Taken meanwhile (a mailer or another program): the next free name.
    bundle = freeName();
    replacing = fileExists(bundle);
    if (replacing && fileSize(bundle) != 0) {
      owed.drop();
      statusLine("! No free bundle name left: " + bundle);
      haltRun(1);
    }
  }
  statusLine("+ Bundled " + packet + " into " + bundle);
  // The bundle is in place: it is listed and its inputs are consumed.
  owed.apply([&](char kind, const std::string& path, int err) {
    run.failed = true;
    if (kind == 'C') statusLine("! Unable to write " + run.intake.ledgerName + ": " + strerror(err));
    if (kind == 'D') statusLine("! Unable to delete " + path + ": " + strerror(err));
  });
  run.stage.remove();
  for (const std::string& dir : run.keptTaken) removeKeptDirectoryIfEmpty(dir);
  statusLine("= Total messages processed: " + std::to_string(run.total));
  if (run.intake.duplicates > 0) statusLine("= Duplicates skipped: " + std::to_string(run.intake.duplicates));
  if (run.skipped > 0) {
    statusLine("! " + std::to_string(run.skipped) + " damaged messages were not converted");
    run.failed = true;
  }
  closeRunLog(state.closingText);
  return run.failed ? 1 : 0;
}

}  // namespace carrack
