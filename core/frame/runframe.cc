// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
#include "core/frame/runframe.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "core/frame/console.h"
#include "core/frame/memoryblock.h"
#include "core/host/hostpath.h"
#include "core/host/ownership.h"
#include "core/frame/stopsignals.h"
#include "core/text/text.h"

namespace carrack {
namespace {

constexpr const char* kLogName = "CARRACK.LOG";
constexpr uint16_t kLogBufferSize = 16384;

struct RunLog {
  int fd = -1;
  char* buffer = nullptr;
  size_t used = 0;
};

struct Frame {
  RunState state;
  RunLog log;
  std::function<void(std::string_view)> statusBar;
  std::vector<std::function<void()>> exitHooks;
  std::vector<std::string> quietBacklog;  // --quiet: the lines not shown yet
};

// Lines a quiet run keeps back (the last ones), to show them on standard
// error when it fails.
constexpr size_t kQuietBacklog = 40;

Frame& frame() {
  static Frame f;
  return f;
}

// A failure of the log itself stops the run with the system's error number;
// the log is dropped first so that nothing tries to write it again.
[[noreturn]] void logFailed(int err) {
  RunLog& log = frame().log;
  if (log.fd >= 0) close(log.fd);
  log.fd = -1;
  void* b = log.buffer;
  freeBlock(b);
  log.buffer = nullptr;
  consoleErrorLine(std::string("Runtime error: ") + strerror(err) + " (" + kLogName + ")");
  endRun(err == 0 ? 1 : err);
}

void flushLog() {
  RunLog& log = frame().log;
  size_t done = 0;
  while (done < log.used) {
    ssize_t w = write(log.fd, log.buffer + done, log.used - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) logFailed(w < 0 ? errno : ENOSPC);
    done += size_t(w);
  }
  log.used = 0;
}

void putLog(std::string_view bytes) {
  RunLog& log = frame().log;
  for (char c : bytes) {
    if (log.used == kLogBufferSize) flushLog();
    log.buffer[log.used++] = c;
  }
}

// Lines reach the file as they are written, so a run killed from outside
// still leaves every reported event in the log.
void logLine(std::string_view text, bool stamped) {
  if (frame().log.fd < 0) return;
  if (stamped) {
    putLog(dateText());
    putLog(" ");
    putLog(timeText());
    putLog(" ");
  }
  putLog(text);
  putLog("\r\n");
  flushLog();
}

void closeLogFile() {
  RunLog& log = frame().log;
  if (log.fd < 0) return;
  flushLog();
  int fd = log.fd;
  log.fd = -1;
  void* b = log.buffer;
  freeBlock(b);
  log.buffer = nullptr;
  if (close(fd) != 0) logFailed(errno);
}

}  // namespace

RunState& runState() { return frame().state; }

void endRun(int exitCode) { throw RunStop{exitCode}; }

std::string takeBbsId(std::string_view arg) { return upperCased(arg.substr(0, 8)); }

NamePair parseNamePair(std::string_view arg) {
  size_t colon = arg.find(':');
  std::string text = colon == std::string_view::npos ? std::string() : std::string(arg.substr(colon + 1, 128));
  upperCase(text);
  // At most 10 ";" become blanks, so names with blanks fit in one argument.
  int replaced = 0;
  for (char& c : text) {
    if (c == ';' && replaced < 10) {
      c = ' ';
      ++replaced;
    }
  }
  NamePair pair;
  size_t eq = text.find('=');
  if (eq == std::string::npos) {
    pair.toText = text.substr(0, 25);
  } else {
    pair.fromText = text.substr(0, std::min<size_t>(eq, 25));
    pair.toText = text.substr(eq + 1, 25);
  }
  return pair;
}

void scanSwitches(const std::vector<std::string>& args,
                  const std::function<void(const std::string&)>& perArgument) {
  RunState& s = runState();
  s.switchText.clear();
  for (const std::string& a : args) {
    if (s.switchText.size() < 255) s.switchText += a.substr(0, 255 - s.switchText.size());
    std::string one = upperCased(std::string_view(a).substr(0, 128));
    if (one.find("/TF:") != std::string::npos) {
      s.tf = parseNamePair(one);
    } else if (one.find("/TT:") != std::string::npos) {
      s.tt = parseNamePair(one);
    } else if (perArgument) {
      perArgument(one);
    }
  }
  upperCase(s.switchText);
  s.ems = hasSwitch("/EMS");
  s.swap = hasSwitch("/SWAP") || s.ems;
  s.fullScreen = hasSwitch("/FS");
  s.noCompress = hasSwitch("/NS");
}

bool hasSwitch(std::string_view name) { return runState().switchText.find(name) != std::string::npos; }

void statusLine(std::string_view raw) {
  // Names from outside (packets, members, areas, senders) reach this line:
  // one place escapes their control bytes for the log and the screen.
  const std::string escaped = escapeControls(raw);
  const std::string_view text = escaped;
  if (frame().statusBar) {
    frame().statusBar(text);
  } else if (quietRun()) {
    // "! " lines are warnings as often as errors ("! No new messages"):
    // only the exit code tells, so the lines wait for it.
    auto& backlog = frame().quietBacklog;
    if (backlog.size() == kQuietBacklog) backlog.erase(backlog.begin());
    backlog.emplace_back(text);
  } else {
    consoleLine(text);
  }
  logLine(text, true);
}

void openRunLog(std::string_view startText) {
  RunLog& log = frame().log;
  if (log.fd >= 0) closeLogFile();
  log.buffer = static_cast<char*>(allocBlock(kLogBufferSize));
  log.used = 0;
  std::string path = resolveForCreate(kLogName);
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    giveDirectoryOwner(fd, path);
  } else if (errno == EEXIST) {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) logFailed(errno);
  log.fd = fd;
  logLine(" ", false);
  statusLine(startText);
}

void closeRunLog(std::string_view finalText) {
  if (frame().log.fd < 0) return;
  statusLine(finalText);
  closeLogFile();
}

void haltRun(int exitCode) {
  closeRunLog("* Carrack halted processing: " + runState().bbsId);
  endRun(exitCode);
}

void stopRun(int exitCode) {
  closeRunLog(runState().closingText);
  endRun(exitCode);
}

void logOnly(std::string_view text) { logLine(escapeControls(text), true); }

void reportLine(std::string_view raw) {
  const std::string text = escapeControls(raw);
  consoleErrorLine(text);
  logLine(text, true);
}

bool runLogOpen() { return frame().log.fd >= 0; }

void setStatusBarSink(std::function<void(std::string_view)> sink) { frame().statusBar = std::move(sink); }

void addExitHook(std::function<void()> hook) { frame().exitHooks.push_back(std::move(hook)); }

void resetRunState() {
  if (frame().log.fd >= 0) {
    close(frame().log.fd);
    void* b = frame().log.buffer;
    freeBlock(b);
  }
  frame() = Frame{};
}

void beginRun(std::string_view programName) {
  resetRunState();
  runState().programName = std::string(programName);
}

int finishRun(int exitCode) {
  int code = exitCode;
  try {
    closeLogFile();
  } catch (const RunStop& stop) {
    code = stop.exitCode;
  }
  if (code != 0) {
    for (const std::string& line : frame().quietBacklog) consoleErrorLine(line);
  }
  frame().quietBacklog.clear();
  auto hooks = std::move(frame().exitHooks);
  frame().exitHooks.clear();
  for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
  consoleFlush();
  return code;
}

}  // namespace carrack
