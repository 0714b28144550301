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
#include "core/commit/packetledger.h"
#include "core/frame/runframe.h"
#include "gate/echomailmessage.h"
#include "gate/packetstream.h"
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
  QwkMessageReader messages;
  PacketLedger ledger;
  std::string ledgerName;
  std::vector<PacketIdentity> converted;  // inputs whose messages are in the packet
  std::vector<std::string> ownInputs;     // work files that are the only copy (/NS): kept until bundled
  uint32_t total = 0;
  uint32_t skipped = 0;
  bool failed = false;
};

// Opens the ledger `programName` keeps for the host, removes what killed
// runs left in the home and the work directory, and creates the packet
// ("! Unable to create .PKT file: " + name, exit 1, when it cannot be).
void startEchomailRun(EchomailRun& run, std::string_view programName);

// What a run reads from a packet: its message file in the work directory,
// the line that stops the run when the packet is missing, the members the
// archiver unpacks, and the work files that are the only copy of their mail
// in a /NS run (kept until bundled).
struct WorkInput {
  std::string messageFile;
  std::string missingText;  // "! No .QWK mail packet to process: "
  std::string members;
  std::vector<std::string> ownFiles;
};

// Puts the input's message file in place in the work directory: unpacked
// from `packet`, after what an earlier run left there is removed, or with
// /NS the file found there. False when the input was converted before
// ("! Packet already converted: " + path logged); its ledger identity goes
// to `identity`.
bool takeWorkInput(EchomailRun& run, const std::string& packet, const WorkInput& input, PacketIdentity& identity);

// One message of a conference: the result of reading its header (the body
// limit applied), the header, the area. True when it went into the packet;
// false when it was left out, its reason logged.
using ConvertMessage = std::function<bool(HeaderRead, const QwkMessageHeader&, const AreaContext&,
                                          const MessagePlace&)>;

// Walks <BBS_ID>.PNT ("! OUTPNT - Error opening " + name, exit 1, when it
// cannot be opened): per area its lines, its index in the work directory,
// every message through `convert` with a body limit of `bodyLimit` blocks;
// then one line per conference of the message file that no area takes.
void convertAreas(EchomailRun& run, int32_t bodyLimit, const ConvertMessage& convert);

// Ends the packet, bundles it, lists the bundle in the flow file
// (outbound), remembers the inputs as converted and deletes the packet and
// the inputs of the work directory it holds; then the totals and the
// closing line. Returns the exit code: 1 when something was not done.
int deliverPacket(EchomailRun& run);

}  // namespace carrack
