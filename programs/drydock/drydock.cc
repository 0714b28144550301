#include "programs/drydock/drydock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/config/areawalk.h"
#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/run/converterstart.h"
#include "core/screen/converterscreen.h"
#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/commit/consumejournal.h"
#include "core/commit/workstage.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/commit/packetledger.h"
#include "core/frame/helpswitches.h"
#include "core/host/dirsearch.h"
#include "core/host/hostpath.h"
#include "core/run/packetfetch.h"
#include "core/screen/progressline.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "fido/area.h"
#include "gate/dupebase.h"
#include "gate/echomailmessage.h"
#include "gate/longfields.h"
#include "gate/messageid.h"
#include "gate/qwkkludges.h"
#include "gate/threadstore.h"
#include "fido/storedmessage.h"
#include "gate/qwkintake.h"
#include "qwk/messageclaims.h"
#include "qwk/messagereader.h"
#include "qwk/qwkheader.h"
#include "qwk/qwkindex.h"
#include "qwk/unclaimedreport.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "DRYDOCK.$W$";
constexpr uint32_t kFirstPartMax = (kMaxBodyBlocks - 2) * 128 + 1;

constexpr const char* kTitle = "Carrack 1.20 (DRYDOCK)";

const std::vector<std::string> kUsage = {
    "Usage:",
    "",
    "  DRYDOCK BBS_ID [/SWAP/NS/EMS/FS]",
    "",
    " /SWAP  = Swap out to disk when executing compressor",
    " /EMS   = Swap to EMS instead of disk when shelling out",
    " /FS    = Use Full Screen mode when executing compressor",
    " /NS    = Don't un-compress QWK packet",
    " /MULTI = Processes multiple packets found",
    " /TAG   = Append Origin & Seen-By line to messages",
};

const std::vector<std::string> kHelp = converterHelp(
    "drydock",
    {"Imports the host's QWK packet (qwkDir/BBS_ID.QWK) into the FidoNet *.MSG",
     "areas named in BBS_ID.PNT, marking every stored message as imported."},
    {"  /MULTI       import every qwkDir/BBS_ID.QW* instead of BBS_ID.QWK alone",
     "  /TAG         append the origin and SEEN-BY lines to every message",
     "  /TF:FROM=TO  sender name FROM becomes TO (\";\" stands for a blank: /TF:JOHN;DOE=SYSOP)",
     "  /TT:FROM=TO  the same for the addressee name; without \"=\" every name becomes TO"},
    99, "<BBS_ID>.DRY");

struct Run {
  bool tag = false;
  bool multi = false;
  NamePair tf, tt;
  PackedDateTime arrival;
  uint32_t total = 0;
  uint32_t skipped = 0;  // damaged messages left out
  bool failed = false;   // something that was not done is in the log
  std::string workDir;  // where the packet is unpacked: the run's stage, or with /NS the work directory
  WorkStage stage;
  // The packet in hand, its ledger, the dupe base (messages stored before
  // are left out), the inputs kept for conferences without an area.
  QwkIntakeRun intake;
  std::unique_ptr<char[]> text;  // one stored message as written
  std::string journalName;  // what a finished packet owes, until done
  bool resumed = false;
  PacketProgress resume;
  std::set<uint32_t> conferencesWithArea;
  // The MSGIDs of the host's messages by the host's numbers, put in place
  // with each packet's commit; no name: not kept (it could not be read).
  ThreadStore threads;
  std::string threadsName;
  FtnAddress gateway;       // the MSGIDs given with /TAG
  MessageSerials serials;
};

[[noreturn]] void ledgerFailed(const Run& run) {
  statusLine("! Unable to write " + run.intake.ledgerName + ": " + strerror(errno));
  stopRun(1);
}

// Every `from` in the bytes becomes `to`; memchr finds them far faster than
// a test of every byte.
void replaceByte(char* p, size_t n, char from, char to) {
  char* end = p + n;
  while (char* at = static_cast<char*>(memchr(p, from, size_t(end - p)))) {
    *at = to;
    p = at + 1;
  }
}

// QWK line ends become CR, NULs blanks.
void toFidoLines(char* p, size_t n) {
  replaceByte(p, n, '\xE3', '\r');
  replaceByte(p, n, '\0', ' ');
}
void toFidoLines(std::string& s) { toFidoLines(s.data(), s.size()); }

