/*
 * Decides whether a QWK packet, or the bare message file in a /NS run, is converted, converted
 * again or skipped. The decision rests on the ledger of consumed packets and the conferences each
 * one left unclaimed. When conferences have no area, the input is kept under a directory named for
 * the packet's hash. Later runs pick up these kept inputs once an area exists and convert only the
 * conferences that were left before. openQwkPacket joins intake, index making and claims.
 * keepOrLetGo decides what is deleted at commit and what is kept.
 */
#include "gate/qwkintake.h"

#include "core/config/areawalk.h"
#include "core/config/config.h"
#include "core/files/bytecopy.h"
#include "core/files/filehelpers.h"
#include "core/frame/runframe.h"
#include "core/host/dirsearch.h"
#include "core/commit/hostlock.h"
#include "core/commit/outputfile.h"
#include "core/host/hostpath.h"
#include "core/host/ownership.h"
#include "core/run/packetfetch.h"
#include "qwk/indexgenerator.h"
#include "qwk/unclaimedreport.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace carrack {
namespace {

// Splits at the last slash or backslash; a path with neither comes back whole.
std::string leafOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The set is ordered, so {7,1,5} gives "1, 5, 7".
std::string conferenceList(const std::set<uint32_t>& conferences) {
  std::string text;
  for (uint32_t c : conferences) text += (text.empty() ? "" : ", ") + std::to_string(c);
  return text;
}

// True, with its line, when a conference the consumed packet left
// unclaimed has an area now.
bool takeAgain(const PacketLedger& ledger, const QwkIntake& intake, const PacketIdentity& identity,
               const std::string& name, TakenAgain& again) {
  // Unclaimed {3,9} with areas for {9}: leftBefore becomes {3,9}, conferences becomes {9}, and the
  // call returns true.
  for (uint32_t c : ledger.unclaimed(identity)) {
    again.leftBefore.insert(c);
    if (intake.withArea.count(c)) again.conferences.insert(c);
  }
  if (again.conferences.empty()) return false;
  statusLine("\xFE Taken again for conference # " + conferenceList(again.conferences) + ", now with an area: " +
             name);
  return true;
}

bool takenThisRun(const QwkIntake& intake, const PacketIdentity& identity) {
  return std::find(intake.thisRun.begin(), intake.thisRun.end(), identity) != intake.thisRun.end();
}

}  // namespace

Intake takeQwkPacket(const PacketLedger& ledger, const QwkIntake& intake, PacketIdentity& identity,
                     TakenAgain& again) {
  // Reset so that the caller sees only this packet's conferences.
  again = {};
  // Whatever an earlier run left in the work directory is not this
  // packet's: its indexes would be taken for the packet's own.
  auto clear = [&] {
    deleteFile(intake.messageFile);
    deleteMatching(intake.workDir + "*.NDX");
  };
  // Compressed runs look at the packet; /NS runs look at the message file in the work directory.
  if (!runState().noCompress) {
    if (!fileExists(intake.packet)) {
      // With missingText empty, a missing packet falls through to the fetch below, like one that
      // cannot be identified or was never consumed.
      if (!intake.missingText.empty()) {
        statusLine(intake.missingText + intake.packet);
        clear();
        haltRun(1);
      }
    } else if (identifyPacket(intake.packet, identity) &&
               (takenThisRun(intake, identity) || ledger.consumed(identity))) {
      // A packet already taken in this run is never taken again, even when areas now exist.
      if (takenThisRun(intake, identity) || !takeAgain(ledger, intake, identity, intake.packet, again)) {
        statusLine(intake.doneText + intake.packet);
        return Intake::kDoneBefore;
      }
      clear();
      fetchPacket(intake.swapName, hostCompressor(config(), host()).decompressCommand(), intake.packet,
                  intake.members, intake.workDir);
      return Intake::kTakenAgain;
    }
    clear();
    fetchPacket(intake.swapName, hostCompressor(config(), host()).decompressCommand(), intake.packet,
                intake.members, intake.workDir);
    // A packet that could not be read before the archiver could is known
    // by what it holds now.
    if (identity.size == 0 && !identifyPacket(intake.packet, identity)) identity = {};
    return Intake::kTaken;
  }
  // A FIFO or a link there is refused before anything opens it.
  requireRegularInput(intake.messageFile);
  // An unreadable message file that is not needed counts as taken.
  if (!identifyPacket(intake.messageFile, identity)) {
    if (!intake.messageFileNeeded) return Intake::kTaken;
    statusLine("! Error occured on reading " + leafOf(intake.messageFile));
    stopRun(1);
  }
  if (takenThisRun(intake, identity)) {
    statusLine(intake.doneText + intake.messageFile);
    clear();
    return Intake::kDoneBefore;
  }
  // A message file the ledger never consumed is simply converted.
  if (!ledger.consumed(identity)) return Intake::kTaken;
  if (takeAgain(ledger, intake, identity, intake.messageFile, again)) return Intake::kTakenAgain;
  statusLine(intake.doneText + intake.messageFile);
  // Kept while it holds the only copy of messages no area took yet.
  if (again.leftBefore.empty() || intake.keptRoot.empty() ||
      fileExists(keptDirectory(intake.keptRoot, identity) + leafOf(intake.messageFile))) {
    clear();
  }
  return Intake::kDoneBefore;
}

