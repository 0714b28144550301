/*
 * Tests for the run frame: how switches and /TF: /TT: pairs are parsed, what CARRACK.LOG holds
 * across runs and stops, where status texts go, and that exit hooks run on each way out. Whole
 * runs go through runMain by way of runWith, with console output captured by Quiet and the clock
 * pinned by FixedClock. Tests that touch files work inside a TempDir, so the log lands there, and
 * resetRunState clears the frame between cases that call the frame directly.
 */
#include "core/run/programmain.h"
#include "core/frame/runframe.h"

#include <gtest/gtest.h>

#include "core/config/config.h"
#include "core/frame/console.h"
#include "core/host/clock.h"
#include "core/text/text.h"
#include "testing/pinnedclock.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::crlfLines;
using testing::readFile;
using testing::TempDir;

// With the clock pinned, every stamp in the expected log lines reads "03-07-93 14:05".
struct FixedClock : testing::PinnedClock {
  FixedClock() : PinnedClock(testing::march7th1993()) {}
};

// Captures all console text for the test to inspect, so nothing reaches standard output. The
// destructor hands the console back to standard output.
struct Quiet {
  std::string text;
  Quiet() {
    setConsoleSink([this](std::string_view s) { text += s; });
  }
  ~Quiet() { setConsoleSink({}); }
};

// args is taken by value, so the pointers pushed into argv stay valid through runMain. "prog" only
// fills the program-name slot.
int runWith(std::vector<std::string> args, const std::function<int(const std::vector<std::string>&)>& body) {
  std::vector<char*> argv{const_cast<char*>("prog")};
  for (auto& a : args) argv.push_back(a.data());
  return runMain("DRYDOCK", int(argv.size()), argv.data(), body);
}

// Lower-case switches match because the switch text is upper-cased. /EMS also sets swap. "/FSPEC:"
// sets fullScreen because the test is a plain substring search for "/FS".
TEST(RunFrame, BbsIdAndSwitches) {
  const struct {
    std::vector<std::string> args;
    bool ems, swap, fs, ns;
  } cases[] = {
      {{"/swap/fs"}, false, true, true, false},
      {{"/FS", "/SWAP"}, false, true, true, false},
      {{"/EMS"}, true, true, false, false},
      {{"/SWAP/NS/EMS"}, true, true, false, true},
      {{"/FSPEC:*.A*;*.PKT"}, false, false, true, false},
      {{}, false, false, false, false},
  };
  for (auto& c : cases) {
    resetRunState();
    scanSwitches(c.args);
    RunState& s = runState();
    EXPECT_EQ(s.ems, c.ems);
    EXPECT_EQ(s.swap, c.swap);
    EXPECT_EQ(s.fullScreen, c.fs);
    EXPECT_EQ(s.noCompress, c.ns);
  }
  EXPECT_EQ(takeBbsId("bbs1"), "BBS1");
  EXPECT_EQ(takeBbsId("longhostname"), "LONGHOST");
  // Only a-z is upper-cased, so the byte 0x84 passes unchanged.
  EXPECT_EQ(takeBbsId("h\x84st"), "H\x84ST");
}

// The third case has eleven semicolons: only the first ten become blanks, leaving "K;L". The last
// case shows 30-character names cut to 25 on both sides of '='.
TEST(RunFrame, NamePairs) {
  const struct {
    const char* arg;
    const char* from;
    const char* to;
  } cases[] = {
      {"/TF:JOE;SMITH=SYSOP", "JOE SMITH", "SYSOP"},
      {"/TT:ABC", "", "ABC"},
      {"/tf:a;b;c;d;e;f;g;h;i;j;k;l=x", "A B C D E F G H I J K;L", "X"},
      {"/TF:ABCDEFGHIJKLMNOPQRSTUVWXYZ0123=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "ABCDEFGHIJKLMNOPQRSTUVWXY",
       "ABCDEFGHIJKLMNOPQRSTUVWXY"},
  };
  for (auto& c : cases) {
    NamePair p = parseNamePair(upperCased(c.arg));
    EXPECT_EQ(p.fromText, c.from) << c.arg;
    EXPECT_EQ(p.toText, c.to) << c.arg;
  }
  resetRunState();
  std::vector<std::string> seen;
  // The later "/TT:TWO" replaces "/TT:ONE". Only the argument that is no pair reaches the
  // callback, and it arrives upper-cased.
  scanSwitches({"/tf:joe;smith=sysop", "/TT:ONE", "/TT:TWO", "/msize:9"},
               [&](const std::string& a) { seen.push_back(a); });
  EXPECT_EQ(runState().tf.fromText, "JOE SMITH");
  EXPECT_EQ(runState().tt.toText, "TWO");  // a later pair replaces the earlier
  EXPECT_EQ(seen, std::vector<std::string>{"/MSIZE:9"});
}