// The sender or addressee as stored: trimmed, proper case, then the name
// pair's replacement.
std::string storedName(const std::string& raw, const NamePair& pair) {
  std::string name = qwkPersonName(raw);
  return name == pair.fromText ? pair.toText : name;
}

// Where a message of the packet is, for the lines about it.
struct MessagePlace {
  std::string label;  // conference + " - " + area name
  uint32_t position;  // in the conference's index, from 1
  int64_t block;
};

void skipMessage(Run& run, const MessagePlace& at) {
  statusLine("! Message skipped: area # " + at.label + ", message " + std::to_string(at.position) + " (block " +
             std::to_string(at.block) + ")");
  ++run.skipped;
}

// The message goes into the area under the first free number after
// `next`, never over a file that is there; a number taken meanwhile moves
// it on. Returns the number used.
uint32_t placeMessage(Run& run, const std::string& dir, const std::string& areaPath, const char* bytes, size_t size,
                      uint32_t record, uint32_t done, uint32_t next, bool otherCase) {
  OutputFile out;
  if (!out.createInDirectory(dir)) {
    statusLine("! OMSGS - Unable to create a message in " + areaPath + ": " + strerror(errno));
    stopRun(1);
  }
  if (!out.write(bytes, size)) {
    // The message is named by the number it was to take, as the file
    // layer names every file it fails on.
    int err = errno ? errno : ENOSPC;
    std::string name = areaPath + std::to_string(next + 1) + ".msg";
    reportLine(dosErrorLine(dosErrorFor(err, name), name, "WRITE"));
    // Which part did not fit tells the two lines apart.
    statusLine(out.written() < StoredMessageHeader::kSize ? "! OMSGS - Write error!!  Your hard drive may be full"
                                                          : "! PMSGS - Write error!!  Your hard drive may be full");
    stopRun(1);
  }
  // Noted before it takes its name, so a rerun can tell whether it did.
  if (!run.intake.ledger.setPending(record, done, out.inode(), uint32_t(size))) ledgerFailed(run);
  uint32_t number = next + 1;
  while (!out.commitNew(std::to_string(number) + ".msg", otherCase)) {
    if (errno != EEXIST) {
      statusLine("! OMSGS - Unable to create " + areaPath + std::to_string(number) + ".msg: " + strerror(errno));
      stopRun(1);
    }
    ++number;
  }
  return number;
}

