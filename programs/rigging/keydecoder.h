// Turns the bytes a terminal sends into key codes: the sequences of the
// terminal's description first, then the variants terminals commonly send
// (xterm, tmux, rxvt, the Linux console), Alt as an ESC prefix, UTF-8 typed
// text back into code page 437.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "programs/rigging/keycode.h"

namespace carrack {

class KeyDecoder {
 public:
  // Results of next() besides a key code.
  static constexpr int kNone = -1;  // no key within the time
  static constexpr int kGone = -2;  // end of input (hang-up)

  // `readByte(timeoutMs)` gives the next byte, kNone when none came within
  // the time (negative time: wait for ever), kGone at end of input.
  // `utf8`: bytes from 128 on are UTF-8 text, else code page 437 as typed.
  KeyDecoder(std::function<int(int)> readByte, bool utf8);

  // Sequences of the terminal's description, taken before the common ones.
  void addSequence(const std::string& bytes, KeyCode code);
  // The key capabilities of a terminal description and their codes.
  static const std::map<std::string, KeyCode>& capabilities();

  // The next key, kNone or kGone. Sequences it does not know are skipped.
  int next(int timeoutMs);

  // How long the rest of an escape sequence may take to arrive.
  static constexpr int kSequenceMs = 60;

 private:
  int readRaw(int timeoutMs);
  int decodeEscape();
  int decodeUtf8(int first);
  std::function<int(int)> readByte_;
  bool utf8_;
  std::deque<int> pending_;
  std::map<std::string, KeyCode> sequences_;
};

}  // namespace carrack