uint32_t areaConference(const AreaRecord& area) { return uint32_t(area.confNumber()); }

// The set removes duplicates when several areas map to one conference.
std::set<uint32_t> areaConferences(const std::function<uint32_t(const AreaRecord&)>& conferenceOf) {
  std::set<uint32_t> conferences;
  readAreas(std::string(runState().bbsId) + ".PNT", 200,
            [&](const AreaRecord& area, uint32_t) { conferences.insert(conferenceOf(area)); });
  return conferences;
}

namespace {
constexpr const char* kKeptStagePrefix = ".carrack-keep-";
}  // namespace

// "MOORING" gives "MOK" for hostFileName.
std::string keptRoot(std::string_view programName) {
  return hostFileName(runState().bbsId, std::string(programName.substr(0, 2)) + "K");
}

// The hash as 16 zero-padded lowercase hex digits; the 17-byte buffer also holds the NUL.
std::string keptDirectory(const std::string& root, const PacketIdentity& id) {
  char name[17];
  snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(id.hash));
  return root + "/" + name + "/";
}

namespace {

// A directory of the suite's own, closed to other users like its packets.
bool makeDirectory(const std::string& dosPath) {
  if (resolveExisting(dosPath)) return true;
  std::string path = resolveForCreate(dosPath);
  while (!path.empty() && path.back() == '/') path.pop_back();
  // EEXIST counts as success, because the directory exists either way; the mode keeps other users
  // out.
  if (mkdir(path.c_str(), 0700) != 0) return errno == EEXIST;
  // Made by root for a service user: the user's next run takes it again.
  giveParentOwner(path);
  return true;
}

}  // namespace

bool keepMessageFile(const std::string& root, const PacketIdentity& id, const std::string& messageFile,
                     const std::vector<uint32_t>& unclaimed, std::vector<KeptMove>& moves) {
  // Only the directories are made now; the moves are recorded for the caller to carry out.
  const std::string dir = keptDirectory(root, id);
  if (!makeDirectory(root) || !makeDirectory(dir)) return false;
  // The directory part, with its separator; with no separator, npos+1 wraps to 0 and the prefix is
  // empty.
  const std::string from = messageFile.substr(0, messageFile.find_last_of("\\/") + 1);
  moves.push_back({messageFile, dir + leafOf(messageFile)});
  // Every non-directory index beside the message file moves with it.
  for (const DirEntry& e : findMatching(from + "*.NDX")) {
    if (!e.directory) moves.push_back({from + e.name, dir + e.name});
  }
  statusLine("! " + messageFile + " kept as " + dir + leafOf(messageFile) + " for conference # " +
             conferenceList(std::set<uint32_t>(unclaimed.begin(), unclaimed.end())) + " (no area yet)");
  return true;
}

