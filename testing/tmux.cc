/*
 * Drives a real terminal through a private tmux server. Each TmuxTerminal starts its own server on
 * a unique socket with one pane running sh. Every action is then a separate tmux client command
 * run by capture(), which collects that command's standard output. Keys go in with send-keys, and
 * the screen comes back with capture-pane, decoded from UTF-8 into padded rows, or with -e into
 * cells whose SGR colours are mapped to PC attributes. A typed command counts as finished once a
 * marker file written after it appears and the prompt is back under the cursor; start() and
 * finished() share that marker path through startedMarker_, so finished() refers to the latest
 * start().
 */
#include "testing/tmux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "testing/tempdir.h"

extern char** environ;

namespace carrack::testing {
namespace {

// Output of a command run without a shell; empty when it could not run.
std::string capture(const std::vector<std::string>& argv, int& exitCode) {
  // Stays -1 when the pipe or the spawn fails.
  exitCode = -1;
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end and its standard error goes to
  // /dev/null, so tmux's complaints never mix into the captured text.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Both pipe ends are closed in the child after the dup, leaving its standard output as the only
  // writer.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for the first word, here "tmux".
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must close before reading, or read would never see end of file.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    int status = 0;
    // Reaped only after the pipe reached end of file; a child ended by a signal reports 128.
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  close(fds[0]);
  return out;
}

// Indexed by ANSI colour number, holding the PC attribute colour: SGR 31 becomes kPcOfAnsi[1] = 4.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::u32string fromUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // The byte count comes from the lead byte; a stray continuation byte or an invalid lead counts
    // as a sequence of one and passes through as its own value.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 0;
    // For "é" (0xC3 0xA9): extra is 1, the lead keeps 0xC3 & 0x1F = 0x03, and the loop gives 0x03
    // << 6 | 0x29 = 0xE9.
    char32_t cp = extra == 0 ? b : char32_t(b & (0x3F >> extra));
    ++i;
    // A sequence cut short by the end of the text yields only the bits read so far.
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) cp = cp << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    out += cp;
  }
  return out;
}

std::string screenText(TmuxTerminal& terminal) {
  std::string text;
  for (const std::u32string& row : terminal.captureText()) {
    // captureText pads every row, so the result always has height lines of width characters each.
    for (char32_t c : row) text += c < 128 ? char(c) : '?';
    text += '\n';
  }
  return text;
}

