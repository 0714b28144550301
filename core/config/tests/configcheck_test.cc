/*
 * Tests checkHome and the --check command against homes that testing::writeHome builds and a step
 * then damages. Each entry of the fault table pairs a setup, a spoiling step run inside the home,
 * and the exact lines expected; an empty list means the home passes. The command runs on the same
 * home and must print the same lines on its output and nothing on its error stream. It must exit 1
 * only when there is a line. Further tests cover an unwritable directory, several faults reported
 * in a fixed order, and programs that PATH finds but cron's PATH does not.
 */
#include "core/config/configcheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "core/config/config.h"
#include "core/config/configcommand.h"
#include "testing/carrackhome.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::HomeSetup;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Takes the first ConfigRecord::kSize bytes of CARRACK.CFG in the current directory; the file must
// hold at least one whole record.
ConfigRecord readConfig() {
  ConfigRecord c;
  std::string bytes = readFile("CARRACK.CFG");
  std::copy_n(bytes.begin(), ConfigRecord::kSize, c.bytes.begin());
  return c;
}

// Writes exactly one record, dropping any bytes that followed it in the old file.
void writeConfig(const ConfigRecord& c) {
  writeFile("CARRACK.CFG", std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize));
}

// Read, edit, write: only the given compressor slot changes, and every other field of the file is
// kept.
void editCompressor(int slot, const std::function<void(CompressorEntry&)>& edit) {
  ConfigRecord c = readConfig();
  CompressorEntry e = c.compressor(slot);
  edit(e);
  c.setCompressor(slot, e);
  writeConfig(c);
}

// Two areas in conferences 1 and 2, each with its own directory; with HomeSetup's other defaults
// this home checks clean.
HomeSetup cleanSetup() {
  HomeSetup s;
  s.areas = {{1, "GENERAL", "areas/general/"}, {2, "TECH", "areas/tech/"}};
  return s;
}

// A second host with its own area file.
void addHost(const std::string& id, uint8_t method, const std::vector<testing::AreaSetup>& areas) {
  // Appends the host's record after those already in CARRACK.BBS and writes the host's own area
  // file.
  HomeSetup s;
  s.hostId = id;
  s.method = method;
  HostRecord h = testing::homeHost(s);
  testing::appendFile("CARRACK.BBS", std::string(reinterpret_cast<const char*>(h.data()), HostRecord::kSize));
  writeFile(id + ".PNT", testing::areaFileBytes(areas));
}

struct Fault {
  const char* name;
  std::function<HomeSetup()> setup;
  std::function<void()> spoil;  // in the home
  std::vector<std::string> lines;
};

