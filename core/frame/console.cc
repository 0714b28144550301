// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
#include "core/frame/console.h"

#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/text/cp437.h"

namespace carrack {

bool utf8Locale() {
  static const bool yes = [] {
    setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    return cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
  }();
  return yes;
}

namespace {

std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

bool& quietFlag() {
  static bool quiet = false;
  return quiet;
}

// Console text on its way to a stream: DOS line ends (CR LF) become Linux
// ones. A lone CR (progress lines) stays on a terminal; elsewhere (a log
// file, a cron mail) it ends the line, so the output is whole lines. A CR
// is held back until the next byte shows whether it ends a line.
struct ConsoleStream {
  FILE* file;
  bool pendingCr = false;
  int terminal = -1;  // isatty, learnt at the first write

  void write(std::string_view bytes) {
    if (terminal < 0) terminal = isatty(fileno(file)) ? 1 : 0;
    std::string text;
    text.reserve(bytes.size() + 1);
    for (char c : bytes) {
      if (pendingCr && c != '\n') text += terminal ? '\r' : '\n';
      pendingCr = c == '\r';
      if (!pendingCr) text += c;
    }
    std::string out = utf8Locale() ? cp437ToUtf8(text) : text;
    fwrite(out.data(), 1, out.size(), file);
  }

  void flush() {
    if (pendingCr) fputc(terminal == 0 ? '\n' : '\r', file);
    pendingCr = false;
    fflush(file);
  }
};

ConsoleStream& outStream() {
  static ConsoleStream s{stdout};
  return s;
}

ConsoleStream& errStream() {
  static ConsoleStream s{stderr};
  return s;
}

void writeTo(ConsoleStream& stream, std::string_view bytes, bool line) {
  if (quietFlag() && &stream == &outStream()) return;
  if (sink()) {
    sink()(bytes);
    if (line) sink()("\r\n");
    return;
  }
  // What went to one stream before stands before what follows on the other.
  ConsoleStream& other = &stream == &outStream() ? errStream() : outStream();
  fflush(other.file);
  stream.write(bytes);
  if (line) {
    stream.write("\n");
    fflush(stream.file);
  }
}

}  // namespace

void consoleWrite(std::string_view bytes) { writeTo(outStream(), bytes, false); }

void consoleLine(std::string_view text) { writeTo(outStream(), text, true); }

void consoleErrorWrite(std::string_view bytes) { writeTo(errStream(), bytes, false); }

void consoleErrorLine(std::string_view text) { writeTo(errStream(), text, true); }

void setConsoleSink(std::function<void(std::string_view)> s) { sink() = std::move(s); }

bool consoleIsScreen() { return bool(sink()); }

void setQuiet(bool quiet) { quietFlag() = quiet; }

bool quietRun() { return quietFlag(); }

void consoleFlush() {
  if (!sink()) {
    outStream().flush();
    errStream().flush();
  }
  fflush(stdout);
}

}  // namespace carrack
