/*
 * Converts a REP packet of QWK replies into a FidoNet echomail packet and bundles it. runTrawler
 * starts the converter and reads its switches into a Trawler. It starts the EchomailRun and hands
 * each kept input, then repDir/<BBS_ID>.REP when convertKeptInputs allows it, to processRepPacket,
 * and finally delivers the packet. processRepPacket lets convertInput walk the message file and
 * call convertReply for each reply header. convertReply skips damaged replies, reads the whole
 * body into the Trawler's reused buffer, and writes the message head, kludges, first part, tail,
 * closing lines and SEEN-BY in that order.
 */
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

namespace carrack {
namespace {

// The swap file name used when /SWAP swaps out to disk.
constexpr const char* kSwapName = "TRAWLER.$W$";
constexpr const char* kTitle = "Carrack 1.20 (TRAWLER)";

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

const std::vector<std::string> kHelp = converterHelp(
    "trawler",
    {"Converts a REP packet (repDir/BBS_ID.REP) into a FidoNet type-2 packet,",
     "bundled with the host's compressor, for the local tosser or mailer."},
    {"  /IN          write the bundle to inboundPktDir (the default)",
     "  /OUT         write it to outboundPktDir and list it in the flow file",
     "  /TAG         give every reply the tear and origin lines",
     "  /TF:FROM=TO  sender name FROM becomes TO (\";\" stands for a blank: /TF:JOHN;DOE=SYSOP)",
     "  /TT:FROM=TO  the same for the addressee name; without \"=\" every name becomes TO"},
    99, "<BBS_ID>.TRA");

// State for one run: `run` carries the packet and the names switches, `tag` comes from /TAG, and
// `body` is reused for every reply.
struct Trawler {
  EchomailRun run;
  bool tag = false;
  std::string repName;  // BBS_ID + ".MSG"
  std::string body;  // one reply's body as read
};

// Drops every trailing byte at or below a space, so CR, LF, NUL and blanks all go; "Hi \r\0"
// becomes "Hi".
void trimControl(std::string& s) {
  while (!s.empty() && uint8_t(s.back()) <= 32) s.pop_back();
}

// The last part of a body as TRAWLER reads it: the last 255 bytes of a
// longer body, or the one block of a body of one.
std::string tailText(std::string raw, int32_t b) {
  // A body of two or more blocks is converted as a whole.
  if (b >= 2) {
    qwkToFidoText(raw.data(), raw.size());
    trimControl(raw);
    return raw;
  }
  // A one-block body is cut at its first NUL and mapped by hand: 0xE3, the QWK line end, becomes
  // CR and 0xFF becomes a space.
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
  // A short header skips the reply; the run goes on.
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
  if (uint64_t(at.block) + uint64_t(b) > run.intake.messages.fileBlocks()) {
    statusLine(b >= 2 ? "! PMSGS - " + end : "! PMSGS2B - " + end);
    return false;
  }
  // splitForTail gives the lengths of the first part and the tail; the tail is the last 255 bytes
  // of a longer body.
  TailSplit split = splitForTail(b);
  // The whole body at once (at most 512 blocks): the header lines at its
  // start decide the names before anything is written.
  const uint32_t length = split.firstLength + split.tailLength;
  t.body.resize(length);
  const uint32_t got = length > 0 ? run.intake.messages.readBody(t.body.data(), length) : 0;
  // Nothing of this reply is written yet, so a short read halts the run with exit 1 before
  // anything is output. The line names the part the read stopped in.
  if (got != length) {
    statusLine(got < split.firstLength ? "! PMSGS - " + end
               : b >= 2                ? "! PMSGS2A - " + end
                                       : "! PMSGS2B - " + end);
    haltRun(1);
  }
  // The header lines at the body's start set names that replace the QWK header's. Their
  // `fields.length` bytes are cut from the first part, or, when they run past it, the first part
  // is dropped and the rest of them is cut from the tail.
  const LongFields fields = takeLongFields(t.body, rep);
  PackedMessage message = packedMessageOf(rep, area.area, host(), run.tf, run.tt);
  applyLongFields(message, fields, run.tf, run.tt);
  std::string_view first(t.body.data(), split.firstLength);
  std::string_view rawTail(t.body.data() + split.firstLength, split.tailLength);
  if (fields.length <= first.size()) {
    first.remove_prefix(fields.length);
  } else {
    rawTail.remove_prefix(fields.length - first.size());
    first = {};
  }
  writeMessageHead(run.packet, message, area.area.areaName());
  writeOrHalt(run.packet, messageKludges(run, rep, true), "! PMSGS - Write error!!  Your hard drive may be full");
  if (!first.empty()) {
    // A writable pointer to the same bytes, so the first part is converted in place in `body`.
    char* p = t.body.data() + (first.data() - t.body.data());
    qwkToFidoText(p, first.size());
    writeOrHalt(run.packet, first, "! PMSGS - Write error!!  Your hard drive may be full");
  }
  std::string tail = split.tailLength > 0 ? tailText(std::string(rawTail), b) : std::string();
  std::string closing;
  // /TAG always wins: the reply then gets the full tear and origin lines even when it has its own
  // ending. A tear line is found only after a CR, so one at the very start of the tail does not
  // count.
  if ((rep.netTag() == '*' || tail.find("\r---") != std::string::npos) && !t.tag) {
    // The reply closes itself (a network tagline or its own tear line):
    // its text stays, and it ends with one origin line.
    closing = closeOwnEnding(tail, area.closings, run.gateway);
  } else {
    closing = area.closings.tearAndOrigin + "\r";
  }
  // Tail, closing and SEEN-BY must be written in this order; a write that fails halts the run with
  // the disk-full line.
  writeOrHalt(run.packet, tail, "! PMSGS - Write error!!  Your hard drive may be full");
  writeOrHalt(run.packet, closing, "! PMSGS - Write error!!  Your hard drive may be full");
  writeOrHalt(run.packet, seenByEnd(host()), "! PMSGS - Write error!!  Your hard drive may be full");
  showProgress(messageProgressText(rep.fromName(), rep.toName(), rep.subject(), rep.statusLetter()));
  // True counts the reply as converted.
  return true;
}

void processRepPacket(Trawler& t, const std::string& path) {
  // Every member of the archive is unpacked; fresh indexes are asked for before the message file
  // is read.
  convertInput(t.run, path, t.repName,
               {.members = "*.*", .missingText = "! No .REP mail packet to process: ", .freshIndexes = true},
               [&](HeaderRead read, const QwkMessageHeader& rep, const AreaContext& area, const MessagePlace& at) {
                 return convertReply(t, read, rep, area, at);
               });
}

}  // namespace

int runTrawler(std::vector<std::string> args) {
  const int early = startConverter(args, {"TRAWLER", kTitle, "QWK => FidoNet(tm) EchoMail Processor", &kUsage, 1, 99, 3, &kHelp});
  // A value of 0 or more means startConverter has already finished the run, for example with usage
  // and 99 when no BBS ID is given.
  if (early >= 0) return early;
  RunState& state = runState();
  // Switches are read from the arguments after the BBS ID.
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()));

  auto t = std::make_unique<Trawler>();
  EchomailRun& run = t->run;
  run.options.swapName = kSwapName;
  run.options.taglineUse = TaglineUse::Trawler;
  run.options.outbound = hasSwitch("/OUT");
  t->tag = hasSwitch("/TAG");
  t->repName = state.bbsId + ".MSG";
  startEchomailRun(run, "TRAWLER");
  // The REP packet in repDir is converted only when convertKeptInputs returns true.
  if (convertKeptInputs(run, t->repName, state.bbsId + ".REP", config().repDir() + state.bbsId + ".REP",
                        [&](const std::string& file) { processRepPacket(*t, file); })) {
    processRepPacket(*t, config().repDir() + state.bbsId + ".REP");
  }
  // The exit code comes from delivering the packet.
  return deliverPacket(run);
}

}  // namespace carrack
