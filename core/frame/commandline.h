// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
// GNU-style options beside the DOS switches: --help, --version, --home DIR
// (-C DIR), --quiet (-q) and, where a program has one, --dry-run. They may
// stand anywhere on the line; "--" ends them. Every other word (the BBS ID,
// "/SWITCH" words) is kept in order for the program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

struct CommandLine {
  std::vector<std::string> words;  // the arguments that are no options
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool dryRun = false;
  bool anyOption = false;  // at least one option was given
  std::string home;        // --home / -C; empty: none given
  std::string error;       // why the line is wrong; empty when it is not
};

// Takes the options out of `args` (the arguments after the program name).
// An unknown "--word" or "-x", an option missing its value, or --dry-run
// for a program without one sets `error`. `ownOptions` are options of the
// program itself ("--export"): they stay in `words`.
CommandLine parseCommandLine(const std::vector<std::string>& args, bool acceptsDryRun = false,
                             const std::vector<std::string>& ownOptions = {});

// The usage line of a wrong command line on standard error: the reason,
// `synopsis`, a pointer to --help. Returns the exit code for it, 2.
int commandLineError(std::string_view program, std::string_view reason, std::string_view synopsis);

constexpr int kCommandLineErrorCode = 2;

// Enters the home named by --home or else by CARRACK_HOME; without either
// the current directory stays the home. False, with a line on standard
// error, when the directory cannot be entered.
bool enterHome(const CommandLine& line, std::string_view program);

// The home as an absolute path with its final "/", for lines that say
// where something was looked for.
std::string homeDirectory();

// The parts of --help every program shares, below its own text: the
// options, the home and the exit codes.
struct HelpText {
  std::string_view program;                  // "drydock"
  std::vector<std::string> synopsis;         // "drydock [OPTION]... BBS_ID [/SWITCH]..."
  std::vector<std::string> about;            // what the program does
  std::vector<std::string> switches;         // one line per DOS switch, already laid out
  bool dryRun = false;                       // --dry-run is offered
  std::string dryRunText;                    // what --dry-run does
  std::vector<std::string> exitCodes;        // one line per code
  std::vector<std::string> files;            // one line per file
};
std::vector<std::string> helpLines(const HelpText& help);

}  // namespace carrack
