// How MOORING, LANYARD and GALLEON put their replies in place. With /NS the
// REP message file in the work directory is the output. Otherwise the
// replies are written in the run's own directory (with those of a REP
// packet not yet fetched, unpacked there first), packed into a staged copy
// of the REP packet, and that copy takes the packet's name: the commit of
// the run's intent (consumejournal.h). Nothing of the run is in the shared
// work directory, so a stopped run's replies never reach another run's
// packet.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/commit/consumejournal.h"
#include "core/commit/workstage.h"
#include "qwk/messagewriter.h"

namespace carrack {

struct ReplyOutput {
  std::string swapName;   // "MOORING.$W$"
  std::string repPacket;  // REP directory + ID + ".REP"
  std::string repFile;    // work directory + ID + ".MSG"
  std::string owedName;   // the run's journal
  WorkStage stage;        // the run's own directory
  // Where the replies are written: repFile with /NS, else its name in the
  // stage, holding what the REP packet held (unpacked there).
  std::string repliesPath;
};

// Makes the stage and unpacks the REP packet into it (not with /NS); sets
// repliesPath. A stage that cannot be made ends the run ("! OUTMSG - Error
// opening " + the file + "!", exit 1).
void prepareReplies(ReplyOutput& out);

// Opens `replies` on a staged copy of out.repliesPath (openStaged). With /NS
// that copy is the output the commit syncs: it goes to disk as it grows.
bool openReplies(QwkMessageWriter& replies, const ReplyOutput& out, std::string_view blockOneText, BlockOneMode mode);

// The lines a failure prints (the run's own texts); `failed` prints them
// and ends the run.
struct ReplyFailures {
  std::string writeFailed;     // the REP message file could not be written
  std::string compressFailed;  // the archiver failed
  std::function<void(const std::string& line)> failed;
};

// Puts the replies written to `replies` (staged, block 1 and more) in
// place under the intent `owed`, whose steps are noted: the REP packet
// made (or with /NS the REP message file replaced), then the intent is
// owed; the caller applies it. A failure drops the intent and leaves the
// REP packet and file as they were.
void putRepliesInPlace(ReplyOutput& out, QwkMessageWriter& replies, ConsumeJournal& owed,
                       const ReplyFailures& texts);

}  // namespace carrack
