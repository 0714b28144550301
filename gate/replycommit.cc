/*
 * Puts a run's replies in place through three calls made in order. prepareReplies sets
 * repliesPath; unless /NS it also makes the stage and unpacks the REP packet into it. openReplies
 * opens the writer there, and putRepliesInPlace commits under the journal. Each failure ends the
 * run, so a step runs only when the steps before it succeeded.
 */
#include "gate/replycommit.h"

#include <errno.h>
#include <string.h>

#include "core/config/config.h"
#include "core/files/filehelpers.h"
#include "core/frame/runframe.h"
#include "core/run/childrunner.h"
#include "core/run/packetfetch.h"

namespace carrack {
namespace {

// Cuts after the last backslash, slash or colon: "C:\WORK\HOST.MSG" gives "HOST.MSG"; with no
// separator the whole path comes back.
std::string leafOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the separator: "C:\WORK\HOST.MSG" gives "C:\WORK\"; with no separator the result is empty.
std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void prepareReplies(ReplyOutput& out) {
  if (runState().noCompress) {
    out.repliesPath = out.repFile;
    return;
  }
  if (!out.stage.make(config().workDir())) {
    statusLine("! OUTMSG - Error opening " + out.repFile + "! " + strerror(errno));
    stopRun(1);
  }
  // The replies of an earlier REP packet not yet fetched go in again.
  reopenPacket(out.swapName, hostCompressor(config(), host()).decompressCommand(), out.repPacket, out.stage.path());
  out.repliesPath = out.stage.path() + leafOf(out.repFile);
}

bool openReplies(QwkMessageWriter& replies, const ReplyOutput& out, std::string_view blockOneText, BlockOneMode mode) {
  if (runState().noCompress) replies.writeBehind();
  return replies.openStaged(out.repliesPath, blockOneText, mode);
}

void putRepliesInPlace(ReplyOutput& out, QwkMessageWriter& replies, ConsumeJournal& owed,
                       const ReplyFailures& texts) {
  auto journalFailed = [&] {
    // errno is taken first, before failedFile and drop can change it.
    int err = errno;
    // The file that found no room: the journal or the staged output.
    const std::string file = owed.failedFile();
    owed.drop();
    texts.failed("! Unable to write " + file + ": " + strerror(err));
  };
  if (runState().noCompress) {
    OutputFile* file = replies.finishStaged();
    if (!file) {
      owed.drop();
      texts.failed(texts.writeFailed);
    }
    // With /NS the staged REP message file is the journal's step, sealed to replace repFile.
    if (!owed.stageFile(*file) || !owed.seal(out.repFile)) journalFailed();
    if (!owed.putInPlace(true)) {
      owed.drop();
      texts.failed(texts.writeFailed);
    }
    return;
  }
  if (!replies.commitStaged()) {
    owed.drop();
    texts.failed(texts.writeFailed);
  }
  // The archiver adds the REP message file to a copy of the REP packet.
  const std::string staged = owed.stageCopyOf(directoryOf(out.repPacket), out.repPacket);
  if (staged.empty()) journalFailed();
  // The archiver counts as failed on a nonzero exit, or when the staged packet is missing
  // afterwards.
  if (runCompressor(out.swapName, hostCompressor(config(), host()).compressCommand(), {staged, out.repliesPath}) !=
          0 ||
      !fileExists(staged)) {
    owed.drop();
    texts.failed(texts.compressFailed);
  }
  if (!owed.seal(out.repPacket)) journalFailed();
  if (!owed.putInPlace(true)) {
    int err = errno;
    owed.drop();
    texts.failed("! Unable to create " + out.repPacket + ": " + strerror(err));
  }
  // The stage goes only once the packet has taken its name.
  out.stage.remove();
}

}  // namespace carrack
