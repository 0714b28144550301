#include "programs/galleon/galleon.h"

#include <errno.h>
#include <string.h>

#include <functional>
#include <memory>
#include <set>

#include "core/config/areawalk.h"
#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/run/converterstart.h"
#include "core/commit/consumejournal.h"
#include "core/screen/converterscreen.h"
#include "core/files/filehelpers.h"
#include "core/frame/helpswitches.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/run/packetfetch.h"
#include "core/commit/packetledger.h"
#include "core/screen/progressline.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "gate/dupebase.h"
#include "gate/qwkbody.h"
#include "gate/qwkintake.h"
#include "gate/replycommit.h"
#include "qwk/messageclaims.h"
#include "qwk/messagereader.h"
#include "qwk/messagewriter.h"
#include "qwk/qwkindex.h"
#include "qwk/unclaimedreport.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "GALLEON.$W$";
constexpr const char* kTitle = "Carrack 1.20 (GALLEON)";
constexpr uint8_t kLineEnd = 0xE3;

// Shown from column 2, at fixed rows below the frame.
const std::vector<std::string> kUsage = {
    " Usage:",
    "",
    "   GALLEON BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]",
    "",
    "  /IN    = Convert host BBS' QWK into REP for this BBS",
    "  /OUT   = Convert this BBS' QWK into REP for host BBS",
    "",
    "  /SWAP  = Swap out to disk when executing compressor",
    "  /EMS   = Swap to EMS instead of disk when shelling out",
    "  /FS    = Use Full Screen mode when executing compressor",
    "  /NS    = Don't un-compress QWK packet",
    "  /MULTI = Processes multiple packets found",
    "  /TAG   = Add network tagline to all messages",
};

const std::vector<std::string> kHelp = converterHelp(
    "galleon",
    {"Converts a QWK packet into a REP packet between two QWK systems. One of",
     "/IN and /OUT is needed."},
    {"  /IN          the host's QWK packet becomes a REP packet for this BBS",
     "  /OUT         this BBS's QWK packet becomes a REP packet for the host",
     "  /MULTI       convert every qwkDir/BBS_ID.QW*",
     "  /TAG         add the network tagline to every message",
     "  /TF:FROM=TO  sender name FROM becomes TO (\";\" stands for a blank: /TF:JOHN;DOE=SYSOP)",
     "  /TT:FROM=TO  the same for the addressee name; without \"=\" every name becomes TO"},
    1, "<BBS_ID>.GAL");

// The names and numbers of one direction.
struct Direction {
  bool out = false;
  std::string runId;      // QWK packet name, stop line
  std::string repPacket;  // repDir + ... + ".REP"
  std::string repFile;    // workDir + ... + ".MSG"
  std::string blockOne;
  std::function<uint32_t(const AreaRecord&)> conferenceOf;  // of an area's index
};

struct Run {
  Direction dir;
  bool tag = false;
  std::string tfOld, tfNew, ttOld, ttNew;  // padded to 25
  uint32_t total = 0;
  std::string workDir;
  // The packets converted by this run, their ledger, the dupe base, the
  // inputs to keep once the replies are in place.
  QwkIntakeRun intake;
  QwkMessageWriter replies;
  ConsumeJournal owed;
  std::string owedName;
  std::set<uint32_t> claimed;  // index stems the areas take
  uint32_t damaged = 0;         // headers the index generator left out
  std::vector<std::string> inputsDone;  // /NS inputs to delete then
};

// The conference number of an area's index: /OUT the digits of areaPath,
// /IN the host's conference number.
uint32_t indexConference(bool out, const AreaRecord& area) {
  if (!out) return area.confNumber();
  uint32_t n = 0;
  for (char c : area.areaPath()) n = (c >= '0' && c <= '9') ? n * 10 + uint32_t(c - '0') : n;
  return n;
}

std::string padded25(std::string text) {
  text.resize(25, ' ');
  return text;
}

// The REP conference number of an area: /IN the digits of areaPath, /OUT
// the host's conference number.
uint16_t repConference(const Run& run, const AreaRecord& area) {
  if (run.dir.out) return area.confNumber();
  return uint16_t(indexConference(true, area));
}

