// The dupe base of a host: the messages already imported or converted
// toward their destination, remembered by a key (the MSGID where the
// message has one, else a hash of its header fields and text), so that a
// message sent again in a new packet (a resend after a failed upload, an
// overlapping scan) is skipped. A ring of a configured number of keys
// beside the area file (<BBS_ID>.DUP): when it is full the oldest go.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gate/keytable.h"
#include "qwk/qwkheader.h"

namespace carrack {

// BBS_ID + ".DUP".
std::string dupeBaseName(std::string_view bbsId);

// The number of keys a dupe base keeps when the configuration says 0.
constexpr uint32_t kDefaultDupeBaseSize = 20000;
// The most it keeps, whatever the configuration says (8 MB of keys).
constexpr uint32_t kMaxDupeBaseSize = 1000000;

// The key of a message: its area tag and MSGID when it has one; else its
// area tag, names, subject, date and text.
uint64_t dupeKey(std::string_view areaTag, std::string_view msgid, std::string_view from, std::string_view to,
                 std::string_view subject, std::string_view dateTime, std::string_view text);

// The key of a QWK or REP message of the area tagged `areaTag`, from its
// header and raw body: the MSGID kludge line of its text ("@MSGID: " or
// "\x01MSGID: ", among the kludge and long-field header lines before its
// first line of text) when it has one, else its names,
// subject, date, time and text (trailing blanks, NULs and line ends of the
// last block left out).
uint64_t qwkDupeKey(std::string_view areaTag, const QwkMessageHeader& header, std::string_view body);

// The MSGID of a QWK text as the key takes it; empty when it has none.
std::string qwkTextMsgid(std::string_view body);

// "! Duplicate message skipped: " + area + ", from " + sender + ", " + subject.
std::string duplicateLine(std::string_view area, std::string_view from, std::string_view subject);

// The same line for a QWK or REP message: its sender as a person's name,
// its subject trimmed.
std::string qwkDuplicateLine(std::string_view areaTag, const QwkMessageHeader& header);

class DupeBase {
 public:
  // Reads the base; a missing one is empty, one of another size keeps its
  // newest keys. False with errno when it exists and cannot be read.
  bool load(std::string_view dosPath, uint32_t size);

  // True when the key is remembered (from an earlier run or this one);
  // otherwise remembers it and returns false.
  bool seenOrAdd(uint64_t key);
  // True when the key is remembered; remembers nothing.
  bool remembers(uint64_t key) const { return known_.find(key) != nullptr; }

  // Keys added in this run.
  uint32_t added() const { return added_; }

  // The whole file as it is to be written.
  std::string bytes() const;

 private:
  uint32_t size_ = kDefaultDupeBaseSize;
  uint32_t next_ = 0;
  std::vector<uint64_t> ring_;  // size_ keys once full
  KeyTable known_;
  uint32_t added_ = 0;
};

}  // namespace carrack
