// A host's QWK or REP packet taken into the work directory, once per packet:
// the ledger is asked whether the packet was converted before, what an
// earlier run left in the work directory is removed, and the packet is
// unpacked (with /NS the message file found there is the input). A packet
// converted before is taken again when a conference it left unclaimed has
// an area now. DRYDOCK, GALLEON, CORSAIR and TRAWLER take their packets
// through it: each run holds a QwkIntakeRun, opens every packet with
// openQwkPacket and settles what is kept of it with keepOrLetGo.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/commit/packetledger.h"
#include "core/config/config.h"
#include "core/frame/runframe.h"
#include "gate/dupebase.h"
#include "qwk/messageclaims.h"
#include "qwk/messagereader.h"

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
  // The conferences the host's areas take now.
  std::set<uint32_t> withArea;
  // Where inputs holding messages of conferences without an area are kept
  // (keptRoot below).
  std::string keptRoot;
  // The packets this run has taken already (a kept copy and the packet it
  // was copied from are one): taken once.
  std::vector<PacketIdentity> thisRun;
};

enum class Intake {
  kTaken,       // the message file is in the work directory
  kDoneBefore,  // the ledger knows the packet; its line was logged
  kTakenAgain,  // converted before: taken again for conferences now with an area
};

// What a packet converted before is taken again for.
struct TakenAgain {
  std::set<uint32_t> conferences;  // left unclaimed before, with an area now: converted this time
  std::set<uint32_t> leftBefore;   // all it left unclaimed before
};

// Takes the packet in; `identity` gets its ledger identity (the packet's,
// or with /NS the message file's), `again` what it is taken again for.
// With /NS a message file converted before stays where it is while it
// holds messages of conferences without an area and no kept copy of it
// exists.
Intake takeQwkPacket(const PacketLedger& ledger, const QwkIntake& intake, PacketIdentity& identity,
                     TakenAgain& again);

// The host's conference number of an area.
uint32_t areaConference(const AreaRecord& area);

// The conferences of the host's areas (<BBS_ID>.PNT), each as `conferenceOf`
// gives it; none when the file cannot be read.
std::set<uint32_t> areaConferences(const std::function<uint32_t(const AreaRecord&)>& conferenceOf);

// An input that holds messages of conferences without an area is kept in a
// directory of its own (named after its content) under `<BBS_ID>.<XX>K`
// beside the area file, XX the program's first two letters; the runs that
// follow take it again from there once one of those conferences has an
// area. With /NS the message file in the work directory, the only copy of
// its messages, is moved there with its indexes instead of being deleted.
std::string keptRoot(std::string_view programName);
std::string keptDirectory(const std::string& root, const PacketIdentity& id);

struct KeptMove {
  std::string from, to;
};
// Makes the directory for `id` and gives the moves of `messageFile` and
// the indexes beside it, to be carried out once the packet is noted as
// converted; logs the line that says so. False with errno.
bool keepMessageFile(const std::string& root, const PacketIdentity& id, const std::string& messageFile,
                     const std::vector<uint32_t>& unclaimed, std::vector<KeptMove>& moves);

// Without /NS the packet stays where it is, until the next packet from the
// host takes its name: one that holds messages of conferences without an
// area is copied (synced) into its directory there as well, under a name
// of its own, and `moves` gets the move to the packet's name, to be
// carried out once the packet counts as converted. False with errno.
bool keepPacketCopy(const std::string& root, const PacketIdentity& id, const std::string& packet,
                    const std::vector<uint32_t>& unclaimed, std::vector<KeptMove>& moves);

struct KeptInput {
  std::string directory;  // ends with "/"
  std::string file;       // the kept message file or packet in it
};
// The kept inputs whose name matches `pattern` ("MESSAGES.DAT", "HOST.QW*")
// that a conference now with an area (`withArea`) waits for. Those the
// ledger `ledgerName` waits for no more (it has forgotten their packet)
// are deleted with a line, copies a stopped run left unfinished without
// one; directories left empty are removed.
std::vector<KeptInput> keptToTakeAgain(const PacketLedger& ledger, const std::string& ledgerName,
                                       const std::string& root, const std::string& pattern,
                                       const std::set<uint32_t>& withArea);
// Removes the kept directory `directory` when it is empty.
void removeKeptDirectoryIfEmpty(const std::string& directory);

