// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#include "core/run/childrunner.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>

#include "core/commit/ownerlock.h"
#include "core/screen/boxes.h"
#include "core/frame/console.h"
#include "core/text/cp437.h"
#include "core/host/hostfs.h"
#include "core/host/hostpath.h"
#include "core/host/programsearch.h"
#include "core/frame/stopsignals.h"
#include "core/screen/terminal.h"
#include "core/commit/hostlock.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"

extern char** environ;

namespace carrack {
namespace {

constexpr TextWindow kChildWindow{2, 13, 79, 22};
constexpr uint8_t kChildAttr = 27;

struct SwapState {
  bool diskInUse = false;
  int fd = -1;
  std::string path;
};

SwapState& swapState() {
  static SwapState s;
  return s;
}

bool holdsSlash(const std::string& s) { return s.find_first_of("/\\") != std::string::npos; }

int dosStartError(int err, const std::string& program) {
  switch (err) {
    case ENOEXEC:
      return 11;
    case ENOMEM:
      return 8;
    case E2BIG:
      return 10;
    default:
      break;
  }
  if (holdsSlash(program)) return dosErrorFor(err, program);
  if (err == ENOENT || err == ENOTDIR) return 2;
  if (err == EACCES || err == EPERM) return 5;
  return err;
}

// Starts the child; `outFd` >= 0 becomes its standard output and error.
// Returns 0 with `pid` set, or the errno of the failed start.
int spawnChild(const std::string& program, const std::vector<std::string>& arguments, int outFd, pid_t& pid) {
  const bool bare = !holdsSlash(program);
  bool search = bare;
  std::string path = program;
  if (!search) {
    path = resolveExisting(program).value_or(hostPath(program));
  } else if (auto found = siblingProgram(program)) {
    // A bare name is the suite's own program beside this one first, so
    // cron's short PATH still finds capstan; then PATH.
    path = *found;
    search = false;
  }
  std::vector<std::string> words;
  words.push_back(bare ? program : path);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  sigset_t defaults;
  sigemptyset(&defaults);
  // The interrupts the converter ignores while it waits are the child's
  // again, unless the caller ignored them already (nohup, a background job).
  for (int sig : {SIGINT, SIGQUIT}) {
    if (!ignoredByCaller(sig)) sigaddset(&defaults, sig);
  }
  // The child's start failure comes back through a pipe that exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t parent = getpid();
  // The archiver's work files count as this run's (ownerlock.h).
  std::string owner = temporaryOwnerEnvironment();
  pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return err;
  }
  if (pid == 0) {
    // A host lock belongs to the converter alone (flock is shared with a
    // forked copy until exec closes it): let go first thing.
    for (int fd : heldLockDescriptors()) close(fd);
    // An archiver must not outlive a converter that was killed: it would go
    // on writing a packet the next run is already working on. The run's
    // own stop handler would catch that signal until exec and let an
    // orphan archiver start: before exec it ends the child.
    if (!ignoredByCaller(SIGTERM)) signal(SIGTERM, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (outFd >= 0) {
      dup2(outFd, STDOUT_FILENO);
      dup2(outFd, STDERR_FILENO);
    }
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sigismember(&defaults, sig) == 1) signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    putenv(owner.data());
    if (search) {
      execvp(path.c_str(), argv.data());
    } else {
      execv(path.c_str(), argv.data());
    }
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  close(report[1]);
  int err = 0;
  ssize_t got;
  do {
    got = read(report[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == ssize_t(sizeof err)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return err;
  }
  return 0;
}

// The child's return word; -1 when its end could not be learnt.
uint16_t resultWord(int status) {
  if (status == -1) return 0x200;
  if (WIFEXITED(status)) return uint16_t(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    return sig == SIGINT ? 0x100 : uint16_t(0x200 | (sig & 0xFF));
  }
  return 0x200;
}

// Ctrl-C at the terminal is meant for the child; the converter waits.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

// A stop asked of the converter while its child runs is passed on, so the
// child does not run on unattended.
void passStopOn(pid_t pid, bool& passed) {
  if (passed || stopSignal() == 0) return;
  kill(pid, SIGTERM);
  passed = true;
}

int waitFor(pid_t pid) {
  int status = 0;
  bool passed = false;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
    passStopOn(pid, passed);
  }
  return status;
}

// The last line of text a child wrote, for the log when it fails.
class LastLine {
 public:
  void feed(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      char c = data[i];
      if (c == '\n' || c == '\r') {
        if (!current_.empty()) last_ = current_;
        current_.clear();
      } else if (c == 0x1B) {
        inEscape_ = true;
      } else if (inEscape_) {
        if ((c >= '@' && c <= '~' && c != '[') || c == 7) inEscape_ = false;
      } else if (uint8_t(c) >= 0x20 && current_.size() < 200) {
        current_ += c;
      }
    }
  }
  std::string text() const {
    std::string t = current_.empty() ? last_ : current_;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

 private:
  std::string current_, last_;
  bool inEscape_ = false;
};

std::string gLastLine;

// Linux programs write UTF-8; the window holds code page 437. Characters
// the code page has come back as their byte, others as "?"; bytes that are
// no UTF-8 pass unchanged. Terminal control sequences (colours, titles) a
// program sends because it sees a terminal are dropped: the window has its
// own colour.
class WindowOutput {
 public:
  explicit WindowOutput(bool decode) : decode_(decode) {}

  void feed(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t b = uint8_t(data[i]);
      if (!inSequence(b)) take(b);
    }
  }

 private:
  void put(uint8_t ch) { windowPutChar(kChildWindow, ch, kChildAttr); }

  // ESC [ ... final, ESC ] ... BEL or ESC \, ESC ( B and the like, and ESC
  // with one character.
  bool inSequence(uint8_t b) {
    switch (escape_) {
      case Escape::none:
        if (b != 0x1B) return false;
        escape_ = Escape::start;
        return true;
      case Escape::start:
        escape_ = b == '[' ? Escape::csi : b == ']' ? Escape::osc : (b >= 0x20 && b <= 0x2F) ? Escape::charset : Escape::none;
        return true;
      case Escape::charset:
        if (b >= 0x30 && b <= 0x7E) escape_ = Escape::none;
        return true;
      case Escape::csi:
        if (b >= 0x40 && b <= 0x7E) escape_ = Escape::none;
        return true;
      case Escape::osc:
        if (b == 7) escape_ = Escape::none;
        if (b == 0x1B) escape_ = Escape::oscEnd;
        return true;
      case Escape::oscEnd:
        escape_ = Escape::none;
        return true;
    }
    return false;
  }

  void flushPending() {
    for (size_t i = 0; i < pendingLen_; ++i) put(pending_[i]);
    pendingLen_ = need_ = 0;
  }

  void take(uint8_t b) {
    if (!decode_) return put(b);
    if (need_ > 0) {
      if ((b & 0xC0) == 0x80) {
        pending_[pendingLen_++] = b;
        code_ = code_ << 6 | (b & 0x3F);
        if (--need_ == 0) {
          pendingLen_ = 0;
          put(toCp437(code_));
        }
        return;
      }
      flushPending();
    }
    if (b < 0x80) return put(b);
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    if (extra == 0) return put(b);
    need_ = extra;
    code_ = b & (0x3F >> extra);
    pending_[0] = b;
    pendingLen_ = 1;
  }

  static uint8_t toCp437(char32_t cp) {
    static const std::map<char32_t, uint8_t> table = [] {
      std::map<char32_t, uint8_t> t;
      for (int b = 1; b < 256; ++b) {
        // These glyphs share their byte with a control the window obeys.
        if (b == 7 || b == 8 || b == 9 || b == 10 || b == 13) continue;
        t.emplace(cp437Glyph(uint8_t(b)), uint8_t(b));
      }
      return t;
    }();
    auto it = table.find(cp);
    return it == table.end() ? uint8_t('?') : it->second;
  }

  enum class Escape { none, start, csi, osc, oscEnd, charset };
  Escape escape_ = Escape::none;
  bool decode_;
  std::array<uint8_t, 4> pending_{};
  size_t pendingLen_ = 0;
  int need_ = 0;
  char32_t code_ = 0;
};

// The child writes through a pseudo-terminal (so it behaves as on a
// terminal) whose output goes into the window.
uint16_t runInWindow(const std::string& program, const std::vector<std::string>& arguments) {
  int master = -1, slave = -1;
  struct winsize ws {};
  ws.ws_col = uint16_t(kChildWindow.right - kChildWindow.left + 1);
  ws.ws_row = uint16_t(kChildWindow.bottom - kChildWindow.top + 1);
  if (openpty(&master, &slave, nullptr, nullptr, &ws) == 0) {
    struct termios tio {};
    if (tcgetattr(slave, &tio) == 0) {
      tio.c_lflag &= tcflag_t(~(ECHO | ECHONL));
      tcsetattr(slave, TCSANOW, &tio);
    }
  } else {
    int fds[2];
    if (pipe(fds) != 0) return uint16_t(dosStartError(errno, program));
    master = fds[0];
    slave = fds[1];
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  InterruptsIgnored quiet;
  consoleFlush();
  pid_t pid = 0;
  int rc = spawnChild(program, arguments, slave, pid);
  close(slave);
  if (rc != 0) {
    close(master);
    return uint16_t(dosStartError(rc, program));
  }

  WindowOutput out(utf8Locale());
  LastLine last;
  char buf[4096];
  bool exited = false;
  bool passed = false;
  int status = 0;
  for (;;) {
    passStopOn(pid, passed);
    struct pollfd p {master, POLLIN, 0};
    int ready = poll(&p, 1, 50);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        out.feed(buf, size_t(n));
        last.feed(buf, size_t(n));
        presentScreen();
        continue;
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) break;  // EIO: every writer is gone
    }
    if (!exited) {
      pid_t w = waitpid(pid, &status, WNOHANG);
      if (w == pid) exited = true;
    } else if (ready == 0) {
      break;  // the child is gone and nothing more came
    }
  }
  close(master);
  if (!exited) status = waitFor(pid);
  gLastLine = last.text();
  presentScreen();
  return resultWord(status);
}

// A child's output off the screen: on a terminal as it comes; elsewhere
// whole lines (a bare CR of a progress display ends the line, so a log or a
// cron mail holds no overwritten text); under --quiet kept back and shown
// on standard error only when the child fails.
class PassedOutput {
 public:
  PassedOutput() : terminal_(isatty(STDOUT_FILENO) == 1), quiet_(quietRun()) {}

