#include "programs/mooring/mooring.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/commit/consumejournal.h"
#include "core/run/converterstart.h"
#include "core/screen/converterscreen.h"
#include "core/files/filehelpers.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/commit/packetledger.h"
#include "core/screen/progressline.h"
#include "core/commit/replaceundo.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "gate/packetpass.h"
#include "qwk/messagewriter.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "MOORING.$W$";
constexpr const char* kTitle = "Carrack 1.20 (MOORING)";

const std::vector<std::string> kUsage = packetPassUsage("MOORING");

constexpr const char* kWriteFailed = "! Unable to write to replies file - Disk may be full!";

// The REP message file, written to a copy of itself until the run is over.
class RepSink : public PacketSink {
 public:
  RepSink(std::string repPacket, std::string repFile, ConsumeJournal& owed, std::string owedName)
      : repPacket_(std::move(repPacket)), repFile_(std::move(repFile)), owed_(owed), owedName_(std::move(owedName)) {}

  void openOutput() override {
    if (!runState().noCompress) {
      // The replies of an earlier REP packet not yet fetched go in again.
      reopenPacket(kSwapName, hostCompressor(config(), host()).decompressCommand(), repPacket_,
                   config().workDir());
    }
    if (!replies.openStaged(repFile_, host().bbsId(), BlockOneMode::kRewrite)) {
      statusLine("! OUTMSG - Error opening " + repFile_ + "!");
      haltRun(1);
    }
    if (!owed_.begin(owedName_)) {
      statusLine("! Unable to write " + owedName_ + ": " + strerror(errno));
      stopRun(1);
    }
  }

  void writeMessage(const PassMessage& message) override {
    QwkMessageHeader header = commonHeader(message);
    header.setMessageNumber(message.conferenceText);
    if (!replies.writeMessage(header, message.body)) {
      statusLine(kWriteFailed);
      stopRun(1);
    }
    ++total;
    showProgress(progressText(header));
  }

  QwkMessageWriter replies;
  uint32_t total = 0;

 private:
  std::string repPacket_;
  std::string repFile_;
  ConsumeJournal& owed_;
  std::string owedName_;
};

}  // namespace

int runMooring(const std::vector<std::string>& args) {
  const int early = startConverter(args, {"MOORING", kTitle, "FidoNet(tm) .PKT => REP EchoMail Processor", &kUsage, 2, 1, 3});
  if (early >= 0) return early;
  RunState& state = runState();
  PacketPassOptions options =
      packetPassOptions(std::vector<std::string>(args.begin() + 1, args.end()), kSwapName, TaglineUse::Mooring);

  const std::string bbsId = host().bbsId();
  const std::string workDir = config().workDir();
  const std::string repPacket = config().repDir() + bbsId + ".REP";
  const std::string repFile = workDir + bbsId + ".MSG";
  options.outputPath = repFile;
  const std::string owedName = hostFileName(state.bbsId, "MOORING");

  removeStaleTemporaries(workDir);
  removeStaleTemporaries(config().repDir());
  removeStaleTemporaries("");
  ReplaceUndo undo(repFile);
  undo.recover();
  // A run stopped once its REP packet was made still owes the packets and
  // bundles it read their deletion: its list is carried out now. The REP
  // packet holds that run's replies when its REP message file, as
  // unpacked, is the one the run made (with /NS: when the file in place
  // is).
  bool failed = false;
  auto reportFailure = [&](char, const std::string& path, int err) {
    failed = true;
    statusLine("! Unable to delete " + path + ": " + strerror(err));
  };
  const bool journalWaiting = fileExists(owedName);
  const bool unpacked = journalWaiting && !state.noCompress && fileExists(repPacket);
  if (unpacked) reopenPacket(kSwapName, hostCompressor(config(), host()).decompressCommand(), repPacket, workDir);
  bool allDone = true;
  auto repliesInPlace = [&](const PacketIdentity& made) {
    if (outputInPlace(repFile, made)) return true;
    PacketIdentity now;
    return identifyPacket(repFile, now) && now == made;
  };
  if (ConsumeJournal::recover(owedName, repliesInPlace, reportFailure, allDone)) {
    statusLine("\xFE Packets of the last run's REP packet removed");
  }
  // The REP packet holds it; it is unpacked again when replies are added.
  if (unpacked) deleteFile(repFile);

  ConsumeJournal owed;
  RepSink sink(repPacket, repFile, owed, owedName);
  PacketPass pass(options, sink, owed);
  if (!pass.run()) {
    closeRunLog(state.closingText);
    return failed ? 1 : 0;
  }
  if (!sink.replies.isOpen()) {
    // No packet anywhere: nothing was opened, nothing to send.
    closeRunLog(state.closingText);
    return failed ? 1 : 0;
  }

  if (!sink.replies.flush()) {
    statusLine(kWriteFailed);
    stopRun(1);
  }
  PacketIdentity made;
  const bool something = sink.replies.size() > 128;
  // With /NS the file in place is the output; else what the REP packet
  // will hold, known by its content.
  const bool identified = state.noCompress ? outputIdentity(sink.replies.handle(), made)
                                           : identifyOpenFile(sink.replies.handle(), made);
  if (!identified || !owed.seal(made)) {
    statusLine("! Unable to write " + owedName + ": " + strerror(errno));
    stopRun(1);
  }
  if (!something) {
    // Block 1 alone: nothing to send, and the packets held nothing for it.
    sink.replies.discardStaged();
    deleteFile(repFile);
  } else if (state.noCompress) {
    if (!sink.replies.commitStaged()) {
      owed.drop();
      statusLine(kWriteFailed);
      stopRun(1);
    }
  } else {
    if (!undo.save()) {
      owed.drop();
      statusLine("! OUTMSG - Error opening " + repFile + "!");
      stopRun(1);
    }
    if (!sink.replies.commitStaged()) {
      owed.drop();
      undo.restore();
      statusLine(kWriteFailed);
      stopRun(1);
    }
    if (runCompressor(kSwapName, hostCompressor(config(), host()).compressCommand(), {repPacket, repFile}) != 0) {
      owed.drop();
      undo.restore();
      // The REP message file is back as it was; the packets stay for the
      // next run.
      statusLine("! Error occured while compressing .REP");
      stopRun(1);
    }
  }
  if (!owed.commit()) {
    statusLine("! Unable to write " + owedName + ": " + strerror(errno));
    failed = true;
  }
  if (something && !state.noCompress) {
    undo.forget();
    deleteFile(repFile);
  }
  owed.apply(reportFailure);
  closeRunLog(state.closingText);
  return failed ? 1 : 0;
}

}  // namespace carrack
