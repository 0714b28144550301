/*
 * Supplies key codes to the setup screens from one global KeySource: TerminalKeys decodes terminal
 * bytes, and ScriptedKeys replays a test's list. getKey and waitKeyOrTimeout wait in slices of at
 * most 200 ms. Before each slice they redraw the clock and present the screen, so the time on row
 * 24 keeps moving. Until setKeySource sets a source, every read throws KeyScriptEnded.
 */
#include "programs/rigging/keyboard.h"

#include <algorithm>
#include <cstdio>

#include "core/frame/console.h"
#include "core/host/clock.h"
#include "core/screen/terminal.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"
#include "programs/rigging/desktop.h"

namespace carrack {
namespace {

// This is not owned here; whoever sets it must keep it alive while keys are read.
KeySource* gSource = nullptr;

// Poll slice of getKey: the clock shows whole seconds.
constexpr int kClockSliceMs = 200;

KeySource& source() {
  if (gSource == nullptr) throw KeyScriptEnded();
  return *gSource;
}

// Milliseconds since midnight: 01:00:00.50 gives 3600000 + 500 = 3600500.
long msOfDay() {
  ClockReading c = readClock();
  return c.hour * 3600000L + c.minute * 60000L + c.second * 1000L + c.hundredths * 10L;
}

}  // namespace

TerminalKeys::TerminalKeys() : decoder_([](int timeoutMs) { return readTerminalByte(timeoutMs); }, utf8Locale()) {
  for (const auto& [capability, code] : KeyDecoder::capabilities()) {
    decoder_.addSequence(terminalKeySequence(capability.c_str()), code);
  }
}

int TerminalKeys::nextKey(int timeoutMs) {
  // The stop signal is checked both before and after the read, so a signal that arrives during the
  // wait ends the run instead of returning a key.
  if (stopSignal() != 0) endRun(1);
  int k = decoder_.next(timeoutMs);
  if (k == KeyDecoder::kGone) endRun(1);  // the terminal hung up
  if (stopSignal() != 0) endRun(1);
  return k < 0 ? kNone : k;
}

ScriptedKeys::ScriptedKeys(std::vector<int> keys) { add(std::move(keys)); }

void ScriptedKeys::add(std::vector<int> keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }

void ScriptedKeys::addText(const std::string& text) {
  for (char c : text) keys_.push_back(uint8_t(c));
}

// The timeout is ignored. A kTimePasses entry is passed on as -2, which is the value of kWaitOver.
int ScriptedKeys::nextKey(int) {
  if (keys_.empty()) throw KeyScriptEnded();
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

void setKeySource(KeySource* s) { gSource = s; }

void drawClock() {
  ClockReading c = readClock();
  char text[16];
  // Each field is taken modulo 100, which keeps the text at 10 characters inside the 16-byte
  // buffer.
  snprintf(text, sizeof text, " %02d:%02d:%02d ", c.hour % 100, c.minute % 100, c.second % 100);
  writeDirect(4, 24, colours::clock, text);
}

KeyCode getKey() {
  for (;;) {
    drawClock();
    presentScreen();
    int k = source().nextKey(kClockSliceMs);
    // Both kNone and kWaitOver just start another slice, so getKey waits only for a real key.
    if (k >= 0) return KeyCode(k);
  }
}

KeyCode waitKeyOrTimeout(int ms) {
  long start = msOfDay();
  long deadline = start + ms;
  for (;;) {
    releaseTimeSlice();
    drawClock();
    presentScreen();
    long now = msOfDay();
    // A time earlier than the start means midnight has passed, and the wait ends as a timeout.
    if (now > deadline || now < start) return keys::timeout;
    // Each slice is at most 200 ms and never runs past the deadline: with 150 ms left it waits
    // min(151, 200) = 151 ms.
    int k = source().nextKey(int(std::min<long>(deadline - now + 1, kClockSliceMs)));
    if (k >= 0) return KeyCode(k);
    if (k == KeySource::kWaitOver) return keys::timeout;
  }
}

}  // namespace carrack
