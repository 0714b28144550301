// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// The intent of a commit: what a run owes its inputs once its output is in
// place (marks into the messages it sent, pointers to move, packets noted
// in a ledger, a bundle listed for sending, files to delete), written down
// before the output is put in place and carried out after it.
//
// The output is made under a name of the journal's own in its final
// directory (stage), the journal is sealed (one sync: the output's name
// and content identity and the steps are on disk), and one rename puts the
// output in place. That rename is the commit: the staged name is gone
// exactly when the output has appeared. A run stopped at any instant
// leaves the journal, and the next run (recover) finishes it when the
// staged name is gone, whether the output is still where it was put or a
// mailer has taken it away or another run has changed it since, and rolls
// it back (removes the staged output, consumes nothing) when it is not.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/commit/outputfile.h"
#include "core/commit/packetledger.h"

namespace carrack {

class ConsumeJournal {
 public:
  ConsumeJournal() = default;
  ~ConsumeJournal();
  ConsumeJournal(const ConsumeJournal&) = delete;
  ConsumeJournal& operator=(const ConsumeJournal&) = delete;

  // A failed step when the list is carried out: what, where, errno.
  using Failure = std::function<void(char kind, const std::string& path, int err)>;

  // Starts a new list that will live as `dosPath`. False with errno.
  bool begin(std::string_view dosPath);
  bool isOpen() const { return fd_ >= 0; }

  // Steps, carried out in the order given; a program gives its deletions
  // last. False with errno when the list cannot take them.
  // Writes `bytes` at `offset` into the regular file `hostPath` when it is
  // still the file of inode `inode` (kind 'P').
  bool patch(const std::string& hostPath, uint64_t inode, uint32_t offset, std::string_view bytes);
  // Replaces the file with `bytes`, made whole aside (kind 'R').
  bool replace(std::string_view dosPath, std::string_view bytes);
  // Renames `from` over `to`; nothing when `from` is gone (kind 'N').
  bool renameOver(std::string_view fromDos, std::string_view toDos);
  // Renames the host path `fromHost` over `toHost` as they are spelt, no
  // name looked up; nothing when `from` is gone (kind 'M').
  bool moveHostFile(const std::string& fromHost, const std::string& toHost);
  // Deletes the regular file `hostPath` when it is still the file of inode
  // `inode`, of the size and content time it has now; nothing when it is
  // gone (kind 'D').
  bool removeInput(const std::string& hostPath, uint64_t inode);
  // The same for the file at `dosPath` as it is now; nothing to note when
  // there is none (kind 'D').
  bool removeFile(std::string_view dosPath);
  // Remembers the packet as consumed in the ledger `ledgerDos`, and lets it
  // go when it is the ledger's packet in hand (kind 'C').
  bool consume(std::string_view ledgerDos, const PacketIdentity& packet);
  // Makes `conferences` the list of conferences the packet left unclaimed
  // in the ledger `ledgerDos` (kind 'U'); given before its consume step.
  bool unclaimed(std::string_view ledgerDos, const PacketIdentity& packet, const std::vector<uint32_t>& conferences);
  // Lists the output, by the name it took, in the flow file `flowDos`
  // (kind 'F'), through the handler given to onListOutput.
  bool listOutput(std::string_view flowDos);
  // How a flow file lists an output (the formats sit above this layer).
  using ListOutput = std::function<bool(const std::string& flowDos, const std::string& outputDos)>;
  static void onListOutput(ListOutput list);

  // The staged name of the output in the directory `dosDir`: what a file
  // of that name held is removed, and the journal is put in place naming
  // it, so a run stopped from here on has the staged file removed by the
  // next. Empty with errno when it cannot be.
  std::string stage(std::string_view dosDir);
  // The same, starting the staged file as a copy of the file `dosFrom`
  // when there is one (an archive that the archiver adds to).
  std::string stageCopyOf(std::string_view dosDir, std::string_view dosFrom);
  // The same for a file written whole by this run (not yet in place): it
  // takes the staged name. False with errno.
  bool stageFile(OutputFile& file);
  // A list may stage several files (each stage gives another name), to be
  // put in place by renameOver or moveHostFile steps after
  // commitWithoutOutput; a list never put in force has them all removed.
  // The host path of the (last) staged output, once staged.
  const std::string& stagedPath() const { return staged_; }

  // The file a step that failed was writing: the journal itself, or the
  // staged output (a copy that found no room, a sync that failed).
  const std::string& failedFile() const { return failed_.empty() ? hostPath_ : failed_; }

  // Writes down the output's identity (inode, size and content time: the
  // output is never read back) and the name it is to take (a DOS path),
  // and syncs the output and the journal. False with errno.
  bool seal(std::string_view finalDos);
  // The identity the output was sealed with (`hash` holds the content
  // time in nanoseconds).
  const PacketIdentity& outputIdentity() const { return identity_; }

  // Puts the staged output in place under the sealed name: `replacing` an
  // existing file of that name, or only when no file holds it (false with
  // errno EEXIST; seal again with another name and retry). From here the
  // list is owed. False with errno.
  bool putInPlace(bool replacing);

  // A list with no output of its own (the outputs were committed one by
  // one before): in force at once, after one sync. False with errno.
  bool commitWithoutOutput();

  // Carries the list out and removes it; false when a step failed (each
  // failure goes to `failed`).
  bool apply(const Failure& failed);
  // Removes the list and the staged output (the output did not get in
  // place).
  void drop();

  enum class Recovery { kNone, kCompleted, kRolledBack };
  // At the start of a run, under the host's lock: a list whose output was
  // put in place (or that has none) is carried out; any other is rolled
  // back with its staged output. `allDone` is false when a step failed. A
  // list still open in another process is waited for.
  static Recovery recover(std::string_view dosPath, const Failure& failed, bool& allDone);

 private:
  bool add(char kind, uint64_t inode, uint32_t offset, std::string_view path, std::string_view data);
  bool flush();
  bool nameJournal();
  bool setState(char state, bool sync);
  OutputFile file_;
  int fd_ = -1;
  bool named_ = false;
  std::string dosPath_;
  std::string hostPath_;
  std::string staged_;
  std::string final_;
  uint64_t stagedInode_ = 0;
  int stagedCount_ = 0;
  std::vector<std::string> allStaged_;
  PacketIdentity identity_;
  std::string buffer_;
  std::string failed_;
};

// A test hook of the commit steps: when CARRACK_KILL_AT names `step`
// ("staged", "sealed", "placed", "moved" (the first move of a list done),
// "consumed", "applied"), the process stops
// itself with SIGKILL there, as a power cut or an OOM kill would stop it.
void commitStep(std::string_view step);

}  // namespace carrack