// Both runs append to the same file, and each begins with the " " separator line. The
// 100-character line shows status texts are not cut. The second run ends through haltRun, so its
// last line is the halted text.
TEST(RunFrame, LogHoldsEveryLineOfTwoRuns) {
  TempDir dir;
  FixedClock clock;
  Quiet quiet;
  std::string longText(100, 'x');
  int code = runWith({"host"}, [&](const std::vector<std::string>& args) {
    runState().bbsId = takeBbsId(args[0]);
    openRunLog("* DRYDOCK started processing: " + runState().bbsId);
    statusLine(longText);
    closeRunLog("* DRYDOCK stopped processing: " + runState().bbsId);
    return 0;
  });
  EXPECT_EQ(code, 0);
  code = runWith({"host"}, [&](const std::vector<std::string>&) {
    runState().bbsId = "HOST";
    openRunLog("* DRYDOCK started processing: HOST");
    haltRun(1);
    return 0;
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(crlfLines(readFile("CARRACK.LOG")),
            (std::vector<std::string>{" ", "03-07-93 14:05 * DRYDOCK started processing: HOST",
                                      "03-07-93 14:05 " + longText,
                                      "03-07-93 14:05 * DRYDOCK stopped processing: HOST", " ",
                                      "03-07-93 14:05 * DRYDOCK started processing: HOST",
                                      "03-07-93 14:05 * Carrack halted processing: HOST"}));
  // Lines end in CR LF, so the file's last byte is '\n'.
  EXPECT_EQ(readFile("CARRACK.LOG").back(), '\n');
}

// loadConfig finds no CARRACK.CFG and ends the run with code 1. The log still holds its two report
// lines, and the HOME line names the TempDir with its final slash.
TEST(RunFrame, StopWithoutConfigStillLogs) {
  TempDir dir;
  FixedClock clock;
  Quiet quiet;
  int code = runWith({"host"}, [&](const std::vector<std::string>&) {
    openRunLog("* DRYDOCK started processing: HOST");
    loadConfig();
    return 0;
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(crlfLines(readFile("CARRACK.LOG")),
            (std::vector<std::string>{" ", "03-07-93 14:05 * DRYDOCK started processing: HOST",
                                      "03-07-93 14:05 CARRACK.CFG not found!  Run RIGGING to create it.",
                                      "03-07-93 14:05 ! HOME - Looked in " + dir.path() +
                                          "/ (--home DIR or CARRACK_HOME names another)"}));
  // Console mode shows the same texts without date and time.
  EXPECT_NE(quiet.text.find("CARRACK.CFG not found!  Run RIGGING to create it.\r\n"), std::string::npos);
}

// No log is open here, so the sink is the only place the status text goes and no CARRACK.LOG is
// created.
TEST(RunFrame, StatusBarSinkTakesStatusTexts) {
  TempDir dir;
  std::vector<std::string> bar;
  setStatusBarSink([&](std::string_view s) { bar.emplace_back(s); });
  statusLine("+ Tossed 5");
  setStatusBarSink({});
  EXPECT_EQ(bar, std::vector<std::string>{"+ Tossed 5"});
  EXPECT_FALSE(testing::pathExists("CARRACK.LOG"));  // log not open: screen only
}

// For a normal return and for endRun with 1 or 99 alike, the hook runs exactly once and runMain
// returns the run's code unchanged.
TEST(RunFrame, ExitHooksRunOnEveryWayOut) {
  TempDir dir;
  Quiet quiet;
  for (int stopWith : {0, 1, 99}) {
    int hooks = 0;
    int code = runWith({}, [&](const std::vector<std::string>&) {
      addExitHook([&] { ++hooks; });
      if (stopWith) endRun(stopWith);
      return 0;
    });
    EXPECT_EQ(code, stopWith);
    EXPECT_EQ(hooks, 1);
  }
}

}  // namespace
}  // namespace carrack