// Converts one message; false when it is damaged and was left out, or
// (`duplicate`) when the dupe base remembers it. `msgid` is the MSGID the
// message is known by in FidoNet: its text's, or with /TAG one given here;
// empty when it has none.
bool tossMessage(Run& run, const AreaRecord& area, const QwkMessageHeader& qwk, const std::string& tearAndOrigin,
                 const MessagePlace& at, size_t& written, bool& duplicate, std::string& msgid) {
  int32_t b = qwk.bodyBlocks();
  StoredMessageHeader header;
  header.setFromUserName(storedName(qwk.fromName(), run.tf));
  header.setToUserName(storedName(qwk.toName(), run.tt));
  header.setSubject(qwk.subject());
  header.setDateTime(fidoDateText(qwk.date(), qwk.time()));
  header.setImportMark();
  header.setDateWritten(packedFromQwk(qwk.date(), qwk.time()));
  header.setDateArrived(run.arrival);
  uint16_t attributes = area.areaAttributes();
  if (qwk.isPrivate()) attributes = bitSet(attributes, 0, true);
  header.setAttribute(attributes);

  char* out = run.text.get();
  size_t size = StoredMessageHeader::kSize;
  char* body = out + size;
  // The whole body at once (its first part and its last 255 bytes): the
  // header lines at its start give the names before the header is written.
  TailSplit split = splitForTail(b);
  const uint32_t length = split.firstLength + split.tailLength;
  const uint32_t got = length > 0 ? run.intake.messages.readBody(body, length) : 0;
  if (got < length) {
    statusLine(got < split.firstLength ? "! PMSGS - Unexpected end of MESSAGES.DAT!"
               : b >= 2                ? "! PMSGS2A - Unexpected end of MESSAGES.DAT!"
                                       : "! PMSGS2B - Unexpected end of MESSAGES.DAT!");
    skipMessage(run, at);
    return false;
  }
  // From here the message is stored or the run stops (and what it
  // remembered is not written).
  if (run.intake.dupes.seenOrAdd(qwkDupeKey(area.areaName(), qwk, std::string_view(body, length)))) {
    statusLine(qwkDuplicateLine(area.areaName(), qwk));
    duplicate = true;
    return false;
  }
  const LongFields fields = takeLongFields(std::string_view(body, length), qwk);
  if (!fields.to.empty()) header.setToUserName(storedName(fields.to.substr(0, 36), run.tt));
  if (!fields.from.empty()) header.setFromUserName(storedName(fields.from.substr(0, 36), run.tf));
  if (!fields.subject.empty()) header.setSubject(fields.subject.substr(0, 72));
  memcpy(out, header.data(), StoredMessageHeader::kSize);
  // The text's own kludge lines stand; what it lacks goes before them: the
  // REPLY of a message remembered by the reference number, and with /TAG,
  // which makes the messages echomail for export, a MSGID of the gateway.
  const QwkKludges own =
      fields.length < length ? readQwkKludges(body + fields.length, length - fields.length) : QwkKludges();
  std::string kludges;
  msgid = own.msgid;
  if (msgid.empty() && run.tag) {
    uint32_t serial;
    if (!run.serials.next(serial)) {
      statusLine(std::string("! Unable to write ") + kSerialFileName + ": " + strerror(errno));
      stopRun(1);
    }
    msgid = msgidText(run.gateway, serial);
    kludges = "\x01MSGID: " + msgid + "\r";
  }
  const uint32_t reference = qwkNumberOf(qwk.referenceNumber());
  if (own.reply.empty() && reference != 0) {
    const std::string answered = run.threads.msgidOf(qwk.conferenceNumber(), reference);
    if (!answered.empty()) kludges += replyKludge(answered);
  }
  const size_t tailFrom = std::max<size_t>(split.firstLength, fields.length);
  std::string tail(body + tailFrom, length - tailFrom);
  if (fields.length < split.firstLength) {
    const size_t first = split.firstLength - fields.length;
    memmove(body + kludges.size(), body + fields.length, first);
    toFidoLines(body + kludges.size(), first);
    size += first;
  }
  memcpy(body, kludges.data(), kludges.size());
  size += kludges.size();
  if (split.tailLength > 0) tail = drydockTail(tail, b);
  std::string closing = tail;
  if (run.tag) {
    const HostRecord& h = host();
    closing += tearAndOrigin + "\r";
    closing += "SEEN-BY: " + std::to_string(h.hostZone()) + ":" + std::to_string(h.hostNet()) + "/" +
               std::to_string(h.hostNode()) + "\r";
    closing += '\0';
  }
  closing += "\r";
  closing += '\0';
  memcpy(out + size, closing.data(), closing.size());
  size += closing.size();
  written = size;
  showProgress(messageProgressText(header.fromUserName(), header.toUserName(), qwk.subject(), qwk.statusLetter()));
  return true;
}

// True when the directory lists the file a stopped run was placing (its
// inode and size): the message did get its name.
bool directoryHolds(const std::string& dir, uint64_t inode, uint32_t size) {
  if (inode == 0) return false;
  bool found = false;
  forEachStoredMessage(dir, [&](const StoredMessageEntry& e) {
    found = e.inode == inode && e.size == size;
    return !found;
  });
  return found;
}

// A message the stopped run took (stored, or left out as remembered): the
// base is written only once the packet is done, so it is remembered again.
void rememberTaken(Run& run, const AreaRecord& area, int32_t block) {
  QwkMessageHeader qwk;
  if (run.intake.claims.holds(block) || run.intake.messages.readHeader(block, kMaxBodyBlocks, qwk) != HeaderRead::kOk ||
      !run.intake.claims.claim(block, int64_t(qwk.bodyBlocks()) + 1)) {
    return;
  }
  const uint32_t length = uint32_t(std::max(qwk.bodyBlocks(), 0)) * 128;
  const std::string body = run.intake.messages.readBodyText(length);
  // Damaged: it was not taken.
  if (body.size() < length) return;
  run.intake.dupes.seenOrAdd(qwkDupeKey(area.areaName(), qwk, body));
}

