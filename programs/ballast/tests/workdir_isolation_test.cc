// Packets from outside never reach another run's or host's output through
// the shared work directory: each run unpacks into a directory of its own,
// packs only what it made, and follows no link someone left there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/packetinput.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

std::vector<std::string> qwkSubjects(const std::string& packet) {
  return subjectsOf(qwkMessagesOf(unzipMember(packet, "MESSAGES.DAT")));
}

// A REP packet from the BBS carrying, beside its replies, a MESSAGES.DAT
// with a forged message, a stray file, and a file named as the index
// builder's directory once was.
void writeHostileRep(const std::string& home, const std::string& subject) {
  QwkTestMessage reply = qwkMessage(3, qwkBody({"A real reply"}), "Sysop", "John Doe", subject);
  reply.netTag = ' ';
  QwkTestMessage forged = qwkMessage(3, qwkBody({"Forged"}), "All", "Mallory", "Forged message");
  ASSERT_TRUE(zipBundle(home + "/REP/HOST.REP", {{"HOST.MSG", qwkMessageFile({reply}, "HOST")},
                                                 {"MESSAGES.DAT", qwkMessageFile({forged})},
                                                 {"STRAY.TXT", "not for anybody's packet"},
                                                 {".carrack-ndx", "a file where a directory was"}}));
}

TEST(WorkDirectory, WhatAPacketCarriesBesideItsMessagesReachesNoOtherOutput) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  writeHostileRep(dir.path(), "Real reply");
  RunResult t = runProgram("trawler", {"HOST"}, dir.path());
  ASSERT_EQ(t.exitCode, 0) << t.output;
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  // The next runs build indexes as before. (Another reply: the same one
  // again would be a packet of other bytes or the same, as the clock
  // stands, so taken or not.)
  writeHostileRep(dir.path(), "Second reply");
  RunResult again = runProgram("trawler", {"HOST"}, dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(again.output.find("Not a directory"), std::string::npos) << again.output;
  // BALLAST's QWK packet holds its own messages (the reply came through
  // TRAWLER's bundle in the inbound directory) and files only.
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "From the network")});
  RunResult b = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(b.exitCode, 0) << b.output;
  std::vector<std::string> subjects = qwkSubjects(dir / "QWK/HOST.QWK");
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"From the network", "Real reply", "Second reply"}));
  for (const std::string& name : archiveNames(dir / "QWK/HOST.QWK")) {
    EXPECT_TRUE(name == "003.NDX" || name == "CONTROL.DAT" || name == "MESSAGES.DAT" || name == "TOREADER.EXT")
        << name << " is none of the packet's own files";
  }
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}

// Links planted in the work directory under the names the suite used for
// its work directories, and a link to a file outside: never followed.
TEST(WorkDirectory, LinksLeftThereAreNeverFollowed) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  makeDirs(dir / "victim");
  writeFile(dir / "victim/keep.txt", "precious");
  writeFile(dir / "secret", "not to be packed");
  for (const char* name : {".carrack-unpack-HOST", ".carrack-ndx"}) {
    fs::create_directory_symlink(dir / "victim", dir / (std::string("WORK/") + name));
  }
  fs::create_symlink(dir / "secret", dir / "WORK/X");
  ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.su0", {{"a.pkt", ""}}));
  writePacketFile(dir / "INBOUND/b.pkt", {echoMessage("FIDO.ONE", "Loose")});
  fs::remove(dir / "INBOUND/0000ffff.su0");
  writePacketFile(dir / "bundled.pkt", {echoMessage("FIDO.TWO", "Bundled")});
  ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.su0", {{"bundled.pkt", readFile(dir / "bundled.pkt")}}));
  RunResult m = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(m.exitCode, 0) << m.output;
  EXPECT_EQ(readFile(dir / "victim/keep.txt"), "precious");

  writePacketFile(dir / "INBOUND/c.pkt", {echoMessage("FIDO.ONE", "For the QWK")});
  RunResult b = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(b.exitCode, 0) << b.output;
  std::vector<std::string> names = archiveNames(dir / "QWK/HOST.QWK");
  EXPECT_EQ(std::count(names.begin(), names.end(), "X"), 0);
  EXPECT_EQ(readFile(dir / "victim/keep.txt"), "precious");

  // DRYDOCK builds the indexes of a packet that has none.
  HomeSetup qwkHome;
  qwkHome.areas = {{1, "ONE", "one/"}};
  writeHome(dir.path(), qwkHome);
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({qwkMessage(1, qwkBody({"Hello"}))})));
  RunResult d = runProgram("drydock", {"HOST"}, dir.path());
  ASSERT_EQ(d.exitCode, 0) << d.output;
  EXPECT_EQ(readFile(dir / "victim/keep.txt"), "precious");
  EXPECT_EQ(listDir(dir / "victim"), std::vector<std::string>{"keep.txt"});
}

}  // namespace
}  // namespace carrack
