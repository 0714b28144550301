#include "programs/corsair/corsair.h"

#include <errno.h>
#include <string.h>

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/run/converterstart.h"
#include "core/screen/converterscreen.h"
#include "core/files/filehelpers.h"
#include "core/frame/helpswitches.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/run/packetfetch.h"
#include "core/screen/progressline.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/text/text.h"
#include "gate/echomailrun.h"
#include "gate/messagechopper.h"
#include "gate/qwkintake.h"
#include "gate/threadstore.h"

namespace carrack {
namespace {

constexpr const char* kSwapName = "CORSAIR.$W$";
constexpr const char* kTitle = "Carrack 1.20 (CORSAIR)";

const std::vector<std::string> kUsage = {
    "Usage:",
    "",
    "  CORSAIR BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]",
    "",
    " /IN    = Write .PKT to inbound directory",
    " /OUT   = Write .PKT to outbound directory",
    "",
    " /SWAP  = Swap out to disk when executing compressor",
    " /EMS   = Swap to EMS instead of disk when shelling out",
    " /FS    = Use Full Screen mode when executing compressor",
    " /NS    = Don't un-compress QWK packet",
    " /MULTI = Processes multiple packets found",
    " /TAG   = Add network tagline to all messages",
    " /MSIZE:x = Chop large messages at x bytes",
    " /OUT:C:\\OUT_1 = Write .PKT to specified directory",
    "",
};

const std::vector<std::string> kHelp = converterHelp(
    "corsair",
    {"Converts the host's QWK packet into a FidoNet type-2 packet, bundled with",
     "the host's compressor, for the local tosser (inbound) or mailer (outbound)."},
    {"  /IN          write the bundle to inboundPktDir (the default)",
     "  /OUT         write it to outboundPktDir and list it in the flow file",
     "  /OUT:DIR     write it to DIR",
     "  /MULTI       convert every qwkDir/BBS_ID.QW* into the one packet",
     "  /MSIZE:N     chop messages longer than N bytes",
     "  /TAG         accepted",
     "  /TF:FROM=TO  sender name FROM becomes TO (\";\" stands for a blank: /TF:JOHN;DOE=SYSOP)",
     "  /TT:FROM=TO  the same for the addressee name; without \"=\" every name becomes TO"},
    99, "<BBS_ID>.COR");

struct Corsair {
  EchomailRun run;
  MessageChopper chopper;
  explicit Corsair(uint16_t chopSize) : chopper(chopSize) {}
};

bool convertMessage(Corsair& c, HeaderRead read, const QwkMessageHeader& qwk, const AreaContext& area,
                    const MessagePlace& at) {
  EchomailRun& run = c.run;
  int32_t b = qwk.bodyBlocks();
  if (read == HeaderRead::kShort) {
    // An index record past the end: there is no header to convert.
    statusLine("! RMDAT - MESSAGES.DAT read error!");
    return false;
  }
  if (read == HeaderRead::kOutOfLimit) {
    statusLine("! - PMSGS: Damaged MESSAGES.DAT!  Cannot process! (" + std::to_string(b) + ")");
    return false;
  }
  // A body cut short by the end of the file is seen before any part of it
  // is written: a packed message is whole or not there.
  if (uint64_t(at.block) + uint64_t(b) > run.intake.messages.fileBlocks()) {
    statusLine("! RMDAT - MESSAGES.DAT read error!");
    return false;
  }
  PackedMessage message = packedMessageOf(qwk, area.area, host(), run.tf, run.tt);
  // The message is known in FidoNet by the MSGID its text carries, else by
  // the one given here; a reply to a message sent before (by the host's
  // number) names that one in its REPLY, unless its text does so itself.
  std::string sentAs, answered;
  c.chopper.write(
      run.packet, run.intake.messages, message, area.area.areaName(), area.closings.tearAndOrigin, host(),
      [&](std::string_view firstPart, PackedMessage& m) {
        LongFields fields = takeLongFields(firstPart, qwk);
        applyLongFields(m, fields, run.tf, run.tt);
        return fields.length;
      },
      [&] {
        const QwkKludges& own = c.chopper.textKludges();
        std::string kludges;
        if (c.chopper.part() == 1) {
          const uint32_t reference = qwkNumberOf(qwk.referenceNumber());
          answered = !own.reply.empty() ? own.reply
                     : reference != 0   ? run.sent.msgidOf(qwk.conferenceNumber(), reference)
                                        : std::string();
          sentAs = own.msgid.empty() ? nextMsgid(run) : own.msgid;
          if (own.msgid.empty()) kludges = "\x01MSGID: " + sentAs + "\r";
          if (own.reply.empty() && !answered.empty()) kludges += replyKludge(answered);
          return kludges;
        }
        // Every further part is a message of its own: its own MSGID.
        kludges = messageKludges(run, qwk, false);
        if (!answered.empty()) kludges += replyKludge(answered);
        return kludges;
      });
  // The first part's MSGID stands for the message.
  run.sent.note(qwk.conferenceNumber(), qwkNumberOf(qwk.messageNumber()), sentAs);
  showProgress(messageProgressText(qwk.fromName(), qwk.toName(), qwk.subject(), qwk.statusLetter()));
  return true;
}

void processPacket(Corsair& c, const std::string& path) {
  // A body may run to the end of the message file.
  convertInput(c.run, path, "MESSAGES.DAT", {.missingText = "! No .QWK mail packet to process: ", .bodyLimit = 0},
               [&](HeaderRead read, const QwkMessageHeader& qwk, const AreaContext& area, const MessagePlace& at) {
                 return convertMessage(c, read, qwk, area, at);
               });
}

}  // namespace

int runCorsair(std::vector<std::string> args) {
  const int early = startConverter(args, {"CORSAIR", kTitle, "QWK => FidoNet(tm) EchoMail Processor", &kUsage, 1, 99, 3, &kHelp});
  if (early >= 0) return early;
  RunState& state = runState();

  uint16_t chopSize = kMaxChopSize;
  scanSwitches(std::vector<std::string>(args.begin() + 1, args.end()), [&](const std::string& arg) {
    if (arg.find("/MSIZE:") != std::string::npos) chopSize = chopSizeOf(arg);
  });
  Corsair c(chopSize);
  EchomailRun& run = c.run;
  run.options.swapName = kSwapName;
  run.options.taglineUse = TaglineUse::Corsair;
  run.options.outbound = hasSwitch("/OUT");
  const bool multi = hasSwitch("/MULTI");
  size_t out = state.switchText.find("/OUT:");
  if (out != std::string::npos) {
    std::string text = state.switchText;
    if (!text.empty() && text.back() == '\\') text.pop_back();
    run.options.outDir = text.substr(out + 5, 64);
  }
  startEchomailRun(run, "CORSAIR");
  // Read once the last run's commit is carried out: it may have put a new
  // store in place.
  run.sentName = hostThreadStoreName(state.bbsId);
  if (!run.sent.load(run.sentName)) {
    // Replies then go without REPLY, and what this run sends is not
    // remembered: the store is not replaced by one that lost its entries.
    statusLine("! Unable to read " + run.sentName + ": " + strerror(errno));
    run.sentName.clear();
    run.failed = true;
  }
  c.chopper.readTextKludges(true);

  if (convertKeptInputs(run, "MESSAGES.DAT", state.bbsId + ".QW*",
                        config().qwkDir() + state.bbsId + (multi ? ".QW*" : ".QWK"),
                        [&](const std::string& file) { processPacket(c, file); })) {
    for (const std::string& packet : hostQwkPackets(state.bbsId, multi)) processPacket(c, packet);
  }
  return deliverPacket(run);
}

}  // namespace carrack