void tossArea(Run& run, AreaRecord& area, uint32_t record) {
  const std::string conf = std::to_string(area.confNumber());
  const std::string label = conf + " - " + area.areaName();
  run.conferencesWithArea.insert(area.confNumber());
  // Taken again: the areas imported the first time are left as they are.
  if (run.intake.takenAgain && !run.intake.again.conferences.count(area.confNumber())) return;
  statusLine(("\xFE Processing area # " + label).substr(0, 78));
  std::string tagline = taglineFor(TaglineUse::Drydock, config(), host(), area.taglineNumber()).substr(0, 65);
  std::string tearAndOrigin = areaClosings(tagline, gatewayAddress(config(), host())).tearAndOrigin;

  ConferenceIndex index;
  if (!index.open(run.workDir, area.confNumber())) {
    statusLine("! No messages in area # " + label);
    return;
  }
  const std::string areaPath = area.areaPath();
  removeStaleTemporaries(areaPath);
  // The area directory is looked up once; the messages go straight into it.
  std::string dir = areaPath;
  if (auto resolved = resolveExisting(areaPath)) {
    dir = *resolved;
    if (!dir.empty() && dir.back() != '/') dir += '/';
  }
  // Only names in upper case found here make the other spelling worth a
  // look before each new name.
  bool otherCase = false;
  uint32_t next = lastMessageNumber(areaPath, &otherCase);
  if (run.resumed && record < run.resume.area) {
    // Tossed whole by the run that stopped.
    int32_t block;
    while (index.next(block)) rememberTaken(run, area, block);
    area.setLastImported(next);
    statusLine("+ Tossed before: area # " + label);
    return;
  }
  uint32_t skip = 0;
  if (run.resumed && record == run.resume.area) {
    skip = run.resume.done;
    if (run.resume.pending && directoryHolds(dir, run.resume.pendingInode, run.resume.pendingSize)) ++skip;
  } else if (!run.intake.ledger.setArea(record)) {
    ledgerFailed(run);
  }
  uint32_t count = 0;
  uint32_t position = 0;
  uint32_t repeats = 0;
  int32_t block;
  QwkMessageHeader qwk;
  size_t size = 0;
  std::string msgid;
  while (index.next(block)) {
    ++position;
    if (position <= skip) {
      // Done by the run that stopped: still taken, for the records after.
      rememberTaken(run, area, block);
      continue;
    }
    checkForStop();
    MessagePlace at{label, position, block};
    bool tossed = false, duplicate = false;
    HeaderRead read = run.intake.messages.readHeader(block, kMaxBodyBlocks, qwk);
    if (run.intake.claims.holds(block) ||
        (read == HeaderRead::kOk && !run.intake.claims.claim(block, int64_t(qwk.bodyBlocks()) + 1))) {
      // Listed before, or inside a message taken: converted once.
      ++repeats;
      if (!run.intake.ledger.setPending(record, position, 0, 0)) ledgerFailed(run);
      continue;
    }
    switch (read) {
      case HeaderRead::kOutOfLimit:
        skipMessage(run, at);
        break;
      case HeaderRead::kShort:
        // An index record past the end: there is no header to convert.
        statusLine("! PMSGS - Unexpected end of MESSAGES.DAT!");
        skipMessage(run, at);
        break;
      case HeaderRead::kOk:
        tossed = tossMessage(run, area, qwk, tearAndOrigin, at, size, duplicate, msgid);
        break;
    }
    if (duplicate) ++run.intake.duplicates;
    if (!tossed) {
      if (!run.intake.ledger.setPending(record, position, 0, 0)) ledgerFailed(run);
      continue;
    }
    next = placeMessage(run, dir, areaPath, run.text.get(), size, record, position - 1, next, otherCase);
    // In place: a later reply may name it. (None, too, is remembered: an
    // older message of that number answers no more.)
    run.threads.note(qwk.conferenceNumber(), qwkNumberOf(qwk.messageNumber()), msgid);
    ++count;
  }
  index.close();
  if (repeats > 0) {
    statusLine("! " + std::to_string(repeats) + " index records of area # " + label +
               " repeat or overlap a message: converted once");
  }
  if (!run.intake.ledger.setArea(record + 1)) ledgerFailed(run);
  area.setLastImported(next);
  statusLine("+ Tossed " + std::to_string(count) + " messages to area # " + label);
  run.total += count;
}

void reportOwedFailure(Run& run, char kind, const std::string& path, int err) {
  run.failed = true;
  if (kind == 'N') {
    statusLine("! INPNT - Error occured while updating message pointers!");
  } else if (kind == 'C') {
    statusLine("! Unable to write " + path + ": " + strerror(err));
  } else {
    statusLine("! Unable to delete " + path + ": " + strerror(err));
  }
}

