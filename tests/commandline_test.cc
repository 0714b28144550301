// What every program of the suite does with --help, -h and --version, and
// where its usage text goes when the arguments are wrong.
#include <gtest/gtest.h>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

struct Program {
  std::string name;
  std::string banner;      // the --version line
  std::string usageStart;  // the first non-empty line of the usage text
  int usageExitCode;       // without arguments
};

const std::vector<Program> kPrograms = {
    {"drydock", "Carrack 1.20 (DRYDOCK)", "Usage:", 99},
    {"corsair", "Carrack 1.20 (CORSAIR)", "Usage:", 99},
    {"trawler", "Carrack 1.20 (TRAWLER)", "Usage:", 99},
    {"lanyard", "Carrack 1.20 (LANYARD)", "Usage:", 1},
    {"galleon", "Carrack 1.20 (GALLEON)", " Usage:", 1},
    {"mooring", "Carrack 1.20 (MOORING)", "Usage:", 1},
    {"ballast", "Carrack 1.20 (BALLAST)", "Usage:", 1},
    {"purser", "Carrack *.PNT Dump v1.00", "Carrack *.PNT Dump v1.00", 1},
    // Without a terminal it refuses to start and says what it needs.
    {"rigging", "Carrack 1.20 (RIGGING)", "Usage: rigging", 1},
    {"capstan", "Carrack 1.20 (capstan)", "Usage: capstan a [-f FORMAT] ARCHIVE FILE...    pack files into ARCHIVE", 1},
    {"carrack-exchange", "Carrack 1.20 (carrack-exchange)", "Usage: carrack-exchange BBS_ID [SWITCH...]", 2},
};

std::string firstLine(const std::string& text) {
  size_t start = text.find_first_not_of('\n');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find('\n', start) - start);
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutputAndTouchNoFile) {
  for (const Program& p : kPrograms) {
    TempDir dir(false);
    SplitRunResult version = runProgramSplit(p.name, {"--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0) << p.name;
    EXPECT_EQ(version.output, p.banner + "\n") << p.name;
    EXPECT_EQ(version.errors, "") << p.name;
    for (const std::string& help : {std::string("--help"), std::string("-h")}) {
      SplitRunResult r = runProgramSplit(p.name, {help}, dir.path());
      EXPECT_EQ(r.exitCode, 0) << p.name << " " << help;
      EXPECT_EQ(firstLine(r.output), p.usageStart) << p.name << " " << help;
      EXPECT_EQ(r.errors, "") << p.name << " " << help;
    }
    // The runs left nothing behind.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{}) << p.name;
  }
}

TEST(CommandLine, UsageOfAWrongCallGoesToStandardError) {
  for (const Program& p : kPrograms) {
    TempDir dir(false);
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
  writeFile(dir / "CARRACK.CFG", std::string(2394, '\0'));
  SplitRunResult r = runProgramSplit("purser", {"NOSUCH"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "Unable to open input file: NOSUCH.PNT\n");

  SplitRunResult d = runProgramSplit("drydock", {"HOST"}, dir.path());
  EXPECT_EQ(d.exitCode, 1);
  EXPECT_NE(d.output.find("* DRYDOCK started processing: HOST\n"), std::string::npos) << d.output;
  EXPECT_NE(d.output.find("! HOST NOT found in CARRACK.BBS!  Run Rigging to add BBS\n"), std::string::npos)
      << d.output;
  EXPECT_EQ(d.errors, "");
}

}  // namespace
}  // namespace carrack
