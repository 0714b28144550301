// A home set up by root for a service user, run by that user: a real second
// user of the machine (made here when missing; the tests run as root).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

const std::string kUser = "carrack-test";

// The user's uid, made with useradd when missing; -1 when that cannot be.
int serviceUser() {
  if (geteuid() != 0) return -1;
  if (struct passwd* pw = getpwnam(kUser.c_str())) return int(pw->pw_uid);
  RunResult r = runProgram("/usr/sbin/useradd",
                           {"--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", kUser}, "/");
  if (r.exitCode != 0) return -1;
  struct passwd* pw = getpwnam(kUser.c_str());
  return pw ? int(pw->pw_uid) : -1;
}

// Runs a program of the suite as the service user with cron's environment.
SplitRunResult runAsUser(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> all = {"-u", kUser, "--", "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + cwd,
                                  suiteBinary(program)};
  all.insert(all.end(), args.begin(), args.end());
  return runProgramSplit("/usr/sbin/runuser", all, cwd);
}

void chownTree(const std::string& path, int uid, int gid) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(path)) {
    EXPECT_EQ(lchown(e.path().c_str(), uid_t(uid), gid_t(gid)), 0) << e.path();
  }
  EXPECT_EQ(chown(path.c_str(), uid_t(uid), gid_t(gid)), 0);
}

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owner&) const = default;
};

Owner ownerOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

class ServiceUser : public ::testing::Test {
 protected:
  void SetUp() override {
    uid_ = serviceUser();
    if (uid_ < 0) GTEST_SKIP() << "needs root and useradd";
    gid_ = int(getpwnam(kUser.c_str())->pw_gid);
    // The user must reach the home through its parents.
    chmod(top_.path().c_str(), 0755);
    home_ = top_ / "home";
    makeDirs(home_);
    // The configuration as text, from a home built the usual way.
    HomeSetup setup;
    setup.areas = {{1, "GENERAL", "general/"}};
    makeDirs(top_ / "template");
    writeHome(top_ / "template", setup);
    RunResult text = runProgram(suiteBinary("rigging"), {"--export"}, top_ / "template");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    writeFile(top_ / "carrack.txt", text.output);
    for (const char* dir : {"QWK", "REP", "WORK", "INBOUND", "OUTBOUND", "general"}) makeDirs(home_ + "/" + dir);
    StoredMessageFixture reply;
    reply.from = "Jane Local";
    reply.to = "John Host";
    reply.subject = "Local reply";
    reply.text = "Written here\r";
    writeFile(home_ + "/general/2.msg", storedMessageBytes(reply));
    chownTree(home_, uid_, gid_);
  }

  TempDir top_{false};
  std::string home_;
  int uid_ = -1, gid_ = -1;
};

