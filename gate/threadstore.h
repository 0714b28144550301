// What the gateway remembers of the messages it brings from FidoNet into
// QWK: per conference and QWK message number the MSGID the message came
// with, so that a reply naming it by its reference number can carry its
// REPLY. A ring of fixed-size entries beside the area file
// (<BBS_ID>.THR); when it is full the oldest entries go first.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace carrack {

// BBS_ID + ".THR".
std::string threadStoreName(std::string_view bbsId);

class ThreadStore {
 public:
  static constexpr uint32_t kEntries = 8192;
  // The largest QWK message number (seven digits); the count starts again
  // at 1 after it.
  static constexpr uint32_t kLastNumber = 9999999;

  ThreadStore() = default;
  ~ThreadStore();
  ThreadStore(const ThreadStore&) = delete;
  ThreadStore& operator=(const ThreadStore&) = delete;

  // Opens the store for writing, making it when missing. False with errno.
  bool open(std::string_view dosPath);

  // The QWK message number of the next message written: 1 to 9,999,999,
  // running on across runs, so a number names one message for as long as
  // the ring remembers it.
  uint32_t takeNumber();

  // Remembers the MSGID of message `number` of `conference` (empty for a
  // message without one, so that no older entry of that number answers
  // for it). False with errno.
  bool remember(uint16_t conference, uint32_t number, std::string_view msgid);

  // Writes where the ring and the count stand, synced: before the messages
  // reach a reader. False with errno.
  bool save();

  // Reads the whole store for lookups; a missing store is an empty one.
  // False with errno when it exists and cannot be read.
  bool load(std::string_view dosPath);
  // The MSGID of a message; empty when it is not remembered.
  std::string msgidOf(uint16_t conference, uint32_t number) const;

 private:
  int fd_ = -1;
  uint32_t nextSlot_ = 0;
  uint32_t nextNumber_ = 1;
  std::unordered_map<uint64_t, std::string> known_;
};

}  // namespace carrack
