// MOORING and BALLAST with /OUT read the mailer's zone directories beside
// the outbound (<outbound>.<three hex digits>) as well as the outbound
// itself; nothing else beside it, and nothing of them with /IN.
#include <gtest/gtest.h>

#include "testing/carrackhome.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// The subjects of what the program made: MOORING's REP, BALLAST's QWK.
std::vector<std::string> madeSubjects(const std::string& home, const std::string& program) {
  return subjectsOf(qwkMessagesOf(program == "mooring" ? unzipMember(home + "/REP/HOST.REP", "HOST.MSG")
                                                      : unzipMember(home + "/QWK/HOST.QWK", "MESSAGES.DAT")));
}

void writeOutboundAndZones(const TempDir& dir) {
  writePacketFile(dir / "OUTBOUND/main.pkt", {echoMessage("FIDO.ONE", "Outbound")});
  makeDirs(dir / "OUTBOUND.001");
  writePacketFile(dir / "OUTBOUND.001/one.pkt", {echoMessage("FIDO.ONE", "Zone 1")});
  makeDirs(dir / "OUTBOUND.002");
  writePacketFile(dir / "OUTBOUND.002/two.pkt", {echoMessage("FIDO.TWO", "Zone 2")});
  makeDirs(dir / "OUTBOUND.00a");
  ASSERT_TRUE(zipBundle(dir / "OUTBOUND.00a/0000ffff.we0",
                        {{"ten.pkt", packetBytes({10, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Zone 10")})}}));
  // Beside the outbound but no zone directory of it.
  makeDirs(dir / "OUTBOUND.old");
  writePacketFile(dir / "OUTBOUND.old/old.pkt", {echoMessage("FIDO.ONE", "Old")});
  makeDirs(dir / "OUTBOUND.0002");
  writePacketFile(dir / "OUTBOUND.0002/four.pkt", {echoMessage("FIDO.ONE", "Four digits")});
  writeFile(dir / "OUTBOUND.003", "a file");
  makeDirs(dir / "INBOUND.002");
  writePacketFile(dir / "INBOUND.002/in.pkt", {echoMessage("FIDO.ONE", "Inbound zone 2")});
}

TEST(OutboundZones, OutReadsEveryZoneDirectoryOnceAndNothingElseBesideTheOutbound) {
  for (const char* program : {"mooring", "ballast"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeHome(dir.path(), packetHome());
    writeOutboundAndZones(dir);
    RunResult r = runProgram(program, {"HOST", "/OUT"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The outbound, then the host's zone directory, then the others by zone.
    EXPECT_EQ(madeSubjects(dir.path(), program),
              (std::vector<std::string>{"Outbound", "Zone 1", "Zone 2", "Zone 10"}));
    for (const char* emptied : {"OUTBOUND", "OUTBOUND.001", "OUTBOUND.002", "OUTBOUND.00a"}) {
      EXPECT_EQ(listDir(dir / emptied), std::vector<std::string>{}) << emptied;
    }
    EXPECT_TRUE(pathExists(dir / "OUTBOUND.old/old.pkt"));
    EXPECT_TRUE(pathExists(dir / "OUTBOUND.0002/four.pkt"));
    EXPECT_TRUE(pathExists(dir / "INBOUND.002/in.pkt"));
  }
}

TEST(OutboundZones, InLeavesTheOutboundsZoneDirectoriesAlone) {
  for (const char* program : {"mooring", "ballast"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeHome(dir.path(), packetHome());
    writeOutboundAndZones(dir);
    writePacketFile(dir / "INBOUND/in.pkt", {echoMessage("FIDO.ONE", "Inbound")});
    RunResult r = runProgram(program, {"HOST", "/IN"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(madeSubjects(dir.path(), program), std::vector<std::string>{"Inbound"});
    EXPECT_TRUE(pathExists(dir / "OUTBOUND.002/two.pkt"));
    EXPECT_TRUE(pathExists(dir / "OUTBOUND.00a/0000ffff.we0"));
    // Only the destination's zone directory (zone 1) beside the inbound.
    EXPECT_TRUE(pathExists(dir / "INBOUND.002/in.pkt"));
  }
}

}  // namespace
}  // namespace carrack