// Converts one message; false when the dupe base remembers it (left out
// with its line).
bool convertMessage(Run& run, int64_t block, uint16_t conference, const std::string& numberText,
                    const std::string& tagline, const std::string& areaTag) {
  QwkMessageHeader header;
  switch (run.intake.messages.readHeader(block, kMaxBodyBlocks, header)) {
    case HeaderRead::kOk:
      break;
    case HeaderRead::kOutOfLimit:
      statusLine("! PMSGS - MESSAGES.DAT packet has been corrupted!");
      stopRun(1);
    case HeaderRead::kShort:
      statusLine("! PMSGS - Unexpected end of MESSAGES.DAT!");
      stopRun(1);
  }
  // A block count of 0 says the header is no message at all.
  if (header.blockCount() < 1) {
    statusLine("! PMSGS - MESSAGES.DAT packet has been corrupted!");
    stopRun(1);
  }
  uint32_t length = uint32_t(header.bodyBlocks()) * 128;
  std::string body(length, ' ');
  if (run.intake.messages.readBody(body.data(), length) < length) {
    statusLine("! PMSGS - Unexpected end of MESSAGES.DAT!");
    stopRun(1);
  }
  if (run.intake.dupes.seenOrAdd(qwkDupeKey(areaTag, header, body))) {
    statusLine(qwkDuplicateLine(areaTag, header));
    ++run.intake.duplicates;
    return false;
  }
  body = galleonBody(std::move(body), header, tagline, run.tag);
  header.setBlockCount(uint32_t(body.size() / 128 + 1));
  if (header.toName() == run.ttOld) header.setToName(run.ttNew);
  if (header.fromName() == run.tfOld) header.setFromName(run.tfNew);
  header.setMessageNumber(numberText);
  header.setConferenceNumber(conference);
  header.setActiveFlag(0xE1);
  header.setLogicalNumber(0);
  if (!run.replies.writeMessage(header, body)) {
    statusLine("! Error detected while writing .REP file - disk may be full!");
    stopRun(1);
  }
  showProgress((header.toName() + header.fromName() + header.subject()).substr(0, 78));
  return true;
}

void convertConference(Run& run, const AreaRecord& area) {
  const uint16_t conference = repConference(run, area);
  std::string numberText = run.dir.out ? std::to_string(area.confNumber()) : area.areaPath().substr(0, 7);
  numberText.resize(7, ' ');
  std::string stem = run.dir.out ? area.areaPath() : std::to_string(area.confNumber());
  std::string tagline = taglineFor(run.dir.out ? TaglineUse::GalleonOut : TaglineUse::GalleonIn, config(), host(),
                                   area.taglineNumber())
                            .substr(0, 65);
  std::string status = ("\xFE Processing conference # " + stem + " (" + area.areaName() + ")").substr(0, 78);
  uint32_t stemNumber = 0;
  for (char c : stem) stemNumber = (c >= '0' && c <= '9') ? stemNumber * 10 + uint32_t(c - '0') : stemNumber;
  run.claimed.insert(stemNumber);
  // Taken again: the conferences converted the first time are not.
  if (run.intake.takenAgain && !run.intake.again.conferences.count(stemNumber)) return;
  ConferenceIndex index;
  if (!index.openFile(run.workDir + indexFileName(stem))) return;
  statusLine(status);
  uint32_t count = 0, repeats = 0;
  int32_t block;
  while (index.next(block)) {
    checkForStop();
    // Listed before, or inside a message taken: converted once.
    QwkMessageHeader header;
    if (run.intake.claims.holds(block) ||
        (run.intake.messages.readHeader(block, kMaxBodyBlocks, header) == HeaderRead::kOk &&
         !run.intake.claims.claim(block, int64_t(header.bodyBlocks()) + 1))) {
      ++repeats;
      continue;
    }
    if (convertMessage(run, block, conference, numberText, tagline, area.areaName())) ++count;
  }
  index.close();
  if (repeats > 0) {
    statusLine("! " + std::to_string(repeats) + " index records of conference # " + stem +
               " repeat or overlap a message: converted once");
  }
  statusLine("+ Messages processed: " + std::to_string(count));
  run.total += count;
}

