// CORSAIR as cron meets it: killed at any instant, a full disk, two runs at
// once. Every message must reach a whole bundle; no bundle is ever half made.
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
#include "testing/killtest.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// One bundle, whole, holding every message once in the order of the areas;
// nothing left in the work directory (no packet stranded there).
void expectWholeBundles(const std::string& home, int count) {
  std::vector<std::string> all;
  for (int area = 0; area < 4; ++area) {
    for (int i = area; i < count; i += 4) all.push_back(numberedSubject("Msg", i));
  }
  auto bundles = bundledSubjects(home + "/INBOUND");
  EXPECT_EQ(bundles.size(), 1u);
  for (const auto& b : bundles) EXPECT_TRUE(b == all) << (b.empty() ? "empty" : b[0]) << " " << b.size();
  EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
}

TEST(CorsairSafety, KilledAtRandomInstantsThenRerunBundlesEveryMessage) {
  constexpr int kCount = 3000;
  TempDir scratch(false);
  const std::string pristine = pristineHome(scratch.path(), fourAreaHome());
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));

  std::string timing = scratch / "timing";
  fs::copy(pristine, timing, fs::copy_options::recursive);
  int64_t wholeMicros = 0;
  auto whole = timedRun("corsair", {"HOST"}, timing, wholeMicros);
  ASSERT_EQ(whole.exitCode, 0) << whole.output;
  expectWholeBundles(timing, kCount);

  KillSchedule schedule(wholeMicros, killRounds(12));
  SCOPED_TRACE("seed " + std::to_string(schedule.seed()));
  for (int round = 0; schedule.more() && !HasFailure(); ++round, schedule.roundDone()) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string home = scratch / ("round" + std::to_string(round));
    fs::copy(pristine, home, fs::copy_options::recursive);
    for (int k = 0; k <= round % 3; ++k) {
      RunOptions options;
      options.killAfterMicros = schedule.nextInstant();
      int64_t micros = 0;
      int code = timedRun("corsair", {"HOST"}, home, micros, options).exitCode;
      schedule.ran(code);
      if (k == 0 && code == 0) schedule.measured(micros);
    }
    auto rerun = runProgram("corsair", {"HOST"}, home);
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    expectWholeBundles(home, kCount);
    auto again = runProgram("corsair", {"HOST"}, home);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.output.find("! Packet already converted: QWK/HOST.QWK"), std::string::npos) << again.output;
    fs::remove_all(home);
  }
  std::cout << "corsair: " << schedule.summary() << "\n";
}

// A full disk (a file-size limit) while the packet is written: a write
// error line, exit 1, no bundle, the input kept; the rerun completes.
TEST(CorsairSafety, FullDiskStopsAndTheRerunCompletes) {
  constexpr int kCount = 300;
  TempDir dir(false);
  writeHome(dir.path(), fourAreaHome());
  std::string messages = qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}));
  writeFile(dir / "WORK/MESSAGES.DAT", messages);
  RunOptions full;
  full.fileSizeLimit = 60000;
  auto r = runProgram("corsair", {"HOST", "/NS"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  std::regex writeError("! (MHDR|MINF|WPKTB|WPFSL|WPFMC|WPBCM|WPBTT) - Write error!.*");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& l) { return std::regex_match(l, writeError); }))
      << r.output;
  // The packet is named too, by the line the file layer gives every file.
  std::regex namesPacket(" DOS error \\[(27|28)\\] on file \\[.*\\.PKT\\] during \\[WRITE\\]");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& l) { return std::regex_match(l, namesPacket); }))
      << r.output;
  EXPECT_EQ(log.back(), "* Carrack halted processing: HOST");
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(readFile(dir / "WORK/MESSAGES.DAT"), messages);
  for (const std::string& name : listDir(dir / "WORK")) EXPECT_NE(name[0], '.') << name;

  auto rerun = runProgram("corsair", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  expectWholeBundles(dir.path(), kCount);
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}

// Two runs for one host at once: the second is refused and touches nothing.
TEST(CorsairSafety, SecondRunForTheHostIsRefused) {
  TempDir dir(false);
  writeHome(dir.path(), fourAreaHome());
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile(manyQwkMessages(3000, {1, 2, 3, 4}))));
  StartedProgram first = startProgram("corsair", {"HOST"}, dir.path());
  // The first run holds the lock once its log has the start line.
  for (int i = 0; i < 30000 && readFile(dir / "CARRACK.LOG").find("Checking") == std::string::npos; ++i) {
    usleep(2000);
  }
  auto second = runProgram("corsair", {"HOST"}, dir.path());
  RunResult done = finishProgram(first);
  ASSERT_EQ(done.exitCode, 0) << done.output;
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.output.find("! LOCK - HOST is being processed by another run"), std::string::npos)
      << second.output;
  expectWholeBundles(dir.path(), 3000);
  EXPECT_EQ(bundledSubjects(dir / "INBOUND").size(), 1u);
}

}  // namespace
}  // namespace carrack
