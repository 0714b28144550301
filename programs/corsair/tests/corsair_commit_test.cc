// CORSAIR stopped at each step of its commit, then rerun: every message in
// exactly one bundle, that bundle listed in the flow file while it waits
// (and not once the mailer has sent it), no packet stranded in WORK/.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "testing/carrackhome.h"
#include "testing/killtest.h"
#include "testing/smalldisk.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

constexpr int kCount = 300;
const std::string kFlow = "/OUTBOUND/00020004.CLO";

// The mailer sends what the flow file lists and removes it, and the list.
void mailerSends(const std::string& home) {
  if (!pathExists(home + kFlow)) return;
  makeDirs(home + "/SENT");
  std::string flow = readFile(home + kFlow);
  for (const std::string& name : listDir(home + "/OUTBOUND")) {
    if (name[0] == '.' || name == "00020004.CLO") continue;
    if (flow.find(name) != std::string::npos) fs::rename(home + "/OUTBOUND/" + name, home + "/SENT/" + name);
  }
  fs::remove(home + kFlow);
}

// The subjects of every bundle made, counted.
std::map<std::string, int> bundledSoFar(const std::string& home, int& bundles) {
  std::map<std::string, int> seen;
  bundles = 0;
  for (const char* dir : {"/OUTBOUND", "/SENT"}) {
    if (!pathExists(home + dir)) continue;
    for (const auto& subjects : bundledSubjects(home + dir)) {
      ++bundles;
      for (const std::string& s : subjects) ++seen[s];
    }
  }
  return seen;
}

// Every message of the first packet again, with a new one.
std::string resentPacket() {
  std::vector<QwkTestMessage> resent = manyQwkMessages(kCount, {1, 2, 3, 4});
  resent.push_back(qwkMessage(2, qwkBody({"Not sent before"}), "All", "Sender", "Fresh"));
  return qwkMessageFile(resent);
}

void verify(const std::string& home) {
  int bundles = 0;
  std::map<std::string, int> seen = bundledSoFar(home, bundles);
  int lost = 0, doubled = 0;
  for (int i = 0; i < kCount; ++i) {
    lost += seen[numberedSubject("Msg", i)] == 0;
    doubled += seen[numberedSubject("Msg", i)] > 1;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_EQ(bundles, 1);
  // A bundle waiting in the outbound directory is listed; nothing else is.
  std::string flow = pathExists(home + kFlow) ? readFile(home + kFlow) : "";
  for (const std::string& name : listDir(home + "/OUTBOUND")) {
    if (name[0] == '.' || name == "00020004.CLO") continue;
    EXPECT_NE(flow.find(name), std::string::npos) << name << " is not listed";
  }
  if (pathExists(home + "/SENT")) {
    for (const std::string& name : listDir(home + "/SENT")) EXPECT_EQ(flow.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
  auto again = runProgram("corsair", {"HOST", "/OUT"}, home);
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find("! Packet already converted: QWK"), std::string::npos) << again.output;

  // The host sends every message again with a new one: the dupe base,
  // written with the bundle, lets only the new one through.
  ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", resentPacket()));
  auto resend = runProgram("corsair", {"HOST", "/OUT"}, home);
  EXPECT_EQ(resend.exitCode, 0) << resend.output;
  EXPECT_NE(resend.output.find("= Duplicates skipped: " + std::to_string(kCount)), std::string::npos)
      << resend.output;
  seen = bundledSoFar(home, bundles);
  EXPECT_EQ(bundles, 2);
  EXPECT_EQ(seen["Fresh"], 1);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(seen[numberedSubject("Msg", i)], 1) << i;
}

TEST(CorsairCommit, StoppedAtEachCommitStepThenRerunBundlesEveryMessageOnce) {
  TempDir scratch(false);
  const std::string pristine = pristineHome(scratch.path(), fourAreaHome());
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));
  for (bool mailer : {false, true}) {
    SCOPED_TRACE(mailer ? "the mailer sends the bundle before the rerun" : "the bundle waits");
    auto report = killAtCommitSteps("corsair", {"HOST", "/OUT"}, pristine, scratch.path(), kCommitSteps,
                                    mailer ? mailerSends : std::function<void(const std::string&)>(), verify);
    std::cout << "corsair" << (mailer ? ", bundle sent" : "") << ": " << report.kills << " kills at commit steps\n";
  }
}

// The host's next packet, sending everything again, replaces the first
// before the rerun: the rerun carries out what the stopped run owed (the
// base among it) before it reads the base, so a message bundled by the
// stopped run is not bundled again; one whose bundle never got in place is.
TEST(CorsairCommit, StoppedAtEachCommitStepThenAResendIsBundledOnce) {
  TempDir scratch(false);
  const std::string pristine = pristineHome(scratch.path(), fourAreaHome());
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));
  auto report = killAtCommitSteps(
      "corsair", {"HOST", "/OUT"}, pristine, scratch.path(), kCommitSteps,
      [](const std::string& home) {
        mailerSends(home);
        ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", resentPacket()));
      },
      [](const std::string& home) {
        int bundles = 0;
        std::map<std::string, int> seen = bundledSoFar(home, bundles);
        EXPECT_EQ(seen["Fresh"], 1);
        for (int i = 0; i < kCount; ++i) EXPECT_EQ(seen[numberedSubject("Msg", i)], 1) << i;
        EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
      });
  std::cout << "corsair, resent: " << report.kills << " kills at commit steps\n";
}

// A full disk in each directory CORSAIR writes: the run stops with a line
// naming the file, the QWK packet is not noted as converted, and once there
// is room the rerun bundles every message once and leaves nothing in WORK/.
TEST(CorsairCommit, AFullDiskInEachDirectoryThenRoom) {
  const FullDiskCase cases[] = {
      {"WORK", false, "Cannot write MESSAGES\\.DAT: No space left on device"},
      {"OUTBOUND", false, "Cannot write archive OUTBOUND/\\.carrack-commit-HOST\\.COJ\\.tmp"},
      {"", false, "Runtime error: No space left on device \\(CARRACK\\.LOG\\)", 28},
      {"", true, "Unable to write HOST\\.COR: No space left on device"},
  };
  TempDir scratch(false);
  const std::string pristine = pristineHome(scratch.path(), fourAreaHome());
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("full: " + (c.dir.empty() ? std::string(c.logElsewhere ? "the home, its log elsewhere" : "the home")
                                           : c.dir));
    auto stopped = [&](const std::string& home) {
      for (const std::string& name : listDir(home + "/OUTBOUND")) EXPECT_EQ(name[0], '.') << name;
      EXPECT_TRUE(pathExists(home + "/QWK/HOST.QWK"));
    };
    if (!fullDiskThenRoom("corsair", {"HOST", "/OUT"}, pristine, scratch.path(), c, stopped, verify)) {
      GTEST_SKIP() << "no right to mount a small file system";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace carrack
