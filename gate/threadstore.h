// What the gateway remembers of the messages it passes between QWK and
// FidoNet: per conference and QWK message number the MSGID the message
// carries in FidoNet, so that a reply naming it by its reference number can
// carry its REPLY. A ring of fixed-size entries beside the area file; when
// it is full the oldest entries go first.
//
// Two stores per host, since two sides number the messages: <BBS_ID>.THR
// for the messages BALLAST numbers itself (read by TRAWLER), <BBS_ID>.THH
// for the host's messages by the host's numbers (CORSAIR and DRYDOCK write
// and read it).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "gate/keytable.h"

namespace carrack {

// BBS_ID + ".THR".
std::string threadStoreName(std::string_view bbsId);
// BBS_ID + ".THH".
std::string hostThreadStoreName(std::string_view bbsId);

// The number a QWK number field holds (message or reference number):
// its digits after leading blanks; 0 when there are none or they run past
// the seven digits a QWK number has.
uint32_t qwkNumberOf(std::string_view field);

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
  // for it; a MSGID too long for an entry counts as none, since a cut one
  // would name another message). False with errno.
  bool remember(uint16_t conference, uint32_t number, std::string_view msgid);

  // Writes where the ring and the count stand, synced: before the messages
  // reach a reader. False with errno.
  bool save();

  // Reads the whole store for lookups; a missing store is an empty one.
  // False with errno when it exists and cannot be read.
  bool load(std::string_view dosPath);
  // The MSGID of a message; empty when it is not remembered.
  std::string msgidOf(uint16_t conference, uint32_t number) const;
  // The number of the message of `conference` remembered with `msgid`
  // (the newest, while its number still names it); 0 when there is none.
  uint32_t numberOf(uint16_t conference, std::string_view msgid) const;

  // For a program that commits the store together with its output (the
  // file is never written here): after load, remembers in memory, answered
  // by msgidOf at once, with the rules of remember.
  void note(uint16_t conference, uint32_t number, std::string_view msgid);
  // Entries noted since load.
  uint32_t noted() const { return noted_; }
  // The whole store as load read it with the noted entries: what is to be
  // put in place of the file.
  std::string bytes() const;

 private:
  int fd_ = -1;
  uint32_t nextSlot_ = 0;
  uint32_t nextNumber_ = 1;
  struct Entry {
    uint16_t conference;
    uint32_t number;
    std::string_view msgid;
  };
  Entry entryAt(uint32_t slot) const;
  // The lookups point at the newest entry of each key still in the ring.
  void index(uint32_t slot);
  void unindex(uint32_t slot);
  std::string ring_;  // the entries as load read them, and as noted since
  KeyTable slots_;         // conference and number
  KeyTable slotsByMsgid_;  // a hash of conference and MSGID
  uint32_t noted_ = 0;
};

}  // namespace carrack
