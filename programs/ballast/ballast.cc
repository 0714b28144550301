#include "programs/ballast/ballast.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/commit/consumejournal.h"
#include "core/screen/converterscreen.h"
#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/commit/packetledger.h"
#include "core/screen/progressline.h"
#include "core/commit/workstage.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "gate/packetpass.h"
#include "gate/packetpassrun.h"
#include "gate/threadstore.h"
#include "qwk/controlfile.h"
#include "qwk/indexgenerator.h"
#include "qwk/messagewriter.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "BALLAST.$W$";
constexpr const char* kTitle = "Carrack 1.20 (BALLAST)";
constexpr const char* kIdentification = "Produced by Carrack 1.20 (BALLAST)";

constexpr const char* kWriteFailed = "! PMSGS - Write error!!  Your hard drive may be full";

// MESSAGES.DAT, written to a copy of itself until the packets are read.
class QwkSink : public PacketSink {
 public:
  QwkSink(std::string messagesPath, ConsumeJournal& owed, std::string owedName, ThreadStore& threads,
          ThreadStore& numbered)
      : messagesPath_(std::move(messagesPath)),
        owed_(owed),
        owedName_(std::move(owedName)),
        threads_(threads),
        numbered_(numbered) {}

  void openOutput() override {
    // With /NS MESSAGES.DAT is the output the commit syncs.
    if (runState().noCompress) messages.writeBehind();
    if (!messages.openStaged(messagesPath_, kIdentification, BlockOneMode::kRewrite)) {
      statusLine("! OUTMSG - Error opening " + messagesPath_ + "!");
      haltRun(1);
    }
    if (!owed_.begin(owedName_)) {
      statusLine("! Unable to write " + owedName_ + ": " + strerror(errno));
      stopRun(1);
    }
  }

  void beginPacket() override { packetCount = 0; }

  void writeMessage(const PassMessage& message) override {
    ++packetCount;
    ++runCount;
    QwkMessageHeader header = commonHeader(message);
    header.setLogicalNumber(uint16_t(packetCount));
    // QWK readers take a message without a number for a damaged one, and
    // name the message a reply answers by it: the number runs on across
    // runs, and the thread store keeps the MSGID it stands for.
    const uint32_t number = threads_.takeNumber();
    header.setMessageNumber(std::to_string(number));
    const uint16_t conference = header.conferenceNumber();
    // A reply to a message numbered here (its REPLY the MSGID that message
    // carried) names it by that number, so the reader threads it.
    const uint32_t answered = numbered_.numberOf(conference, message.reply);
    if (answered != 0) header.setReferenceNumber(std::to_string(answered));
    if (!threads_.remember(conference, number, message.msgid)) {
      statusLine("! Unable to write " + threadStoreName(host().bbsId()) + ": " + strerror(errno));
      stopRun(1);
    }
    numbered_.note(conference, number, message.msgid);
    if (!messages.writeMessage(header, message.body)) {
      statusLine(kWriteFailed);
      stopRun(1);
    }
    showProgress(progressText(header));
  }

  QwkMessageWriter messages;
  uint32_t packetCount = 0;
  uint32_t runCount = 0;

 private:
  std::string messagesPath_;
  ConsumeJournal& owed_;
  std::string owedName_;
  ThreadStore& threads_;
  ThreadStore& numbered_;  // the same store read whole, for the lookups
};

}  // namespace

