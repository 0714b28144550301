// What every program of the suite does with --help, -h and --version, and
// where its usage text goes when the arguments are wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// One suite program's expected answers to --version, --help and a call without arguments.
struct Program {
  std::string name;
  std::string banner;      // the --version line
  std::string usageStart;  // the first non-empty line of the usage text
  int usageExitCode;       // without arguments
  std::string helpStart;   // the first line of --help
};

// The exit codes for a bare call differ (99, 1 or 2); galleon's usage text starts with a space and
// purser's with its banner.
const std::vector<Program> kPrograms = {
    {"drydock", "Carrack 1.20 (DRYDOCK)", "Usage:", 99, "Usage: drydock [OPTION]... BBS_ID [/SWITCH]..."},
    {"corsair", "Carrack 1.20 (CORSAIR)", "Usage:", 99, "Usage: corsair [OPTION]... BBS_ID [/SWITCH]..."},
    {"trawler", "Carrack 1.20 (TRAWLER)", "Usage:", 99, "Usage: trawler [OPTION]... BBS_ID [/SWITCH]..."},
    {"lanyard", "Carrack 1.20 (LANYARD)", "Usage:", 1, "Usage: lanyard [OPTION]... BBS_ID [/SWITCH]..."},
    {"galleon", "Carrack 1.20 (GALLEON)", " Usage:", 1, "Usage: galleon [OPTION]... BBS_ID [/SWITCH]..."},
    {"mooring", "Carrack 1.20 (MOORING)", "Usage:", 1, "Usage: mooring [OPTION]... BBS_ID [/SWITCH]..."},
    {"ballast", "Carrack 1.20 (BALLAST)", "Usage:", 1, "Usage: ballast [OPTION]... BBS_ID [/SWITCH]..."},
    {"purser", "Carrack *.PNT Dump v1.00", "Carrack *.PNT Dump v1.00", 1, "Usage: purser [OPTION]... BBS_ID[.PNT]"},
    // Without a terminal it refuses to start and says what it needs.
    {"rigging", "Carrack 1.20 (RIGGING)", "Usage: rigging", 1, "Usage: rigging [OPTION]..."},
    {"capstan", "Carrack 1.20 (capstan)", "Usage: capstan a [-f FORMAT] ARCHIVE FILE...    pack files into ARCHIVE", 2,
     "Usage: capstan a [-f FORMAT] ARCHIVE FILE...    pack files into ARCHIVE"},
    {"carrack-exchange", "Carrack 1.20 (carrack-exchange)", "Usage: carrack-exchange BBS_ID [SWITCH...]", 2,
     "Usage: carrack-exchange [OPTION]... BBS_ID [/SWITCH]..."},
};

size_t countLines(const std::vector<std::string>& lines, const std::string& text) {
  // Counts exact, whole-line matches only.
  return size_t(std::count(lines.begin(), lines.end(), text));
}

