/*
 * Drives runConfigCommand through its argument handling and its export, import and check paths,
 * and captures its return code and both output streams for each case. The commands act on bare
 * file names such as CARRACK.CFG, so each test relies on its newest TempDir being the working
 * directory. The codes seen are -1 for arguments the command does not claim, 2 for misuse, 1 for
 * failure and 0 for success. A failed import must leave the files already there untouched.
 */
#include "core/config/configcommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "core/config/config.h"
#include "testing/carrackhome.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The result of one command call, with the two streams kept apart so a test can tell which one
// carried a message.
struct Outcome {
  int code;
  std::string out, err;
};

// Uses in-memory streams, so nothing reaches the terminal and whole outputs can be compared.
Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int code = runConfigCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// Arguments that are not the command's own options, such as a near-miss like --exported or export
// without dashes, give -1 and no output, leaving them to the caller.
TEST(ConfigCommand, OtherArgumentsAreLeftToTheScreen) {
  TempDir home;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"--help"}, {"-x"}, {"--exported"}, {"export"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.code, -1);
    EXPECT_EQ(o.out + o.err, "");
  }
}

// Each wrong count or mix of options gives code 2 and the one usage line on the error stream, with
// nothing on standard output.
TEST(ConfigCommand, UsageErrors) {
  TempDir home;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--import"}, {"--export", "file"}, {"--check", "--export"}, {"--import", "a", "b"}, {"x", "--check"},
           {"--exact", "--export"}, {"--export", "--exact", "x"}, {"--check", "--exact"}}) {
    Outcome o = run(args);
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "rigging: use one of --export [--exact], --import FILE, --check\n");
    EXPECT_EQ(o.out, "");
  }
}

// A whole set-up through the commands: export a home, import the text
// into a new directory, check both.
TEST(ConfigCommand, ExportImportCheck) {
  TempDir from;
  testing::HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}, {2, "TECH", "areas/tech/"}};
  // The fixture writes the record files into from, which stays the working directory for the
  // export and the first check.
  testing::writeHome(from.path(), s);
  Outcome exported = run({"--export"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(run({"--check"}).code, 0);

  // The second TempDir becomes the working directory, so the import writes into to while from
  // keeps the originals for comparison.
  TempDir to;
  writeFile("setup.txt", exported.out);
  Outcome imported = run({"--import", "setup.txt"});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_EQ(imported.out + imported.err, "rigging: imported setup.txt (TOML)\n");
  for (const char* name : {"CARRACK.CFG", "CARRACK.BBS", "HOST.PNT"}) {
    EXPECT_EQ(readFile(to / name), readFile(from / name)) << name;
  }
  // The directories the text names are those of the other home: missing here.
  Outcome checked = run({"--check"});
  // Code 1 means the check found problems, and each one is reported on standard output with its
  // file and field.
  EXPECT_EQ(checked.code, 1);
  EXPECT_NE(checked.out.find("CARRACK.CFG qwkDir: directory \"QWK/\" does not exist\n"), std::string::npos)
      << checked.out;
}

// Packet passwords are kept in clear: once a host has one, CARRACK.BBS
// keeps no access for other users; without one its mode is left alone.
TEST(ConfigCommand, AHostFileWithAPasswordIsNotWorldReadable) {
  // The empty password must keep the 0644 mode set below, while a non-empty one must narrow it to
  // 0640.
  for (const char* password : {"", "Secret1"}) {
    SCOPED_TRACE(password);
    TempDir home;
    testing::HomeSetup s;
    s.packetPassword = password;
    testing::writeHome(home.path(), s);
    // The host file is widened first, so the check shows what the import does to its mode.
    std::filesystem::permissions("CARRACK.BBS", std::filesystem::perms(0644));
    Outcome exported = run({"--export"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    EXPECT_NE(exported.out.find(std::string("packetPassword = \"") + password + "\"\n"), std::string::npos);
    writeFile("setup.txt", exported.out);
    ASSERT_EQ(run({"--import", "setup.txt"}).code, 0);
    auto mode = std::filesystem::status("CARRACK.BBS").permissions();
    EXPECT_EQ(int(mode), *password ? 0640 : 0644);
  }
}

// A missing or unreadable CARRACK.CFG stops the export with code 1, and a failed import writes
// nothing.
TEST(ConfigCommand, ExportAndImportFailures) {
  TempDir home;
  Outcome none = run({"--export"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err, "CARRACK.CFG not found!  Run RIGGING to create it.\n");
  EXPECT_EQ(none.out, "");
  // 100 bytes are far short of the 2394-byte config record, so the file exists but gives the read
  // error instead of the not-found one.
  writeFile("CARRACK.CFG", std::string(100, '\0'));
  EXPECT_EQ(run({"--export"}).err, "CARRACK.CFG Read Error!\n");

  Outcome missing = run({"--import", "no-such-file.txt"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "rigging: cannot read no-such-file.txt: No such file or directory\n");
  EXPECT_EQ(readFile("CARRACK.CFG"), std::string(100, '\0'));

  // The bare values make this the earlier form. Both faults are reported with their lines,
  // followed by the form it was read as and the refusal.
  writeFile("bad.txt", "[config]\nuserName = " + std::string(66, 'A') + "\n[host]\nbbsId = H\ncolour = blue\n");
  Outcome bad = run({"--import", "bad.txt"});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err,
            "bad.txt: line 2: userName: text too long: 66 characters, at most 65\n"
            "bad.txt: line 5: colour: unknown field in [host]\n"
            "bad.txt: read as the earlier \"name = value\" form\n"
            "rigging: nothing was imported\n");
  EXPECT_EQ(readFile("CARRACK.CFG"), std::string(100, '\0'));
  EXPECT_FALSE(testing::pathExists("CARRACK.BBS"));
}

// Import overwrites the files under the lower-case names they already have, and a file that does
// not exist yet, like the host file, gets the upper-case name.
TEST(ConfigCommand, ImportReplacesWhateverLetterCaseTheFilesHave) {
  TempDir home;
  writeFile("carrack.cfg", "old");
  writeFile("host.pnt", "old");
  writeFile("setup.txt", "[config]\nuserName = SYSOP\n[host]\nbbsId = HOST\n[area HOST]\nconfNumber = 1\n");
  Outcome earlier = run({"--import", "setup.txt"});
  ASSERT_EQ(earlier.code, 0);
  EXPECT_EQ(earlier.out, "rigging: imported setup.txt (the earlier \"name = value\" form); rigging --export now writes TOML\n");
  // 2394 and 361 are the sizes of a whole config record and a whole area record, so the three-byte
  // old files were replaced.
  EXPECT_EQ(readFile("carrack.cfg").size(), 2394u);
  EXPECT_EQ(readFile("host.pnt").size(), 361u);
  EXPECT_FALSE(testing::pathExists("CARRACK.CFG"));
  EXPECT_TRUE(testing::pathExists("CARRACK.BBS"));
}

}  // namespace
}  // namespace carrack