void processPacket(Run& run, const std::string& packet) {
  const std::string& id = runState().bbsId;
  const bool noCompress = runState().noCompress;
  const std::string messagesPath = run.workDir + "MESSAGES.DAT";
  PacketIdentity identity;
  QwkPacketSteps steps;
  steps.swapName = kSwapName;
  steps.doneText = "! Packet already imported: ";
  steps.taken = [&] {
    bool dropped = false;
    run.resume = run.intake.ledger.begin(identity, run.resumed, dropped, run.intake.takenAgain);
    if (dropped) statusLine("! The import of an earlier packet was not finished and is given up");
    if (run.resumed) statusLine("\xFE Resuming where the last run stopped");
    // Indexes this suite made for the packet are made again: a stopped run
    // may have left some of them only.
    if (noCompress && run.resumed && run.resume.indexesMade) deleteMatching(run.workDir + "*.NDX");
  };
  steps.makingIndexes = [&] {
    if (!run.intake.ledger.setIndexesMade()) ledgerFailed(run);
  };
  if (!openQwkPacket(run.intake, packet, run.workDir, "MESSAGES.DAT", identity, run.skipped, steps)) return;
  const std::string pointers = id + ".PNT";
  const std::string working = id + ".PN0";
  copyFile(pointers, working);
  run.conferencesWithArea.clear();
  switch (updateAreasInPlace(working, 200, [&](AreaRecord& area, uint32_t record) { tossArea(run, area, record); })) {
    case AreaWalk::kDone:
      break;
    case AreaWalk::kNotOpened:
      statusLine("! OUTPNT - Error opening " + working);
      stopRun(1);
    case AreaWalk::kWriteFailed:
      statusLine("! OUTPNT - Unable to write " + working + " - Disk may be full!");
      stopRun(1);
  }
  const std::vector<uint32_t> unclaimed = reportConferencesWithoutArea(
      run.workDir, run.conferencesWithArea, "imported",
      run.intake.takenAgain ? &run.intake.again.leftBefore : nullptr);
  run.intake.messages.close();
  // Each packet is committed alone: what is kept or goes is this packet's.
  run.intake.keptMoves.clear();
  // Unpacked, the work files go with the commit.
  std::vector<std::string> done;
  if (!noCompress) done = {messagesPath, run.workDir + "*.NDX"};
  keepOrLetGo(run.intake, identity, unclaimed, packet, messagesPath, done, stopRun);
  // Every message is in its area: the pointers, the ledger and the work
  // files are owed, by this run or, if it is stopped, by the next
  // (deletions last).
  ConsumeJournal owed;
  // The dupe base takes what the packet brought once all of it is stored:
  // a run stopped before remembers it again from the packet it resumes.
  // The thread store takes the MSGIDs of the messages stored.
  bool noted = owed.begin(run.journalName) && owed.renameOver(working, pointers) &&
               owed.unclaimed(run.intake.ledgerName, identity, unclaimed) &&
               owed.consume(run.intake.ledgerName, identity) &&
               (run.intake.dupes.added() == 0 || owed.replace(run.intake.dupesName, run.intake.dupes.bytes())) &&
               (run.threadsName.empty() || run.threads.noted() == 0 ||
                owed.replace(run.threadsName, run.threads.bytes()));
  for (const KeptMove& m : run.intake.keptMoves) noted = noted && owed.renameOver(m.from, m.to);
  for (const std::string& input : done) {
    if (input.find_first_of("*?") == std::string::npos) {
      noted = noted && owed.removeFile(input);
      continue;
    }
    const std::string dir = input.substr(0, input.find_last_of("\\/") + 1);
    for (const DirEntry& e : findMatching(input)) {
      if (!e.directory) noted = noted && owed.removeFile(dir + e.name);
    }
  }
  if (!noted || !owed.commitWithoutOutput()) {
    statusLine("! Unable to write " + run.journalName + ": " + strerror(errno));
    owed.drop();
    stopRun(1);
  }
  owed.apply([&](char kind, const std::string& path, int err) { reportOwedFailure(run, kind, path, err); });
  if (!run.intake.ledger.open(run.intake.ledgerName)) ledgerFailed(run);
  run.resumed = false;
  run.intake.takenAgain = false;
}

}  // namespace

std::string drydockFirstPart(std::string_view raw) {
  std::string s(raw);
  toFidoLines(s);
  return s;
}

