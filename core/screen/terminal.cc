// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
#include "core/screen/terminal.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/text/cp437.h"
#include "core/screen/screen.h"

// terminfo last: it defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace carrack {
namespace {

struct Terminal {
  bool open = false;
  bool termiosSaved = false;
  struct termios savedTermios {};
  int width = 80, height = 25;
  int colourCount = 8;
  bool eatsNewline = true;  // xenl: writing the last column does not wrap yet
  bool autoMargins = true;
  std::string capCup, capSgr0, capSetaf, capSetab, capBold, capBlink, capClear;
  std::string capHide, capNormal, capVisible, capBell;
  bool interactive = false;
  std::string capEnterAlt, capLeaveAlt, capKeypadOn, capKeypadOff, capShape, capShapeReset;
  Cell shownCells[kScreenCells];
  bool shownValid = false;
  int termX = -1, termY = -1;  // where the terminal's cursor is, -1 unknown
  int termAttr = -1;           // attribute in effect, -1 unknown
  int termShape = -1;          // cursor visibility state in effect
};

Terminal& term() {
  static Terminal t;
  return t;
}

std::string cap(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string param(const std::string& capability, int a, int b = 0) {
  const char* s = tiparm(capability.c_str(), a, b);
  return s ? s : "";
}

void writeAll(const std::string& out) {
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal went away; nothing sensible is left to do
    }
    done += size_t(n);
  }
}

// PC colour order (blue, green, cyan, red, ...) to ANSI order (red, green,
// yellow, blue, ...).
constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void emitAttr(std::string& out, uint8_t attr) {
  Terminal& t = term();
  if (t.termAttr == attr) return;
  int fg = attr & 15, bg = (attr >> 4) & 7;
  out += t.capSgr0;
  if ((attr & 0x80) && !t.capBlink.empty()) out += t.capBlink;
  int fgColour = kAnsiOf[fg & 7];
  if (fg >= 8) {
    if (t.colourCount >= 16)
      fgColour += 8;
    else
      out += t.capBold;
  }
  if (!t.capSetaf.empty()) out += param(t.capSetaf, fgColour);
  if (!t.capSetab.empty()) out += param(t.capSetab, kAnsiOf[bg]);
  t.termAttr = attr;
}

void emitMove(std::string& out, int x, int y) {  // 0-based
  Terminal& t = term();
  if (t.termX == x && t.termY == y) return;
  out += param(t.capCup, y, x);
  t.termX = x;
  t.termY = y;
}

void emitShape(std::string& out, uint8_t shape) {
  Terminal& t = term();
  int state = (shape & kHiddenCursor) ? 0 : ((shape & 0x0F) < 4 ? 2 : 1);
  if (t.termShape == state) return;
  if (state == 0) out += t.capHide;
  if (state == 1) out += t.capNormal;
  if (state == 2) out += t.capVisible.empty() ? t.capNormal : t.capVisible;
  // Where the terminal can set the shape itself: underline for overwrite,
  // block for insert, as on the PC.
  if (state != 0 && t.interactive && !t.capShape.empty()) out += param(t.capShape, state == 1 ? 4 : 2);
  t.termShape = state;
}

void drawCell(std::string& out, int n, Cell c) {
  Terminal& t = term();
  int x = n % kScreenColumns, y = n / kScreenColumns;
  // A terminal that wraps at once would scroll on the very last cell.
  if (x == t.width - 1 && y == t.height - 1 && t.autoMargins && !t.eatsNewline) return;
  emitMove(out, x, y);
  emitAttr(out, c.attr);
  out += utf8Of(cp437Glyph(c.ch));
  t.shownCells[n] = c;
  t.termX = x + 1;
  if (t.termX >= kScreenColumns) t.termX = -1;  // pending wrap: position unknown
}

void render(bool full) {
  Terminal& t = term();
  if (!t.open) return;
  std::string out;
  int first = 0, last = kScreenCells - 1;
  bool dirty = takeDirtySpan(first, last);
  if (full || !t.shownValid) {
    out += t.capSgr0;
    t.termAttr = -1;
    out += t.capClear;
    t.termX = t.termY = -1;
    for (int n = 0; n < kScreenCells; ++n) {
      if (n % kScreenColumns == 0) t.termX = -1;
      drawCell(out, n, cellAt(n % kScreenColumns + 1, n / kScreenColumns + 1));
    }
    t.shownValid = true;
  } else if (dirty) {
    for (int n = first; n <= last; ++n) {
      Cell c = cellAt(n % kScreenColumns + 1, n / kScreenColumns + 1);
      if (c == t.shownCells[n]) continue;
      drawCell(out, n, c);
    }
  }
  int cx = std::clamp(cursorX(), 1, kScreenColumns), cy = std::clamp(cursorY(), 1, kScreenRows);
  emitMove(out, cx - 1, cy - 1);
  emitShape(out, cursorShape());
  if (!out.empty()) writeAll(out);
}

}  // namespace

