// The home's files replaced as one set: an import stopped at each step of
// its commit, then the next program that reads the home (rigging itself, a
// converter) finds the set wholly old or wholly new, never mixed.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

const std::vector<std::string> kHomeFiles = {"CARRACK.CFG", "CARRACK.BBS", "ALPHA.PNT", "BRAVO.PNT"};

// Two hosts with a few areas each; every file differs between the homes.
void smallHome(const std::string& home, const std::string& user, uint32_t pointer) {
  testing::writeHostsHome(home, user, pointer, {"ALPHA", "BRAVO"}, 1, 5);
  std::filesystem::remove(home + "/HOST.PNT");
}

// "old", "new", or "mixed" for the files of `home`; "damaged" when one is
// neither.
std::string whichSet(const std::string& home, std::map<std::string, std::string>& oldFiles,
                     std::map<std::string, std::string>& newFiles) {
  int fresh = 0;
  for (const std::string& n : kHomeFiles) {
    std::string now = readFile(home + "/" + n);
    if (now != oldFiles[n] && now != newFiles[n]) return "damaged (" + n + ")";
    fresh += now == newFiles[n];
  }
  return fresh == 0 ? "old" : fresh == int(kHomeFiles.size()) ? "new" : "mixed";
}

TEST(HomeJournal, AnImportStoppedAtEachStepIsFinishedOrUndoneByTheNextProgramThatReadsTheHome) {
  namespace fs = std::filesystem;
  TempDir scratch(false);
  testing::ImportHomes homes;
  ASSERT_TRUE(testing::makeImportHomes(scratch.path(), smallHome, kHomeFiles, homes));
  const std::string rigging = testing::suiteBinary("rigging");

  struct Step {
    const char* step;
    const char* onDisk;  // what the stopped import left, before any reader
    const char* after;   // the set the next program reads
  };
  const Step steps[] = {
      {"staged", "old", "old"},     // every file written aside, the list not in force
      {"placed", "old", "new"},     // the list in force, nothing moved yet
      {"moved", "mixed", "new"},    // the first file moved, the others not
      {"consumed", "new", "new"},   // every file moved, the list not yet removed
      {"applied", "new", "new"},
  };
  struct Reader {
    const char* name;
    std::string program;
    std::vector<std::string> args;
  };
  const Reader readers[] = {
      {"rigging --export", rigging, {"--export"}},
      {"rigging --check", rigging, {"--check"}},
      {"a converter", testing::suiteBinary("drydock"), {"ALPHA"}},
      {"rigging --import", rigging, {"--import", homes.text}},
  };
  int kills = 0;
  for (const Step& s : steps) {
    for (const Reader& r : readers) {
      SCOPED_TRACE(std::string("stopped at ") + s.step + ", then " + r.name);
      const std::string home = scratch / "round";
      fs::remove_all(home);
      fs::copy(homes.oldHome, home, fs::copy_options::recursive);
      testing::RunOptions options;
      options.env["CARRACK_KILL_AT"] = s.step;
      testing::RunResult killed = testing::runProgram(rigging, {"--import", homes.text}, home, options);
      ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << "the import never reached " << s.step << "\n" << killed.output;
      ++kills;
      EXPECT_EQ(whichSet(home, homes.oldFiles, homes.newFiles), s.onDisk);

      testing::RunResult read = testing::runProgram(r.program, r.args, home);
      const bool importing = r.args[0] == "--import";
      const std::string expected = importing ? "new" : s.after;
      EXPECT_EQ(whichSet(home, homes.oldFiles, homes.newFiles), expected) << read.output;
      if (r.args[0] == "--export") {
        // What it read is the set it left.
        EXPECT_EQ(read.exitCode, 0) << read.output;
        EXPECT_NE(read.output.find(expected == "new" ? "NEW SYSOP" : "OLD SYSOP"), std::string::npos) << read.output;
        EXPECT_EQ(read.output.find(expected == "new" ? "OLD SYSOP" : "NEW SYSOP"), std::string::npos) << read.output;
      }
      if (importing) {
        EXPECT_EQ(read.exitCode, 0) << read.output;
      }
      if (r.program != rigging) {
        // The converter says what it found before reading the home.
        std::string log = readFile(home + "/CARRACK.LOG");
        EXPECT_NE(log.find(s.after == std::string("new")
                               ? "The configuration change a stopped run left is complete"
                               : "The configuration change a stopped run left was undone"),
                  std::string::npos)
            << log;
      }
      EXPECT_FALSE(testing::pathExists(home + "/CARRACK.CFJ"));
      EXPECT_EQ(testing::leftoverWorkFiles(home), std::vector<std::string>{});
      if (HasFailure()) return;
    }
  }
  std::cout << "rigging --import: " << kills << " kills at commit steps, every set whole after the next program\n";
}

}  // namespace
}  // namespace carrack
