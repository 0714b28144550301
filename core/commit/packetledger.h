// core/commit: the room of commits: outputs made whole, inputs consumed once, locks.
// What a converter remembers across runs, beside the host's area file: the
// packets it has consumed (so a packet left where it lies is not converted
// twice) and how far the packet in hand has come (so a run stopped early is
// resumed where it stopped, without converting a message twice).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// A packet by its content: the same bytes are the same packet, whatever
// its name or time.
struct PacketIdentity {
  uint64_t hash = 0;
  uint64_t size = 0;
  bool operator==(const PacketIdentity&) const = default;
};

// Reads the whole file once. False when it cannot be read.
bool identifyPacket(std::string_view dosPath, PacketIdentity& identity);
// The same for a file open on `fd`, read from its start.
bool identifyOpenFile(int fd, PacketIdentity& identity);

// Where the packet in hand stands: the area record being worked on, the
// messages of it done, and the last message handed to the area (by the
// inode it was written with) that may or may not have reached its name.
struct PacketProgress {
  uint32_t area = 0;
  uint32_t done = 0;
  bool pending = false;
  uint64_t pendingInode = 0;
  uint32_t pendingSize = 0;
  bool indexesMade = false;  // the indexes in the work directory are ours
  bool again = false;        // a packet consumed before, taken again for conferences now claimed
};

class PacketLedger {
 public:
  PacketLedger() = default;
  ~PacketLedger();
  PacketLedger(const PacketLedger&) = delete;
  PacketLedger& operator=(const PacketLedger&) = delete;

  // Opens the ledger, making it when missing. False with errno.
  bool open(std::string_view dosPath);
  void close();

  // True when the packet was consumed by an earlier run.
  bool consumed(const PacketIdentity& id) const;

  // Starts on `id` (`again`: a packet consumed before, taken again for the
  // conferences it left unclaimed): when the ledger was working on the same
  // packet the same way, the progress it had is returned (`resumed` true);
  // otherwise it starts from nothing, and `dropped` tells that another
  // packet was left unfinished.
  PacketProgress begin(const PacketIdentity& id, bool& resumed, bool& dropped, bool again = false);

  // One write each; false when it fails.
  bool setIndexesMade();
  bool setPending(uint32_t area, uint32_t done, uint64_t inode, uint32_t size);
  bool setArea(uint32_t area);  // area `area`, nothing done in it yet

  // The packet is wholly converted: remembered as consumed, nothing in hand.
  bool finish();
  // Remembers `id` as consumed, leaving what is in hand alone.
  bool remember(const PacketIdentity& id);
  // Remembers `id` as consumed and lets it go when it is the one in hand.
  bool consume(const PacketIdentity& id);

  // The conferences a consumed packet left unclaimed (no area took them),
  // in ascending order: what a later run may still take from it.
  std::vector<uint32_t> unclaimed(const PacketIdentity& id) const;
  // Makes `conferences` the whole list of `id` (empty: none), so writing
  // it again changes nothing. When the table is full, the lists of the
  // packets consumed longest ago make room. False with errno.
  bool setUnclaimed(const PacketIdentity& id, const std::vector<uint32_t>& conferences);

 private:
  bool writeAt(uint64_t offset, const void* bytes, size_t size);
  bool addToRing(const PacketIdentity& id);
  bool writeCurrent();
  bool loadUnclaimed() const;
  bool writeUnclaimedSlot(uint32_t slot);
  static constexpr uint32_t kRing = 256;
  // The unclaimed table, after the ring: older versions read no further
  // than the ring and never write there.
  struct UnclaimedSlot {
    PacketIdentity id;  // {0, 0}: free
    uint32_t conference = 0;
  };
  static constexpr uint32_t kUnclaimedSlots = 4096;
  mutable bool unclaimedLoaded_ = false;  // read when first asked for
  mutable std::vector<UnclaimedSlot> unclaimed_;
  int fd_ = -1;
  PacketIdentity current_;
  PacketProgress progress_;
  uint32_t ringNext_ = 0;
  uint32_t ringCount_ = 0;
  PacketIdentity ring_[kRing];
};

}  // namespace carrack
