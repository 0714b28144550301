#include "programs/mooring/mooring.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/commit/consumejournal.h"
#include "core/screen/converterscreen.h"
#include "core/files/filehelpers.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/commit/packetledger.h"
#include "core/screen/progressline.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "gate/packetpass.h"
#include "gate/packetpassrun.h"
#include "gate/replycommit.h"
#include "gate/threadstore.h"
#include "qwk/messagewriter.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "MOORING.$W$";
constexpr const char* kTitle = "Carrack 1.20 (MOORING)";

constexpr const char* kWriteFailed = "! Unable to write to replies file - Disk may be full!";

// The REP message file, written to a copy of itself until the run is over.
class RepSink : public PacketSink {
 public:
  RepSink(ReplyOutput& out, ConsumeJournal& owed, const ThreadStore& hostThreads)
      : out_(out), owed_(owed), hostThreads_(hostThreads) {}

  void openOutput() override {
    prepareReplies(out_);
    if (!openReplies(replies, out_, host().bbsId(), BlockOneMode::kRewrite)) {
      statusLine("! OUTMSG - Error opening " + out_.repFile + "!");
      haltRun(1);
    }
    if (!owed_.begin(out_.owedName)) {
      statusLine("! Unable to write " + out_.owedName + ": " + strerror(errno));
      stopRun(1);
    }
  }

  void writeMessage(const PassMessage& message) override {
    QwkMessageHeader header = commonHeader(message);
    header.setMessageNumber(message.conferenceText);
    // A reply to one of the host's messages (its REPLY the MSGID that
    // message went out with) names it by the host's number, as a QWK
    // reader's reply does, so the host threads it.
    const uint32_t answered = hostThreads_.numberOf(header.conferenceNumber(), message.reply);
    if (answered != 0) header.setReferenceNumber(std::to_string(answered));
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
  ReplyOutput& out_;
  ConsumeJournal& owed_;
  const ThreadStore& hostThreads_;
};

}  // namespace

int runMooring(std::vector<std::string> args) {
  PacketPassRun run;
  const int early = run.start(args, {"MOORING", kTitle, "FidoNet(tm) .PKT => REP EchoMail Processor",
                                     {"Converts FidoNet packets and bundles from the local mailer into the REP",
                                      "packet repDir/BBS_ID.REP for the host. One of /IN and /OUT is needed."},
                                     "<BBS_ID>.MOO", kSwapName, TaglineUse::Mooring});
  if (early >= 0) return early;
  RunState& state = runState();

  const std::string bbsId = host().bbsId();
  const std::string workDir = config().workDir();
  const std::string repPacket = config().repDir() + bbsId + ".REP";
  const std::string repFile = workDir + bbsId + ".MSG";
  run.options.outputPath = repFile;

  // A run stopped once its REP packet was made still owes the packets and
  // bundles it read their deletion, even when the mailer has taken the
  // packet away or LANYARD has added to it since: its list is carried out
  // now. One stopped before leaves nothing behind.
  run.finishStopped("\xFE Packets of the last run's REP packet removed", {workDir, config().repDir()});

  ReplyOutput out;
  out.swapName = kSwapName;
  out.repPacket = repPacket;
  out.repFile = repFile;
  out.owedName = run.owedName;
  // The messages remembered from earlier runs are skipped.
  run.loadDupes();
  // The MSGIDs the host's messages went out with (CORSAIR, DRYDOCK).
  ThreadStore hostThreads;
  const std::string hostThreadsName = hostThreadStoreName(state.bbsId);
  if (!hostThreads.load(hostThreadsName)) {
    // Replies then go without a reference number; the messages are whole.
    statusLine("! Unable to read " + hostThreadsName + ": " + strerror(errno));
    run.failed = true;
  }
  RepSink sink(out, run.owed, hostThreads);
  PacketPass pass(run.options, sink, run.owed);
  // No packet in the work directory (/NS), or none anywhere: nothing was
  // opened, nothing to send.
  if (!run.read(pass) || !sink.replies.isOpen()) return run.end();

  if (!sink.replies.flush()) {
    statusLine(kWriteFailed);
    stopRun(1);
  }
  // What this run took is remembered once its output is in place.
  run.rememberDupes();
  if (sink.replies.size() <= 128) {
    // Block 1 alone: nothing to send, and the packets held nothing for it.
    sink.replies.discardStaged();
    if (!run.owed.commitWithoutOutput()) {
      statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
      stopRun(1);
    }
  } else {
    putRepliesInPlace(out, sink.replies, run.owed, {kWriteFailed, "! Error occured while compressing .REP",
                                                    [](const std::string& line) {
                                                      statusLine(line);
                                                      stopRun(1);
                                                    }});
  }
  run.consumeInputs();
  return run.end();
}

}  // namespace carrack
