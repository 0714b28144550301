// `cmake --install` into a temporary prefix: every program and every manual
// page is there, nothing test-only is, and man renders each page cleanly.
#include <gtest/gtest.h>

#include <algorithm>

#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// Compared as a whole vector with the listing of bin, so it must match that listing exactly, in
// order and contents; any program newly installed into bin has to be added here.
const std::vector<std::string> kPrograms = {"ballast", "capstan", "carrack-exchange", "corsair", "drydock", "galleon",
                                           "lanyard", "mooring", "purser",           "rigging", "trawler"};
// The section 5 pages, held to the same exact match against man5.
const std::vector<std::string> kFilePages = {"carrack.bbs.5", "carrack.cfg.5", "carrack.log.5", "carrack.pnt.5"};

// Installs the build once for the whole suite; every test reads the same prefix and writes nothing
// there except the rendered pages.
class Installed : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() {
    // Kept on the heap so the prefix outlives each test; it is freed in TearDownTestSuite.
    prefix_ = new TempDir(false);
    // Equivalent to `cmake --install <build dir> --prefix <prefix>`, run with the prefix as
    // working directory.
    RunResult r = runProgram(CARRACK_CMAKE, {"--install", CARRACK_BUILD_DIR, "--prefix", prefix_->path()},
                             prefix_->path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  static void TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
  }
  // For example, path("bin") gives "<prefix>/bin".
  static std::string path(const std::string& relative) { return prefix_->path() + "/" + relative; }
  // For example, manDir(1) gives "<prefix>/" + CARRACK_MANDIR + "/man1".
  static std::string manDir(int section) { return path(std::string(CARRACK_MANDIR) + "/man" + std::to_string(section)); }

  static TempDir* prefix_;
};

TempDir* Installed::prefix_ = nullptr;

TEST_F(Installed, EveryProgramAndNothingElseInBin) {
  // Exact equality, so an extra file in bin fails the test as well as a missing one.
  EXPECT_EQ(listDir(path("bin")), kPrograms);
}

TEST_F(Installed, EveryProgramRunsFromThePrefix) {
  TempDir home(false);
  for (const std::string& program : kPrograms) {
    RunResult r = runProgram(path("bin/" + program), {"--version"}, home.path());
    EXPECT_EQ(r.exitCode, 0) << program << ": " << r.output;
    // rfind at position 0 tests only that the output starts with "Carrack ".
    EXPECT_EQ(r.output.rfind("Carrack ", 0), 0u) << program << ": " << r.output;
  }
  EXPECT_EQ(listDir(home.path()), std::vector<std::string>{});
}

TEST_F(Installed, AManualPageForEveryProgramAndFile) {
  std::vector<std::string> section1;
  for (const std::string& program : kPrograms) section1.push_back(program + ".1");
  EXPECT_EQ(listDir(manDir(1)), section1);
  EXPECT_EQ(listDir(manDir(5)), kFilePages);
}

TEST_F(Installed, ManRendersEveryPageWithoutWarnings) {
  std::vector<std::string> pages;
  for (const std::string& program : kPrograms) pages.push_back(manDir(1) + "/" + program + ".1");
  for (const std::string& page : kFilePages) pages.push_back(manDir(5) + "/" + page);
  for (const std::string& page : pages) {
    // The rendered text and groff's stderr go to files beside each page, inside the prefix.
    std::string rendered = page + ".txt";
    std::string warnings = page + ".err";
    // man exits 0 even when groff warns, so the warnings are caught apart.
    RunResult r = runProgram("/bin/sh",
                             {"-c", "man --warnings -E UTF-8 -l " + shellQuote(page) + " >" + shellQuote(rendered) +
                                        " 2>" + shellQuote(warnings)},
                             prefix_->path(), {{"MANPAGER", "cat"}, {"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.exitCode, 0) << page;
    EXPECT_EQ(readFile(warnings), "") << page;
    std::string text = readFile(rendered);
    // Both checks need the page's section headings to survive rendering.
    EXPECT_NE(text.find("NAME"), std::string::npos) << page;
    EXPECT_NE(text.find("SEE ALSO"), std::string::npos) << page;
  }
}

// The service runs the installed exchange; the timer, the service user's
// entries, the logrotate snippet and the docs come along.
TEST_F(Installed, SystemdUnitsAndTheirCompanions) {
  const std::string unit = readFile(path("lib/systemd/system/carrack-exchange@.service"));
  // The newlines on both sides require ExecStart to be a whole line in the middle of the unit, not
  // merely a substring of one.
  EXPECT_NE(unit.find("\nExecStart=" + std::string(CARRACK_FULL_BINDIR) + "/carrack-exchange %i\n"), std::string::npos)
      << unit;
  for (const char* setting : {"ProtectSystem=strict", "ProtectHome=yes", "PrivateTmp=yes", "NoNewPrivileges=yes",
                              "ReadWritePaths=/srv/bbs", "User=bbs"}) {
    // Each setting must likewise appear as a complete line.
    EXPECT_NE(unit.find(std::string("\n") + setting + "\n"), std::string::npos) << setting;
  }
  // The unit must neither wait for the network nor have one.
  EXPECT_EQ(unit.find("network-online"), std::string::npos);
  EXPECT_NE(unit.find("\nPrivateNetwork=yes\n"), std::string::npos);
  EXPECT_TRUE(pathExists(path("lib/systemd/system/carrack-exchange@.timer")));
  EXPECT_NE(readFile(path("lib/sysusers.d/carrack.conf")).find("u bbs "), std::string::npos);
  EXPECT_NE(readFile(path("lib/tmpfiles.d/carrack.conf")).find("d /srv/bbs/carrack 0750 bbs bbs"), std::string::npos);
  EXPECT_NE(readFile(path("etc/logrotate.d/carrack")).find("/srv/bbs/carrack/CARRACK.LOG {"), std::string::npos);
  EXPECT_TRUE(pathExists(path("share/doc/carrack/README.md")));
  EXPECT_TRUE(pathExists(path("share/doc/carrack/safety.md")));
}

}  // namespace
}  // namespace carrack
