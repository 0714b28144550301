#include "programs/trawler/trawler.h"

#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/run/converterstart.h"
#include "core/screen/converterscreen.h"
#include "core/files/filehelpers.h"
#include "core/frame/helpswitches.h"
#include "core/commit/hostlock.h"
#include "core/run/packetfetch.h"
#include "core/screen/progressline.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/text/text.h"
#include "gate/echomailrun.h"
#include "gate/fidotext.h"
#include "gate/qwkintake.h"
#include "qwk/indexgenerator.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "TRAWLER.$W$";
constexpr const char* kTitle = "Carrack 1.20 (TRAWLER)";
constexpr size_t kPiece = 16384;

const std::vector<std::string> kUsage = {
    "Usage:",
    "",
    "  TRAWLER BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]",
    "",
    " /IN    = Write .PKT to inbound directory",
    " /OUT   = Write .PKT to outbound directory",
    "",
    " /SWAP  = Swap out to disk when executing compressor",
    " /EMS   = Swap to EMS instead of disk when shelling out",
    " /FS    = Use Full Screen mode when executing compressor",
    " /NS    = Don't run de/compression utilities mail packets",
    " /TAG   = Add network tagline to all messages",
};

struct Trawler {
  EchomailRun run;
  bool tag = false;
  std::string repName;  // BBS_ID + ".MSG"
  char piece[kPiece];
};

void trimControl(std::string& s) {
  while (!s.empty() && uint8_t(s.back()) <= 32) s.pop_back();
}

// The last part of a body as TRAWLER reads it: the last 255 bytes of a
// longer body, or the one block of a body of one.
std::string tailText(std::string raw, int32_t b) {
  if (b >= 2) {
    qwkToFidoText(raw.data(), raw.size());
    trimControl(raw);
    return raw;
  }
  size_t nul = raw.find('\0');
  if (nul != std::string::npos) raw.resize(nul);
  trimControl(raw);
  for (char& ch : raw) {
    if (ch == '\xE3') ch = '\r';
    if (ch == '\xFF') ch = ' ';
  }
  while (!raw.empty() && raw.back() == '\r') raw.pop_back();
  return raw;
}

bool convertReply(Trawler& t, HeaderRead read, const QwkMessageHeader& rep, const AreaContext& area,
                  const MessagePlace& at) {
  EchomailRun& run = t.run;
  const std::string end = "Unexpected end of " + t.repName;
  if (read == HeaderRead::kShort) {
    statusLine("! PMSGS - " + end);
    return false;
  }
  // A block count outside 0 to 512 (the Part's silent stop) leaves the reply
  // out with its own line.
  if (read == HeaderRead::kOutOfLimit) {
    statusLine("! PMSGS - Damaged " + t.repName + "! Block count " + std::to_string(rep.blockCount()));
    return false;
  }
  const int32_t b = rep.bodyBlocks();
  // A body cut short by the end of the file is seen before anything of the
  // reply is written.
  if (uint64_t(at.block) + uint64_t(b) > run.messages.fileBlocks()) {
    statusLine(b >= 2 ? "! PMSGS - " + end : "! PMSGS2B - " + end);
    return false;
  }
  TailSplit split = splitForTail(b);
  PackedMessage message = packedMessageOf(rep, area.area, host(), run.tf, run.tt);
  writeMessageHead(run.packet, message, area.area.areaName());
  // The first part goes through in pieces: the same bytes as one buffer of
  // its size, without a buffer per reply.
  for (uint32_t left = split.firstLength; left > 0;) {
    uint32_t n = left < kPiece ? left : uint32_t(kPiece);
    if (run.messages.readBody(t.piece, n) != n) {
      statusLine("! PMSGS - " + end);
      haltRun(1);
    }
    qwkToFidoText(t.piece, n);
    writeOrHalt(run.packet, std::string_view(t.piece, n), "! PMSGS - Write error!!  Your hard drive may be full");
    left -= n;
  }
  std::string tail;
  if (split.tailLength > 0) {
    std::string raw = run.messages.readBodyText(split.tailLength);
    if (raw.size() < split.tailLength) {
      statusLine(b >= 2 ? "! PMSGS2A - " + end : "! PMSGS2B - " + end);
      haltRun(1);
    }
    tail = tailText(std::move(raw), b);
    writeOrHalt(run.packet, tail, "! PMSGS - Write error!!  Your hard drive may be full");
  }
  std::string closing;
  if (rep.netTag() == '*' && !t.tag) {
    closing = "\r";  // the reply carries its network tagline already
  } else if (tail.find("\r---") != std::string::npos && !t.tag) {
    closing = area.closings.networkTagline + "\r";
  } else {
    closing = area.closings.tearAndOrigin + "\r";
  }
  writeOrHalt(run.packet, closing, "! PMSGS - Write error!!  Your hard drive may be full");
  writeOrHalt(run.packet, seenByEnd(host()), "! PMSGS - Write error!!  Your hard drive may be full");
  showProgress(messageProgressText(rep.fromName(), rep.toName(), rep.subject(), rep.statusLetter()));
  return true;
}

void processRepPacket(Trawler& t, const std::string& path) {
  EchomailRun& run = t.run;
  const std::string repFile = run.workDir + t.repName;
  PacketIdentity identity;
  const QwkIntake intake{path, repFile, run.workDir, "*.*", kSwapName, "! Packet already converted: ",
                         "! No .REP mail packet to process: ", false};
  if (takeQwkPacket(run.ledger, intake, identity) == Intake::kDoneBefore) return;
  // With /NS the work file is the only copy of its mail: kept until bundled.
  if (runState().noCompress) run.ownInputs = {repFile};
  // A REP packet carries no indexes; any in the work directory are stale,
  // and the generator would add to them.
  deleteMatching(run.workDir + "*.NDX");
  generateIndexes(repFile, "$$$$", "$$$$");
  if (!run.messages.open(repFile)) {
    statusLine("! Error occured on reading " + t.repName);
    haltRun(1);
  }
  convertAreas(run, kMaxBodyBlocks, [&](HeaderRead read, const QwkMessageHeader& rep, const AreaContext& area,
                                        const MessagePlace& at) { return convertReply(t, read, rep, area, at); });
  run.messages.close();
  run.converted.push_back(identity);
  deleteMatching(run.workDir + "*.NDX");
  if (!runState().noCompress) deleteFile(repFile);
}

}  // namespace

int runTrawler(const std::vector<std::string>& args) {
  const int early = startConverter(args, {"TRAWLER", kTitle, "QWK => FidoNet(tm) EchoMail Processor", &kUsage, 1, 99, 3});
  if (early >= 0) return early;
  RunState& state = runState();
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()));

  auto t = std::make_unique<Trawler>();
  EchomailRun& run = t->run;
  run.tf = state.tf;
  run.tt = state.tt;
  for (std::string* s : {&run.tf.fromText, &run.tf.toText, &run.tt.fromText, &run.tt.toText}) properCase(*s);
  run.options.swapName = kSwapName;
  run.options.taglineUse = TaglineUse::Trawler;
  run.options.outbound = hasSwitch("/OUT");
  t->tag = hasSwitch("/TAG");
  t->repName = state.bbsId + ".MSG";
  startEchomailRun(run, "TRAWLER");
  processRepPacket(*t, config().repDir() + state.bbsId + ".REP");
  return deliverPacket(run);
}

}  // namespace carrack
