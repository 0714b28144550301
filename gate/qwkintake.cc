#include "gate/qwkintake.h"

#include "core/config/config.h"
#include "core/files/filehelpers.h"
#include "core/frame/runframe.h"
#include "core/host/dirsearch.h"
#include "core/run/packetfetch.h"

namespace carrack {
namespace {

std::string leafOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Intake takeQwkPacket(const PacketLedger& ledger, const QwkIntake& intake, PacketIdentity& identity) {
  // Whatever an earlier run left in the work directory is not this
  // packet's: its indexes would be taken for the packet's own.
  auto clear = [&] {
    deleteFile(intake.messageFile);
    deleteMatching(intake.workDir + "*.NDX");
  };
  if (!runState().noCompress) {
    if (!fileExists(intake.packet)) {
      if (!intake.missingText.empty()) {
        statusLine(intake.missingText + intake.packet);
        clear();
        haltRun(1);
      }
    } else if (identifyPacket(intake.packet, identity) && ledger.consumed(identity)) {
      statusLine(intake.doneText + intake.packet);
      return Intake::kDoneBefore;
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
  if (!identifyPacket(intake.messageFile, identity)) {
    if (!intake.messageFileNeeded) return Intake::kTaken;
    statusLine("! Error occured on reading " + leafOf(intake.messageFile));
    stopRun(1);
  }
  if (!ledger.consumed(identity)) return Intake::kTaken;
  statusLine(intake.doneText + intake.messageFile);
  clear();
  return Intake::kDoneBefore;
}

std::vector<std::string> hostQwkPackets(std::string_view id, bool multi) {
  const std::string base = config().qwkDir() + std::string(id);
  if (!multi || runState().noCompress) return {base + ".QWK"};
  // Listed first: the list must not change under the loop that takes them.
  std::vector<std::string> packets;
  for (const DirEntry& e : findMatching(base + ".QW*")) {
    if (!e.directory) packets.push_back(config().qwkDir() + e.name);
  }
  return packets;
}

}  // namespace carrack
