#include "gate/echomailrun.h"

#include <errno.h>
#include <string.h>

#include <set>

#include "core/config/areawalk.h"
#include "core/commit/childoutput.h"
#include "core/files/filehelpers.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/frame/stopsignals.h"
#include "fido/bundle.h"
#include "fido/flowfile.h"
#include "qwk/qwkindex.h"
#include "qwk/unclaimedreport.h"

namespace carrack {
namespace {

[[noreturn]] void ledgerFailed(const EchomailRun& run) {
  statusLine("! Unable to write " + run.ledgerName + ": " + strerror(errno));
  haltRun(1);
}

std::string leafOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void convertArea(EchomailRun& run, const AreaRecord& area, int32_t bodyLimit, const ConvertMessage& convert) {
  const std::string label = std::to_string(area.confNumber()) + " - " + area.areaName();
  statusLine(("\xFE Processing area # " + label).substr(0, 78));
  AreaContext context{area, areaClosings(taglineFor(run.options.taglineUse, config(), host(), area.taglineNumber()))};
  ConferenceIndex index;
  if (!index.open(run.workDir, area.confNumber())) {
    statusLine("! No messages in area # " + label);
    return;
  }
  uint32_t count = 0, position = 0;
  int32_t block;
  QwkMessageHeader qwk;
  while (index.next(block)) {
    ++position;
    checkForStop();
    MessagePlace at{label, position, block};
    HeaderRead read = run.messages.readHeader(block, bodyLimit, qwk);
    if (convert(read, qwk, context, at)) {
      ++count;
      continue;
    }
    statusLine("! Message skipped: area # " + label + ", message " + std::to_string(position) + " (block " +
               std::to_string(block) + ")");
    ++run.skipped;
  }
  index.close();
  statusLine("+ Tossed " + std::to_string(count) + " messages to area # " + label);
  run.total += count;
}

}  // namespace

void startEchomailRun(EchomailRun& run, std::string_view programName) {
  run.workDir = config().workDir();
  run.ledgerName = hostFileName(runState().bbsId, programName);
  removeStaleTemporaries("");
  removeStaleTemporaries(run.workDir);
  if (!run.ledger.open(run.ledgerName)) ledgerFailed(run);
  if (!run.packet.create(run.workDir, host())) {
    statusLine("! Unable to create .PKT file: " + run.packet.path());
    haltRun(1);
  }
}

void convertAreas(EchomailRun& run, int32_t bodyLimit, const ConvertMessage& convert) {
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
  reportConferencesWithoutArea(run.workDir, withArea, "converted");
}

int deliverPacket(EchomailRun& run) {
  const RunState& state = runState();
  const HostRecord& h = host();
  if (run.converted.empty()) {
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
  const std::string dir = !run.options.outbound      ? config().inboundPktDir()
                          : run.options.outDir.empty() ? config().outboundPktDir()
                                                       : run.options.outDir + "\\";
  removeStaleTemporaries(dir);
  if (run.options.outbound) removeStaleTemporaries(config().outboundPktDir());
  ChildOutput made;
  if (!made.reserve(dir)) {
    statusLine("! Unable to create a bundle in " + dir + ": " + strerror(errno));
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
  uint16_t result =
      runCompressor(run.options.swapName, hostCompressor(config(), h).compressCommand(), {made.path(), packet});
  if (result != 0 || !fileExists(made.path())) {
    // The converted mail is in no other place than the packet: it stays.
    statusLine("! Error occured while compressing " + packet + " (result " + std::to_string(result) +
               ") - the packet stays in " + run.workDir);
    haltRun(1);
  }
  for (;;) {
    std::string leaf = leafOf(bundle);
    if (replacing ? made.commitReplacing(leaf) : made.commitNew(leaf)) break;
    if (replacing || errno != EEXIST) {
      statusLine("! Unable to create bundle " + bundle + ": " + strerror(errno));
      haltRun(1);
    }
    // Taken meanwhile (a mailer or another program): the next free name.
    bundle = freeName();
    replacing = fileExists(bundle);
    if (replacing && fileSize(bundle) != 0) {
      statusLine("! No free bundle name left: " + bundle);
      haltRun(1);
    }
  }
  statusLine("+ Bundled " + packet + " into " + bundle);
  if (run.options.outbound) {
    const std::string flow = flowFileName(config().outboundPktDir(), h.destNet(), h.destNode());
    switch (listInFlowFile(flow, bundle)) {
      case FlowListing::kAdded:
        break;
      case FlowListing::kAlreadyListed:
        statusLine("\xFE " + flow + " lists " + bundle + " already");
        break;
      case FlowListing::kFailed:
        statusLine("! The bundle is not listed for sending: " + bundle);
        run.failed = true;
        break;
    }
  }
  // The bundle is in place: its inputs are consumed.
  for (const PacketIdentity& id : run.converted) {
    bool resumed = false, dropped = false;
    run.ledger.begin(id, resumed, dropped);
    if (!run.ledger.finish()) {
      statusLine("! Unable to write " + run.ledgerName + ": " + strerror(errno));
      run.failed = true;
      break;
    }
  }
  deleteFile(packet);
  for (const std::string& input : run.ownInputs) deleteMatching(input);
  statusLine("= Total messages processed: " + std::to_string(run.total));
  if (run.skipped > 0) {
    statusLine("! " + std::to_string(run.skipped) + " damaged messages were not converted");
    run.failed = true;
  }
  closeRunLog(state.closingText);
  return run.failed ? 1 : 0;
}

}  // namespace carrack
