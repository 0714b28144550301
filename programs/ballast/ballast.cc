#include "programs/ballast/ballast.h"

#include <errno.h>
#include <string.h>

#include "core/commit/childoutput.h"
#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/commit/consumejournal.h"
#include "core/run/converterstart.h"
#include "core/screen/converterscreen.h"
#include "core/files/filehelpers.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/commit/packetledger.h"
#include "core/screen/progressline.h"
#include "core/commit/replaceundo.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "gate/packetpass.h"
#include "qwk/controlfile.h"
#include "qwk/indexgenerator.h"
#include "qwk/messagewriter.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "BALLAST.$W$";
constexpr const char* kTitle = "Carrack 1.20 (BALLAST)";
constexpr const char* kIdentification = "Produced by Carrack 1.20 (BALLAST)";

const std::vector<std::string> kUsage = packetPassUsage("BALLAST");

constexpr const char* kWriteFailed = "! PMSGS - Write error!!  Your hard drive may be full";

// MESSAGES.DAT, written to a copy of itself until the packets are read.
class QwkSink : public PacketSink {
 public:
  QwkSink(std::string messagesPath, ConsumeJournal& owed, std::string owedName)
      : messagesPath_(std::move(messagesPath)), owed_(owed), owedName_(std::move(owedName)) {}

  void openOutput() override {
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
    // QWK readers take a message without a number for a damaged one.
    header.setMessageNumber(std::to_string(runCount));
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
};

void deleteWorkFiles(const std::string& workDir) {
  deleteFile(workDir + "MESSAGES.DAT");
  deleteFile(workDir + "CONTROL.DAT");
  deleteMatching(workDir + "*.NDX");
}

}  // namespace

