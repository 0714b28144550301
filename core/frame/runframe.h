// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
// The converter frame: BBS ID and switches, the status line, the run log
// CARRACK.LOG, and the one way a run ends.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

struct NamePair {
  std::string fromText;  // upper case, at most 25 characters
  std::string toText;
};

struct RunState {
  std::string programName;  // "DRYDOCK", "LANYARD", ...
  std::string bbsId;        // first argument, 8 characters, upper-cased
  std::string switchText;   // arguments 2..n joined, 255 characters, upper-cased
  std::string closingText;  // the run's closing line, for stops from outside
  NamePair tf;              // /TF:
  NamePair tt;              // /TT:
  bool ems = false;
  bool swap = false;
  bool fullScreen = false;
  bool noCompress = false;
};

// The run state of this process.
RunState& runState();

// Thrown to end a run; the common main catches it, closes what is open and
// exits with the code. Nothing else ends a program.
struct RunStop {
  int exitCode;
};
[[noreturn]] void endRun(int exitCode);

// The first argument cut to 8 characters with a-z upper-cased.
std::string takeBbsId(std::string_view arg);

// Scans arguments 2..n (`args` holds them): builds the switch text, parses
// /TF: and /TT:, offers every other argument (cut to 128, upper-cased) to
// `perArgument`, then sets the four flags by substring test.
void scanSwitches(const std::vector<std::string>& args,
                  const std::function<void(const std::string&)>& perArgument = {});

// True when `name` occurs in the switch text.
bool hasSwitch(std::string_view name);

// The text after the first ':' of a /TF: or /TT: argument as a name pair.
NamePair parseNamePair(std::string_view arg);

// Shows the text in the status bar (or as a console line) and appends it to
// the run log when that is open.
void statusLine(std::string_view text);

// Opens CARRACK.LOG for appending (created when missing), writes the
// separator line of one space and the start line.
void openRunLog(std::string_view startText);

// Writes the final line and closes the log. Does nothing when it is closed.
void closeRunLog(std::string_view finalText);

// closeRunLog("* Carrack halted processing: " + BBS ID), then endRun.
[[noreturn]] void haltRun(int exitCode);

// closeRunLog(the run's closing line), then endRun: the stop of a converter
// whose closing line is its own.
[[noreturn]] void stopRun(int exitCode);

// Appends a stamped line to the run log only (reports the console shows
// by other means); nothing when the log is closed.
void logOnly(std::string_view text);

// A console report (file layer, file helpers): an error text on the
// console (standard error in console mode), appended to the run log too.
void reportLine(std::string_view text);

// True while the run log is open.
bool runLogOpen();

// The screen installs a writer for the status bar while it is drawn; with
// none, status texts go to the console as plain lines.
void setStatusBarSink(std::function<void(std::string_view)> sink);

// Work done on every way out of a run (swap file release, cursor below the
// boxes); run in reverse order of installation.
void addExitHook(std::function<void()> hook);

// The start of a program's run: a fresh frame under the program's name.
void beginRun(std::string_view programName);

// The end of every way a run goes (return, RunStop, out of memory): the run
// log flushed and closed, the exit hooks run, the console flushed. Returns
// the exit code, which a failure closing the log may change.
int finishRun(int exitCode);

// Resets the frame for a fresh run inside one process (tests).
void resetRunState();

}  // namespace carrack
