// The configuration as text through the real program: an import killed at
// random instants.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "core/config/config.h"
#include "programs/rigging/tests/hostshome.h"
#include "testing/carrackhome.h"
#include "testing/killtest.h"
#include "testing/tempdir.h"


namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// A home of three hosts with thousands of areas each, so that an import
// takes long enough to be killed in the middle.
void bigHome(const std::string& home, const std::string& user, uint32_t pointer) {
  testing::writeHostsHome(home, user, pointer, {"ALPHA", "BRAVO", "CHARLIE"}, 0, 2999);
}

TEST(ConfigCommand, AnImportKilledAtAnyInstantLeavesEveryFileWholeAndARerunCompletesIt) {
  namespace fs = std::filesystem;
  TempDir scratch(false);
  const std::vector<std::string> names = {"CARRACK.CFG", "CARRACK.BBS", "ALPHA.PNT", "BRAVO.PNT", "CHARLIE.PNT"};
  testing::ImportHomes homes;
  ASSERT_TRUE(testing::makeImportHomes(scratch.path(), bigHome, names, homes));
  const std::string program = testing::suiteBinary("rigging");

  std::string timing = scratch / "timing";
  fs::copy(homes.oldHome, timing, fs::copy_options::recursive);
  int64_t micros = 0;
  ASSERT_EQ(testing::timedRun(program, {"--import", homes.text}, timing, micros).exitCode, 0);

  testing::KillSchedule schedule(micros, testing::killRounds());
  SCOPED_TRACE("seed " + std::to_string(schedule.seed()));
  int mixed = 0;
  for (int round = 0; schedule.more() && !HasFailure(); ++round, schedule.roundDone()) {
    std::string home = scratch / ("round" + std::to_string(round));
    fs::copy(homes.oldHome, home, fs::copy_options::recursive);
    testing::RunOptions options;
    options.killAfterMicros = schedule.nextInstant();
    int64_t took = 0;
    int code = testing::timedRun(program, {"--import", homes.text}, home, took, options).exitCode;
    schedule.ran(code);
    if (code == 0) schedule.measured(took);
    int fresh = 0;
    for (const std::string& n : names) {
      std::string now = readFile(home + "/" + n);
      EXPECT_TRUE(now == homes.oldFiles[n] || now == homes.newFiles[n])
          << n << " is neither the old file nor the new one";
      fresh += now == homes.newFiles[n];
    }
    if (fresh != 0 && fresh != int(names.size())) ++mixed;
    // The next program that reads the home finishes or undoes the import
    // first: what it reads is one set.
    testing::RunResult reader = testing::runProgram(program, {"--export"}, home);
    EXPECT_EQ(reader.exitCode, 0) << reader.output;
    fresh = 0;
    for (const std::string& n : names) fresh += readFile(home + "/" + n) == homes.newFiles[n];
    EXPECT_TRUE(fresh == 0 || fresh == int(names.size())) << fresh << " of the files are new after rigging --export";
    testing::RunResult rerun = testing::runProgram(program, {"--import", homes.text}, home);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    for (const std::string& n : names) EXPECT_TRUE(readFile(home + "/" + n) == homes.newFiles[n]) << n;
    for (const std::string& n : testing::listDir(home)) EXPECT_NE(n.substr(0, 9), ".carrack-") << n;
    fs::remove_all(home);
  }
  // Informative: kills that fell between two renames (finished by the reader).
  std::cout << "rigging --import: " << schedule.summary() << ", " << mixed << " between renames\n";
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

// The directory entries read by an import of `hosts` hosts, each with an
// area, into a new home: counted with strace, so the verdict does not
// depend on the speed of the machine.
size_t directoryReadsOfImport(int hosts) {
  TempDir dir(false);
  std::string text = "[config]\nuserName = \"John Doe\"\nworkDir = \"WORK/\"\n";
  for (int i = 0; i < hosts; ++i) {
    std::string id = std::to_string(10000 + i);
    id.insert(0, 1, 'H');
    text += "\n[[host]]\nbbsId = \"";
    text += id;
    text += "\"\n[[host.area]]\nconfNumber = 1\n";
  }
  writeFile(dir / "home.txt", text);
  testing::RunResult r = testing::runProgram(
      "/usr/bin/strace", {"-f", "-e", "trace=getdents64", "-o", dir / "trace.txt", testing::suiteBinary("rigging"),
                          "--import", "home.txt"},
      // The leak checker refuses to run under a tracer (sanitizer builds).
      dir.path(), std::map<std::string, std::string>{{"ASAN_OPTIONS", "detect_leaks=0"}});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // CARRACK.CFG, CARRACK.BBS, the text, the trace, and each host's .PNT and .LCK.
  EXPECT_EQ(testing::listDir(dir.path()).size(), 4u + 2u * size_t(hosts));
  // Lines such as: getdents64(3, 0x... /* 402 entries */, 32768) = 12864
  std::string trace = readFile(dir / "trace.txt");
  size_t entries = 0;
  for (size_t at = trace.find("/* "); at != std::string::npos; at = trace.find("/* ", at + 3)) {
    entries += size_t(std::strtoul(trace.c_str() + at + 3, nullptr, 10));
  }
  return entries;
}

// Thousands of hosts: the home is read a few times whole, not once per
// host (which made 8,000 hosts take 15 seconds).
TEST(RiggingConfigText, ImportReadsTheHomeAFewTimesWhateverTheHosts) {
  for (int hosts : {50, 2000}) {
    size_t entries = directoryReadsOfImport(hosts);
    // The home holds about 2 entries per host; a read per host would make
    // that thousands of times the hosts.
    EXPECT_LT(entries, size_t(hosts) * 20) << hosts << " hosts";
  }
}

}  // namespace
}  // namespace carrack