bool keepPacketCopy(const std::string& root, const PacketIdentity& id, const std::string& packet,
                    const std::vector<uint32_t>& unclaimed, std::vector<KeptMove>& moves) {
  const std::string dir = keptDirectory(root, id);
  if (!makeDirectory(root) || !makeDirectory(dir)) return false;
  const std::string copy = dir + leafOf(packet);
  auto from = resolveExisting(packet);
  // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open of a FIFO from
  // waiting.
  int in = from ? open(from->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  if (in < 0) {
    if (!from) errno = ENOENT;
    return false;
  }
  OutputFile out;
  uint64_t copied = 0;
  bool ok = out.create(copy) && copyFileBytes(in, out.fd(), &copied);
  out.wrote(copied);
  // Saved before close can change errno.
  int err = errno;
  close(in);
  // On disk under a name of its own; it takes the packet's name when the
  // packet counts as converted, so a kept copy is always one of a packet
  // the ledger noted.
  const std::string staged = dir + kKeptStagePrefix + leafOf(packet);
  // The data reaches the disk before the copy takes its staged name.
  ok = ok && fdatasync(out.fd()) == 0 && out.moveTo(resolveForCreate(staged));
  if (!ok) {
    if (err) errno = err;
    return false;
  }
  // The staged copy takes the packet's name only when the caller carries out this move.
  moves.push_back({staged, copy});
  statusLine("! " + packet + " kept as " + copy + " for conference # " +
             conferenceList(std::set<uint32_t>(unclaimed.begin(), unclaimed.end())) + " (no area yet)");
  return true;
}

std::vector<KeptInput> keptToTakeAgain(const PacketLedger& ledger, const std::string& ledgerName,
                                       const std::string& root, const std::string& pattern,
                                       const std::set<uint32_t>& withArea) {
  std::vector<KeptInput> wanted;
  // Without a kept root there is nothing to take again.
  if (!resolveExisting(root)) return wanted;
  for (const DirEntry& e : findMatching(root + "/*")) {
    if (!e.directory || e.link || e.name == "." || e.name == "..") continue;
    const std::string dir = root + "/" + e.name + "/";
    // A copy whose packet never came to count as converted is nobody's.
    deleteMatching(dir + kKeptStagePrefix + "*");
    std::string file;
    // If several files match, the last one listed is used.
    for (const DirEntry& f : findMatching(dir + pattern)) {
      if (f.regular && !f.link && !f.directory) file = dir + f.name;
    }
    PacketIdentity id;
    if (file.empty() || !identifyPacket(file, id)) {
      // rmdir fails on a directory that is not empty, so a directory that still has files stays.
      removeKeptDirectoryIfEmpty(dir);
      continue;
    }
    // Unclaimed conferences count only while the ledger still holds the packet as consumed.
    const std::vector<uint32_t> left = ledger.consumed(id) ? ledger.unclaimed(id) : std::vector<uint32_t>{};
    if (left.empty()) {
      // The ledger no longer waits for it (it has forgotten the packet, a
      // newer one took its place): kept no longer.
      statusLine("! " + file + " deleted: " + ledgerName + " waits for none of its conferences any more");
      for (const DirEntry& f : findMatching(dir + "*")) {
        if (!f.directory) deleteFile(dir + f.name);
      }
      removeKeptDirectoryIfEmpty(dir);
      continue;
    }
    // A directory is wanted once, as soon as any of its left conferences has an area.
    for (uint32_t c : left) {
      if (withArea.count(c)) {
        wanted.push_back({dir, file});
        break;
      }
    }
  }
  return wanted;
}

void removeKeptDirectoryIfEmpty(const std::string& directory) {
  if (auto path = resolveExisting(directory)) rmdir(path->c_str());
}

bool openQwkPacket(QwkIntakeRun& run, const std::string& packet, const std::string& workDir,
                   const std::string& messageLeaf, PacketIdentity& identity, uint32_t& damaged,
                   const QwkPacketSteps& steps) {
  const std::string messageFile = workDir + messageLeaf;
  const QwkIntake intake{packet,
                         messageFile,
                         workDir,
                         steps.members,
                         steps.swapName,
                         steps.doneText,
                         steps.missingText,
                         steps.messageFileNeeded,
                         areaConferences(steps.conferenceOf),
                         run.keptRoot,
                         run.taken};
  const Intake taken = takeQwkPacket(run.ledger, intake, identity, run.again);
  if (taken == Intake::kDoneBefore) return false;
  run.takenAgain = taken == Intake::kTakenAgain;
  if (steps.taken) steps.taken();
  // Fresh indexes are rebuilt with "$$$$" names; without indexes they are built for the configured
  // user; otherwise the existing ones are completed.
  if (steps.freshIndexes) {
    // The generator would add to indexes left there.
    deleteMatching(workDir + "*.NDX");
    damaged += generateIndexes(messageFile, "$$$$", "$$$$");
  } else if (!fileExists(workDir + "*.NDX")) {
    if (steps.makingIndexes) steps.makingIndexes();
    damaged += generateIndexes(messageFile, config().userName(), config().userName());
  } else {
    // The packet's own indexes may leave messages out: those are added.
    damaged += completeIndexes(messageFile);
  }
  // Claims belong to one packet and are cleared for each one.
  run.claims.clear();
  if (!run.messages.open(messageFile)) {
    statusLine("! Error occured on reading " + messageLeaf);
    steps.stop(1);
  }
  // What the first conversion took is not converted again, whatever index
  // lists it.
  if (run.takenAgain) {
    // A positive bodyLimit bounds the scan; otherwise the whole message file is scanned.
    const int32_t limit = steps.bodyLimit > 0 ? steps.bodyLimit : int32_t(run.messages.fileBlocks());
    // Claiming every conference except those left before means only previously unclaimed ones are
    // converted again.
    claimConferencesOtherThan(workDir, run.messages, run.claims, run.again.leftBefore, limit);
  }
  return true;
}

void keepOrLetGo(QwkIntakeRun& run, const PacketIdentity& identity, const std::vector<uint32_t>& unclaimed,
                 const std::string& packet, const std::string& messageFile, std::vector<std::string>& inputsDone,
                 void (*stop)(int)) {
  bool kept = true;
  if (!runState().noCompress) {
    // A kept input with nothing left unclaimed goes with the commit; a fresh packet with
    // conferences still unclaimed gets a kept copy.
    if (run.fromKept && unclaimed.empty()) inputsDone.push_back(packet);
    if (!run.fromKept && !unclaimed.empty()) {
      kept = keepPacketCopy(run.keptRoot, identity, packet, unclaimed, run.keptMoves);
    }
  } else if (unclaimed.empty()) {
    // The message file is the only copy of its mail: it goes only with
    // the commit.
    inputsDone.push_back(messageFile);
    inputsDone.push_back(messageFile.substr(0, messageFile.find_last_of("\\/") + 1) + "*.NDX");
  } else if (!run.fromKept) {
    kept = keepMessageFile(run.keptRoot, identity, messageFile, unclaimed, run.keptMoves);
  }
  if (!kept) {
    // errno here is whatever the failed keep left.
    statusLine("! Unable to write " + keptDirectory(run.keptRoot, identity) + ": " + strerror(errno));
    stop(1);
  }
}

bool takeKeptInputs(QwkIntakeRun& run, std::string& workDir, const std::string& messageLeaf,
                    const std::string& packetPattern, const std::string& ownPackets,
                    const std::function<uint32_t(const AreaRecord&)>& conferenceOf,
                    const std::function<void(const KeptInput&)>& convertInput) {
  const bool noCompress = runState().noCompress;
  const std::string ownWorkDir = workDir;
  const auto kept = keptToTakeAgain(run.ledger, run.ledgerName, run.keptRoot, noCompress ? messageLeaf : packetPattern,
                                    areaConferences(conferenceOf));
  for (const KeptInput& k : kept) {
    // In /NS runs the conversion reads from the kept directory through the caller's `workDir`,
    // which is restored below.
    if (noCompress) workDir = k.directory;
    run.fromKept = true;
    convertInput(k);
  }
  workDir = ownWorkDir;
  run.fromKept = false;
  // True when nothing was kept or the run's own input is still there to convert.
  return kept.empty() || fileExists(noCompress ? workDir + messageLeaf : ownPackets);
}

std::vector<std::string> hostQwkPackets(std::string_view id, bool multi) {
  const std::string base = config().qwkDir() + std::string(id);
  // A single-packet or /NS run looks only at <id>.QWK; otherwise every non-directory entry
  // matching <id>.QW* is listed.
  if (!multi || runState().noCompress) return {base + ".QWK"};
  // Listed first: the list must not change under the loop that takes them.
  std::vector<std::string> packets;
  for (const DirEntry& e : findMatching(base + ".QW*")) {
    if (!e.directory) packets.push_back(config().qwkDir() + e.name);
  }
  return packets;
}

}  // namespace carrack
