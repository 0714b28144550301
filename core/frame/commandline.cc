// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
#include "core/frame/commandline.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "core/frame/console.h"

namespace carrack {

CommandLine parseCommandLine(const std::vector<std::string>& args, bool acceptsDryRun,
                             const std::vector<std::string>& ownOptions) {
  CommandLine line;
  // Only the first fault is kept in error, and parsing goes on. The remaining words and options
  // are still sorted, so "-x --bogus" reports only "invalid option -- 'x'".
  auto fail = [&line](std::string reason) {
    if (line.error.empty()) line.error = std::move(reason);
  };
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // DOS switches ("/NS") and the BBS ID are words; so is all after "--".
    // A lone "-" is a word too (standard input to some programs).
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      line.words.push_back(a);
      continue;
    }
    // A program's own options are matched as whole words before any of the tests below. They stay
    // words and never set anyOption or error.
    if (std::find(ownOptions.begin(), ownOptions.end(), a) != ownOptions.end()) {
      line.words.push_back(a);
      continue;
    }
    // From here on the argument counts as an option. That includes "--" itself and any option that
    // only sets error.
    line.anyOption = true;
    if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      line.help = true;
    } else if (a == "--version") {
      line.version = true;
    } else if (a == "--quiet" || a == "-q") {
      line.quiet = true;
    } else if (a == "--dry-run" && acceptsDryRun) {
      line.dryRun = true;
    } else if (a == "--home" || a == "-C") {
      // A missing or empty next word is an error. The empty word is not consumed here, so the next
      // pass keeps it among the words because it is shorter than two bytes.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        fail("option '" + a + "' requires a directory");
      } else {
        line.home = args[++i];
      }
    } else if (a.rfind("--home=", 0) == 0 && a.size() > 7) {
      line.home = a.substr(7);
    } else if (a.rfind("-C", 0) == 0 && a[1] == 'C') {
      line.home = a.substr(2);
    } else if (a[1] == '-') {
      fail("unrecognized option '" + a + "'");
    } else {
      fail("invalid option -- '" + a.substr(1) + "'");
    }
  }
  return line;
}

// Writes three lines to standard error and flushes them before the caller exits. For program
// "drydock" and reason "x" it writes "drydock: x", then "Usage: " with the synopsis, then the
// --help hint.
int commandLineError(std::string_view program, std::string_view reason, std::string_view synopsis) {
  std::string p(program);
  consoleErrorLine(p + ": " + std::string(reason));
  consoleErrorLine("Usage: " + std::string(synopsis));
  consoleErrorLine("Try '" + p + " --help' for more information.");
  consoleFlush();
  return kCommandLineErrorCode;
}

// --home wins over CARRACK_HOME, and an empty CARRACK_HOME counts as unset. With neither, the
// directory is left as it is and the result is true.
bool enterHome(const CommandLine& line, std::string_view program) {
  std::string home = line.home;
  const char* from = "--home";
  if (home.empty()) {
    const char* env = getenv("CARRACK_HOME");
    if (env && *env) {
      home = env;
      from = "CARRACK_HOME";
    }
  }
  if (home.empty()) return true;
  if (chdir(home.c_str()) == 0) {
    // Programs this one starts find the same home, whatever their directory.
    setenv("CARRACK_HOME", homeDirectory().c_str(), 1);
    return true;
  }
  // from names the source of the directory, so the message points at the option or at the variable
  // that has to change.
  consoleErrorLine(std::string(program) + ": cannot enter the home " + home + " (" + from + "): " + strerror(errno));
  consoleFlush();
  return false;
}

std::string homeDirectory() {
  char buffer[PATH_MAX];
  // When getcwd fails, the result is the relative "./". The slash is added only when missing, so
  // "/" stays "/".
  if (!getcwd(buffer, sizeof buffer)) return "./";
  std::string dir(buffer);
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::vector<std::string> helpLines(const HelpText& help) {
  std::vector<std::string> out;
  for (size_t i = 0; i < help.synopsis.size(); ++i) {
    // Later synopsis lines are indented seven blanks, the width of "Usage: ", so they line up
    // under the first one.
    out.push_back(std::string(i == 0 ? "Usage: " : "       ") + help.synopsis[i]);
  }
  out.push_back("");
  out.insert(out.end(), help.about.begin(), help.about.end());
  // The switches, exit codes and files sections appear with their blank line and heading only when
  // the program gave lines for them. The options block always appears, with the --dry-run line
  // only when help.dryRun is set.
  if (!help.switches.empty()) {
    out.push_back("");
    out.push_back("Switches (DOS style: upper or lower case, anywhere after the BBS ID;");
    out.push_back("a switch is found by its text, so /NS/TAG sets both):");
    out.insert(out.end(), help.switches.begin(), help.switches.end());
  }
  out.push_back("");
  out.push_back("Options:");
  out.push_back("  -C, --home DIR  run in the Carrack home DIR (default: $CARRACK_HOME, else");
  out.push_back("                  the current directory); the files below are looked for there");
  out.push_back("  -q, --quiet     nothing on standard output when the run succeeds; errors");
  out.push_back("                  still go to standard error, the log is written as always");
  if (help.dryRun) out.push_back("      --dry-run   " + help.dryRunText);
  out.push_back("  -h, --help      show this text and exit");
  out.push_back("      --version   show the version and exit");
  out.push_back("");
  out.push_back("Off a terminal every status line is one line on standard output; errors and");
  out.push_back("usage texts go to standard error.");
  if (!help.exitCodes.empty()) {
    out.push_back("");
    out.push_back("Exit codes:");
    out.insert(out.end(), help.exitCodes.begin(), help.exitCodes.end());
  }
  if (!help.files.empty()) {
    out.push_back("");
    out.push_back("Files (in the home):");
    out.insert(out.end(), help.files.begin(), help.files.end());
  }
  out.push_back("");
  out.push_back("See " + std::string(help.program) + "(1) and /usr/share/doc/carrack/exitcodes.md.");
  return out;
}

}  // namespace carrack
