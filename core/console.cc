#include "core/console.h"

#include <langinfo.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/cp437.h"

namespace carrack {
namespace {

std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}

}  // namespace

bool utf8Locale() {
  static const bool yes = [] {
    setlocale(LC_CTYPE, "");
    const char* cs = nl_langinfo(CODESET);
    return cs && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
  }();
  return yes;
}

// A CR held back until the next byte shows whether it ends a line.
static bool pendingCr = false;

void consoleWrite(std::string_view bytes) {
  if (sink()) {
    sink()(bytes);
    return;
  }
  // DOS line ends become Linux ones; a lone CR (progress lines) stays.
  std::string text;
  text.reserve(bytes.size() + 1);
  for (char c : bytes) {
    if (pendingCr && c != '\n') text += '\r';
    pendingCr = c == '\r';
    if (!pendingCr) text += c;
  }
  std::string out = utf8Locale() ? cp437ToUtf8(text) : text;
  fwrite(out.data(), 1, out.size(), stdout);
}

void consoleLine(std::string_view text) {
  if (sink()) {
    sink()(text);
    sink()("\r\n");
    return;
  }
  consoleWrite(text);
  consoleWrite("\n");
  fflush(stdout);
}

void setConsoleSink(std::function<void(std::string_view)> s) { sink() = std::move(s); }

bool consoleIsScreen() { return bool(sink()); }

void consoleFlush() {
  if (pendingCr && !sink()) fputc('\r', stdout);
  pendingCr = false;
  fflush(stdout);
}

}  // namespace carrack