// The packets setup makes the host use method 3 with empty area paths, for the cases that need a
// packet host.
std::vector<Fault> faults() {
  auto clean = [] { return cleanSetup(); };
  auto packets = [] {
    HomeSetup s = cleanSetup();
    s.method = 3;
    for (auto& a : s.areas) a.path.clear();
    return s;
  };
  // In the expected lines, the first number of an area's setup is its conference, and "area N" is
  // its position in the area file. A partial record is reported with its byte count and the number
  // of whole records before it: 5 bytes after record 2. The last three cases remove or shorten the
  // home's files and get the loader's own lines.
  return {
      {"clean", clean, [] {}, {}},
      {"missing work directory", clean, [] { std::filesystem::remove_all("WORK"); },
       {"CARRACK.CFG workDir: directory \"WORK/\" does not exist"}},
      {"QWK directory is a file", clean,
       [] {
         std::filesystem::remove_all("QWK");
         // A plain file takes the place of the directory, and it is reported differently from a
         // missing one.
         writeFile("QWK", "");
       },
       {"CARRACK.CFG qwkDir: \"QWK/\" is not a directory"}},
      {"missing area directory", clean, [] { std::filesystem::remove_all("areas/tech"); },
       {"HOST.PNT area 2 (conference 2 \"TECH\"): directory \"areas/tech/\" does not exist"}},
      {"host without an area file", clean, [] { std::filesystem::remove("HOST.PNT"); },
       {"host \"HOST\": area file HOST.PNT not found"}},
      {"area file with a partial record", clean, [] { testing::appendFile("HOST.PNT", "12345"); },
       {"HOST.PNT: partial record at the end (5 bytes after record 2)"}},
      {"compressor path not found", clean,
       [] { editCompressor(1, [](CompressorEntry& e) { e.setCompressCommand("/opt/none/PKZIP.EXE -ex"); }); },
       {"compressor 1 compressCommand: program \"/opt/none/PKZIP.EXE\" not found (used by HOST)"}},
      {"compressor not in PATH", clean,
       [] { editCompressor(1, [](CompressorEntry& e) { e.setDecompressCommand("no-such-unpacker x"); }); },
       {"compressor 1 decompressCommand: program \"no-such-unpacker\" not found (used by HOST)"}},
      {"compressor not executable", clean,
       [] {
         testing::makeDirs("tools");
         writeFile("tools/zip", "#!/bin/sh\n");
         // Mode 0644, without execute permission, is reported as not found, the same as an absent
         // program.
         chmod("tools/zip", 0644);
         editCompressor(1, [](CompressorEntry& e) { e.setCompressCommand("tools/zip -j"); });
       },
       {"compressor 1 compressCommand: program \"tools/zip\" not found (used by HOST)"}},
      {"compressor in PATH and by its DOS path", clean,
       [] {
         editCompressor(1, [](CompressorEntry& e) {
           e.setCompressCommand("sh -c true");
           // Only the first word of each command is checked: sh is found in PATH, and this
           // DOS-style path gives no line either.
           e.setDecompressCommand("C:\\BIN\\SH x");
         });
       },
       {}},
      {"empty compressor slot", [] {
         HomeSetup s = cleanSetup();
         // Slot 2 has no commands in this home, so there is one line per missing command, each
         // naming the host that uses the slot.
         s.compressor = 2;
         return s;
       },
       [] {},
       {"compressor 2 compressCommand: no command (used by HOST)",
        "compressor 2 decompressCommand: no command (used by HOST)"}},
      {"conference used twice", [] {
         HomeSetup s = cleanSetup();
         s.areas.push_back({1, "GENERAL2", "areas/general2/"});
         // Areas 1, 3 and 4 all use conference 1, and one line lists them all instead of one line
         // per pair.
         s.areas.push_back({1, "GENERAL3", "areas/general3/"});
         return s;
       },
       [] {}, {"HOST.PNT: conference 1 is used by areas 1, 3 and 4"}},
      {"area path shared by two hosts", clean,
       [] {
         // The same directory in other letter case, as DOS names are found.
         testing::makeDirs("areas/own");
         // OTHER's first area names HOST's first path in other letter case, which still counts as
         // shared. areas/own/ is made so that OTHER's second area has its directory.
         addHost("OTHER", 1, {{5, "GEN", "AREAS/GENERAL/"}, {6, "OWN", "areas/own/"}});
       },
       {"area path \"areas/general/\" is shared by HOST.PNT area 1 and OTHER.PNT area 1"}},
      {"area path used twice by one host", [] {
         HomeSetup s = cleanSetup();
         // Two areas of one host sharing a path is not a fault.
         s.areas[1].path = s.areas[0].path;
         return s;
       },
       [] {}, {}},
      // A packet host's lost echomail or netmail into a conference an area
      // uses; a stored-message host does not use them, 65535 is none.
      {"lost messages into an area", [] {
         HomeSetup s = cleanSetup();
         s.method = 3;
         for (auto& a : s.areas) a.path.clear();
         // lostMsgsConf 2 and netmailConf 1 fall on the conferences of areas 2 and 1, so each
         // gives a line.
         s.lostMsgsConf = 2;
         s.netmailConf = 1;
         return s;
       },
       [] {},
       {"host \"HOST\": lostMsgsConf 2 is the conference of HOST.PNT area 2: those messages would be mixed into it "
        "(65535 for none)",
        "host \"HOST\": netmailConf 1 is the conference of HOST.PNT area 1: those messages would be mixed into it "
        "(65535 for none)"}},
      {"lost messages of their own", [] {
         HomeSetup s = cleanSetup();
         s.method = 3;
         for (auto& a : s.areas) a.path.clear();
         // 7 is no area's conference and 65535 means none, so no line results.
         s.lostMsgsConf = 7;
         s.netmailConf = 65535;
         return s;
       },
       [] {}, {}},
      {"conferences a stored-message host does not use", [] {
         HomeSetup s = cleanSetup();
         // These conferences collide with the areas, but the host keeps the default method, which
         // does not use them.
         s.lostMsgsConf = 1;
         s.netmailConf = 2;
         return s;
       },
       [] {}, {}},
      {"packet directories of a packet host", packets, [] { std::filesystem::remove_all("INBOUND"); },
       {"CARRACK.CFG inboundPktDir: directory \"INBOUND/\" does not exist"}},
      {"blank host record", clean,
       [] {
         HostRecord blank = HostRecord::fresh();
         blank.setCompressor(2);
         blank.setConversionMethod(3);
         testing::appendFile("CARRACK.BBS", std::string(reinterpret_cast<const char*>(blank.data()), HostRecord::kSize));
         // INBOUND is removed, yet the blank appended record with method 3 gives no line.
         std::filesystem::remove_all("INBOUND");
       },
       {}},
      {"packet directories unused", clean, [] { std::filesystem::remove_all("OUTBOUND"); }, {}},
      {"tagline without an address and no address to give", [] {
         HomeSetup s = cleanSetup();
         // With zone 0 the host has no address, and this tagline carries none of its own.
         s.hostZone = 0;
         return s;
       },
       [] {},
       {"host \"HOST\": tagline \"The Host BBS - host.example.org\" has no address and neither the gateway nor "
        "the host has one: origin lines would name none"}},
      {"tagline with its own address", [] {
         HomeSetup s = cleanSetup();
         s.hostZone = 0;
         // An address inside the tagline itself is enough.
         s.hostTagline = "The Host BBS (2:250/30.1)";
         return s;
       },
       [] {}, {}},
      {"no host file", clean, [] { std::filesystem::remove("CARRACK.BBS"); }, {"CARRACK.BBS not found: no host can run"}},
      {"no configuration", clean, [] { std::filesystem::remove("CARRACK.CFG"); },
       {"CARRACK.CFG not found!  Run RIGGING to create it."}},
      {"short configuration", clean, [] { writeFile("CARRACK.CFG", std::string(2393, '\0')); },
       {"CARRACK.CFG Read Error!"}},
  };
}

