// A real terminal for tests: a private tmux server with one pane running a
// shell, driven by send-keys and read back by capture-pane.
#pragma once
#include <string>
#include <vector>

namespace carrack::testing {

// One cell of the pane: the character and the PC attribute its colours map
// back to (foreground 0..15, background 0..7, blink bit 7).
struct TerminalCell {
  char32_t ch = U' ';
  int attr = 7;
};

class TmuxTerminal {
 public:
  // A pane of width x height running sh (prompt "$ ") in `cwd`, with a
  // UTF-8 locale, on a tmux server of its own.
  TmuxTerminal(const std::string& cwd, int width = 80, int height = 25);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // False when tmux could not be started.
  bool ok() const { return ok_; }

  // Types the text literally.
  void sendKeys(const std::string& text);
  void sendEnter();
  // Presses a key by its tmux name ("C-c").
  void sendKey(const std::string& name);
  // Starts the command line and returns at once; finished() tells when it
  // has ended, with its exit status.
  void start(const std::string& commandLine);
  bool finished(int& exitStatus, int timeoutMs = 20000);
  // True when the terminal shows its cursor.
  bool cursorVisible();
  // Closes the pane: what runs in it meets a hang-up of its terminal.
  void closePane();

  // Types the command line, presses Enter and waits until it has ended (a
  // marker file appears) and the prompt is back. False on timeout.
  bool runAndWait(const std::string& commandLine, int timeoutMs = 20000);

  // The pane's rows as characters, each padded to the pane's width.
  std::vector<std::u32string> captureText();
  // The pane's rows with attributes.
  std::vector<std::vector<TerminalCell>> captureCells();
  // Cursor position, 1-based.
  void cursor(int& x, int& y);

 private:
  std::string tmux(const std::vector<std::string>& args);
  // Waits until the shell's prompt is back ("$ " with the cursor after
  // it); false when it is not within `timeoutMs`.
  bool promptBack(int timeoutMs);
  std::string cwd_, socket_;
  int width_, height_;
  int runs_ = 0;
  std::string startedMarker_;
  bool ok_ = false;
};

// Words safe to put on a shell command line typed into the pane.
std::string shellQuote(const std::string& word);

// The pane's rows as one text, each ended with '\n', every character
// beyond ASCII shown as '?': what a test looks for in a screen.
std::string screenText(TmuxTerminal& terminal);

// Code points of a UTF-8 text.
std::u32string fromUtf8(const std::string& text);

}  // namespace carrack::testing
