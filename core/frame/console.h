// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
// Where the suite's console texts go: standard output in console mode, the
// screen at the cursor once a screen is drawn.
#pragma once
#include <functional>
#include <string_view>

namespace carrack {

// Writes CP437 bytes as they stand (the caller supplies "\r\n" where a line
// ends). In console mode they reach standard output, as UTF-8 when the
// locale is UTF-8 and raw otherwise.
void consoleWrite(std::string_view bytes);

// consoleWrite of the text followed by a line end.
void consoleLine(std::string_view text);

// Usage and error texts: like consoleWrite and consoleLine, but in console
// mode they go to standard error, so that standard output keeps only the
// status lines.
void consoleErrorWrite(std::string_view bytes);
void consoleErrorLine(std::string_view text);

// The screen takes console output over while it is drawn; an empty function
// gives it back to standard output.
void setConsoleSink(std::function<void(std::string_view)> sink);

// True when a sink other than standard output is installed.
bool consoleIsScreen();

// True when the locale (LC_CTYPE from the environment) is UTF-8: console
// text and the text of child programs are encoded that way.
bool utf8Locale();

// --quiet for the rest of the process: nothing more reaches standard
// output; standard error and the log are as always.
void setQuiet(bool quiet);
bool quietRun();

// Flushes standard output (before a child runs or the program ends).
void consoleFlush();

}  // namespace carrack
