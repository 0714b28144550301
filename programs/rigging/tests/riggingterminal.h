// Helpers of the tests that drive RIGGING in a real terminal (tmux).
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "core/text/cp437.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack::testing {

inline std::u32string glyphs(const std::string& cp437) {
  std::u32string s;
  for (char c : cp437) s += cp437Glyph(uint8_t(c));
  return s;
}

inline std::u32string at(const std::vector<std::u32string>& rows, int y, int x1, int x2) {
  if (size_t(y) > rows.size()) return {};
  return rows[size_t(y - 1)].substr(size_t(x1 - 1), size_t(x2 - x1 + 1));
}

inline int attrOf(TmuxTerminal& term, int x, int y) { return term.captureCells()[size_t(y - 1)][size_t(x - 1)].attr; }

// Polls the pane until `ready` holds (the program answers keys a moment later).
inline bool waitFor(TmuxTerminal& term, const std::function<bool(const std::vector<std::u32string>&)>& ready,
             int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (ready(term.captureText())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline bool shows(TmuxTerminal& term, int y, int x, const std::string& text, int timeoutMs = 5000) {
  return waitFor(
      term, [&](const auto& rows) { return at(rows, y, x, x + int(text.size()) - 1) == glyphs(text); }, timeoutMs);
}

// The hint line centres its text on column 40.
inline bool showsHint(TmuxTerminal& term, const std::string& text) {
  return shows(term, 23, 40 - int(text.size()) / 2, text);
}

inline bool attrBecomes(TmuxTerminal& term, int x, int y, int attr) {
  for (int waited = 0; waited < 5000; waited += 20) {
    if (attrOf(term, x, y) == attr) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A home with a configuration whose three checked directories exist.
struct Home {
  TempDir dir{false};
  Home() {
    ConfigRecord c = defaultConfig("/opt/carrack/bin", dir.path());
    writeFile(dir / "CARRACK.CFG", std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize));
    for (const char* d : {"REP", "QWK", "WORK"}) makeDirs(dir / d);
  }
  std::string cfg() { return readFile(dir / "CARRACK.CFG"); }
  ConfigRecord record() {
    ConfigRecord c;
    std::string bytes = cfg();
    std::copy(bytes.begin(), bytes.end(), c.data());
    return c;
  }
};

inline std::string bytesOf(const ConfigRecord& c) {
  return std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize);
}

// The command line that runs RIGGING and keeps the terminal settings from
// before and after it, with RIGGING's own exit status.
inline std::string riggingRun(const std::string& redirect = "") {
  return "stty -g > .stty-before; " + shellQuote(suiteBinary("rigging")) + redirect +
         "; rc=$?; stty -g > .stty-after; (exit $rc)";
}

// The pane as UTF-8 text, for failure messages.
inline std::string screenDump(TmuxTerminal& term) {
  std::string out;
  for (const std::u32string& row : term.captureText()) {
    for (char32_t c : row) {
      if (c < 0x80) {
        out += char(c);
      } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
      } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
      }
    }
    out += '\n';
  }
  return out;
}

}  // namespace carrack::testing