// Each fault gets a fresh TempDir, so the spoiling steps use paths relative to the home.
TEST(ConfigCheck, EachFaultIsOneLine) {
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.name);
    TempDir home;
    testing::writeHome(home.path(), f.setup());
    f.spoil();
    EXPECT_EQ(checkHome(), f.lines);
    std::ostringstream out, err;
    // The exit code is 0 exactly when checkHome returns no line.
    EXPECT_EQ(runConfigCommand({"--check"}, out, err), f.lines.empty() ? 0 : 1);
    std::string expected;
    for (const std::string& line : f.lines) expected += line + "\n";
    EXPECT_EQ(out.str(), expected);
    EXPECT_EQ(err.str(), "");
  }
}

TEST(ConfigCheck, UnwritableDirectory) {
  TempDir home;
  testing::writeHome(home.path(), cleanSetup());
  chmod("REP", 0555);
  std::string dir = "REP/";
  // Mode 0555 stops writing for any user but root. Where access still reports REP writable, repDir
  // is pointed at /proc/sys instead, and the test is skipped when even that is writable.
  if (access("REP", W_OK) == 0) {
    // Root writes anywhere the file system lets it: take one it does not.
    if (access("/proc/sys", W_OK) == 0) GTEST_SKIP() << "no unwritable directory for this user";
    dir = "/proc/sys/";
    ConfigRecord c = readConfig();
    c.setRepDir(dir);
    writeConfig(c);
  }
  EXPECT_EQ(checkHome(), std::vector<std::string>{"CARRACK.CFG repDir: directory \"" + dir + "\" is not writable"});
  // Write permission is restored so that TempDir can remove REP.
  chmod("REP", 0755);
}

