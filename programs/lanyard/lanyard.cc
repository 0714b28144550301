#include "programs/lanyard/lanyard.h"

#include <memory>

#include "core/areawalk.h"
#include "core/childrunner.h"
#include "core/config.h"
#include "core/converterscreen.h"
#include "core/dosfile.h"
#include "core/filehelpers.h"
#include "core/helpswitches.h"
#include "core/packetfetch.h"
#include "core/progressline.h"
#include "core/runframe.h"
#include "core/screen.h"
#include "core/text.h"
#include "fido/exportselection.h"
#include "fido/fidodate.h"
#include "programs/lanyard/qwkbody.h"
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

struct Run {
  ExportOptions exportOptions;
  QwkBodyOptions bodyOptions;
  QwkMessageWriter replies;
  std::unique_ptr<uint8_t[]> text;  // one stored message's text as read
  uint32_t total = 0;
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
  size_t length = readStoredText(candidate.handle, run.text.get(), kStoredTextLimit);
  std::string body = convertToQwkBody(run.text.get(), length, run.bodyOptions);
  showProgress(messageProgressText(header.fromName(), header.toName(), header.subject(), header.statusLetter()));
  if (!run.replies.writeMessage(header, body)) {
    statusLine("! Unable to write to replies file - Disk may be full!");
    endRun(1);
  }
  return true;
}

void processArea(Run& run, AreaRecord& area) {
  const std::string conf = std::to_string(area.confNumber());
  statusLine(("\xFE Processing area # " + conf + " - " + area.areaName()).substr(0, 78));
  run.bodyOptions.tagline = taglineFor(TaglineUse::Lanyard, config(), host(), area.taglineNumber()).substr(0, 65);
  ExportHandlers handlers;
  handlers.exportMessage = [&](ExportCandidate& c) { return exportMessage(run, area.confNumber(), c); };
  handlers.openFailed = [](const std::string& path) {
    statusLine("! INMSG - Error opening " + path + "!");
    endRun(0);
  };
  ExportScan scan = chooseMessagesToExport(area, run.exportOptions, handlers);
  if (!scan.found()) {
    statusLine("! No new messages found - last export # " + std::to_string(scan.startingPoint) +
               ", highest message # " + std::to_string(scan.highest));
    return;
  }
  statusLine("+ Tossed " + std::to_string(scan.candidates) + " messages to conf # " + conf + " - " +
             area.areaName());
  run.total += scan.candidates;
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

int runLanyard(const std::vector<std::string>& args) {
  if (answerHelpSwitch(args, kTitle, kUsage)) return 0;
  initWindows();
  initChildRunner();
  drawConverterScreen(kTitle, "FidoNet(tm) => REP EchoMail Processor");
  if (args.empty()) {
    showUsage(kUsage);
    return 1;
  }
  RunState& state = runState();
  state.bbsId = takeBbsId(args[0]);
  openRunLog("* LANYARD started processing: " + state.bbsId);
  loadConfig();
  findHost(state.bbsId, 1);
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
  const CompressorEntry compressor = hostCompressor(config(), host());
  if (!state.noCompress) reopenPacket(kSwapName, compressor.decompressCommand(), repPacket, config().workDir());
  if (!run.replies.open(repFile, id, BlockOneMode::kRewrite)) {
    statusLine("! OUTMSG - Error opening " + repFile + "!");
    endRun(1);
  }

  const std::string pointers = id + ".PNT";
  const std::string working = id + ".PN0";
  copyFile(pointers, working);
  if (!updateAreasInPlace(working, 200, [&](AreaRecord& area) { processArea(run, area); })) {
    statusLine("! INPNT - Error opening " + working);
    endRun(0);
  }
  statusLine("= Total messages processed: " + std::to_string(run.total));
  run.replies.close();

  if (fileSize(repFile) <= 128) {
    statusLine("! INPNT - No messages found");
    deleteFile(repFile);
    deleteFile(working);
    return 0;
  }
  bool packed = state.noCompress ||
                runCompressor(kSwapName, compressor.compressCommand(), {repPacket, repFile}) == 0;
  if (packed) {
    deleteFile(pointers);
    if (!state.noCompress) deleteFile(repFile);
    if (!renameFile(working, pointers)) statusLine("! INPNT - Error occured while updating message pointer!");
  } else {
    statusLine("! INPNT - Error occured while compressing .REP");
    deleteFile(repFile);
    deleteFile(working);
  }
  closeRunLog("* LANYARD stopped processing: " + id);
  return 0;
}

}  // namespace carrack
