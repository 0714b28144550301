// What CORSAIR and TRAWLER share: one type-2 packet per run, filled area by
// area from a QWK or REP message file, then packed into an ArcMail bundle in
// the inbound or outbound direction (with its flow file), and only then the
// inputs consumed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/config/config.h"
#include "core/commit/consumejournal.h"
#include "core/commit/packetledger.h"
#include "core/commit/workstage.h"
#include "core/frame/runframe.h"
#include "gate/dupebase.h"
#include "gate/echomailmessage.h"
#include "gate/messageid.h"
#include "gate/threadstore.h"
#include "gate/packetstream.h"
#include "gate/qwkintake.h"
#include "qwk/messageclaims.h"
#include "qwk/messagereader.h"

namespace carrack {

struct EchomailOptions {
  std::string swapName;        // "CORSAIR.$W$"
  TaglineUse taglineUse = TaglineUse::Corsair;
  bool outbound = false;       // "/OUT"
  std::string outDir;          // the "/OUT:" directory; empty when not given
};

// Where a message of the message file is, for the lines about it.
struct MessagePlace {
  std::string label;   // conference + " - " + area name
  uint32_t position;   // in the conference's index, from 1
  int64_t block;
};

// The area in hand and its closing texts.
struct AreaContext {
  const AreaRecord& area;
  AreaClosings closings;
};

struct EchomailRun {
  EchomailOptions options;
  NamePair tf, tt;             // proper-cased
  std::string workDir;
  PacketStream packet;
  // The inputs taken (those whose messages are in the packet), their
  // ledger, the dupe base, the kept inputs to move once bundled.
  QwkIntakeRun intake;
  ConsumeJournal journal;     // the intent of the bundle
  std::string journalName;
  WorkStage stage;            // the run's own directory: the packet is made there
  std::vector<std::vector<uint32_t>> unclaimed;  // per input converted: its conferences no area took
  std::vector<std::string> keptTaken;     // kept directories taken again
  std::vector<std::string> ownInputs;     // work files that are the only copy (/NS): kept until bundled
  FtnAddress gateway;          // origin lines and MSGIDs
  MessageSerials serials;
  ThreadStore threads;         // MSGIDs of the messages BALLAST brought in
  // With a name: the MSGIDs of the messages sent, by the host's numbers,
  // put in place under that name with the bundle (CORSAIR).
  ThreadStore sent;
  std::string sentName;
  uint32_t total = 0;
  uint32_t skipped = 0;
  bool failed = false;
};

// Takes the run's name pairs (proper-cased), opens the ledger
// `programName` keeps for the host, removes what killed runs left in the
// home and the work directory, and creates the packet ("! Unable to create
// .PKT file: " + name, exit 1, when it cannot be).
void startEchomailRun(EchomailRun& run, std::string_view programName);

// One message of a conference: the result of reading its header (the body
// limit applied), the header, the area. True when it went into the packet;
// false when it was left out, its reason logged.
using ConvertMessage = std::function<bool(HeaderRead, const QwkMessageHeader&, const AreaContext&,
                                          const MessagePlace&)>;

// The kludge lines of one packed message: a MSGID from the gateway's
// address and a new serial, and, when `replyKnown` and the message's
// reference number names a message the gateway brought in, the REPLY of
// that message. A serial that cannot be kept halts the run (exit 1).
std::string messageKludges(EchomailRun& run, const QwkMessageHeader& qwk, bool replyKnown);
// A new MSGID's value from the gateway's address and the next serial,
// halting the same way.
std::string nextMsgid(EchomailRun& run);

// Converts one input: takes `packet` in (openQwkPacket with `steps`, its
// message file `messageLeaf` in the work directory; a message file that
// cannot be read halts the run), then walks <BBS_ID>.PNT ("! OUTPNT -
// Error opening " + name, exit 1, when it cannot be opened): per area its
// lines, its index in the work directory, every message through `convert`
// with the body limit of `steps`; then one line per conference of the
// message file that no area takes. A message the host's dupe base
// remembers is left out with its line before `convert` sees it; one
// converted is remembered. An input taken again has only the conferences
// it is taken for converted. Then it is noted as converted with the
// conferences it left unclaimed, what of it is kept or goes once bundled
// is set down (keepOrLetGo), and the work files it was unpacked into go.
// An input converted before is passed over with its line.
void convertInput(EchomailRun& run, const std::string& packet, const std::string& messageLeaf,
                  QwkPacketSteps steps, const ConvertMessage& convert);

// Converts through `convertInput` the kept inputs (with /NS the message
// files named `messageLeaf`, the work directory set to theirs; otherwise
// the packets matching `packetPattern`) that a conference with an area now
// waits for. False when there were some and the run has no input of its
// own (with /NS no message file in the work directory, otherwise nothing
// matches `ownPackets`): it has nothing else to do.
bool convertKeptInputs(EchomailRun& run, const std::string& messageLeaf, const std::string& packetPattern,
                       const std::string& ownPackets,
                       const std::function<void(const std::string& file)>& convertInput);

// Ends the packet, bundles it, lists the bundle in the flow file
// (outbound), remembers the inputs as converted and deletes the packet and
// the inputs of the work directory it holds; then the totals and the
// closing line. Returns the exit code: 1 when something was not done.
int deliverPacket(EchomailRun& run);

}  // namespace carrack