// What a run that takes a host's QWK or REP packets in keeps from one
// packet to the next.
struct QwkIntakeRun {
  PacketLedger ledger;  // the packets converted before
  std::string ledgerName;
  DupeBase dupes;  // the host's: messages converted before are left out
  std::string dupesName;
  uint32_t duplicates = 0;
  TakenAgain again;  // the packet in hand was converted before: only these conferences now
  bool takenAgain = false;
  std::string keptRoot;             // inputs kept for conferences without an area
  bool fromKept = false;            // the packet in hand is one of them
  std::vector<KeptMove> keptMoves;  // inputs to keep, once what they gave is committed
  // The packets taken in so far, by a run whose ledger hears of them only
  // once its output is committed.
  std::vector<PacketIdentity> taken;
  QwkMessageReader messages;  // the message file of the packet in hand
  MessageClaims claims;       // its messages converted, whatever indexes list them
};

// Where the programs that take a packet in differ.
struct QwkPacketSteps {
  std::string members = "MESSAGES.DAT *.NDX";  // what the archiver unpacks
  std::string swapName = "";                   // "DRYDOCK.$W$"
  std::string doneText = "! Packet already converted: ";
  std::string missingText = "";  // as in QwkIntake
  bool messageFileNeeded = true;
  // The conference of an area's index.
  std::function<uint32_t(const AreaRecord&)> conferenceOf = areaConference;
  // A REP packet brings no indexes: any in the work directory are stale,
  // and its own are made afresh.
  bool freshIndexes = false;
  // The body limit a retake claims the conferences converted the first
  // time with; 0: as many blocks as the message file holds.
  int32_t bodyLimit = kMaxBodyBlocks;
  // How the run ends when the message file cannot be read.
  void (*stop)(int) = stopRun;
  // Once the packet is taken in, before its indexes.
  std::function<void()> taken = nullptr;
  // Before indexes are made for a packet that brought none.
  std::function<void()> makingIndexes = nullptr;
};

// Takes `packet` in (takeQwkPacket) with its message file `messageLeaf`
// in `workDir`, makes its indexes or completes its own (the damaged
// messages they leave out counted into `damaged`), opens the message file
// into `run.messages` ("! Error occured on reading " + `messageLeaf`, exit
// 1 through `steps.stop`, when it cannot be) and, when the packet is taken
// again, claims what its first conversion took. False when the packet was
// converted before.
bool openQwkPacket(QwkIntakeRun& run, const std::string& packet, const std::string& workDir,
                   const std::string& messageLeaf, PacketIdentity& identity, uint32_t& damaged,
                   const QwkPacketSteps& steps);

// After the packet in hand is converted, leaving the conferences
// `unclaimed` without an area: what of it is kept and what goes once the
// conversion is committed. With /NS its message file `messageFile` and the
// indexes beside it go (added to `inputsDone`, as names and patterns) when
// every conference was taken, else they are kept (keepMessageFile, into
// `run.keptMoves`) unless they are kept already. Without, the packet stays
// until the next one takes its name: a copy of it is kept (keepPacketCopy)
// while it holds messages no area took, and a kept copy that has given all
// it held goes. A kept directory that cannot be written ("! Unable to
// write " + its name) ends the run through `stop`.
void keepOrLetGo(QwkIntakeRun& run, const PacketIdentity& identity, const std::vector<uint32_t>& unclaimed,
                 const std::string& packet, const std::string& messageFile, std::vector<std::string>& inputsDone,
                 void (*stop)(int));

// Converts through `convertInput` the kept inputs (keptToTakeAgain: with
// /NS the message files named `messageLeaf`, `workDir` set to their
// directory meanwhile; otherwise the packets matching `packetPattern`)
// that a conference with an area now waits for (each area's by
// `conferenceOf`), `run.fromKept` set meanwhile. False when there were
// some and the run has no input of its own (with /NS no message file in
// `workDir`, otherwise nothing matches `ownPackets`): it has nothing else
// to do.
bool takeKeptInputs(QwkIntakeRun& run, std::string& workDir, const std::string& messageLeaf,
                    const std::string& packetPattern, const std::string& ownPackets,
                    const std::function<uint32_t(const AreaRecord&)>& conferenceOf,
                    const std::function<void(const KeptInput&)>& convertInput);

// The packets of a run, in `qwkDir`: with /MULTI (and without /NS) every
// `<id>.QW*` there, listed once before any is taken in; otherwise
// `<id>.QWK`.
std::vector<std::string> hostQwkPackets(std::string_view id, bool multi);

}  // namespace carrack