  void feed(const char* bytes, size_t n) {
    if (terminal_ && !quiet_) return put(STDOUT_FILENO, std::string_view(bytes, n));
    std::string text;
    text.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      char c = bytes[i];
      if (pendingCr_ && c != '\n') text += '\n';
      pendingCr_ = c == '\r';
      if (!pendingCr_) text += c;
    }
    if (!quiet_) return put(STDOUT_FILENO, text);
    kept_ += text;
    // What a failure needs is the end of the output.
    if (kept_.size() > kKept) kept_.erase(0, kept_.size() - kKept);
  }

  void finish(bool failed) {
    if (pendingCr_) feed("\n", 1);
    if (quiet_ && failed) put(STDERR_FILENO, kept_);
  }

 private:
  static constexpr size_t kKept = 16384;

  static void put(int fd, std::string_view text) {
    for (size_t done = 0; done < text.size();) {
      ssize_t w = write(fd, text.data() + done, text.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += size_t(w);
    }
  }

  bool terminal_;
  bool quiet_;
  bool pendingCr_ = false;
  std::string kept_;
};

// The child's output goes on to standard output as it comes; its last line
// is kept for the log.
uint16_t runPassingThrough(const std::string& program, const std::vector<std::string>& arguments) {
  InterruptsIgnored quiet;
  consoleFlush();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return uint16_t(dosStartError(errno, program));
  pid_t pid = 0;
  int rc = spawnChild(program, arguments, fds[1], pid);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return uint16_t(dosStartError(rc, program));
  }
  LastLine last;
  PassedOutput out;
  char buf[4096];
  bool passed = false;
  for (;;) {
    passStopOn(pid, passed);
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    last.feed(buf, size_t(n));
    out.feed(buf, size_t(n));
  }
  close(fds[0]);
  uint16_t result = resultWord(waitFor(pid));
  out.finish(result != 0);
  gLastLine = last.text();
  return result;
}

