/*
 * Drives runConfigCommand in-process through run(), which captures its return code and both output
 * streams, and checks exit codes and exact messages for unhandled arguments, usage errors, export,
 * import and check. In each test the commands work on the files of the most recently created
 * TempDir, which the relative writeFile and readFile calls rely on. The last test instead runs the
 * command as a separate helper program and kills imports at random instants. It requires every
 * home file to be wholly old or wholly new, and a rerun to complete the import.
 */
#include "core/configcommand.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "core/config.h"
#include "testing/killtest.h"

#include "testing/carrackhome.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Exit code and the full text one command run wrote to its output and error streams.
struct Outcome {
  int code;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = runConfigCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// A return of -1 means the arguments are not a config command. Nothing may be printed, so the
// caller can go on with its own handling; an empty list, --help, unknown flags and near-miss words
// all land here.
TEST(ConfigCommand, OtherArgumentsAreLeftToTheScreen) {
  TempDir home;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--help"}, {"-x"}, {"--exported"}, {"export"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.out + o.err, "");
  }
}

TEST(ConfigCommand, UsageErrors) {
  TempDir home;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--import"}, {"--export", "file"}, {"--check", "--export"}, {"--import", "a", "b"}, {"x", "--check"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "rigging: use one of --export, --import FILE, --check\n");
    EXPECT_EQ(o.out, "");
  }
}

// A whole set-up through the commands: export a home, import the text
// into a new directory, check both.
TEST(ConfigCommand, ExportImportCheck) {
  TempDir from;
  testing::HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}, {2, "TECH", "areas/tech/"}};
  testing::writeHome(from.path(), s);
  Outcome exported = run({"--export"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  // Check succeeds on the untouched home before anything is imported.
  EXPECT_EQ(run({"--check"}).code, 0);

  // From here on the commands act on the empty `to` directory.
  TempDir to;
  writeFile("setup.txt", exported.out);
  Outcome imported = run({"--import", "setup.txt"});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out + imported.err, "");
  // The import must reproduce all three files byte for byte.
  for (const char* name : {"CARRACK.CFG", "CARRACK.BBS", "HOST.PNT"}) {
    EXPECT_EQ(readFile(to / name), readFile(from / name)) << name;
  }
  // The directories the text names are those of the other home: missing here.
  Outcome checked = run({"--check"});
  EXPECT_EQ(checked.code, 1);
  EXPECT_NE(checked.out.find("CARRACK.CFG qwkDir: directory \"QWK/\" does not exist\n"), std::string::npos)
      << checked.out;
}

