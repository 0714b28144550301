// MOORING stopped at each step of its commit, then rerun: every message
// reaches the host once, wherever its REP packet went meanwhile (a mailer
// took it, LANYARD of the same ID added to it), and nothing is stranded.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/killtest.h"
#include "testing/smalldisk.h"
#include "testing/packetcontents.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

constexpr size_t kSubject = 71;
constexpr int kCount = 300;

// What reached the host: the REP packet in place and those a mailer took.
std::map<std::string, int> delivered(const std::string& home) {
  std::map<std::string, int> seen;
  std::vector<std::string> packets;
  if (pathExists(home + "/REP/HOST.REP")) packets.push_back(home + "/REP/HOST.REP");
  if (pathExists(home + "/SENT")) {
    for (const std::string& name : listDir(home + "/SENT")) packets.push_back(home + "/SENT/" + name);
  }
  for (const std::string& p : packets) {
    for (const QwkMessageRead& m : qwkMessagesOf(unzipMember(p, "HOST.MSG"))) ++seen[m.field(kSubject, 25)];
  }
  return seen;
}

void expectOnce(std::map<std::string, int>& seen, const std::vector<std::string>& subjects) {
  int lost = 0, doubled = 0;
  for (const std::string& s : subjects) {
    lost += seen[s] == 0;
    doubled += seen[s] > 1;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
}

std::vector<std::string> packetSubjects() {
  std::vector<std::string> all;
  for (int i = 0; i < kCount; ++i) all.push_back(manySubject(i));
  return all;
}

void verifyPackets(const std::string& home) {
  auto seen = delivered(home);
  expectOnce(seen, packetSubjects());
  EXPECT_EQ(listDir(home + "/INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
}

// The mailer sends the REP packet and removes it, as mailers do.
void mailerTakesTheRep(const std::string& home) {
  if (!pathExists(home + "/REP/HOST.REP")) return;
  makeDirs(home + "/SENT");
  fs::rename(home + "/REP/HOST.REP", home + "/SENT/" + std::to_string(listDir(home + "/SENT").size()) + ".REP");
}

std::string packetsHome(const std::string& scratch, bool withLanyard = false) {
  const std::string pristine = manyPacketsHome(scratch, kCount);
  if (withLanyard) {
    // The same ID served by LANYARD (method 1) as well as by MOORING.
    HomeSetup setup = packetHome();
    HomeSetup lanyard = setup;
    lanyard.method = 1;
    HostRecord a = homeHost(setup), b = homeHost(lanyard);
    writeFile(pristine + "/CARRACK.BBS", std::string(reinterpret_cast<const char*>(a.data()), HostRecord::kSize) +
                                             std::string(reinterpret_cast<const char*>(b.data()), HostRecord::kSize));
  }
  return pristine;
}

TEST(MooringCommit, StoppedAtEachCommitStepThenRerunSendsEveryMessageOnce) {
  TempDir scratch(false);
  const std::string pristine = packetsHome(scratch.path());
  auto report = killAtCommitSteps("mooring", {"HOST", "/IN"}, pristine, scratch.path(), kCommitSteps, {},
                                  verifyPackets);
  std::cout << "mooring: " << report.kills << " kills at commit steps, " << report.reruns << " reruns checked\n";
}

TEST(MooringCommit, AMailerTakesTheRepPacketAwayBeforeTheRerun) {
  TempDir scratch(false);
  const std::string pristine = packetsHome(scratch.path());
  auto report = killAtCommitSteps("mooring", {"HOST", "/IN"}, pristine, scratch.path(), kCommitSteps,
                                  mailerTakesTheRep, verifyPackets);
  std::cout << "mooring, REP taken away: " << report.kills << " kills at commit steps\n";
}

TEST(MooringCommit, LanyardOfTheSameIdAddsToTheRepPacketBeforeTheRerun) {
  TempDir scratch(false);
  const std::string pristine = packetsHome(scratch.path(), true);
  // Local replies LANYARD exports into the same REP packet.
  std::vector<std::string> replies;
  for (int i = 0; i < 6; ++i) {
    StoredMessageFixture m;
    m.from = "Local User";
    m.subject = "Local reply " + std::to_string(i);
    m.text = "Written here " + std::to_string(i) + "\r";
    writeFile(pristine + (i % 2 ? "/TWO/" : "/ONE/") + std::to_string(2 + i / 2) + ".msg", storedMessageBytes(m));
    replies.push_back(m.subject);
  }
  for (bool mailer : {false, true}) {
    SCOPED_TRACE(mailer ? "and the mailer takes the REP packet" : "the REP packet stays");
    auto report = killAtCommitSteps(
        "mooring", {"HOST", "/IN"}, pristine, scratch.path(), kCommitSteps,
        [&](const std::string& home) {
          if (mailer) mailerTakesTheRep(home);
          RunResult l = runProgram("lanyard", {"HOST"}, home);
          EXPECT_EQ(l.exitCode, 0) << l.output;
          if (mailer) mailerTakesTheRep(home);
        },
        [&](const std::string& home) {
          auto seen = delivered(home);
          expectOnce(seen, packetSubjects());
          expectOnce(seen, replies);
          EXPECT_EQ(listDir(home + "/INBOUND"), std::vector<std::string>{});
          EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
        });
    std::cout << "mooring then lanyard of the same ID: " << report.kills << " kills at commit steps\n";
  }
}

// A full disk in each directory MOORING writes (the home too: its log, its
// journal and ledgers): the run stops with a line naming the file, every
// bundle stays in INBOUND/, and once there is room the rerun sends every
// message once and leaves nothing in WORK/.
TEST(MooringCommit, AFullDiskInEachDirectoryThenRoom) {
  const FullDiskCase cases[] = {
      {"WORK", false, "Cannot write one\\.pkt: No space left on device"},
      {"REP", false, "Cannot write archive REP/\\.carrack-commit-HOST\\.MOO\\.tmp"},
      {"", false, "Runtime error: No space left on device \\(CARRACK\\.LOG\\)", 28},
      {"", true, "HOST\\.(MOO|MSG|REP)|REP/|WORK/"},
  };
  TempDir scratch(false);
  const std::string pristine = packetsHome(scratch.path());
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("full: " + (c.dir.empty() ? std::string(c.logElsewhere ? "the home, its log elsewhere" : "the home")
                                           : c.dir));
    auto stopped = [&](const std::string& home) { EXPECT_EQ(listDir(home + "/INBOUND"), listDir(pristine + "/INBOUND")); };
    if (!fullDiskThenRoom("mooring", {"HOST", "/IN"}, pristine, scratch.path(), c, stopped, verifyPackets)) {
      GTEST_SKIP() << "no right to mount a small file system";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace carrack