void convertPacket(Run& run, const std::string& packet) {
  const bool noCompress = runState().noCompress;
  const std::string messagesPath = run.workDir + "MESSAGES.DAT";
  PacketIdentity identity;
  QwkPacketSteps steps;
  steps.swapName = kSwapName;
  steps.conferenceOf = run.dir.conferenceOf;
  if (!openQwkPacket(run.intake, packet, run.workDir, "MESSAGES.DAT", identity, run.damaged, steps)) return;
  run.intake.taken.push_back(identity);
  const std::string areaFile = host().bbsId() + ".PNT";
  if (readAreas(areaFile, 200, [&](const AreaRecord& area, uint32_t) { convertConference(run, area); }) ==
      AreaWalk::kNotOpened) {
    statusLine("! OUTPNT - Error opening " + areaFile);
    stopRun(1);
  }
  run.intake.messages.close();
  const std::vector<uint32_t> unclaimed = reportConferencesWithoutArea(
      run.workDir, run.claimed, "converted", run.intake.takenAgain ? &run.intake.again.leftBefore : nullptr);
  run.claimed.clear();
  run.intake.takenAgain = false;
  // What goes does so once the replies are in place.
  keepOrLetGo(run.intake, identity, unclaimed, packet, messagesPath, run.inputsDone, stopRun);
  // The packet counts as converted once the REP packet holding it is made.
  if (!run.owed.unclaimed(run.intake.ledgerName, identity, unclaimed) ||
      !run.owed.consume(run.intake.ledgerName, identity)) {
    statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
    stopRun(1);
  }
  // Unpacked, they can be unpacked again; with /NS they are the input and
  // go only once the replies are in place.
  if (!noCompress) {
    deleteFile(messagesPath);
    deleteMatching(run.workDir + "*.NDX");
  }
}

}  // namespace

std::string galleonBody(std::string body, QwkMessageHeader& header, std::string_view tagline, bool tagAll) {
  if (header.netTag() != '*' || tagAll) {
    while (!body.empty()) {
      uint8_t b = uint8_t(body.back());
      if (b != 0 && b != ' ' && b != kLineEnd) break;
      body.pop_back();
    }
    std::string line = qwkTaglineText(tagline);
    body += qwkBodyEndsWithTear(body) ? line : "\xE3---" + line;
    body += char(kLineEnd);
    header.setNetTag('*');
  }
  body.append((128 - body.size() % 128) % 128, ' ');
  return body;
}

