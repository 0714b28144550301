// TRAWLER killed at any instant and on a full disk: every reply reaches a
// whole bundle, none is half made, and the REP packet is kept until then.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>

#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/killtest.h"
#include "testing/smalldisk.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// Replies to one conference, bodies of up to 60 lines.
std::string repFile(int count) {
  // Message i has (i * 7) % 60 body lines, so sizes vary: i = 0 has none, i = 9 has 3. The
  // numbered subjects let the checks below tell each reply apart.
  std::vector<QwkTestMessage> out;
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> lines;
    for (int l = 0; l < (i * 7) % 60; ++l) lines.push_back("Reply line " + std::to_string(l));
    QwkTestMessage m = qwkMessage(1, qwkBody(lines), "Sysop", "John Doe", numberedSubject("Re", i));
    m.netTag = ' ';
    out.push_back(m);
  }
  return qwkMessageFile(out, "HOST");
}

// The replies are zipped into REP/HOST.REP and src/ is then removed, so the packet is their only
// copy; the raw message file is returned for comparisons.
std::string setUp(const std::string& home, int count) {
  makeDirs(home + "/src");
  HomeSetup s;
  s.method = 3;
  s.areas = {{1, "ONE", ""}};
  writeHome(home, s);
  std::string rep = repFile(count);
  writeFile(home + "/src/HOST.MSG", rep);
  EXPECT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", home + "/REP/HOST.REP", home + "/src/HOST.MSG"}, home).exitCode, 0);
  fs::remove_all(home + "/src");
  return rep;
}

// Exactly one bundle may exist, and its subjects must equal the full numbered list in order: no
// reply missing, doubled or moved. WORK/ must be empty.
void expectWholeBundles(const std::string& home, int count) {
  std::vector<std::string> all;
  for (int i = 0; i < count; ++i) all.push_back(numberedSubject("Re", i));
  auto bundles = bundledSubjects(home + "/INBOUND");
  EXPECT_EQ(bundles.size(), 1u);
  for (const auto& b : bundles) EXPECT_TRUE(b == all) << (b.empty() ? "empty" : b[0]) << " " << b.size();
  EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
}

TEST(TrawlerSafety, StoppedAtEachCommitStepThenRerunBundlesEveryReplyOnce) {
  constexpr int kCount = 300;
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  setUp(pristine, kCount);
  // The check runs on each killed home before and after a further run, so a rerun must finish
  // cleanly without adding a second bundle.
  auto report = killAtCommitSteps("trawler", {"HOST"}, pristine, scratch.path(), kCommitSteps, {},
                                  [&](const std::string& home) {
                                    expectWholeBundles(home, kCount);
                                    auto again = runProgram("trawler", {"HOST"}, home);
                                    EXPECT_EQ(again.exitCode, 0) << again.output;
                                    expectWholeBundles(home, kCount);
                                  });
  std::cout << "trawler: " << report.kills << " kills at commit steps\n";
}

TEST(TrawlerSafety, KilledAtRandomInstantsThenRerunBundlesEveryReply) {
  constexpr int kCount = 2000;
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  setUp(pristine, kCount);
  std::string timing = scratch / "timing";
  fs::copy(pristine, timing, fs::copy_options::recursive);
  int64_t wholeMicros = 0;
  // One full run is timed; the kill schedule draws its instants from that duration, and the seed
  // in the trace lets a failing round be repeated.
  ASSERT_EQ(timedRun("trawler", {"HOST"}, timing, wholeMicros).exitCode, 0);
  KillSchedule schedule(wholeMicros, killRounds(10));
  SCOPED_TRACE("seed " + std::to_string(schedule.seed()));
  // The rounds stop at the first failure, and each round works on a fresh copy of the pristine
  // home.
  for (int round = 0; schedule.more() && !HasFailure(); ++round, schedule.roundDone()) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string home = scratch / ("round" + std::to_string(round));
    fs::copy(pristine, home, fs::copy_options::recursive);
    RunOptions options;
    options.killAfterMicros = schedule.nextInstant();
    int64_t micros = 0;
    int code = timedRun("trawler", {"HOST"}, home, micros, options).exitCode;
    schedule.ran(code);
    // Only runs that finished refine the schedule's timing.
    if (code == 0) schedule.measured(micros);
    EXPECT_TRUE(pathExists(home + "/REP/HOST.REP"));
    auto rerun = runProgram("trawler", {"HOST"}, home);
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    expectWholeBundles(home, kCount);
    fs::remove_all(home);
  }
  std::cout << "trawler: " << schedule.summary() << "\n";
}

TEST(TrawlerSafety, FullDiskStopsAndTheRerunCompletes) {
  constexpr int kCount = 400;
  TempDir dir(false);
  std::string rep = setUp(dir.path(), kCount);
  // The message file is placed in WORK/ beforehand and must still be byte for byte the same after
  // the failed run.
  writeFile(dir / "WORK/HOST.MSG", rep);
  RunOptions full;
  // Writes past 40000 bytes fail, which stops the run partway through making the packet.
  full.fileSizeLimit = 40000;
  auto r = runProgram("trawler", {"HOST", "/NS"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  std::regex writeError("! (MHDR|MINF|PMSGS) - Write error!.*");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& l) { return std::regex_match(l, writeError); }))
      << r.output;
  // The packet is named too, by the line the file layer gives every file.
  std::regex namesPacket(" DOS error \\[(27|28)\\] on file \\[.*\\.PKT\\] during \\[WRITE\\]");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& l) { return std::regex_match(l, namesPacket); }))
      << r.output;
  // The stopped run must leave nothing in INBOUND/, and the rerun without the limit must bundle
  // every reply once.
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(readFile(dir / "WORK/HOST.MSG"), rep);
  auto rerun = runProgram("trawler", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  expectWholeBundles(dir.path(), kCount);
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}


// A full disk in each directory TRAWLER writes: the run stops with a line
// naming the file, no bundle appears and the REP packet stays, and once
// there is room the rerun bundles every reply once, WORK/ left empty.
TEST(TrawlerSafety, AFullDiskInEachDirectoryThenRoom) {
  constexpr int kCount = 300;
  // Each case gives the directory that is filled (empty for the home itself), whether the log is
  // kept elsewhere, and the pattern of the line the run must log.
  const FullDiskCase cases[] = {
      {"WORK", false, "Cannot write HOST\\.MSG: No space left on device"},
      {"INBOUND", false, "Cannot write archive INBOUND/\\.carrack-commit-HOST\\.TRJ\\.tmp"},
      {"", false, "Runtime error: No space left on device \\(CARRACK\\.LOG\\)", 28},
      {"", true, "Unable to write HOST\\.TRA: No space left on device"},
  };
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  setUp(pristine, kCount);
  auto stopped = [&](const std::string& home) {
    // Only names starting with '.' may be left in INBOUND/, such as the temporary commit file
    // named in the table above.
    for (const std::string& name : listDir(home + "/INBOUND")) EXPECT_EQ(name[0], '.') << name;
    EXPECT_TRUE(pathExists(home + "/REP/HOST.REP"));
  };
  auto verify = [&](const std::string& home) { expectWholeBundles(home, kCount); };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("full: " + (c.dir.empty() ? std::string(c.logElsewhere ? "the home, its log elsewhere" : "the home")
                                           : c.dir));
    // A false result means no small file system could be mounted, and the test is skipped.
    if (!fullDiskThenRoom("trawler", {"HOST"}, pristine, scratch.path(), c, stopped, verify)) {
      GTEST_SKIP() << "no right to mount a small file system";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace carrack