bool terminalSize(int fd, int& width, int& height) {
  if (!isatty(fd)) return false;
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  width = ws.ws_col;
  height = ws.ws_row;
  return true;
}

bool terminalFits() {
  int w = 0, h = 0;
  return terminalSize(STDOUT_FILENO, w, h) && w >= kScreenColumns && h >= kScreenRows;
}

void restoreTermios(Terminal& t) {
  if (t.termiosSaved) tcsetattr(STDIN_FILENO, TCSANOW, &t.savedTermios);
  t.termiosSaved = false;
}

bool openTerminal() {
  Terminal& t = term();
  if (t.open) return true;
  if (!terminalSize(STDOUT_FILENO, t.width, t.height)) return false;
  fflush(stdout);  // what went out before the screen stays before it
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK) return false;
  t.capCup = cap("cup");
  t.capClear = cap("clear");
  if (t.capCup.empty() || t.capClear.empty()) return false;
  t.capSgr0 = cap("sgr0");
  t.capSetaf = cap("setaf");
  t.capSetab = cap("setab");
  t.capBold = cap("bold");
  t.capBlink = cap("blink");
  t.capHide = cap("civis");
  t.capNormal = cap("cnorm");
  t.capVisible = cap("cvvis");
  t.capBell = cap("bel");
  if (t.capBell.empty()) t.capBell.assign(1, char(7));
  t.colourCount = std::max(0, tigetnum(const_cast<char*>("colors")));
  t.eatsNewline = tigetflag(const_cast<char*>("xenl")) > 0;
  t.autoMargins = tigetflag(const_cast<char*>("am")) > 0;
  t.open = true;
  t.shownValid = false;
  t.termAttr = t.termShape = -1;
  // A Ctrl-C would be echoed as "^C" over the boxes.
  t.termiosSaved = tcgetattr(STDIN_FILENO, &t.savedTermios) == 0;
  if (t.termiosSaved) {
    struct termios quiet = t.savedTermios;
    quiet.c_lflag &= tcflag_t(~ECHOCTL);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  setScreenPresenter(render);
  setScreenShown(true);
  return true;
}

bool openInteractiveTerminal() {
  Terminal& t = term();
  if (t.open) return true;
  if (!isatty(STDIN_FILENO)) return false;
  struct termios before {};
  if (tcgetattr(STDIN_FILENO, &before) != 0) return false;
  if (!openTerminal()) return false;
  t.interactive = true;
  t.capEnterAlt = cap("smcup");
  t.capLeaveAlt = cap("rmcup");
  t.capKeypadOn = cap("smkx");
  t.capKeypadOff = cap("rmkx");
  t.capShape = cap("Ss");
  t.capShapeReset = cap("Se");
  struct termios raw = before;
  raw.c_lflag &= tcflag_t(~(ECHO | ICANON | ISIG | IEXTEN | ECHOCTL));
  raw.c_iflag &= tcflag_t(~(IXON | ICRNL | INLCR | IGNCR));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  t.savedTermios = before;
  t.termiosSaved = true;
  writeAll(t.capEnterAlt + t.capKeypadOn);
  t.shownValid = false;
  return true;
}

int readTerminalByte(int timeoutMs) {
  struct pollfd p {};
  p.fd = STDIN_FILENO;
  p.events = POLLIN;
  int n = poll(&p, 1, timeoutMs);
  if (n < 0) return errno == EINTR ? -1 : -2;
  if (n == 0) return -1;
  if ((p.revents & POLLIN) == 0) return -2;  // hang-up or error without data
  unsigned char byte = 0;
  ssize_t got = ::read(STDIN_FILENO, &byte, 1);
  if (got == 1) return byte;
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  return -2;
}

std::string terminalKeySequence(const char* capability) {
  if (!term().open) return {};
  return cap(capability);
}

bool terminalOpen() { return term().open; }

void closeTerminal(int row) {
  Terminal& t = term();
  if (!t.open) return;
  // Drawn whole: whatever the terminal itself put over the boxes (an echoed
  // key, a message of the system) is gone from the screen that stays.
  t.shownValid = false;
  render(false);
  std::string out;
  if (row <= t.height) {
    out += param(t.capCup, std::max(row, 1) - 1, 0);
  } else {
    out += param(t.capCup, t.height - 1, 0);
    out += "\n";
  }
  out += t.capSgr0;
  out += t.capNormal;
  if (t.interactive) {
    // The user's own screen comes back as it was.
    out += t.capShapeReset + t.capKeypadOff + t.capLeaveAlt;
    t.interactive = false;
  }
  writeAll(out);
  restoreTermios(t);
  t.open = false;
  setScreenPresenter({});
  setScreenShown(false);
}

void handTerminalToChild() {
  Terminal& t = term();
  if (!t.open) return;
  render(false);
  std::string out = t.capSgr0 + t.capNormal;
  writeAll(out);
  restoreTermios(t);
  t.termAttr = t.termShape = -1;
  t.termX = t.termY = -1;
  t.shownValid = false;
}

void terminalBell() {
  if (term().open) writeAll(term().capBell);
}

}  // namespace carrack
