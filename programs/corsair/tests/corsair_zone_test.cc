// Where CORSAIR and TRAWLER leave an outbound bundle and its flow file when
// the destination is in another zone than the mailer's default: the zone
// directory beside the outbound, as binkd looks for it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// The mail of one run in the work directory, for /NS: a QWK message file
// for CORSAIR, a REP message file for TRAWLER.
void writeRunInput(const std::string& home, const std::string& program, const std::string& subject) {
  QwkTestMessage m = qwkMessage(1, qwkBody({"Across zones"}), "ALL", "JOE SYSOP", subject);
  if (program == "trawler") {
    m.netTag = ' ';
    writeFile(home + "/WORK/HOST.MSG", qwkMessageFile({m}, "HOST"));
  } else {
    writeFile(home + "/WORK/MESSAGES.DAT", qwkMessageFile({m}));
  }
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(OutboundZones, BundleAndFlowFileGoWhereTheMailerLooksForTheZone) {
  struct Case {
    const char* program;
    uint16_t destZone;
    uint16_t mailerZone;
    const char* expectedDir;  // relative to the home
  } cases[] = {
      // Another zone than the mailer's: its zone directory, made when missing.
      {"corsair", 2, 1, "OUTBOUND.002"},
      {"trawler", 2, 1, "OUTBOUND.002"},
      {"corsair", 33, 1, "OUTBOUND.021"},
      {"trawler", 1, 2, "OUTBOUND.001"},
      // The mailer's own zone, and the default 0 (each destination's own):
      // the outbound directory itself, as before the setting.
      {"corsair", 1, 1, "OUTBOUND"},
      {"trawler", 2, 2, "OUTBOUND"},
      {"corsair", 2, 0, "OUTBOUND"},
      {"trawler", 2, 0, "OUTBOUND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ", destination zone " + std::to_string(c.destZone) + ", mailer zone " +
                 std::to_string(c.mailerZone));
    TempDir dir;
    HomeSetup s;
    s.method = 3;
    s.destZone = c.destZone;
    s.mailerZone = c.mailerZone;
    s.areas = {{1, "GENERAL", ""}};
    writeHome(dir.path(), s);
    ASSERT_EQ(chmod((dir / "OUTBOUND").c_str(), 0750), 0);
    writeRunInput(dir.path(), c.program, "Zone test");
    RunResult r = runProgram(c.program, {"HOST", "/NS", "/OUT"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;

    const std::string where = dir / c.expectedDir;
    std::vector<std::string> names = listDir(where);
    ASSERT_EQ(names.size(), 2u) << where;
    const std::string bundle = names[0];
    EXPECT_TRUE(std::regex_match(bundle, std::regex("00000001\\.(SU|MO|TU|WE|TH|FR|SA)0"))) << bundle;
    EXPECT_EQ(names[1], "00020004.CLO");
    // The flow line names the bundle where it lies, so the mailer finds it.
    EXPECT_EQ(readFile(where + "/00020004.CLO"), "#" + where + "/" + bundle + "\r\n");
    std::vector<BundleMember> members = bundleMembers(where + "/" + bundle);
    ASSERT_EQ(members.size(), 1u);
    PacketRead p = readPacketBytes(members[0].bytes);
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].subject.substr(0, 9), "Zone test");
    ASSERT_EQ(p.header.size(), 58u);
    EXPECT_EQ(uint8_t(p.header[36]) | uint8_t(p.header[37]) << 8, c.destZone);  // the packet's destination zone

    std::vector<std::string> home = listDir(dir.path());
    const bool zoneDir = std::string(c.expectedDir) != "OUTBOUND";
    if (zoneDir) {
      EXPECT_EQ(listDir(dir / "OUTBOUND"), std::vector<std::string>{});
      EXPECT_EQ(modeOf(where), 0750u) << "the mode of the outbound directory";
    }
    // No zone directory but the one the mail went to.
    size_t zoneDirs = 0;
    for (const std::string& n : home) zoneDirs += n.rfind("OUTBOUND.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(zoneDirs, zoneDir ? 1u : 0u);
  }
}

// A second run adds its bundle to the flow file in the zone directory,
// which is there already; with /OUT:<dir> the bundle goes to that
// directory and the flow file to the zone directory.
TEST(OutboundZones, LaterRunsAndAnOutDirectoryListInTheZonesFlowFile) {
  TempDir dir;
  HomeSetup s;
  s.method = 3;
  s.destZone = 2;
  s.mailerZone = 1;
  s.areas = {{1, "GENERAL", ""}};
  writeHome(dir.path(), s);
  makeDirs(dir / "MAIL");
  writeRunInput(dir.path(), "trawler", "First");
  ASSERT_EQ(runProgram("trawler", {"HOST", "/NS", "/OUT"}, dir.path()).exitCode, 0);
  std::vector<std::string> first = listDir(dir / "OUTBOUND.002");
  ASSERT_EQ(first.size(), 2u);
  writeRunInput(dir.path(), "corsair", "Second");
  RunResult r = runProgram("corsair", {"HOST", "/NS", "/OUT:" + dir.path() + "/MAIL"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> mail = listDir(dir / "MAIL");
  ASSERT_EQ(mail.size(), 1u);
  EXPECT_EQ(listDir(dir / "OUTBOUND.002"), first);
  EXPECT_EQ(readFile(dir / "OUTBOUND.002/00020004.CLO"),
            "#" + dir.path() + "/OUTBOUND.002/" + first[0] + "\r\n#" + dir.path() + "/MAIL/" + mail[0] + "\r\n");
  EXPECT_EQ(listDir(dir / "OUTBOUND"), std::vector<std::string>{});
}

// A zone directory that cannot be made stops the run before anything is
// consumed: the input stays for the next run.
TEST(OutboundZones, AZoneDirectoryThatCannotBeMadeStopsTheRunAndKeepsTheInput) {
  TempDir dir;
  HomeSetup s;
  s.method = 3;
  s.destZone = 2;
  s.mailerZone = 1;
  s.areas = {{1, "GENERAL", ""}};
  writeHome(dir.path(), s);
  writeFile(dir / "OUTBOUND.002", "a file, not a directory");
  writeRunInput(dir.path(), "corsair", "Kept");
  RunResult r = runProgram("corsair", {"HOST", "/NS", "/OUT"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("! Unable to create zone directory OUTBOUND.002/: Not a directory"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(pathExists(dir / "WORK/MESSAGES.DAT"));
  EXPECT_EQ(listDir(dir / "OUTBOUND"), std::vector<std::string>{});
}

}  // namespace
}  // namespace carrack
