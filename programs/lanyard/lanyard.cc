#include "programs/lanyard/lanyard.h"

#include <errno.h>
#include <string.h>

#include <memory>

#include "core/config/areawalk.h"
#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/run/converterstart.h"
#include "core/screen/converterscreen.h"
#include "core/files/dosfile.h"
#include "core/files/filehelpers.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/frame/helpswitches.h"
#include "core/run/packetfetch.h"
#include "core/screen/progressline.h"
#include "core/commit/consumejournal.h"
#include "core/commit/stoppedrun.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "fido/exportselection.h"
#include "fido/fidodate.h"
#include "fido/highwater.h"
#include "gate/qwkbody.h"
#include "gate/replycommit.h"
#include "gate/threadstore.h"
#include "qwk/messagewriter.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "LANYARD.$W$";

constexpr const char* kTitle = "Carrack 1.20 (LANYARD)";

const std::vector<std::string> kUsage = {
    "Usage:",
    "",
    "  LANYARD BBS_ID [/IP/IS/SWAP/NS/EMS/FS]",
    "",
    " /IP   = Ignore Pointers - start scanning at 2.MSG",
    " /IS   = Ignore Sent flag - package all messages",
    " /SWAP = Swap out to disk when executing compressor",
    " /EMS  = Swap to EMS instead of disk when shelling out",
    " /FS   = Use Full Screen mode when executing compressor",
    " /NS   = Don't execute compression program on message packet",
    " /NoSEENBY = Strip out 'SEEN-BY: ' lines",
    " /NoOrigin = Strip out '* Origin: ' lines",
    "",
};

const std::vector<std::string> kHelp = converterHelp(
    "lanyard",
    {"Exports the messages written locally in the host's *.MSG areas (numbered",
     "above the high-water mark, without the import mark) into the REP packet",
     "repDir/BBS_ID.REP, and marks them as sent."},
    {"  /IP          ignore the pointers: scan every area from 2.MSG",
     "  /IS          ignore the sent flag: package every message",
     "  /NOSEENBY    strip \"SEEN-BY: \" lines",
     "  /NOORIGIN    strip \" * Origin: \" lines",
     "  /TF:FROM=TO  sender name FROM becomes TO (\";\" stands for a blank: /TF:JOHN;DOE=SYSOP)",
     "  /TT:FROM=TO  the same for the addressee name; without \"=\" every name becomes TO"},
    1, "<BBS_ID>.LAN");

struct Run {
  ExportOptions exportOptions;
  QwkBodyOptions bodyOptions;
  QwkMessageWriter replies;
  std::unique_ptr<uint8_t[]> text;  // one stored message's text as read
  uint32_t total = 0;
  // What the areas are owed once the replies are safe: the marks, the
  // high-water marks, the pointers.
  ConsumeJournal owed;
  std::string owedName;
  std::vector<std::pair<std::string, uint32_t>> highWaters;
  // The MSGIDs of the host's messages by the host's numbers, as DRYDOCK and
  // CORSAIR remembered them: a local reply to one names it by its number.
  ThreadStore hostThreads;
};

std::string repName(const std::string& stored, const NamePair& pair) {
  std::string name = upperCased(std::string_view(stored).substr(0, 25));
  return name == pair.fromText ? pair.toText : name;
}

bool exportMessage(Run& run, uint16_t conference, ExportCandidate& candidate) {
  // A file cut inside its header is no message to send to anybody.
  if (!candidate.headerComplete) {
    statusLine("! INMSG - Damaged message skipped: " + candidate.entry.path);
    return false;
  }
  QwkMessageHeader header = repHeaderOf(candidate.header, conference);
  size_t length = readStoredText(candidate.handle, run.text.get(), kStoredTextLimit, candidate.size);
  QwkBodyBuilder text(run.bodyOptions);
  text.addText(run.text.get(), length);
  std::string body = text.finish();
  // A reply to one of the host's messages (its REPLY the MSGID that message
  // came with) names it by the host's number, which the host threads by;
  // the stored replyTo is a number of this side's area.
  const uint32_t answered = run.hostThreads.numberOf(conference, text.reply());
  if (answered != 0) header.setReferenceNumber(std::to_string(answered));
  showProgress(messageProgressText(header.fromName(), header.toName(), header.subject(), header.statusLetter()));
  if (!run.replies.writeMessage(header, body)) {
    statusLine("! Unable to write to replies file - Disk may be full!");
    stopRun(1);
  }
  checkForStop();
  return true;
}

void processArea(Run& run, AreaRecord& area) {
  const std::string conf = std::to_string(area.confNumber());
  statusLine(("\xFE Processing area # " + conf + " - " + area.areaName()).substr(0, 78));
  run.bodyOptions.tagline = taglineFor(TaglineUse::Lanyard, config(), host(), area.taglineNumber()).substr(0, 65);
  removeStaleTemporaries(area.areaPath());
  ExportHandlers handlers;
  handlers.exportMessage = [&](ExportCandidate& c) { return exportMessage(run, area.confNumber(), c); };
  handlers.openFailed = [](const std::string& path) {
    int err = errno;
    statusLine("! INMSG - Error opening " + path + "!");
    if (err == ELOOP || err == EINVAL) statusLine("! INMSG - Not a regular file: " + path);
    stopRun(1);
  };
  ExportScan scan = chooseMessagesToExport(area, run.exportOptions, handlers);
  checkForStop();
  if (!scan.found()) {
    statusLine("! No new messages found - last export # " + std::to_string(scan.startingPoint) +
               ", highest message # " + std::to_string(scan.highest));
    return;
  }
  statusLine("+ Tossed " + std::to_string(scan.candidates) + " messages to conf # " + conf + " - " +
             area.areaName());
  run.total += scan.candidates;
  bool noted = true;
  for (const PendingMark& m : scan.toMark) noted = noted && run.owed.patch(m.path, m.inode, 168, kImportMark);
  noted = noted && run.owed.replace(highWaterPath(scan.areaPath), highWaterBytes(scan.highest));
  if (!noted) {
    statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
    stopRun(1);
  }
  run.highWaters.emplace_back(scan.areaPath, scan.highest);
}

}  // namespace