uint16_t runWindowed(const std::string& program, const std::vector<std::string>& arguments) {
  if (!screenShown()) return runPassingThrough(program, arguments);
  return runInWindow(program, arguments);
}

uint16_t runFullScreen(const std::string& program, const std::vector<std::string>& arguments) {
  auto image = std::make_unique<ScreenImage>(captureScreen());
  moveCursor(1, 13);
  bool shown = screenShown();
  if (shown) handTerminalToChild();
  InterruptsIgnored quiet;
  consoleFlush();
  pid_t pid = 0;
  int rc = spawnChild(program, arguments, -1, pid);
  if (rc != 0) {
    int error = dosStartError(rc, program);
    reportLine("Unable to execute program!  Error: " + startErrorText(error) + " (" + std::to_string(error) + ")");
    endRun(1);
  }
  uint16_t result = resultWord(waitFor(pid));
  restoreScreenImage(*image);
  if (shown) presentScreen(true);
  return result;
}

// What the program holds in memory, for the free-space test of the swap
// file: its resident size.
uint64_t swapSize() {
  FILE* f = fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long total = 0, resident = 0;
  int got = fscanf(f, "%lu %lu", &total, &resident);
  fclose(f);
  if (got != 2) return 0;
  return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

bool acquireSwap(std::string_view name) {
  SwapState& s = swapState();
  if (s.diskInUse) return false;
  uint64_t size = swapSize();
  if (size == 0) return false;
  // There is no expanded memory on Linux: a request for it falls to the disk.
  if (name.empty()) return false;
  std::string dosName(name);
  size_t slash = dosName.find_last_of("/\\");
  std::string dir = slash == std::string::npos ? std::string() : dosName.substr(0, slash + 1);
  if (freeDiskSpace(dir) <= size) return false;
  // Made new, never taken over: a file of that name may be another run's
  // (or anybody's), and only the file this run made is deleted after it.
  static constexpr std::string_view kSequence = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string path = resolveForCreate(dosName);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  for (size_t i = 0; fd < 0 && errno == EEXIST && i < kSequence.size(); ++i) {
    path.back() = kSequence[i];
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (fd < 0) return false;
  s.diskInUse = true;
  s.fd = fd;
  s.path = path;
  return true;
}

class SwapReleaser {
 public:
  SwapReleaser() = default;
  ~SwapReleaser() { releaseSwap(); }
  SwapReleaser(const SwapReleaser&) = delete;
  SwapReleaser& operator=(const SwapReleaser&) = delete;
};

uint16_t runSwapped(const std::string& program, const std::vector<std::string>& arguments,
                    std::string_view swapFileName) {
  if (screenShown()) {
    drawChildWindow();
    presentScreen();
  }
  SwapReleaser release;
  if (!acquireSwap(swapFileName)) {
    reportLine("Unable to allocate swap space!");
    return 1;
  }
  return runWindowed(program, arguments);
}

}  // namespace

void drawChildWindow() {
  drawBox(1, 12, 80, 23, BoxStyle::doubleLine);
  fillChars(2, 13, 79, 22, ' ');
  fillAttr(2, 13, 79, 22, kChildAttr);
  moveCursor(1, 13);
}

std::string lastChildLine() { return gLastLine; }

uint16_t runChild(ChildMode mode, const std::string& program, const std::vector<std::string>& arguments,
                  std::string_view swapFileName, bool ems) {
  gLastLine.clear();
  (void)ems;  // no expanded memory on Linux; the swap file serves both
  switch (mode) {
    case ChildMode::fullScreen:
      return runFullScreen(program, arguments);
    case ChildMode::swapped:
      return runSwapped(program, arguments, swapFileName);
    case ChildMode::windowed:
      break;
  }
  if (screenShown()) {
    drawChildWindow();
    presentScreen();
  }
  return runWindowed(program, arguments);
}

void releaseSwap() {
  SwapState& s = swapState();
  if (!s.diskInUse) return;
  close(s.fd);
  unlink(s.path.c_str());
  s = SwapState{};
}

void initChildRunner() { addExitHook(releaseSwap); }

std::string startErrorText(int error) {
  switch (error) {
    case 2:
      return "File not found!";
    case 3:
      return "Path not found!";
    case 5:
      return "Access denied!";
    case 6:
      return "Invalid handle!";
    case 8:
      return "Not enough memory!";
    case 10:
      return "Invalid environment!";
    case 11:
      return "Invalid format!";
    case 18:
      return "No more files!";
    default:
      return "Unknown!";
  }
}

}  // namespace carrack