int runGalleon(std::vector<std::string> args) {
  const int early = startConverter(args, {"GALLEON", kTitle, "QWK => REP EchoMail converter", &kUsage, 2, 1, 2, &kHelp});
  if (early >= 0) return early;
  RunState& state = runState();

  Run run;
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()));
  run.tag = hasSwitch("/TAG");
  run.tfOld = padded25(state.tf.fromText);
  run.tfNew = padded25(state.tf.toText);
  run.ttOld = padded25(state.tt.fromText);
  run.ttNew = padded25(state.tt.toText);
  run.workDir = config().workDir();

  const std::string bbsId = host().bbsId();
  const std::string repId = host().repPacketId();
  Direction& d = run.dir;
  d.out = hasSwitch("/OUT");
  d.conferenceOf = [out = d.out](const AreaRecord& a) { return indexConference(out, a); };
  d.runId = d.out ? repId : state.bbsId;
  d.repPacket = config().repDir() + (d.out ? bbsId : repId) + ".REP";
  d.repFile = run.workDir + (d.out ? bbsId : repId) + ".MSG";
  d.blockOne = d.out ? bbsId : repId;
  state.closingText = "* GALLEON stopped processing: " + d.runId;

  run.intake.ledgerName = hostFileName(state.bbsId, "GALLEON");
  run.intake.dupesName = dupeBaseName(state.bbsId);
  run.owedName = hostFileName(state.bbsId, "GAJ");
  // A run stopped once its REP packet was made still owes its packets their
  // place in the ledger, even when the mailer has taken the REP packet away
  // since: its list is carried out now. One stopped before leaves nothing.
  bool failed = false;
  auto reportFailure = [&](char, const std::string& path, int err) {
    failed = true;
    statusLine("! Unable to write " + path + ": " + strerror(err));
  };
  bool allDone = true;
  if (ConsumeJournal::recover(run.owedName, reportFailure, allDone) == ConsumeJournal::Recovery::kCompleted) {
    statusLine("\xFE Packets of the last run's REP packet noted as converted");
  }
  removeStaleTemporaries(run.workDir);
  removeStaleTemporaries(config().repDir());
  removeStaleTemporaries("");
  ReplyOutput out;
  out.swapName = kSwapName;
  out.repPacket = d.repPacket;
  out.repFile = d.repFile;
  out.owedName = run.owedName;
  prepareReplies(out);
  // A QWK packet is unpacked into the run's own directory too.
  if (!state.noCompress) run.workDir = out.stage.path();
  if (!run.intake.ledger.open(run.intake.ledgerName)) {
    statusLine("! Unable to write " + run.intake.ledgerName + ": " + strerror(errno));
    stopRun(1);
  }
  // The replies go into a copy of the REP message file: until the REP
  // packet is made, the file keeps what it held before the run.
  if (!run.intake.dupes.load(run.intake.dupesName, config().dupeBaseSize())) {
    statusLine("! Unable to read " + run.intake.dupesName + ": " + strerror(errno));
    stopRun(1);
  }
  if (!openReplies(run.replies, out, d.blockOne, BlockOneMode::kWriteWhenCreated)) {
    statusLine("! Error occured on creating " + d.repFile);
    stopRun(1);
  }
  if (!run.owed.begin(run.owedName)) {
    statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
    stopRun(1);
  }

  run.intake.keptRoot = keptRoot("GALLEON");
  // Inputs kept for conferences that have an area now come first; without
  // a packet (with /NS a message file) of its own the run has then done
  // its work.
  const std::string ownPackets = config().qwkDir() + d.runId + (hasSwitch("/MULTI") ? ".QW*" : ".QWK");
  std::vector<std::string> keptTaken;
  if (takeKeptInputs(run.intake, run.workDir, "MESSAGES.DAT", d.runId + ".QW*", ownPackets, d.conferenceOf,
                     [&](const KeptInput& k) {
                       keptTaken.push_back(k.directory);
                       convertPacket(run, k.file);
                     })) {
    for (const std::string& packet : hostQwkPackets(d.runId, hasSwitch("/MULTI"))) convertPacket(run, packet);
  }

  if (!run.replies.flush()) {
    statusLine("! Error detected while writing .REP file - disk may be full!");
    stopRun(1);
  }
  // What the REP packet holds is remembered once it is in place.
  bool noted = run.intake.dupes.added() == 0 || run.owed.replace(run.intake.dupesName, run.intake.dupes.bytes());
  // With /NS the message file and indexes are the input: they go once the
  // replies are in place.
  for (const KeptMove& m : run.intake.keptMoves) noted = noted && run.owed.renameOver(m.from, m.to);
  for (const std::string& input : run.inputsDone) {
    const std::string dir = input.substr(0, input.find_last_of("\\/") + 1);
    for (const DirEntry& e : findMatching(input)) {
      if (!e.directory) noted = noted && run.owed.removeFile(dir + e.name);
    }
  }
  if (!noted) {
    statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
    stopRun(1);
  }
  if (run.replies.size() <= 128) {
    statusLine("! No replies found");
    // Nothing to send: the packets read are noted as converted.
    run.replies.discardStaged();
    if (!run.owed.commitWithoutOutput()) {
      statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
      stopRun(1);
    }
  } else {
    putRepliesInPlace(out, run.replies, run.owed,
                      {"! Error detected while writing .REP file - disk may be full!",
                       "! Error occured while compressing .REP", [&](const std::string& line) {
                         statusLine(line);
                         // This run's replies come from its QWK packets
                         // again, which are not noted.
                         if (line == "! Error occured while compressing .REP") {
                           statusLine("= Total messages converted: " + std::to_string(run.total));
                         }
                         stopRun(1);
                       }});
  }
  run.owed.apply(reportFailure);
  for (const std::string& dir : keptTaken) removeKeptDirectoryIfEmpty(dir);
  statusLine("= Total messages converted: " + std::to_string(run.total));
  if (run.intake.duplicates > 0) statusLine("= Duplicates skipped: " + std::to_string(run.intake.duplicates));
  if (run.damaged > 0) {
    statusLine("! " + std::to_string(run.damaged) + " damaged messages were not converted");
    failed = true;
  }
  closeRunLog(state.closingText);
  return failed ? 1 : 0;
}

}  // namespace carrack