QwkMessageHeader repHeaderOf(const StoredMessageHeader& stored, uint16_t conference) {
  const RunState& state = runState();
  QwkHeaderFields f;
  f.toName = repName(stored.toUserName(), state.tt);
  f.fromName = repName(stored.fromUserName(), state.tf);
  f.subject = stored.subject().substr(0, 25);
  QwkDateTime when = qwkDateTimeOf(stored.dateTime());
  f.date = when.date;
  f.time = when.time;
  f.status = stored.hasAttribute(kAttrPrivate) ? '*' : ' ';
  f.messageNumber = std::to_string(conference);
  f.conferenceNumber = conference;
  f.referenceNumber = std::to_string(stored.replyTo());
  return encodeQwkHeader(f);
}

int runLanyard(std::vector<std::string> args) {
  const int early = startConverter(args, {"LANYARD", kTitle, "FidoNet(tm) => REP EchoMail Processor", &kUsage, 1, 1, 1, &kHelp});
  if (early >= 0) return early;
  RunState& state = runState();
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()));

  Run run;
  run.exportOptions.ignorePointers = hasSwitch("/IP");
  run.exportOptions.ignoreMark = hasSwitch("/IS");
  run.bodyOptions.dropSeenBy = hasSwitch("/NOSEENBY");
  run.bodyOptions.dropOrigin = hasSwitch("/NOORIGIN");
  run.text.reset(new uint8_t[kStoredTextLimit]);

  const std::string& id = state.bbsId;
  const std::string repPacket = config().repDir() + id + ".REP";
  const std::string repFile = config().workDir() + id + ".MSG";
  const std::string pointers = id + ".PNT";
  const std::string working = id + ".PN0";
  bool failed = false;
  auto reportFailure = [&](char kind, const std::string& path, int err) {
    failed = true;
    if (kind == 'P') {
      statusLine("! Unable to mark " + path + ": " + strerror(err));
    } else if (kind == 'R') {
      statusLine("Unable to create echomail high-water: " + path);
    } else {
      statusLine("! INPNT - Error occured while updating message pointer!");
    }
  };
  // A run stopped once its replies were in place still owes its messages
  // their marks, even when the mailer has taken the REP packet away or
  // MOORING has added to it since: its list is carried out now. One
  // stopped before leaves nothing behind.
  run.owedName = hostFileName(id, "LANYARD");
  finishStoppedRun(run.owedName, "\xFE Marks and pointers of the last run's replies put in place", reportFailure,
                   {config().workDir(), config().repDir()});
  ReplyOutput out;
  out.swapName = kSwapName;
  out.repPacket = repPacket;
  out.repFile = repFile;
  out.owedName = run.owedName;
  prepareReplies(out);
  // The replies are written to a copy of the REP message file: until the
  // packet is made, the file keeps what it held before the run.
  if (!openReplies(run.replies, out, id, BlockOneMode::kRewrite)) {
    statusLine("! OUTMSG - Error opening " + repFile + "!");
    stopRun(1);
  }
  if (!run.owed.begin(run.owedName)) {
    statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
    stopRun(1);
  }

  const std::string hostThreadsName = hostThreadStoreName(id);
  if (!run.hostThreads.load(hostThreadsName)) {
    // Replies then keep the stored reference numbers; the messages are whole.
    statusLine("! Unable to read " + hostThreadsName + ": " + strerror(errno));
  }

  copyFile(pointers, working);
  switch (updateAreasInPlace(working, 200, [&](AreaRecord& area, uint32_t) { processArea(run, area); })) {
    case AreaWalk::kDone:
      break;
    case AreaWalk::kNotOpened:
      statusLine("! INPNT - Error opening " + working);
      stopRun(1);
    case AreaWalk::kWriteFailed:
      statusLine("! INPNT - Unable to write " + working + " - Disk may be full!");
      stopRun(1);
  }
  statusLine("= Total messages processed: " + std::to_string(run.total));

  if (!run.replies.flush()) {
    statusLine("! Unable to write to replies file - Disk may be full!");
    stopRun(1);
  }
  if (run.replies.size() <= 128) {
    statusLine("! INPNT - No messages found");
    deleteFile(working);
    run.owed.drop();
    // Nothing was sent, so the only debt is the high-water marks of areas
    // whose new messages all came from the host.
    for (const auto& [areaPath, highest] : run.highWaters) writeHighWater(areaPath, highest);
    return 0;
  }

  if (!run.owed.renameOver(working, pointers)) {
    statusLine("! Unable to write " + run.owedName + ": " + strerror(errno));
    stopRun(1);
  }
  // From the moment the replies are in place the marks, the high-water
  // marks and the pointers are owed, by this run or, if it is stopped, by
  // the next.
  putRepliesInPlace(out, run.replies, run.owed,
                    {"! Unable to write to replies file - Disk may be full!",
                     "! INPNT - Error occured while compressing .REP", [&](const std::string& line) {
                       statusLine(line);
                       deleteFile(working);
                       stopRun(1);
                     }});
  run.owed.apply(reportFailure);
  closeRunLog(state.closingText);
  return failed ? 1 : 0;
}

}  // namespace carrack