TEST_F(ServiceUser, RootSetsTheHomeUpAndTheUserRunsIt) {
  // root imports the configuration into the user's home.
  RunResult imported = runProgram(suiteBinary("rigging"), {"--import", top_ / "carrack.txt"}, home_);
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  for (const std::string& name : listDir(home_)) {
    Owner o = ownerOf(home_ + "/" + name);
    EXPECT_EQ(o.uid, uid_t(uid_)) << name;
    EXPECT_EQ(o.gid, gid_t(gid_)) << name;
  }
  // A run of root makes the log and the lock: the user's files too.
  RunResult rootRun = runProgram(suiteBinary("lanyard"), {"HOST", "--dry-run"}, home_);
  EXPECT_EQ(rootRun.exitCode, 0) << rootRun.output;
  RunResult rootCheck = runProgram(suiteBinary("drydock"), {"HOST"}, home_);  // no packet: fails, but logs
  EXPECT_EQ(rootCheck.exitCode, 1) << rootCheck.output;
  EXPECT_EQ(ownerOf(home_ + "/CARRACK.LOG").uid, uid_t(uid_));
  EXPECT_EQ(ownerOf(home_ + "/HOST.LCK").uid, uid_t(uid_));

  // The user's exchange from cron: nothing on standard output, exit 0.
  SplitRunResult exchange = runAsUser("carrack-exchange", {"-q", "--home", home_, "HOST"}, home_);
  EXPECT_EQ(exchange.exitCode, 0) << exchange.output << exchange.errors;
  EXPECT_EQ(exchange.output, "");
  EXPECT_EQ(exchange.errors, "");
  EXPECT_TRUE(pathExists(home_ + "/REP/HOST.REP"));

  SplitRunResult check = runAsUser("rigging", {"--check"}, home_);
  EXPECT_EQ(check.exitCode, 0) << check.output << check.errors;
  EXPECT_EQ(check.output, "");

  // root replaces the configuration again: owner, group and mode stay.
  chmod((home_ + "/CARRACK.BBS").c_str(), 0640);
  Owner before = ownerOf(home_ + "/CARRACK.BBS");
  imported = runProgram(suiteBinary("rigging"), {"--import", top_ / "carrack.txt"}, home_);
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  EXPECT_EQ(ownerOf(home_ + "/CARRACK.BBS"), before);

  // Files a run writes that the user cannot: the check finds each.
  ASSERT_EQ(chown((home_ + "/CARRACK.LOG").c_str(), 0, 0), 0);
  chmod((home_ + "/CARRACK.LOG").c_str(), 0644);
  ASSERT_EQ(chown((home_ + "/HOST.LCK").c_str(), 0, 0), 0);
  chmod((home_ + "/HOST.LCK").c_str(), 0600);
  check = runAsUser("rigging", {"--check"}, home_);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("CARRACK.LOG is not writable by " + kUser + " (owned by root:root, mode 0644)"),
            std::string::npos)
      << check.output;
  EXPECT_NE(check.output.find("HOST.LCK is not readable by " + kUser + " (owned by root:root, mode 0600)"),
            std::string::npos)
      << check.output;
  // A lock refused for a permission says whose file it is.
  ASSERT_EQ(chown((home_ + "/CARRACK.LOG").c_str(), uid_t(uid_), gid_t(gid_)), 0);
  SplitRunResult refused = runAsUser("lanyard", {"HOST"}, home_);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("! LOCK - Unable to open HOST.LCK: Permission denied (HOST.LCK owned by root:root, "
                                "mode 0600)"),
            std::string::npos)
      << refused.output << refused.errors;
}

// A lock file another user made, readable but not writable: the user still
// locks it.
TEST_F(ServiceUser, ALockFileOfAnotherUserNeedsNoWriteAccess) {
  RunResult imported = runProgram(suiteBinary("rigging"), {"--import", top_ / "carrack.txt"}, home_);
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  for (const char* lock : {"HOST.LCK", "CARRACK.WLK", "HOST.XLK"}) {
    writeFile(home_ + "/" + lock, "");
    ASSERT_EQ(chown((home_ + "/" + lock).c_str(), 0, 0), 0);
    chmod((home_ + "/" + lock).c_str(), 0644);
  }
  SplitRunResult exchange = runAsUser("carrack-exchange", {"HOST"}, home_);
  EXPECT_EQ(exchange.exitCode, 0) << exchange.output << exchange.errors;
}

// A user who may read the home but not write it: the check says so at once
// (an access error that cannot clear is not retried).
TEST_F(ServiceUser, AReadOnlyUserIsToldWhatItCannotWrite) {
  RunResult imported = runProgram(suiteBinary("rigging"), {"--import", top_ / "carrack.txt"}, home_);
  ASSERT_EQ(imported.exitCode, 0) << imported.output;
  chownTree(home_, 0, 0);
  SplitRunResult check = runAsUser("rigging", {"--check"}, home_);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_NE(check.output.find("home directory \"" + home_ + "/\" is not writable by " + kUser), std::string::npos)
      << check.output;
  SplitRunResult run = runAsUser("lanyard", {"HOST"}, home_);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_NE(run.errors.find("CARRACK.LOG"), std::string::npos) << run.output << run.errors;
}

}  // namespace
}  // namespace carrack
