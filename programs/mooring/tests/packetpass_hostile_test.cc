// MOORING and BALLAST against bundles and packets made to hurt: packets of
// one name in a bundle, bundles that cannot be read, packets cut short,
// names that would forge a log line. Nothing is dropped or deleted unread;
// what cannot be read is set aside as *.bad and the rest goes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/hostilefixtures.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

std::string packetOf(const std::string& subject) {
  return packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", subject)});
}

// The subjects of what the run produced: MOORING's REP packet, BALLAST's
// QWK packet.
std::vector<std::string> subjectsOut(const std::string& program, const std::string& home) {
  std::string file = program == "mooring" ? unzipMember(home + "/REP/HOST.REP", "HOST.MSG")
                                          : unzipMember(home + "/QWK/HOST.QWK", "MESSAGES.DAT");
  std::vector<std::string> out = subjectsOf(qwkMessagesOf(file));
  std::sort(out.begin(), out.end());
  return out;
}

const char* const kPrograms[] = {"mooring", "ballast"};

// Packets whose names differ only in case, or are the same, in one bundle:
// each is read.
TEST(PacketPassHostile, PacketsOfOneNameInABundleAreAllRead) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeHome(dir.path(), packetHome());
    writeFile(dir / "make.py",
              "import zipfile, warnings, sys\n"
              "warnings.simplefilter('ignore')\n"
              "z = zipfile.ZipFile('INBOUND/0000ffff.su0', 'w')\n"
              "for name, path in (('AAAAAAAA.PKT', 'a1'), ('aaaaaaaa.pkt', 'a2'), ('AAAAAAAA.PKT', 'a3'),"
              " ('sub/aaaaaaaa.PKT', 'a4')):\n"
              "    z.write(path, name)\n"
              "z.close()\n");
    for (const char* n : {"1", "2", "3", "4"}) writeFile(dir / (std::string("a") + n), packetOf(std::string("Packet ") + n));
    ASSERT_EQ(runProgram("/usr/bin/python3", {"make.py"}, dir.path()).exitCode, 0);
    RunResult r = runProgram(program, {"HOST", "/IN"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(subjectsOut(program, dir.path()),
              (std::vector<std::string>{"Packet 1", "Packet 2", "Packet 3", "Packet 4"}));
    EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  }
}

// A bundle that is no archive, a damaged one and one past the unpacking
// limits are each set aside as *.bad with a line; the bundles after them
// and the loose packets are read; the run ends with 1.
TEST(PacketPassHostile, UnreadableBundlesAreSetAsideAndTheRunGoesOn) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeHome(dir.path(), packetHome());
    writeFile(dir / "INBOUND/0000ffff.su0", "this is no archive at all");
    ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.mo0", {{"good.pkt", packetOf("Good")}}));
    ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.tu0", {{"cut.pkt", packetOf("Cut bundle")}}));
    std::string zip = readFile(dir / "INBOUND/0000ffff.tu0");
    writeFile(dir / "INBOUND/0000ffff.tu0", zip.substr(0, zip.size() / 2));
    writeFile(dir / "INBOUND/0000ffff.we0", arjZeroBomb(1u << 30, "BOMB.PKT", false));
    ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.fr0", {{"late.pkt", packetOf("Late")}}));
    writePacketFile(dir / "INBOUND/loose.pkt", {echoMessage("FIDO.ONE", "Loose")});
    RunResult r = runProgram(program, {"HOST", "/IN"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(subjectsOut(program, dir.path()), (std::vector<std::string>{"Good", "Late", "Loose"}));
    // Named as tossers name what they set aside: the extension .bad, then
    // .b01, .b02 for the same name.
    EXPECT_EQ(listDir(dir / "INBOUND"), (std::vector<std::string>{"0000ffff.b01", "0000ffff.b02", "0000ffff.bad"}));
    std::vector<std::string> log = logTexts(dir.path());
    const std::pair<const char*, const char*> renamed[] = {{"su0", "bad"}, {"tu0", "b01"}, {"we0", "b02"}};
    for (const auto& [day, now] : renamed) {
      EXPECT_TRUE(hasLine(log, std::string("! Unreadable bundle set aside: INBOUND/0000ffff.") + day +
                                   " is now INBOUND/0000ffff." + now))
          << r.output;
    }
    EXPECT_EQ(readFile(dir / "INBOUND/0000ffff.bad"), "this is no archive at all");
    // The next run has nothing left to stall on.
    RunResult again = runProgram(program, {"HOST", "/IN"}, dir.path());
    EXPECT_EQ(again.exitCode, 0) << again.output;
  }
}

// Packets cut short (nothing, half a header, a message cut inside its
// head) are set aside whole, never deleted; the sound ones are read.
TEST(PacketPassHostile, TruncatedPacketsAreSetAsideNotDeleted) {
  std::string whole = packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "First"), echoMessage("FIDO.ONE", "Second")});
  std::string header = whole.substr(0, 58);
  std::string firstOnly = packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "First")});
  // The second message's head ends after its date and time.
  std::string cutHead = whole.substr(0, firstOnly.size() - 2 + 14 + 20);
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeHome(dir.path(), packetHome());
    writeFile(dir / "INBOUND/empty.pkt", "");
    writeFile(dir / "INBOUND/thirty.pkt", header.substr(0, 30));
    writeFile(dir / "INBOUND/cuthead.pkt", cutHead);
    writePacketFile(dir / "INBOUND/sound.pkt", {echoMessage("FIDO.ONE", "Sound")});
    RunResult r = runProgram(program, {"HOST", "/IN"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_EQ(subjectsOut(program, dir.path()), std::vector<std::string>{"Sound"});
    EXPECT_EQ(listDir(dir / "INBOUND"), (std::vector<std::string>{"cuthead.bad", "empty.bad", "thirty.bad"}));
    EXPECT_EQ(readFile(dir / "INBOUND/cuthead.bad"), cutHead);
    EXPECT_EQ(readFile(dir / "INBOUND/thirty.bad"), header.substr(0, 30));
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_TRUE(hasLine(log, "! Truncated packet set aside: INBOUND/empty.pkt is now INBOUND/empty.bad"))
        << r.output;
  }
}

// A line feed or an escape in a packet's name reaches the log and the
// console as \x0A and \x1B: no forged line, no terminal control.
TEST(PacketPassHostile, NamesFromOutsideCannotForgeALogLine) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  writePacketFile(dir / "INBOUND/x\n12-13-26 14:00 * MOORING stopped processing: HOST\x1b[2J.pkt",
                  {echoMessage("FIDO.ONE", "Named")});
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string log = readFile(dir / "CARRACK.LOG");
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.output.find('\x1b'), std::string::npos);
  EXPECT_NE(log.find("x\\x0A12-13-26 14:00 * MOORING stopped processing: HOST\\x1B[2J.pkt"), std::string::npos) << log;
  std::vector<std::string> lines = logTexts(dir.path());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "* MOORING stopped processing: HOST"), 1);
}

}  // namespace
}  // namespace carrack
