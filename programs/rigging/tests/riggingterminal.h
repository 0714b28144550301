// Helpers of the tests that drive RIGGING in a real terminal (tmux): waits
// on the pane that fail with the screen as it was, the ways between its
// screens, its questions answered.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "core/config/config.h"
#include "core/text/cp437.h"
#include "programs/rigging/tests/riggingrecords.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack::testing {

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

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

// Polls the pane until `ready` holds (the program answers keys a moment later).
inline bool waitFor(TmuxTerminal& term, const std::function<bool(const std::vector<std::u32string>&)>& ready,
                    int timeoutMs = 5000) {
  for (int waited = 0; waited < timeoutMs; waited += 20) {
    if (ready(term.captureText())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A wait's verdict; a failed one tells what was awaited and shows the pane.
[[nodiscard]] inline AssertionResult seen(TmuxTerminal& term, bool ok, const std::string& what) {
  if (ok) return AssertionSuccess();
  return AssertionFailure() << "never seen: " << what << "\n" << screenDump(term);
}

// Waits for `text` on row 20, where message boxes stand.
[[nodiscard]] inline AssertionResult messageShows(TmuxTerminal& term, const std::string& text) {
  return seen(
      term, waitFor(term, [&](const auto& rows) { return rows[19].find(glyphs(text)) != std::u32string::npos; }),
      "\"" + text + "\" in a message box");
}

// A message box goes by itself after two seconds; a key sent instead could
// reach the field under it on a slow machine.
[[nodiscard]] inline AssertionResult messageGoes(TmuxTerminal& term, const std::string& text) {
  return seen(
      term, waitFor(term, [&](const auto& rows) { return rows[19].find(glyphs(text)) == std::u32string::npos; }),
      "\"" + text + "\" gone");
}

[[nodiscard]] inline AssertionResult shows(TmuxTerminal& term, int y, int x, const std::string& text,
                                          int timeoutMs = 5000) {
  return seen(
      term,
      waitFor(
          term, [&](const auto& rows) { return at(rows, y, x, x + int(text.size()) - 1) == glyphs(text); },
          timeoutMs),
      "\"" + text + "\" at row " + std::to_string(y) + ", column " + std::to_string(x));
}

// Text at row y from column x.
struct ScreenText {
  int y, x;
  std::string text;
};

[[nodiscard]] inline AssertionResult showsAll(TmuxTerminal& term, std::initializer_list<ScreenText> texts) {
  for (const ScreenText& t : texts) {
    if (AssertionResult shown = shows(term, t.y, t.x, t.text); !shown) return shown;
  }
  return AssertionSuccess();
}

// The hint line centres its text on column 40.
[[nodiscard]] inline AssertionResult showsHint(TmuxTerminal& term, const std::string& text) {
  return shows(term, 23, 40 - int(text.size()) / 2, text);
}

inline bool attrBecomes(TmuxTerminal& term, int x, int y, int attr) {
  for (int waited = 0; waited < 5000; waited += 20) {
    if (attrOf(term, x, y) == attr) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

[[nodiscard]] inline AssertionResult cursorAt(TmuxTerminal& term, int x, int y) {
  int cx = 0, cy = 0;
  for (int waited = 0; waited < 5000; waited += 20) {
    term.cursor(cx, cy);
    if (cx == x && cy == y) return AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return AssertionFailure() << "the cursor stays at " << cx << "," << cy << ", not " << x << "," << y << "\n"
                            << screenDump(term);
}

// A help window's title stands in the top edge of its frame, row 1.
[[nodiscard]] inline AssertionResult helpShows(TmuxTerminal& term, const std::string& title) {
  return seen(
      term, waitFor(term, [&](const auto& rows) { return rows[0].find(glyphs(title)) != std::u32string::npos; }),
      "the help window " + title);
}

[[nodiscard]] inline AssertionResult helpGone(TmuxTerminal& term, const std::string& title) {
  return seen(
      term, waitFor(term, [&](const auto& rows) { return rows[0].find(glyphs(title)) == std::u32string::npos; }),
      "the help window " + title + " closed");
}

// F1 opens the help window titled `title`, Esc closes it again.
[[nodiscard]] inline AssertionResult helpOpensAndCloses(TmuxTerminal& term, const std::string& title) {
  term.sendKey("F1");
  if (AssertionResult shown = helpShows(term, title); !shown) return shown;
  term.sendKey("Escape");
  return helpGone(term, title);
}

// The main menu, with its first item.
[[nodiscard]] inline AssertionResult atMainMenu(TmuxTerminal& term) {
  return shows(term, 9, 24, "  A - General Configuration");
}

// Starts `commandLine` in the pane and waits for RIGGING's main menu.
[[nodiscard]] inline AssertionResult startsAtMainMenu(TmuxTerminal& term, const std::string& commandLine) {
  if (!term.ok()) return AssertionFailure() << "tmux did not start";
  term.start(commandLine);
  return atMainMenu(term);
}

// `key` leaves what is open for the main menu.
[[nodiscard]] inline AssertionResult backAtMainMenu(TmuxTerminal& term, const std::string& key = "Escape") {
  term.sendKey(key);
  return atMainMenu(term);
}

// A main-menu letter, and `text` at (x, y) of the screen it opens.
[[nodiscard]] inline AssertionResult opens(TmuxTerminal& term, const std::string& letter, int y, int x,
                                          const std::string& text) {
  term.sendKeys(letter);
  return shows(term, y, x, text);
}

// General Configuration, on the first field of a home's defaults.
[[nodiscard]] inline AssertionResult opensGeneral(TmuxTerminal& term) {
  return opens(term, "a", 5, 4, "Name .............. SYSOP");
}

[[nodiscard]] inline AssertionResult opensHosts(TmuxTerminal& term) {
  return opens(term, "c", 2, 28, "Network Hosts Definition");
}

// F2 in the host editor: the areas of the host on screen.
[[nodiscard]] inline AssertionResult opensAreas(TmuxTerminal& term) {
  term.sendKey("F2");
  return shows(term, 2, 28, "Message Areas and Paths");
}

// Esc in the area editor: the host editor again.
[[nodiscard]] inline AssertionResult backToHosts(TmuxTerminal& term) {
  term.sendKey("Escape");
  return shows(term, 2, 28, "Network Hosts Definition");
}

// What was started in the pane ends with `wanted`.
[[nodiscard]] inline AssertionResult finishes(TmuxTerminal& term, int wanted) {
  int status = -1;
  if (!term.finished(status)) return AssertionFailure() << "it did not end\n" << screenDump(term);
  if (status != wanted) return AssertionFailure() << "it ended with " << status << ", not " << wanted;
  return AssertionSuccess();
}

// Esc ends what runs in the pane with `wanted`.
[[nodiscard]] inline AssertionResult endsOnEsc(TmuxTerminal& term, int wanted = 0) {
  term.sendKey("Escape");
  return finishes(term, wanted);
}

// Esc on the main menu ends RIGGING with `wanted`.
[[nodiscard]] inline AssertionResult quits(TmuxTerminal& term, int wanted = 0) {
  if (AssertionResult menu = atMainMenu(term); !menu) return menu;
  return endsOnEsc(term, wanted);
}

[[nodiscard]] inline AssertionResult recordShown(TmuxTerminal& term, int n, int of) {
  char text[32];
  snprintf(text, sizeof text, "Record %5d of %5d", n, of);
  return shows(term, 2, 58, text);
}

// The question of a changed record as it is left, answered.
[[nodiscard]] inline AssertionResult changeAnswered(TmuxTerminal& term, const std::string& answer) {
  if (AssertionResult asked = shows(term, 19, 18, "The information for this record has changed"); !asked) {
    return asked;
  }
  term.sendKeys(answer);
  return AssertionSuccess();
}

// The question of a missing directory, centred on row 19, answered.
[[nodiscard]] inline AssertionResult createAnswered(TmuxTerminal& term, const std::string& dir,
                                                   const std::string& answer) {
  const std::string question = "Directory (" + dir + "), does NOT exist!";
  if (AssertionResult asked = shows(term, 19, (80 - int(question.size()) - 1) / 2, question); !asked) return asked;
  if (AssertionResult choice = shows(term, 21, 34, "Create it ?"); !choice) return choice;
  term.sendKeys(answer);
  return AssertionSuccess();
}

// The message of a directory made, centred on row 20, until it goes by itself.
[[nodiscard]] inline AssertionResult createdShown(TmuxTerminal& term, const std::string& dir) {
  const std::string created = dir + " directory created.";
  if (AssertionResult shown = shows(term, 20, (80 - int(created.size())) / 2, created); !shown) return shown;
  return messageGoes(term, created);
}

// A key pressed by its tmux name ("C-Home"), or text typed as it stands.
struct Stroke {
  std::string keys;
  bool literal = false;
  int times = 1;
};
inline Stroke key(const std::string& name, int times = 1) { return {name, false, times}; }
inline Stroke typed(const std::string& text) { return {text, true, 1}; }

inline void press(TmuxTerminal& term, std::initializer_list<Stroke> strokes) {
  for (const Stroke& s : strokes) {
    for (int i = 0; i < s.times; ++i) s.literal ? term.sendKeys(s.keys) : term.sendKey(s.keys);
  }
}

// Types a field's text and moves on with Enter.
inline void typeField(TmuxTerminal& term, const std::string& text) {
  if (!text.empty()) term.sendKeys(text);
  term.sendKey("Enter");
}

inline void typeFields(TmuxTerminal& term, std::initializer_list<std::string> texts) {
  for (const std::string& text : texts) typeField(term, text);
}

// The stored-message host "Alpha BBS" (ID ALPHA, host 1:2/3, destination
// 1:2/4) typed into the blank record on screen; F2 saves it and opens its
// areas.
[[nodiscard]] inline AssertionResult alphaHostTyped(TmuxTerminal& term) {
  // Compressor 1, and message type 1: fields 8 and 9 are passed over.
  typeFields(term, {"Alpha BBS", "alpha", "Alpha host tagline", "", "1", "2", "3", "Local tagline", ""});
  if (AssertionResult address = showsHint(term, "Enter Fido Zone/Net/Node number"); !address) return address;
  typeFields(term, {"1", "2"});
  term.sendKeys("4");
  term.sendKey("F2");
  if (AssertionResult saved = changeAnswered(term, "y"); !saved) return saved;
  return shows(term, 2, 28, "Message Areas and Paths");
}

// The line of the file layer for a save refused on row 20.
[[nodiscard]] inline AssertionResult saveFails(TmuxTerminal& term, const std::string& file) {
  return messageShows(term, "on file [" + file + "] during [save]");
}

// No temporary of a replaced file stays behind in `dir`.
[[nodiscard]] inline AssertionResult noTemporaryLeft(const std::string& dir) {
  for (const std::string& name : listDir(dir)) {
    if (name.rfind(".carrack-", 0) == 0) return AssertionFailure() << name << " left in " << dir;
  }
  return AssertionSuccess();
}

inline bool isDir(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool isFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A home with a configuration whose three checked directories exist.
struct Home {
  TempDir dir{false};
  Home() {
    writeFile(dir / "CARRACK.CFG", bytesOf(defaultConfig("/opt/carrack/bin", dir.path())));
    for (const char* d : {"REP", "QWK", "WORK"}) makeDirs(dir / d);
  }
  std::string cfg() { return readFile(dir / "CARRACK.CFG"); }
  ConfigRecord record() { return configOf(cfg()); }
};

// The command line that runs `command` (RIGGING) and keeps the terminal
// settings from before and after it, with its own exit status.
inline std::string sttyAround(const std::string& command) {
  return "stty -g > .stty-before; " + command + "; rc=$?; stty -g > .stty-after; (exit $rc)";
}

inline std::string riggingRun(const std::string& redirect = "") {
  return sttyAround(shellQuote(suiteBinary("rigging")) + redirect);
}

// RIGGING as it is started where nothing else is asked of the terminal.
inline std::string riggingAlone() { return shellQuote(suiteBinary("rigging")); }

// A test of RIGGING in an 80 x 25 pane on a home of its own.
class RiggingPane : public ::testing::Test {
 protected:
  Home home;
  const std::string cfgBefore = home.cfg();  // CARRACK.CFG as the test began
  TmuxTerminal term{home.dir.path()};

  [[nodiscard]] AssertionResult cfgUnchanged() {
    if (home.cfg() == cfgBefore) return AssertionSuccess();
    return AssertionFailure() << "CARRACK.CFG changed";
  }
  // Writes CARRACK.BBS (or another file of the home) and returns its bytes.
  template <typename R>
  std::string writeRecords(const std::string& name, const std::vector<R>& records) {
    std::string bytes = bytesOf(records);
    writeFile(home.dir / name, bytes);
    return bytes;
  }
};

}  // namespace carrack::testing