TEST(ConfigCheck, SeveralFaultsTogether) {
  TempDir home;
  HomeSetup s = cleanSetup();
  // A third area reusing conference 2 adds the duplicate-conference line: areas 2 and 3.
  s.areas.push_back({2, "TECH2", "areas/tech2/"});
  testing::writeHome(home.path(), s);
  std::filesystem::remove_all("WORK");
  std::filesystem::remove_all("areas/general");
  editCompressor(1, [](CompressorEntry& e) { e.setCompressCommand("nothing-here a"); });
  // Lines come in a fixed order: configuration directories, compressors, area directories, then
  // duplicate conferences. This order differs from the order in which the faults were made.
  EXPECT_EQ(checkHome(), (std::vector<std::string>{
                             "CARRACK.CFG workDir: directory \"WORK/\" does not exist",
                             "compressor 1 compressCommand: program \"nothing-here\" not found (used by HOST)",
                             "HOST.PNT area 1 (conference 1 \"GENERAL\"): directory \"areas/general/\" does not exist",
                             "HOST.PNT: conference 2 is used by areas 2 and 3",
                         }));
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

// A bare program name is looked for beside the running program, then in
// PATH; what cron's PATH would find differently is a fault of its own.
TEST(ConfigCheck, ProgramsAreCheckedWithCronsPathToo) {
  TempDir home;
  testing::writeHome(home.path(), cleanSetup());
  testing::makeDirs(home / "private-bin");
  writeFile(home / "private-bin/only-here", "#!/bin/sh\nexit 0\n");
  chmod((home / "private-bin/only-here").c_str(), 0755);
  writeFile(home / "private-bin/sh", "#!/bin/sh\nexit 0\n");
  chmod((home / "private-bin/sh").c_str(), 0755);
  const char* saved = getenv("PATH");
  std::string before = saved ? saved : "";
  // private-bin is put first in PATH, so its programs shadow the system ones for this test.
  setenv("PATH", (home.path() + "/private-bin:" + before).c_str(), 1);
  struct Case {
    std::string command;
    std::vector<std::string> lines;
  };
  // only-here exists only in private-bin, so cron's PATH cannot find it. sh exists in both places,
  // and the line gives both resolutions because they differ.
  const std::vector<Case> cases = {
      {"only-here x", {"compressor 1 decompressCommand: program \"only-here\" is " + home.path() +
                       "/private-bin/only-here here but not found with cron's PATH /usr/bin:/bin (used by HOST)"}},
      {"sh -c true", {"compressor 1 decompressCommand: program \"sh\" is " + home.path() +
                      "/private-bin/sh here but /usr/bin/sh with cron's PATH /usr/bin:/bin (used by HOST)"}},
      // Beside the running program (this test's directory holds the helper
      // programs), whatever PATH says.
      {"carrack_testchild x", {}},
      {"/usr/bin/true", {}},
  };
  for (const Case& c : cases) {
    editCompressor(1, [&](CompressorEntry& e) { e.setDecompressCommand(c.command); });
    EXPECT_EQ(checkHome(), c.lines) << c.command;
  }
  // PATH is put back once all cases have run.
  setenv("PATH", before.c_str(), 1);
}

}  // namespace
}  // namespace carrack
