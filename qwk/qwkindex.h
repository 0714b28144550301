// Index files of a QWK packet: <conf>.NDX lists the header blocks of one
// conference's messages, PERSONAL.NDX those addressed to the reader. Each is
// nothing but 5-byte records in message file order.
#pragma once
#include <cstdint>
#include <string>
#include <set>
#include <string_view>
#include <vector>

#include "core/files/rawrecord.h"
#include "qwk/msbin.h"

namespace carrack {

struct QwkIndexRecord : RawRecord<5> {
  // 1-based header block in the message file, as MSBIN.
  int32_t blockNumber() const { return decodeMsbin(data()); }
  void setBlockNumber(int32_t block) {
    MsbinBytes b = encodeMsbin(block);
    for (size_t i = 0; i < 4; ++i) bytes[i] = b[i];
  }
  // The conference when below 256, else 0; readers ignore it.
  uint8_t conferenceByte() const { return u8(4); }
  void setConferenceByte(uint8_t v) { setU8(4, v); }
};

// The conference number, at least 3 digits with leading zeros, + ".NDX":
// 000.NDX, 012.NDX, 1234.NDX.
std::string indexFileName(uint32_t conference);
// The same from a conference number already in text form.
std::string indexFileName(std::string_view stem);
constexpr const char* kPersonalIndexName = "PERSONAL.NDX";

// The conference indexes in `directory` (not PERSONAL.NDX) whose number is
// not among `claimed`, each with its count of whole records: the
// conferences of a packet that no area takes.
struct UnclaimedIndex {
  uint32_t conference = 0;
  uint64_t messages = 0;
};
std::vector<UnclaimedIndex> unclaimedIndexes(std::string_view directory, const std::set<uint32_t>& claimed);

// The header blocks of one conference, read through its index file.
class ConferenceIndex {
 public:
  ConferenceIndex() = default;
  ~ConferenceIndex();
  ConferenceIndex(const ConferenceIndex&) = delete;
  ConferenceIndex& operator=(const ConferenceIndex&) = delete;

  // Opens `directory` + indexFileName(conference); `directory` is empty or
  // ends with its separator, as directory settings do. False when the index
  // cannot be opened: the conference has no messages.
  bool open(std::string_view directory, uint32_t conference);
  bool openFile(std::string_view path);
  // The block number of the next record; false after the last whole record.
  bool next(int32_t& blockNumber);
  void close();

 private:
  static constexpr uint32_t kBufferRecords = 512;
  int handle_ = -1;
  uint8_t buffer_[kBufferRecords * 5] = {};
  uint32_t count_ = 0;  // whole records in the buffer
  uint32_t index_ = 0;  // next record in the buffer
};

}  // namespace carrack
