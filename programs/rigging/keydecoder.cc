/*
 * Turns the bytes that a read callback delivers into key codes. next() takes bytes through
 * readRaw, which first serves bytes pushed back into pending_ and only then calls the callback. An
 * ESC hands control to decodeEscape, which gathers the rest under a short timeout, tries the
 * terminal's own sequences_ first and then parses the common CSI and SS3 forms. Bytes from 128
 * upward go to decodeUtf8 when utf8_ is set, and the decoded code point is mapped back to a code
 * page 437 byte. Anything unrecognised yields kSkip, which next() drops before reading on.
 */
#include "programs/rigging/keydecoder.h"

#include <array>
#include <vector>

#include "core/text/cp437.h"

namespace carrack {
namespace {

// It is -3 so it cannot be mistaken for kNone (-1) or kGone (-2) from the callback.
constexpr int kSkip = -3;  // a sequence that means no key of ours

// Code point to code page 437, for text typed on a UTF-8 terminal.
int cp437Of(char32_t cp) {
  // The reverse table is built once, on the first call. The loop runs from 255 down to 128, so
  // when two bytes share a glyph the lower byte is written last and wins.
  static const std::map<char32_t, uint8_t> table = [] {
    std::map<char32_t, uint8_t> t;
    for (int b = 255; b >= 128; --b) t[cp437Glyph(uint8_t(b))] = uint8_t(b);
    return t;
  }();
  // ASCII needs no table and passes through unchanged.
  if (cp < 128) return int(cp);
  auto it = table.find(cp);
  return it == table.end() ? kSkip : it->second;
}

// The keys of "ESC [ n ~" (and rxvt's "ESC [ n ^" with Ctrl).
int tildeKey(int n) {
  switch (n) {
    case 1: case 7: return keys::home;
    case 2: return keys::ins;
    case 3: return keys::del;
    case 4: case 8: return keys::end;
    case 5: return keys::pgUp;
    case 6: return keys::pgDn;
    // For example, n = 11 gives F1 and 15 gives F5; 16 is not a key, so 17 gives F6 and 21 gives
    // F10.
    case 11: case 12: case 13: case 14: case 15: return keys::f(n - 10);
    case 17: case 18: case 19: case 20: case 21: return keys::f(n - 11);
    default: return kSkip;
  }
}

// These are the final letters of the CSI and SS3 forms; "ESC O P" reaches 'P' and gives F1.
int letterKey(char c) {
  switch (c) {
    case 'A': return keys::up;
    case 'B': return keys::down;
    case 'C': return keys::right;
    case 'D': return keys::left;
    case 'H': return keys::home;
    case 'F': return keys::end;
    case 'P': return keys::f(1);
    case 'Q': return keys::f(2);
    case 'R': return keys::f(3);
    case 'S': return keys::f(4);
    default: return kSkip;
  }
}

// A key with no Ctrl variant comes back unchanged, so Ctrl+Up is reported as Up.
int withCtrl(int key) {
  switch (key) {
    case keys::home: return keys::ctrlHome;
    case keys::end: return keys::ctrlEnd;
    case keys::pgUp: return keys::ctrlPgUp;
    case keys::pgDn: return keys::ctrlPgDn;
    case keys::left: return keys::ctrlLeft;
    case keys::right: return keys::ctrlRight;
    default: return key;
  }
}

}  // namespace

KeyDecoder::KeyDecoder(std::function<int(int)> readByte, bool utf8) : readByte_(std::move(readByte)), utf8_(utf8) {}

// Only sequences of two or more bytes that start with ESC are stored, because decodeEscape looks
// them up only after an ESC. The same bytes added again replace the earlier code.
void KeyDecoder::addSequence(const std::string& bytes, KeyCode code) {
  if (bytes.size() > 1 && bytes[0] == '\x1b') sequences_[bytes] = code;
}

const std::map<std::string, KeyCode>& KeyDecoder::capabilities() {
  static const std::map<std::string, KeyCode> caps = {
      {"kf1", keys::f(1)},   {"kf2", keys::f(2)},   {"kf3", keys::f(3)},      {"kf4", keys::f(4)},
      {"kf5", keys::f(5)},   {"kf6", keys::f(6)},   {"kf7", keys::f(7)},      {"kf8", keys::f(8)},
      {"kf9", keys::f(9)},   {"kf10", keys::f(10)}, {"khome", keys::home},    {"kend", keys::end},
      {"kpp", keys::pgUp},   {"knp", keys::pgDn},   {"kcuu1", keys::up},      {"kcud1", keys::down},
      {"kcub1", keys::left}, {"kcuf1", keys::right}, {"kich1", keys::ins},    {"kdch1", keys::del},
      {"kHOM5", keys::ctrlHome}, {"kEND5", keys::ctrlEnd}, {"kPRV5", keys::ctrlPgUp}, {"kNXT5", keys::ctrlPgDn},
      {"kLFT5", keys::ctrlLeft}, {"kRIT5", keys::ctrlRight},
  };
  return caps;
}

// Pushed-back bytes are returned without waiting and ignore the timeout.
int KeyDecoder::readRaw(int timeoutMs) {
  if (!pending_.empty()) {
    int b = pending_.front();
    pending_.pop_front();
    return b;
  }
  return readByte_(timeoutMs);
}

int KeyDecoder::next(int timeoutMs) {
  for (;;) {
    int b = readRaw(timeoutMs);
    // Both kNone and kGone go straight to the caller.
    if (b < 0) return b;
    int key;
    if (b == 27) {
      key = decodeEscape();
    } else if (b == 127) {
      key = keys::backspace;
    } else if (b >= 128) {
      // Without UTF-8 the byte itself is the code page 437 character that was typed.
      key = utf8_ ? decodeUtf8(b) : b;
    } else {
      key = b;
    }
    // After a skipped sequence the timeout starts again, so a single call can wait longer than
    // timeoutMs.
    if (key != kSkip) return key;
  }
}

int KeyDecoder::decodeEscape() {
  // A lone Esc is told apart from the start of a sequence only by whether another byte arrives
  // within kSequenceMs.
  int b = readRaw(kSequenceMs);
  if (b < 0) return keys::esc;  // Esc on its own
  if (b == 27) {
    // The second ESC is pushed back, so the next call decodes it as its own Esc and neither press
    // is lost.
    pending_.push_front(27);  // Esc pressed twice
    return keys::esc;
  }
  // After ESC, any byte other than '[' or 'O' is Alt plus that byte; only r, i and d (either case)
  // mean anything here.
  if (b != '[' && b != 'O') {
    // Alt as an ESC prefix.
    switch (b) {
      case 'r': case 'R': return keys::altR;
      case 'i': case 'I': return keys::altI;
      case 'd': case 'D': return keys::altD;
      default: return kSkip;
    }
  }
  std::string seq = "\x1b";
  seq += char(b);
  // Bytes are collected until a final byte in 0x40..0x7E, a '$', more than 16 bytes, or a timeout.
  for (;;) {
    int c = readRaw(kSequenceMs);
    if (c < 0) break;
    seq += char(c);
    // In "ESC [ [" the third '[' lies in the final range and would stop the scan; continuing
    // instead lets "ESC [ [ A" arrive whole.
    if (seq.size() == 3 && seq[1] == '[' && c == '[') continue;  // the Linux console's F1..F5
    if ((c >= 0x40 && c <= 0x7E) || c == '$' || seq.size() > 16) break;
  }
  // A sequence from the terminal's description overrides every generic interpretation below.
  auto known = sequences_.find(seq);
  if (known != sequences_.end()) return known->second;
  // For example, "ESC [" followed by a timeout has nothing left to parse.
  if (seq.size() < 3) return kSkip;
  char final = seq.back();
  if (seq.size() == 4 && seq[1] == '[' && seq[2] == '[') {
    return final >= 'A' && final <= 'E' ? keys::f(final - 'A' + 1) : kSkip;
  }
  std::vector<int> params;
  int value = -1;
  // Only digits and ';' may sit between the introducer and the final byte; anything else, such as
  // '?', rejects the sequence.
  for (size_t i = 2; i + 1 < seq.size(); ++i) {
    char c = seq[i];
    if (c >= '0' && c <= '9') {
      // value is -1 until a digit arrives, so an empty parameter such as in "ESC [ ; 5 C" counts
      // as 0.
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      // Capping each parameter at four digits keeps the int from overflowing on a long digit run.
      if (value > 9999) return kSkip;
    } else if (c == ';') {
      params.push_back(value < 0 ? 0 : value);
      value = -1;
    } else {
      return kSkip;
    }
  }
  // Worked example: "ESC [ 1 ; 5 C" gives params {1, 5} and modifier 5; (5 - 1) & 4 is nonzero, so
  // Ctrl is set and right becomes ctrlRight.
  if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
  int modifier = params.size() > 1 ? params[1] : 1;
  bool ctrl = modifier > 1 && ((modifier - 1) & 4) != 0;
  int key;
  // "ESC [ 5 ~" gives pgUp, and rxvt's "ESC [ 5 ^" gives ctrlPgUp through the forced Ctrl.
  if (final == '~' || final == '^' || final == '$') {
    key = tildeKey(params.empty() ? 0 : params[0]);
    if (final == '^') ctrl = true;
  } else {
    key = letterKey(final);
  }
  if (key == kSkip) return kSkip;
  return ctrl ? withCtrl(key) : key;
}

int KeyDecoder::decodeUtf8(int first) {
  // The lead byte sets the length; a stray continuation byte (0x80..0xBF) gives 0 and is skipped.
  int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  if (length == 0 || first >= 0xF8) return kSkip;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t cp = char32_t(first & (0x3F >> (length - 1)));
  for (int i = 1; i < length; ++i) {
    int c = readRaw(kSequenceMs);
    if (c < 0) return kSkip;
    if ((c & 0xC0) != 0x80) {
      // A byte that is not a continuation is pushed back to begin the next key, so it is not
      // swallowed.
      pending_.push_front(c);
      return kSkip;
    }
    cp = (cp << 6) | char32_t(c & 0x3F);
  }
  // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 before the code page lookup.
  return cp437Of(cp);
}

}  // namespace carrack