TEST(ConfigCommand, ExportAndImportFailures) {
  TempDir home;
  Outcome none = run({"--export"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "CARRACK.CFG not found!  Run RIGGING to create it.\n");
  EXPECT_EQ(none.out, "");
  // A CARRACK.CFG of 100 zero bytes exists but cannot be read, which gives a read error rather
  // than not found.
  writeFile("CARRACK.CFG", std::string(100, '\0'));
  EXPECT_EQ(run({"--export"}).err, "CARRACK.CFG Read Error!\n");

  Outcome missing = run({"--import", "no-such-file.txt"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "rigging: cannot read no-such-file.txt: No such file or directory\n");
  // The failed import leaves the existing file exactly as it was.
  EXPECT_EQ(readFile("CARRACK.CFG"), std::string(100, '\0'));

  // 66 characters is one over the userName limit, and colour is not a [host] field. Both errors
  // are reported with their line numbers before the import gives up, so the whole text is checked
  // before anything is written.
  writeFile("bad.txt", "[config]\nuserName = " + std::string(66, 'A') + "\n[host]\nbbsId = H\ncolour = blue\n");
  Outcome bad = run({"--import", "bad.txt"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "bad.txt: line 2: userName: text too long: 66 characters, at most 65\n"
            "bad.txt: line 5: colour: unknown field in [host]\n"
            "rigging: nothing was imported\n");
  EXPECT_EQ(readFile("CARRACK.CFG"), std::string(100, '\0'));
  // No new file is created either.
  EXPECT_FALSE(testing::pathExists("CARRACK.BBS"));
}

TEST(ConfigCommand, ImportReplacesWhateverLetterCaseTheFilesHave) {
  TempDir home;
  // Lower-case names for existing files; the import must write into these, not beside them.
  writeFile("carrack.cfg", "old");
  writeFile("host.pnt", "old");
  writeFile("setup.txt", "[config]\nuserName = SYSOP\n[host]\nbbsId = HOST\n[area HOST]\nconfNumber = 1\n");
  ASSERT_EQ(run({"--import", "setup.txt"}).code, 0);
  // The sizes show the three-byte old contents were replaced.
  EXPECT_EQ(readFile("carrack.cfg").size(), 2394u);
  EXPECT_EQ(readFile("host.pnt").size(), 361u);
  // No upper-case twin appears, while CARRACK.BBS, absent before, is created under its upper-case
  // name.
  EXPECT_FALSE(testing::pathExists("CARRACK.CFG"));
  EXPECT_TRUE(testing::pathExists("CARRACK.BBS"));
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

// A home of three hosts with thousands of areas each, so that an import
// takes long enough to be killed in the middle.
void bigHome(const std::string& home, const std::string& user, uint32_t pointer) {
  testing::HomeSetup s;
  s.userName = user;
  testing::makeDirs(home);
  testing::writeHome(home, s);
  std::string hosts;
  for (const char* id : {"ALPHA", "BRAVO", "CHARLIE"}) {
    testing::HomeSetup h;
    h.hostId = id;
    h.bbsName = user + "'s host";
    HostRecord r = testing::homeHost(h);
    // Host records are concatenated raw, HostRecord::kSize bytes each, to form CARRACK.BBS.
    hosts.append(reinterpret_cast<const char*>(r.data()), HostRecord::kSize);
    std::vector<testing::AreaSetup> areas;
    // The pointer value goes into every area, so homes built with different pointers have
    // different .PNT files.
    for (uint16_t c = 0; c < 3000; ++c) areas.push_back({c, "AREA" + std::to_string(c), "", pointer, pointer});
    writeFile(home + "/" + id + ".PNT", testing::areaFileBytes(areas));
  }
  writeFile(home + "/CARRACK.BBS", hosts);
}

TEST(ConfigCommand, AnImportKilledAtAnyInstantLeavesEveryFileWholeAndARerunCompletesIt) {
  namespace fs = std::filesystem;
  TempDir scratch(false);
  std::string oldHome = scratch / "old", newHome = scratch / "new";
  bigHome(oldHome, "OLD SYSOP", 1);
  bigHome(newHome, "NEW SYSOP", 77);
  // A separate program can be killed without taking the test process with it.
  const std::string program = testing::helperBinary("carrack_configcommand");
  testing::RunResult exported = testing::runProgram(program, {"--export"}, newHome);
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  const std::string text = scratch / "new.txt";
  writeFile(text, exported.output);
  const std::vector<std::string> names = {"CARRACK.CFG", "CARRACK.BBS", "ALPHA.PNT", "BRAVO.PNT", "CHARLIE.PNT"};
  std::map<std::string, std::string> oldFiles, newFiles;
  for (const std::string& n : names) {
    oldFiles[n] = readFile(oldHome + "/" + n);
    newFiles[n] = readFile(newHome + "/" + n);
    // Every file must differ between the two homes, or the old-or-new check below could not tell
    // them apart.
    ASSERT_TRUE(oldFiles[n] != newFiles[n]) << n;
  }

  // An uninterrupted import into a copy of the old home gives the time span from which kill
  // instants are drawn.
  std::string timing = scratch / "timing";
  fs::copy(oldHome, timing, fs::copy_options::recursive);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::runProgram(program, {"--import", text}, timing).exitCode, 0);
  int64_t micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

  unsigned seed = std::random_device{}();
  // The seed is shown with any failure, so a failing schedule can be replayed.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  int rounds = testing::killRounds(), killed = 0, mixed = 0;
  // Stops after the first failing round, so one problem does not flood the log.
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    std::string home = scratch / ("round" + std::to_string(round));
    fs::copy(oldHome, home, fs::copy_options::recursive);
    testing::RunOptions options;
    // Uniform over [0, micros], so some kills come before the import does any work and some after
    // it ends.
    options.killAfterMicros = std::uniform_int_distribution<int64_t>(0, micros)(random);
    // An exit code of 128 + SIGKILL marks a round where the kill landed before the program
    // finished.
    if (testing::runProgram(program, {"--import", text}, home, options).exitCode == 128 + SIGKILL) ++killed;
    int fresh = 0;
    for (const std::string& n : names) {
      std::string now = readFile(home + "/" + n);
      // Each file must be whole: exactly the old bytes or exactly the new ones, never a partial
      // write.
      EXPECT_TRUE(now == oldFiles[n] || now == newFiles[n]) << n << " is neither the old file nor the new one";
      fresh += now == newFiles[n];
    }
    // Some files new but not all means the kill fell between two file replacements.
    if (fresh != 0 && fresh != int(names.size())) ++mixed;
    testing::RunResult rerun = testing::runProgram(program, {"--import", text}, home);
    EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
    for (const std::string& n : names) EXPECT_TRUE(readFile(home + "/" + n) == newFiles[n]) << n;
    // After the rerun, no name beginning with ".carrack-" (9 characters) may remain.
    for (const std::string& n : testing::listDir(home)) EXPECT_NE(n.substr(0, 9), ".carrack-") << n;
    fs::remove_all(home);
  }
  // At least half the rounds must really be killed, or the test would prove little.
  EXPECT_GE(killed, rounds / 2);
  // Informative: kills that fell between two renames.
  std::cout << killed << " of " << rounds << " imports killed midway, " << mixed << " between renames\n";
}

}  // namespace
}  // namespace carrack
