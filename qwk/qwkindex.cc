/*
 * Names conference index files, finds a directory's index files whose conference is not claimed,
 * and reads block numbers out of one index record by record. ConferenceIndex holds an open handle
 * and a buffer of up to 512 five-byte records. next refills that buffer when it is used up and
 * decodes each record's first bytes as MSBIN. open or openFile must come before next, and each
 * open closes any earlier handle first.
 */
#include "qwk/qwkindex.h"

#include "core/files/dosfile.h"
#include "core/host/dirsearch.h"

namespace carrack {

std::string indexFileName(uint32_t conference) { return indexFileName(std::to_string(conference)); }

std::string indexFileName(std::string_view stem) {
  std::string name(stem);
  while (name.size() < 3) name.insert(name.begin(), '0');
  return name + ".NDX";
}

std::vector<UnclaimedIndex> unclaimedIndexes(std::string_view directory, const std::set<uint32_t>& claimed) {
  std::vector<UnclaimedIndex> out;
  for (const DirEntry& e : findMatching(std::string(directory) + "*.NDX")) {
    if (e.directory) continue;
    std::string stem = e.name.substr(0, e.name.find('.'));
    // Only stems of 1 to 9 digits pass, so stoul cannot throw and the value fits in 32 bits;
    // PERSONAL.NDX is skipped here.
    if (stem.empty() || stem.size() > 9 || stem.find_first_not_of("0123456789") != std::string::npos) continue;
    uint32_t conference = uint32_t(std::stoul(stem));
    if (claimed.count(conference)) continue;
    // Counts whole records only: a 12-byte file counts 2.
    out.push_back({conference, e.size / 5});
  }
  return out;
}

ConferenceIndex::~ConferenceIndex() { close(); }

bool ConferenceIndex::open(std::string_view directory, uint32_t conference) {
  return openFile(std::string(directory) + indexFileName(conference));
}

bool ConferenceIndex::openFile(std::string_view path) {
  // Releases any earlier handle and resets the buffer counters before reopening.
  close();
  handle_ = dosOpen(path, kDosRead);
  return handle_ >= 0;
}

bool ConferenceIndex::next(int32_t& blockNumber) {
  if (handle_ < 0) return false;
  if (index_ >= count_) {
    // Refill; a partial record left at the end of the file is not counted.
    uint32_t got = 0;
    // dosRead may return fewer bytes than asked, so reading goes on until the buffer is full or a
    // read returns zero or an error.
    while (got < sizeof buffer_) {
      int n = dosRead(handle_, buffer_ + got, uint16_t(sizeof buffer_ - got));
      if (n <= 0) break;
      got += uint32_t(n);
    }
    // For example, 13 bytes read give 2 records, and the 3 leftover bytes are ignored.
    count_ = got / 5;
    index_ = 0;
    if (count_ == 0) return false;
  }
  blockNumber = decodeMsbin(buffer_ + index_ * 5);
  ++index_;
  return true;
}

void ConferenceIndex::close() {
  if (handle_ >= 0) dosClose(handle_);
  handle_ = -1;
  count_ = 0;
  index_ = 0;
}

}  // namespace carrack
