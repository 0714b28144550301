// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// What a run owes its inputs once its output is in place (marks into the
// messages it sent, pointers to move, files to replace or delete), written
// down before the output is put in place and carried out after it. A run
// stopped in between leaves the list, and the next run finishes it when the
// output did get in place, or drops it when it did not: so the inputs are
// never consumed for an output that does not exist, and an output that
// does exist has its inputs consumed, however often runs are stopped.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/commit/outputfile.h"
#include "core/commit/packetledger.h"

namespace carrack {

class ConsumeJournal {
 public:
  ConsumeJournal() = default;
  ConsumeJournal(const ConsumeJournal&) = delete;
  ConsumeJournal& operator=(const ConsumeJournal&) = delete;

  // A failed step when the list is carried out: what, where, errno.
  using Failure = std::function<void(char kind, const std::string& path, int err)>;

  // Starts a new list that will live as `dosPath`. False with errno.
  bool begin(std::string_view dosPath);

  // Steps, carried out in this order. False with errno when the list
  // cannot take them.
  // Writes `bytes` at `offset` into the regular file `hostPath` when it is
  // still the file of inode `inode` (kind 'P').
  bool patch(const std::string& hostPath, uint64_t inode, uint32_t offset, std::string_view bytes);
  // Replaces the file with `bytes`, made whole aside (kind 'R').
  bool replace(std::string_view dosPath, std::string_view bytes);
  // Renames `from` over `to`; nothing when `from` is gone (kind 'N').
  bool renameOver(std::string_view fromDos, std::string_view toDos);
  // Deletes the regular file `hostPath` when it is still the file of inode
  // `inode`; nothing when it is gone (kind 'D').
  bool removeInput(const std::string& hostPath, uint64_t inode);
  // Remembers the packet as consumed in the ledger `ledgerDos` (kind 'C').
  bool consume(std::string_view ledgerDos, const PacketIdentity& packet);

  // Puts the list in place, not yet in force, naming the output it waits
  // for by its content. False with errno.
  bool seal(const PacketIdentity& output);
  // The output is in place: the list is in force. False with errno.
  bool commit();
  // Carries the list out and removes it; false when a step failed (each
  // failure goes to `failed`).
  bool apply(const Failure& failed);
  // Removes the list (the output did not get in place).
  void drop();

  // At the start of a run: a list in force is carried out (true); so is one
  // whose output `inPlace` finds in place all the same (the run was stopped
  // between the two). Any other is dropped (false).
  static bool recover(std::string_view dosPath, const std::function<bool(const PacketIdentity&)>& inPlace,
                      const Failure& failed, bool& allDone);

 private:
  bool add(char kind, uint64_t inode, uint32_t offset, std::string_view path, std::string_view data);
  bool flush();
  OutputFile file_;
  std::string hostPath_;
  std::string buffer_;
};

}  // namespace carrack