int runBallast(std::vector<std::string> args) {
  PacketPassRun run;
  const int early = run.start(args, {"BALLAST", kTitle, "FidoNet(tm) .PKT => QWK EchoMail Processor",
                                     {"Converts FidoNet packets and bundles into a QWK packet",
                                      "qwkDir/BBS_ID.QWK for a downstream QWK reader. One of /IN and /OUT is needed."},
                                     "<BBS_ID>.BAL", kSwapName, TaglineUse::Ballast});
  if (early >= 0) return early;
  RunState& state = runState();
  PacketPassOptions& options = run.options;

  const std::string workDir = config().workDir();
  const bool noCompress = state.noCompress;

  // A run stopped once its output was in place (the QWK packet, or with /NS
  // MESSAGES.DAT) still owes the packets and bundles it read their
  // deletion, even when the user has fetched the packet since: its list is
  // carried out now. One stopped before leaves nothing behind.
  run.finishStopped("\xFE Packets of the last run's MESSAGES.DAT removed", {workDir, config().qwkDir()});

  // With /NS MESSAGES.DAT in the work directory is the output, added to.
  // Otherwise the packet is made of what this run wrote in its own
  // directory, and of nothing else.
  WorkStage stage;
  if (!noCompress && !stage.make(workDir)) {
    statusLine("! OUTMSG - Error opening " + workDir + "MESSAGES.DAT! " + strerror(errno));
    stopRun(1);
  }
  const std::string outDir = noCompress ? workDir : stage.path();
  const std::string messagesPath = outDir + "MESSAGES.DAT";
  options.outputPath = workDir + "MESSAGES.DAT";

  // The messages remembered from earlier runs are skipped.
  run.loadDupes();
  ThreadStore threads;
  const std::string threadsName = threadStoreName(state.bbsId);
  ThreadStore numbered;
  if (!numbered.load(threadsName)) {
    // Replies then go without a reference number; the messages are whole.
    statusLine("! Unable to read " + threadsName + ": " + strerror(errno));
  }
  if (!threads.open(threadsName)) {
    statusLine("! Unable to write " + threadsName + ": " + strerror(errno));
    stopRun(1);
  }
  ConsumeJournal& owed = run.owed;
  QwkSink sink(messagesPath, owed, run.owedName, threads, numbered);
  PacketPass pass(options, sink, owed);
  if (!run.read(pass) || !sink.messages.isOpen()) return run.end();
  auto journalFailed = [&] {
    int err = errno;
    // The file that found no room: the journal or the staged output.
    const std::string file = owed.failedFile();
    owed.drop();
    statusLine("! Unable to write " + file + ": " + strerror(err));
    stopRun(1);
  };
  auto giveUp = [&](const std::string& line) {
    owed.drop();
    statusLine(line);
    stopRun(1);
  };
  if (!sink.messages.flush()) giveUp(kWriteFailed);
  // What this run took is remembered once its output is in place.
  run.rememberDupes();
  // The numbers this run gave are kept before a reader can see them.
  if (!threads.save()) giveUp("! Unable to write " + threadsName + ": " + strerror(errno));
  const bool something = sink.messages.size() > 128;
  if (noCompress) {
    OutputFile* file = sink.messages.finishStaged();
    if (!file) giveUp(kWriteFailed);
    if (!owed.stageFile(*file) || !owed.seal(messagesPath)) journalFailed();
    if (!owed.putInPlace(true)) giveUp(kWriteFailed);
    // With /NS the messages stay in MESSAGES.DAT: the packets go now.
    run.consumeInputs();
  } else if (!sink.messages.commitStaged()) {
    giveUp(kWriteFailed);
  }

  // The lost-mail and netmail conferences are listed too when messages went
  // there: a reader shows no conference CONTROL.DAT leaves out.
  if (!writeControlFile(sink.runCount, outDir, pass.extraConferences())) giveUp("! Unable to write " + outDir + "CONTROL.DAT - disk may be full!");
  // TOREADER.EXT tells QWKE readers to read the header lines of long names
  // and subjects; it carries no area flags of its own.
  const bool qwke = options.qwkeLines;
  if (qwke) {
    int handle = dosCreate(outDir + "TOREADER.EXT");
    if (handle < 0) giveUp("! Unable to write " + outDir + "TOREADER.EXT - disk may be full!");
    dosClose(handle);
  }
  if (noCompress) {
    if (fileSize(messagesPath) > 128) {
      // The indexes cover the whole of MESSAGES.DAT, earlier runs' messages
      // too: those of an earlier run are made again, not added to.
      deleteMatching(workDir + "*.NDX");
      std::string user = config().userName();
      upperCase(user);
      generateIndexes(messagesPath, user, user);
    }
    return run.end();
  }
  if (!something) {
    // Nothing to send: the packets held nothing for the host.
    if (!owed.commitWithoutOutput()) journalFailed();
  } else {
    std::string user = config().userName();
    upperCase(user);
    generateIndexes(messagesPath, user, user);
    // A packet the user has not fetched yet is never replaced: the next
    // one is .QW1, then .QW2 and on.
    std::string packet = config().qwkDir() + state.bbsId + ".QWK";
    if (fileExists(packet)) {
      packet.back() = '1';
      nextFreeName(packet);
    }
    if (!resolveExisting(config().qwkDir())) {
      giveUp("! Unable to create a packet in " + config().qwkDir() + ": " + strerror(ENOENT));
    }
    const std::string staged = owed.stage(config().qwkDir());
    if (staged.empty()) journalFailed();
    // Only the files this run made go into the packet.
    std::vector<std::string> parts = {staged, messagesPath, outDir + "CONTROL.DAT"};
    if (qwke) parts.push_back(outDir + "TOREADER.EXT");
    for (const DirEntry& e : findMatching(outDir + "*.NDX")) {
      if (!e.directory && !e.link) parts.push_back(outDir + e.name);
    }
    uint16_t result = runCompressor(kSwapName, hostCompressor(config(), host()).compressCommand(), parts);
    if (result != 0 || !fileExists(staged)) giveUp("! Error occured while compressing .QWK");
    for (;;) {
      if (!owed.seal(packet)) journalFailed();
      if (owed.putInPlace(false)) break;
      if (errno != EEXIST) giveUp("! Unable to create " + packet + ": " + strerror(errno));
      if (nextFreeName(packet)) giveUp("! No free packet name left: " + packet);
    }
  }
  // The QWK packet is in place: the packets and bundles it holds go.
  run.consumeInputs();
  stage.remove();
  return run.end();
}

}  // namespace carrack
