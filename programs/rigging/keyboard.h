// Where keys come from: the terminal, or a script in tests. getKey keeps the
// desktop's clock current while it waits.
#pragma once
#include <deque>
#include <stdexcept>
#include <vector>

#include "programs/rigging/keycode.h"
#include "programs/rigging/keydecoder.h"

namespace carrack {

class KeySource {
 public:
  // Results of nextKey besides a key code.
  static constexpr int kNone = -1;      // nothing within the time
  static constexpr int kWaitOver = -2;  // a timed wait ends now (scripts)

  virtual ~KeySource() = default;
  // The next key within `timeoutMs` milliseconds, or kNone.
  virtual int nextKey(int timeoutMs) = 0;
};

// Keys read from the terminal opened by openInteractiveTerminal. A hang-up
// or a stop signal (SIGINT, SIGTERM, SIGHUP from outside) ends the program
// with exit code 1; the exit hook gives the terminal back.
class TerminalKeys : public KeySource {
 public:
  TerminalKeys();
  int nextKey(int timeoutMs) override;

 private:
  KeyDecoder decoder_;
};

// Keys of a test, in order. kTimePasses makes the next timed wait run out.
// Running out of keys throws KeyScriptEnded, so a test never hangs.
struct KeyScriptEnded : std::runtime_error {
  KeyScriptEnded() : std::runtime_error("the key script ran out") {}
};
class ScriptedKeys : public KeySource {
 public:
  static constexpr int kTimePasses = -2;
  explicit ScriptedKeys(std::vector<int> keys = {});
  void add(std::vector<int> keys);
  void addText(const std::string& text);
  int nextKey(int timeoutMs) override;
  size_t left() const { return keys_.size(); }

 private:
  std::deque<int> keys_;
};

// The source in use (none: every read ends the script at once).
void setKeySource(KeySource* source);

// The KeyCode of the next key press; the clock on row 24 is refreshed
// while no key is waiting.
KeyCode getKey();

// The next key, or keys::timeout (255) when `ms` milliseconds pass first
// (also when midnight passes meanwhile).
KeyCode waitKeyOrTimeout(int ms);

// Puts the time at (4, 24) as " HH:MM:SS " in the clock colour.
void drawClock();

}  // namespace carrack