std::string shellQuote(const std::string& word) {
  // Single quotes, with each inner quote closed, escaped and reopened: it's becomes 'it'\''s'.
  std::string q = "'";
  for (char c : word) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

TmuxTerminal::TmuxTerminal(const std::string& cwd, int width, int height)
    : cwd_(cwd), width_(width), height_(height) {
  // A socket path must stay short; a private server per terminal.
  static int serial = 0;
  // Unix socket paths are limited in length, hence a fixed /tmp prefix; pid and serial keep
  // concurrent processes and terminals apart.
  socket_ = "/tmp/carrack-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  int code = -1;
  // -f /dev/null keeps any user configuration out; PS1 gives the "$ " prompt that the wait below
  // and promptBack look for, and the locale makes the pane UTF-8.
  capture({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-x", std::to_string(width), "-y",
           std::to_string(height), "-c", cwd, "env PS1='$ ' LANG=C.UTF-8 LC_ALL=C.UTF-8 sh"},
          code);
  ok_ = code == 0;
  // The shell is ready once its prompt shows.
  for (int i = 0; ok_ && i < 200; ++i) {
    if (tmux({"capture-pane", "-p"}).find('$') != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TmuxTerminal::~TmuxTerminal() {
  // The server is killed only if it started; the socket file is removed either way.
  if (ok_) tmux({"kill-server"});
  unlink(socket_.c_str());
}

std::string TmuxTerminal::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  // The exit code is dropped; a failed command gives empty text, which callers read as no output.
  int code = 0;
  return capture(argv, code);
}

void TmuxTerminal::sendKeys(const std::string& text) { tmux({"send-keys", "-l", text}); }

void TmuxTerminal::sendEnter() { tmux({"send-keys", "Enter"}); }

void TmuxTerminal::sendKey(const std::string& name) { tmux({"send-keys", name}); }

void TmuxTerminal::start(const std::string& commandLine) {
  // One status file per run in cwd_, numbered by runs_, so a previous run's file is never mistaken
  // for this one.
  startedMarker_ = cwd_ + "/.tmux-status-" + std::to_string(++runs_);
  // The shell writes the exit status after the command line, so the file appears only once the
  // command has ended.
  sendKeys(commandLine + "; echo $? > " + shellQuote(startedMarker_));
  sendEnter();
}

bool TmuxTerminal::finished(int& exitStatus, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    std::string status = readFile(startedMarker_);
    // The trailing newline shows echo has finished writing; an empty or partial file is read again
    // at the next poll.
    if (!status.empty() && status.back() == '\n') {
      // atoi stops at the newline: "3\n" gives 3.
      exitStatus = atoi(status.c_str());
      // The prompt is drawn a moment after the command ends; what follows
      // (the terminal as the program left it) is read once it is.
      promptBack(5000);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool TmuxTerminal::promptBack(int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    int x = 0, y = 0;
    cursor(x, y);
    // With 1-based coordinates, column 3 is just after "$ ", and element y - 1 of rows is the
    // cursor's row.
    if (x == 3 && y >= 1) {
      std::vector<std::u32string> rows = captureText();
      if (size_t(y) <= rows.size() && rows[size_t(y - 1)].compare(0, 2, U"$ ") == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// cursor_flag prints "1" when the cursor is shown; only the first character is compared, which
// drops the newline.
bool TmuxTerminal::cursorVisible() { return tmux({"display-message", "-p", "#{cursor_flag}"}).substr(0, 1) == "1"; }

void TmuxTerminal::closePane() { tmux({"kill-pane"}); }

bool TmuxTerminal::runAndWait(const std::string& commandLine, int timeoutMs) {
  std::string marker = cwd_ + "/.tmux-done-" + std::to_string(++runs_);
  // ": >" creates an empty file once the command ends; unlike start(), no exit status is recorded.
  sendKeys(commandLine + "; : > " + shellQuote(marker));
  sendEnter();
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    // The prompt gets a further 3 seconds beyond the command's own timeout.
    if (pathExists(marker)) return promptBack(3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::vector<std::u32string> TmuxTerminal::captureText() {
  std::vector<std::u32string> rows;
  std::string text = tmux({"capture-pane", "-p"});
  size_t i = 0;
  // Stops at height_ rows; each row is cut or padded with spaces to width_, and missing rows are
  // added blank below.
  while (i < text.size() && int(rows.size()) < height_) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    std::u32string row = fromUtf8(text.substr(i, j - i));
    row.resize(size_t(width_), U' ');
    rows.push_back(row);
    i = j + 1;
  }
  while (int(rows.size()) < height_) rows.emplace_back(size_t(width_), U' ');
  return rows;
}

std::vector<std::vector<TerminalCell>> TmuxTerminal::captureCells() {
  std::vector<std::vector<TerminalCell>> rows;
  std::u32string text = fromUtf8(tmux({"capture-pane", "-p", "-e"}));
  // Starts from white (7) on black (0), the same attribute as a default TerminalCell.
  int fg = 7, bg = 0;
  bool bold = false, blink = false;
  std::vector<TerminalCell> row;
  // Bold brightens only a dark foreground (bold with fg 4 gives 12), bg shifts into bits 4 to 6
  // and blink sets 0x80; ESC[1;31;44m gives 12 | 1 << 4 = 28.
  auto attr = [&] { return (bold && fg < 8 ? fg + 8 : fg) | bg << 4 | (blink ? 0x80 : 0); };
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == U'\n') {
      // Each newline ends a row, cut or padded with default cells to width_.
      row.resize(size_t(width_));
      rows.push_back(row);
      row.clear();
      continue;
    }
    // Only CSI sequences are read, scanned up to the next 'm'; parameters build digit by digit,
    // and an empty one counts as 0, so "1;;31" gives {1, 0, 31}.
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == U'[') {
      size_t end = i + 2;
      while (end < text.size() && text[end] != U'm') ++end;
      std::vector<int> params{0};
      for (size_t k = i + 2; k < end; ++k) {
        if (text[k] == U';')
          params.push_back(0);
        else if (text[k] >= U'0' && text[k] <= U'9')
          params.back() = params.back() * 10 + int(text[k] - U'0');
      }
      for (size_t k = 0; k < params.size(); ++k) {
        int p = params[k];
        if (p == 0) {
          fg = 7, bg = 0, bold = blink = false;
        } else if (p == 1) {
          bold = true;
        } else if (p == 5) {
          blink = true;
        } else if (p == 22) {
          bold = false;
        } else if (p == 25) {
          blink = false;
        } else if (p >= 30 && p <= 37) {
          fg = kPcOfAnsi[p - 30];
        } else if (p == 39) {
          fg = 7;
        } else if (p >= 40 && p <= 47) {
          bg = kPcOfAnsi[p - 40];
        } else if (p == 49) {
          bg = 0;
        } else if (p >= 90 && p <= 97) {
          // Bright foregrounds add 8; bright backgrounds (100 to 107) keep only the base colour,
          // since the background has three bits.
          fg = kPcOfAnsi[p - 90] + 8;
        } else if (p >= 100 && p <= 107) {
          bg = kPcOfAnsi[p - 100];
        } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          int n = params[k + 2];
          int pc = n < 8 ? kPcOfAnsi[n] : n < 16 ? kPcOfAnsi[n - 8] + 8 : 7;
          if (p == 38)
            fg = pc;
          else
            bg = pc & 7;
          // Skips the two parameters just consumed.
          k += 2;
        }
      }
      // The loop's ++i then steps past the 'm'.
      i = end;
      continue;
    }
    row.push_back(TerminalCell{c, attr()});
  }
  // A last row without a closing newline is kept too.
  if (!row.empty()) {
    row.resize(size_t(width_));
    rows.push_back(row);
  }
  // Short captures are filled with blank rows and long ones cut to height_.
  rows.resize(size_t(height_), std::vector<TerminalCell>(size_t(width_)));
  for (auto& r : rows) r.resize(size_t(width_));
  return rows;
}

void TmuxTerminal::cursor(int& x, int& y) {
  std::string out = tmux({"display-message", "-p", "#{cursor_x} #{cursor_y}"});
  x = y = 0;
  // tmux reports 0-based positions, turned 1-based here; if parsing fails both stay 0, which
  // promptBack never takes for the prompt.
  if (sscanf(out.c_str(), "%d %d", &x, &y) == 2) {
    ++x;
    ++y;
  }
}

}  // namespace carrack::testing