int runBallast(const std::vector<std::string>& args) {
  const int early = startConverter(args, {"BALLAST", kTitle, "FidoNet(tm) .PKT => QWK EchoMail Processor", &kUsage, 2, 1, 3});
  if (early >= 0) return early;
  RunState& state = runState();
  PacketPassOptions options =
      packetPassOptions(std::vector<std::string>(args.begin() + 1, args.end()), kSwapName, TaglineUse::Ballast);

  const std::string workDir = config().workDir();
  const std::string messagesPath = workDir + "MESSAGES.DAT";
  options.outputPath = messagesPath;
  const std::string owedName = hostFileName(state.bbsId, "BALLAST");

  removeStaleTemporaries(workDir);
  removeStaleTemporaries(config().qwkDir());
  removeStaleTemporaries("");
  // A run stopped once its output was in place (the QWK packet, or with /NS
  // MESSAGES.DAT) still owes the packets and bundles it read their
  // deletion: its list is carried out now. Its QWK packet is known by the
  // inode and size the archive had when it took its name.
  bool failed = false;
  auto reportFailure = [&](char, const std::string& path, int err) {
    failed = true;
    statusLine("! Unable to delete " + path + ": " + strerror(err));
  };
  auto qwkPacketInPlace = [&](const PacketIdentity& made) {
    for (const DirEntry& e : findMatching(config().qwkDir() + state.bbsId + ".QW?")) {
      if (!e.directory && !e.link && e.inode == made.hash && e.size == made.size) return true;
    }
    return false;
  };
  auto outputMade = [&](const PacketIdentity& made) {
    return outputInPlace(messagesPath, made) || qwkPacketInPlace(made);
  };
  ReplaceUndo undo(messagesPath);
  const bool undoPending = undo.pending();
  bool allDone = true;
  const bool recovered = ConsumeJournal::recover(owedName, outputMade, reportFailure, allDone);
  if (recovered) statusLine("\xFE Packets of the last run's MESSAGES.DAT removed");
  if (recovered && undoPending) {
    // Stopped after its QWK packet took its name: MESSAGES.DAT is in it.
    undo.forget();
    deleteWorkFiles(workDir);
  } else {
    // MESSAGES.DAT as it was before a run stopped before its QWK packet.
    undo.recover();
  }

  ConsumeJournal owed;
  QwkSink sink(messagesPath, owed, owedName);
  PacketPass pass(options, sink, owed);
  if (!pass.run()) {
    closeRunLog(state.closingText);
    return failed ? 1 : 0;
  }

  const bool opened = sink.messages.isOpen();
  const bool noCompress = state.noCompress;
  bool undoSaved = false;
  // A stop before the QWK packet is made: MESSAGES.DAT back as it was, the
  // packets and bundles where they were, for the next run.
  auto giveUp = [&](const std::string& line) {
    if (opened) owed.drop();
    if (undoSaved) {
      undo.restore();
      deleteFile(workDir + "CONTROL.DAT");
      deleteMatching(workDir + "*.NDX");
    }
    statusLine(line);
    stopRun(1);
  };
  if (opened) {
    PacketIdentity made;
    if (!sink.messages.flush()) {
      statusLine(kWriteFailed);
      stopRun(1);
    }
    // With /NS MESSAGES.DAT is the output the journal waits for; else the
    // QWK packet, sealed once the archive is made.
    if (noCompress && (!outputIdentity(sink.messages.handle(), made) || !owed.seal(made))) {
      statusLine("! Unable to write " + owedName + ": " + strerror(errno));
      stopRun(1);
    }
    if (!noCompress) {
      if (!undo.save()) giveUp("! OUTMSG - Error opening " + messagesPath + "!");
      undoSaved = true;
    }
    if (!sink.messages.commitStaged()) giveUp(kWriteFailed);
    sink.messages.close();
    if (noCompress) {
      // With /NS the messages stay in MESSAGES.DAT: the packets go now.
      if (!owed.commit()) {
        statusLine("! Unable to write " + owedName + ": " + strerror(errno));
        failed = true;
      }
      owed.apply(reportFailure);
    }
  }

  if (!writeControlFile(sink.runCount)) giveUp("! Unable to write " + workDir + "CONTROL.DAT - disk may be full!");
  if (fileExists(messagesPath) && fileSize(messagesPath) > 128) {
    // The indexes cover the whole of MESSAGES.DAT, earlier runs' messages
    // too: those of an earlier run are made again, not added to.
    deleteMatching(workDir + "*.NDX");
    std::string user = config().userName();
    upperCase(user);
    generateIndexes(messagesPath, user, user);
    if (noCompress) {
      closeRunLog(state.closingText);
      return failed ? 1 : 0;
    }
    // A packet the user has not fetched yet is never replaced: the next
    // one is .QW1, then .QW2 and on.
    std::string packet = config().qwkDir() + state.bbsId + ".QWK";
    if (fileExists(packet)) {
      packet.back() = '1';
      nextFreeName(packet);
    }
    ChildOutput made;
    if (!made.reserve(config().qwkDir())) {
      giveUp("! Unable to create a packet in " + config().qwkDir() + ": " + strerror(errno));
    }
    uint16_t result =
        runCompressor(kSwapName, hostCompressor(config(), host()).compressCommand(), {made.path(), workDir + "*.*"});
    if (result != 0 || !fileExists(made.path())) giveUp("! Error occured while compressing .QWK");
    PacketIdentity archive;
    if (opened && (!fileIdentity(made.path(), archive) || !owed.seal(archive))) {
      giveUp("! Unable to write " + owedName + ": " + strerror(errno));
    }
    for (;;) {
      std::string leaf = packet.substr(packet.find_last_of("\\/:") + 1);
      if (made.commitNew(leaf)) break;
      if (errno != EEXIST) giveUp("! Unable to create " + packet + ": " + strerror(errno));
      if (nextFreeName(packet)) giveUp("! No free packet name left: " + packet);
    }
  }
  // The QWK packet is in place: the packets and bundles it holds go.
  if (opened && !noCompress) {
    if (!owed.commit()) {
      statusLine("! Unable to write " + owedName + ": " + strerror(errno));
      failed = true;
    }
    undo.forget();
  }
  deleteWorkFiles(workDir);
  if (opened && !noCompress) owed.apply(reportFailure);
  closeRunLog(state.closingText);
  return failed ? 1 : 0;
}

}  // namespace carrack