std::string drydockTail(std::string_view raw, int bodyBlocks) {
  std::string tail(raw);
  if (bodyBlocks >= 2) {
    toFidoLines(tail);
    trimRight(tail);
  } else {
    size_t nul = tail.find('\0');
    if (nul != std::string::npos) tail.resize(nul);
    trimRight(tail);
    for (char& c : tail) {
      if (c == '\xE3') c = '\r';
    }
    while (!tail.empty() && tail.back() == '\r') tail.pop_back();
  }
  size_t tear = tail.find("\r---");
  if (tear != std::string::npos) tail.replace(tear + 1, 3, "\\-\\");
  return tail;
}

int runDrydock(std::vector<std::string> args) {
  const int early = startConverter(args, {"DRYDOCK", kTitle, "QWK => FidoNet(tm) EchoMail Processor", &kUsage, 1, 99, 1, &kHelp});
  if (early >= 0) return early;
  RunState& state = runState();

  Run run;
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()));
  run.tag = hasSwitch("/TAG");
  run.multi = hasSwitch("/MULTI");
  run.tf = state.tf;
  run.tt = state.tt;
  for (std::string* s : {&run.tf.fromText, &run.tf.toText, &run.tt.fromText, &run.tt.toText}) properCase(*s);
  run.arrival = packedNow();
  run.workDir = config().workDir();
  run.text.reset(new char[StoredMessageHeader::kSize + kFirstPartMax + 1024]);
  run.intake.ledgerName = hostFileName(state.bbsId, "DRYDOCK");
  run.journalName = hostFileName(state.bbsId, "DRJ");
  // A run stopped after a packet was imported whole still owes it its
  // pointers, its place in the ledger and the removal of its work files.
  bool allDone = true;
  if (ConsumeJournal::recover(run.journalName,
                              [&](char kind, const std::string& path, int err) {
                                reportOwedFailure(run, kind, path, err);
                              },
                              allDone) == ConsumeJournal::Recovery::kCompleted) {
    statusLine("\xFE Pointers and work files of the last run's packet put in order");
  }
  removeStaleTemporaries("");
  removeStaleTemporaries(config().workDir());
  run.intake.dupesName = dupeBaseName(state.bbsId);
  if (!run.intake.dupes.load(run.intake.dupesName, config().dupeBaseSize())) {
    statusLine("! Unable to read " + run.intake.dupesName + ": " + strerror(errno));
    stopRun(1);
  }
  if (!run.intake.ledger.open(run.intake.ledgerName)) ledgerFailed(run);
  // Read once the last run's commit is carried out: it may have put a new
  // store in place.
  run.gateway = gatewayAddress(config(), host());
  run.threadsName = hostThreadStoreName(state.bbsId);
  if (!run.threads.load(run.threadsName)) {
    // Replies then go without REPLY; the store is not replaced by one that
    // lost its entries.
    statusLine("! Unable to read " + run.threadsName + ": " + strerror(errno));
    run.threadsName.clear();
    run.failed = true;
  }
  // A packet is unpacked into the run's own directory: nothing another run
  // or packet left in the work directory is taken for its own.
  if (!state.noCompress) {
    if (!run.stage.make(run.workDir)) {
      statusLine("! Unable to unpack into " + run.workDir + ": " + strerror(errno));
      stopRun(1);
    }
    run.workDir = run.stage.path();
  }

  run.intake.keptRoot = keptRoot("DRYDOCK");
  // Inputs kept for conferences that have an area now come first; without
  // a packet (with /NS a message file) of its own the run has then done
  // its work.
  if (takeKeptInputs(run.intake, run.workDir, "MESSAGES.DAT", state.bbsId + ".QW*",
                     config().qwkDir() + state.bbsId + (run.multi ? ".QW*" : ".QWK"), areaConference,
                     [&](const KeptInput& k) {
                       processPacket(run, k.file);
                       removeKeptDirectoryIfEmpty(k.directory);
                     })) {
    for (const std::string& packet : hostQwkPackets(state.bbsId, run.multi)) processPacket(run, packet);
  }
  statusLine("= Total messages processed: " + std::to_string(run.total));
  if (run.intake.duplicates > 0) statusLine("= Duplicates skipped: " + std::to_string(run.intake.duplicates));
  if (run.skipped > 0) {
    statusLine("! " + std::to_string(run.skipped) + " damaged messages were not imported");
    run.failed = true;
  }
  closeRunLog(state.closingText);
  return run.failed ? 1 : 0;
}

}  // namespace carrack