std::string firstLine(const std::string& text) {
  // Leading blank lines are skipped: "\n\nUsage: x\nmore" gives "Usage: x"; text with no further
  // newline is returned to its end, and empty or all-newline text gives "".
  size_t start = text.find_first_not_of('\n');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find('\n', start) - start);
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndTouchNoFile) {
  for (const Program& p : kPrograms) {
    // TempDir(false) leaves the test process's own directory alone; each program gets a fresh
    // empty directory.
    TempDir dir(false);
    SplitRunResult version = runProgramSplit(p.name, {"--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0) << p.name;
    EXPECT_EQ(version.output, p.banner + "\n") << p.name;
    EXPECT_EQ(version.errors, "") << p.name;
    // -h and --help must both give the same first line.
    for (const std::string& help : {std::string("--help"), std::string("-h")}) {
      SplitRunResult r = runProgramSplit(p.name, {help}, dir.path());
      EXPECT_EQ(r.exitCode, 0) << p.name << " " << help;
      EXPECT_EQ(firstLine(r.output), p.helpStart) << p.name << " " << help;
      EXPECT_EQ(r.errors, "") << p.name << " " << help;
    }
    // The runs left nothing behind.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{}) << p.name;
  }
}

TEST(CommandLine, UsageOfAWrongCallGoesToStandardError) {
  for (const Program& p : kPrograms) {
    TempDir dir(false);
    // Calling without any argument is the wrong call; standard output must stay empty and the
    // usage must appear somewhere in standard error.
    SplitRunResult r = runProgramSplit(p.name, {}, dir.path());
    EXPECT_EQ(r.exitCode, p.usageExitCode) << p.name;
    EXPECT_EQ(r.output, "") << p.name;
    EXPECT_NE(r.errors.find(p.usageStart), std::string::npos) << p.name << ": " << r.errors;
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{}) << p.name;
  }
}

// Status lines stay on standard output; an error text of the run (the
// missing area file's copy) goes to standard error.
TEST(CommandLine, StatusLinesOnStandardOutputErrorsOnStandardError) {
  TempDir dir(false);
  // With a zero-filled CARRACK.CFG present, the expected failure is the missing NOSUCH.PNT,
  // reported on standard error only.
  writeFile(dir / "CARRACK.CFG", std::string(2394, '\0'));
  SplitRunResult r = runProgramSplit("purser", {"NOSUCH"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "Unable to open input file: NOSUCH.PNT\n");

  // No CARRACK.BBS exists here: drydock's started line and its not-found line are both status
  // lines on standard output, and nothing goes to standard error.
  SplitRunResult d = runProgramSplit("drydock", {"HOST"}, dir.path());
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_NE(d.output.find("* DRYDOCK started processing: HOST\n"), std::string::npos) << d.output;
  EXPECT_NE(d.output.find("! HOST NOT found in CARRACK.BBS!  Run Rigging to add BBS\n"), std::string::npos)
      << d.output;
  EXPECT_EQ(d.errors, "");
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

using namespace carrack::testing;

// Every top-level file of a home with its bytes, to show a run touched nothing.
std::map<std::string, std::string> homeSnapshot(const std::string& home) {
  // Only the top level is read; subdirectories such as general/ are checked by listing them.
  std::map<std::string, std::string> files;
  for (const std::string& name : listDir(home)) files[name] = readFile(home + "/" + name);
  return files;
}

HomeSetup oneAreaHome() {
  // A home with a single area, number 1, named GENERAL in general/.
  HomeSetup s;
  s.areas = {{1, "GENERAL", "general/"}};
  return s;
}

void writeReply(const std::string& home) {
  StoredMessageFixture reply;
  reply.from = "Jane Local";
  reply.to = "John Host";
  reply.subject = "Local reply";
  reply.text = "Written here\r";
  // 2.msg is a local message waiting in the area; it must still be there after a run that refuses
  // to start.
  writeFile(home + "/general/2.msg", storedMessageBytes(reply));
}

TEST(CommandLine, AWrongOptionEndsWithTwoAndTouchesNothing) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string reason;  // the first line on standard error
  };
  // Each case must end with 2, leave standard output empty, give the reason as the first line of
  // standard error and the usage after it.
  const std::vector<Case> cases = {
      {"drydock", {"--bogus"}, "drydock: unrecognized option '--bogus'"},
      {"lanyard", {"HOST", "--bogus"}, "lanyard: unrecognized option '--bogus'"},
      {"drydock", {"-q"}, "drydock: missing BBS_ID"},
      {"drydock", {"-x", "HOST"}, "drydock: invalid option -- 'x'"},
      {"ballast", {"-q", "HOST"}, "ballast: missing switch"},
      {"corsair", {"HOST", "--home"}, "corsair: option '--home' requires a directory"},
      {"galleon", {"HOST", "/IN", "--dry-run=yes"}, "galleon: unrecognized option '--dry-run=yes'"},
      {"purser", {"--bogus", "HOST"}, "purser: unrecognized option '--bogus'"},
      {"rigging", {"--bogus"}, "rigging: unrecognized option '--bogus'"},
      {"rigging", {"--dry-run", "--check"}, "rigging: unrecognized option '--dry-run'"},
      {"carrack-exchange", {"--bogus", "HOST"}, "carrack-exchange: unrecognized option '--bogus'"},
      {"carrack-exchange", {"-q"}, "carrack-exchange: missing BBS_ID"},
  };
  for (const Case& c : cases) {
    TempDir dir(false);
    writeHome(dir.path(), oneAreaHome());
    writeReply(dir.path());
    auto before = homeSnapshot(dir.path());
    SplitRunResult r = runProgramSplit(c.program, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << c.program << " " << c.reason << ": " << r.output << r.errors;
    EXPECT_EQ(r.output, "") << c.program << " " << c.reason;
    EXPECT_EQ(firstLine(r.errors), c.reason) << r.errors;
    // The leading "\n" requires the usage to start on a line of its own after the reason.
    EXPECT_NE(r.errors.find("\nUsage: " + c.program + " [OPTION]..."), std::string::npos) << r.errors;
    EXPECT_EQ(homeSnapshot(dir.path()), before) << c.program << " " << c.reason;
    // The reply message is neither consumed nor joined by any new file.
    EXPECT_EQ(listDir(dir / "general"), std::vector<std::string>{"2.msg"}) << c.program;
  }
}

TEST(CommandLine, HelpDescribesTheLinuxUseOfEverySwitch) {
  // Every program's help must contain these, in addition to its own texts below.
  const std::vector<std::string> common = {"--home DIR", "CARRACK_HOME", "--quiet", "Exit codes:", "Files (in the home):"};
  // Texts such as "  99 " are searched for literally, leading spaces included, so a bare number
  // elsewhere in the help does not match.
  const std::map<std::string, std::vector<std::string>> own = {
      {"drydock", {"/MULTI", "/TAG", "/TF:", "/TT:", "/NS", "/FS", "/SWAP", "--dry-run", "  99 ", "<BBS_ID>.DRY"}},
      {"corsair", {"/IN", "/OUT:DIR", "/MULTI", "/MSIZE:N", "/TAG", "/TF:", "/TT:", "--dry-run", "  99 "}},
      {"trawler", {"/IN", "/OUT", "/TAG", "/TF:", "/TT:", "--dry-run", "  99 "}},
      {"lanyard", {"/IP", "/IS", "/NOSEENBY", "/NOORIGIN", "/TF:", "/TT:", "--dry-run", "<BBS_ID>.LAN"}},
      {"galleon", {"/IN", "/OUT", "/MULTI", "/TAG", "/TF:", "/TT:", "--dry-run"}},
      {"mooring", {"/IN", "/OUT", "/FSPEC:", "/NOSEENBY", "/TF:, /TT:", "--dry-run"}},
      {"ballast", {"/IN", "/OUT", "/FSPEC:", "/NOORIGIN", "--dry-run"}},
      {"purser", {"BBS_ID.CL"}},
      {"rigging", {"--export", "--import FILE", "--check", "cron's PATH"}},
      {"carrack-exchange", {"drydock BBS_ID", "lanyard BBS_ID", "/MULTI", "--dry-run", "  3 "}},
  };
  // Only programs with an entry in own are checked; capstan has none here.
  for (const auto& [program, texts] : own) {
    TempDir dir(false);
    SplitRunResult r = runProgramSplit(program, {"--help"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << program;
    std::vector<std::string> wanted = common;
    wanted.insert(wanted.end(), texts.begin(), texts.end());
    for (const std::string& text : wanted) {
      EXPECT_NE(r.output.find(text), std::string::npos) << program << " --help lacks " << text << ":\n" << r.output;
    }
    // The DOS-only words stay in the usage screen.
    for (const char* dos : {"CARRACK.DOC", "C:\\", "Swap to EMS"}) {
      // Each of these strings must be absent from the --help output.
      EXPECT_EQ(r.output.find(dos), std::string::npos) << program << ": " << dos;
    }
  }
}

TEST(CommandLine, TheHomeFromAnOptionOrTheEnvironment) {
  struct Case {
    std::string name;
    std::vector<std::string> args;       // the home's path is appended where "@" stands
    bool viaEnvironment;
  };
  const std::vector<Case> cases = {
      {"--home DIR", {"--home", "@", "HOST"}, false},
      {"--home=DIR", {"HOST", "--home=@"}, false},
      {"-C DIR", {"-C", "@", "HOST"}, false},
      {"CARRACK_HOME", {"HOST"}, true},
  };
  for (const Case& c : cases) {
    // The run happens in elsewhere, so any file made there would show the home was not taken from
    // the option or the environment.
    TempDir home(false), elsewhere(false);
    writeHome(home.path(), oneAreaHome());
    writeReply(home.path());
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      std::string word = a;
      size_t at = word.find('@');
      // Only the first '@' of a word is replaced: "--home=@" becomes "--home=" followed by the
      // path.
      if (at != std::string::npos) word.replace(at, 1, home.path());
      args.push_back(word);
    }
    std::map<std::string, std::string> env;
    // CARRACK_HOME is set only for the environment case; the others pass the home on the command
    // line.
    if (c.viaEnvironment) env["CARRACK_HOME"] = home.path();
    SplitRunResult r = runProgramSplit("lanyard", args, elsewhere.path(), env);
    EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.output << r.errors;
    // The REP packet and the log line show lanyard worked in the home it was given.
    EXPECT_TRUE(pathExists(home / "REP/HOST.REP")) << c.name;
    EXPECT_NE(readFile(home / "CARRACK.LOG").find("* LANYARD stopped processing: HOST"), std::string::npos) << c.name;
    EXPECT_EQ(listDir(elsewhere.path()), std::vector<std::string>{}) << c.name;
  }
  // A home that cannot be entered is named, and nothing is made anywhere.
  TempDir elsewhere(false);
  // A missing home ends with 2, the wrong-call code, and nothing is created.
  SplitRunResult r = runProgramSplit("drydock", {"--home", elsewhere / "missing", "HOST"}, elsewhere.path());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.errors.find("cannot enter the home " + (elsewhere / "missing")), std::string::npos) << r.errors;
  EXPECT_EQ(listDir(elsewhere.path()), std::vector<std::string>{});
}

TEST(CommandLine, NotFoundLinesNameTheDirectoryLookedIn) {
  TempDir dir(false);
  // In an empty directory, the not-found line names where CARRACK.CFG was looked for, with a
  // trailing slash.
  SplitRunResult r = runProgramSplit("drydock", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("CARRACK.CFG not found!  Run RIGGING to create it.\n! HOME - Looked in " + dir.path() + "/"),
            std::string::npos)
      << r.output;
  writeHome(dir.path(), oneAreaHome());
  // Once a home exists, an unknown host names the CARRACK.BBS it read, by full path.
  r = runProgramSplit("lanyard", {"OTHER"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("! HOME - Looked in " + dir.path() + "/CARRACK.BBS\n"), std::string::npos) << r.output;
}

// An archiver that draws its progress with bare CRs, as many do.
std::string progressArchiver(const std::string& dir) {
  std::string path = dir + "/progress-capstan";
  // The script prints three progress steps joined by bare CRs and a final CR LF, then replaces
  // itself with the real capstan, keeping all arguments; in the C++ text, "%%" and "\\r" reach the
  // shell as printf's own %% and \r.
  writeFile(path, "#!/bin/sh\nprintf 'packing  10%%\\r packing  50%%\\r packing 100%%\\r\\n'\nexec " +
                      suiteBinary("capstan") + " \"$@\"\n");
  // Mode 0755 makes the script executable, so the home can run it as its archiver.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(CommandLine, OffATerminalTheOutputIsWholeLines) {
  TempDir tools(false), dir(false);
  HomeSetup setup = oneAreaHome();
  // The home's archiver is the script, so its CRs reach lanyard's output.
  setup.capstan = progressArchiver(tools.path());
  writeHome(dir.path(), setup);
  writeReply(dir.path());
  SplitRunResult r = runProgramSplit("lanyard", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_NE(r.output.find("packing 100%"), std::string::npos) << r.output;
  // The CR-drawn progress must arrive as whole lines: the last step stays, no CR remains on either
  // stream, and the output ends with a newline.
  EXPECT_EQ(r.output.find('\r'), std::string::npos) << r.output;
  EXPECT_EQ(r.errors.find('\r'), std::string::npos) << r.errors;
  EXPECT_EQ(r.output.back(), '\n');
}

TEST(CommandLine, QuietRunsSayNothingUnlessSomethingFails) {
  TempDir tools(false);
  HomeSetup setup = oneAreaHome();
  setup.capstan = progressArchiver(tools.path());
  {
    TempDir dir(false);
    writeHome(dir.path(), setup);
    writeReply(dir.path());
    // Both spellings run on the same home, so the log should hold two stop lines afterwards.
    for (std::string quiet : {"-q", "--quiet"}) {
      SplitRunResult r = runProgramSplit("lanyard", {quiet, "HOST", "/IS"}, dir.path());
      EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
      EXPECT_EQ(r.output, "") << quiet;
      EXPECT_EQ(r.errors, "") << quiet;
    }
    // The log is written as always.
    EXPECT_EQ(countLines(logTexts(dir.path()), "* LANYARD stopped processing: HOST"), 2u);
  }
  {
    // A failure: its lines and the archiver's output on standard error.
    TempDir dir(false);
    writeHome(dir.path(), setup);
    // A QWK file that is not an archive makes drydock fail after it has started.
    writeFile(dir / "QWK/HOST.QWK", "not an archive");
    SplitRunResult r = runProgramSplit("drydock", {"HOST", "--quiet"}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "");
    // With --quiet, the failure's lines, the started line and the archiver's output all go to
    // standard error, and nothing goes to standard output.
    EXPECT_NE(r.errors.find("! Error occured on opening mail packet\n"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("packing 100%"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("* DRYDOCK started processing: HOST\n"), std::string::npos) << r.errors;
  }
}

TEST(CommandLine, ADryRunShowsTheHostAndChangesNothing) {
  TempDir dir(false);
  writeHome(dir.path(), oneAreaHome());
  writeReply(dir.path());
  auto before = homeSnapshot(dir.path());
  // --dry-run comes after the host; the snapshot comparison catches any top-level file made or
  // changed.
  SplitRunResult r = runProgramSplit("lanyard", {"HOST", "--dry-run"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.output.find("Dry run: LANYARD HOST in " + dir.path() + "/\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Host HOST found in CARRACK.BBS, conversion method 1\n"), std::string::npos) << r.output;
  EXPECT_EQ(homeSnapshot(dir.path()), before);
  // A host that is not there is the run's own error, still without a trace.
  r = runProgramSplit("drydock", {"--dry-run", "OTHER"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("! OTHER NOT found in CARRACK.BBS!"), std::string::npos) << r.output;
  EXPECT_EQ(homeSnapshot(dir.path()), before);
  // carrack-exchange only names the program it would start.
  r = runProgramSplit("carrack-exchange", {"--dry-run", "HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.output.find("would run: lanyard HOST\n"), std::string::npos) << r.output;
  EXPECT_EQ(homeSnapshot(dir.path()), before);
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

using namespace carrack::testing;

std::string withoutMarkup(std::string text) {
  std::string out;
  // Removes troff font switches \fB, \fR and \fI and Markdown backticks, and turns \- into -:
  // "\fB\-q\fR" becomes "-q".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\\fB") == 0 || text.compare(i, 3, "\\fR") == 0 || text.compare(i, 3, "\\fI") == 0) {
      // Together with the loop's ++i, all three characters are skipped.
      i += 2;
    } else if (text.compare(i, 2, "\\-") == 0) {
      out += '-';
      ++i;
    } else if (text[i] != '`') {
      out += text[i];
    }
  }
  return out;
}

// docs/exitcodes.md holds the suite's one table; every manual page of a
// program carries the same rows.
TEST(ExitCodes, EveryManualPageCarriesTheSuiteTable) {
  std::string doc = readFile(std::string(CARRACK_SOURCE_DIR) + "/docs/exitcodes.md");
  // Starts at the table's header row; the two getline calls below consume that header and its
  // separator row.
  size_t at = doc.find("| Code | Meaning | Programs |");
  ASSERT_NE(at, std::string::npos);
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(doc.substr(at));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  // Rows continue while lines start with "| "; the first cell is the code and the second, without
  // markup, the meaning, so "| 2 | a b | x |" gives ("2", "a b").
  while (std::getline(lines, line) && line.rfind("| ", 0) == 0) {
    size_t a = line.find(" | ", 2), b = line.find(" | ", a + 3);
    rows.emplace_back(line.substr(2, a - 2), withoutMarkup(line.substr(a + 3, b - a - 3)));
  }
  // At least six codes are required, so a table parsed to nothing cannot pass.
  ASSERT_GE(rows.size(), 6u);
  for (std::string program : {"ballast", "capstan", "carrack-exchange", "corsair", "drydock", "galleon", "lanyard",
                                     "mooring", "purser", "rigging", "trawler"}) {
    std::string page = readFile(std::string(CARRACK_SOURCE_DIR) + "/man/man1/" + program + ".1");
    size_t start = page.find(".SH EXIT STATUS\n");
    ASSERT_NE(start, std::string::npos) << program;
    // The section runs up to the next ".SH "; when none follows, npos + 1 wraps to 0, the length
    // becomes huge for any start past 0, and substr takes the rest of the page.
    std::string section = page.substr(start, page.find("\n.SH ", start + 1) + 1 - start);
    std::string plain = withoutMarkup(section);
    for (const auto& [code, meaning] : rows) {
      // Each row must appear as its code marker line followed by the meaning as a sentence: code 2
      // with meaning "a b" needs ".B 2\nA b.\n", and "other" uses .I instead of .B.
      std::string mark = code == "other" ? ".I other\n" : ".B " + code + "\n";
      std::string sentence = meaning;
      sentence[0] = char(toupper(sentence[0]));
      EXPECT_NE(plain.find(mark + sentence + ".\n"), std::string::npos) << program << ": code " << code;
    }
  }
}

}  // namespace
}  // namespace carrack
