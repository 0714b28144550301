// A host's QWK or REP packet taken into the work directory, once per packet:
// the ledger is asked whether the packet was converted before, what an
// earlier run left in the work directory is removed, and the packet is
// unpacked (with /NS the message file found there is the input). DRYDOCK,
// GALLEON, CORSAIR and TRAWLER take their packets through it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/commit/packetledger.h"

namespace carrack {

struct QwkIntake {
  std::string packet;       // qwkDir + ID + ".QWK", or repDir + ID + ".REP"
  std::string messageFile;  // in the work directory: MESSAGES.DAT or <ID>.MSG
  std::string workDir;
  std::string members;      // what the archiver unpacks: "MESSAGES.DAT *.NDX"
  std::string swapName;     // "DRYDOCK.$W$"
  std::string doneText;     // "! Packet already imported: "
  // Empty: a missing packet ends the run through the fetch's own lines.
  // Otherwise the line, before the packet's name, that halts the run.
  std::string missingText;
  // With /NS: true when a message file that cannot be read stops the run
  // ("! Error occured on reading " + its name); false when the conversion
  // that follows finds out.
  bool messageFileNeeded = true;
};

enum class Intake {
  kTaken,       // the message file is in the work directory
  kDoneBefore,  // the ledger knows the packet; its line was logged
};

// Takes the packet in; `identity` gets its ledger identity (the packet's,
// or with /NS the message file's).
Intake takeQwkPacket(const PacketLedger& ledger, const QwkIntake& intake, PacketIdentity& identity);

// The packets of a run, in `qwkDir`: with /MULTI (and without /NS) every
// `<id>.QW*` there, listed once before any is taken in; otherwise
// `<id>.QWK`.
std::vector<std::string> hostQwkPackets(std::string_view id, bool multi);

}  // namespace carrack
