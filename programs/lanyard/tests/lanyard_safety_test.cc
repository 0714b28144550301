// LANYARD as cron meets it: killed at any instant, a full disk under the
// REP message file or the REP packet. No reply may be lost; one run's
// replies may go twice, never none.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "core/config/config.h"
#include "testing/carrackhome.h"
#include "core/commit/ownerlock.h"
#include "testing/killtest.h"
#include "testing/smalldisk.h"
#include "testing/fidofixtures.h"
#include "testing/heldlock.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

HomeSetup twoAreas() {
  HomeSetup s;
  s.areas = {{1, "GENERAL", "general/"}, {7, "CHAT", "chat/"}};
  return s;
}

// `count` replies written locally, alternately into the two areas, with
// texts from one line to a few kilobytes (`filler` makes them).
void writeReplies(const std::string& home, int count, const std::function<std::string(int)>& filler) {
  std::map<std::string, int> next{{"general", 2}, {"chat", 2}};
  for (int i = 0; i < count; ++i) {
    const char* area = i % 2 ? "chat" : "general";
    StoredMessageFixture m;
    m.from = "Local User";
    m.to = "All";
    m.subject = numberedSubject("Reply", i);
    m.text = filler(i);
    writeFile(home + "/" + area + "/" + std::to_string(next[area]++) + ".msg", storedMessageBytes(m));
  }
}

std::string plainText(int i) {
  std::string t;
  for (int l = 0; l < 1 + (i * 5) % 30; ++l) t += "Line " + std::to_string(l) + " of reply " + std::to_string(i) + "\r";
  return t;
}

// An earlier REP packet with replies that must survive every run.
void writeEarlierRep(const std::string& home) {
  std::string src = home + "/earlier";
  makeDirs(src);
  std::vector<QwkTestMessage> earlier;
  for (int i = 0; i < 3; ++i) earlier.push_back(qwkMessage(1, qwkBody({"old"}), "All", "Me", "Earlier " + std::to_string(i)));
  writeFile(src + "/HOST.MSG", qwkMessageFile(earlier, "HOST"));
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", home + "/REP/HOST.REP", src + "/HOST.MSG"}, home).exitCode, 0);
  fs::remove_all(src);
}

// The home the kill and full-disk tests copy: `count` replies waiting
// beside an earlier REP packet.
std::string pristineWithReplies(const std::string& scratch, int count) {
  const std::string pristine = pristineHome(scratch, twoAreas());
  writeReplies(pristine, count, plainText);
  writeEarlierRep(pristine);
  return pristine;
}

// Subjects in the REP packet, counted.
// The replies that reached the host: in the REP packet in place and in
// those a mailer took (SENT/).
std::map<std::string, int> repSubjects(const std::string& home) {
  std::map<std::string, int> seen;
  std::vector<std::string> packets;
  if (pathExists(home + "/REP/HOST.REP")) packets.push_back(home + "/REP/HOST.REP");
  if (pathExists(home + "/SENT")) {
    for (const std::string& name : listDir(home + "/SENT")) packets.push_back(home + "/SENT/" + name);
  }
  for (const std::string& packet : packets) {
    std::string out = home + "/unpacked";
    fs::remove_all(out);
    makeDirs(out);
    auto r = runProgram("/usr/bin/unzip", {"-o", "-q", packet, "-d", out}, home);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::string file = readFile(out + "/HOST.MSG");
    fs::remove_all(out);
    for (size_t at = 128; at + 128 <= file.size();) {
      std::string header = file.substr(at, 128);
      size_t blocks = std::stoul(header.substr(116, 6));
      std::string subject = header.substr(71, 25);
      while (!subject.empty() && subject.back() == ' ') subject.pop_back();
      ++seen[subject];
      at += std::max<size_t>(blocks, 1) * 128;
    }
  }
  return seen;
}

bool marked(const std::string& path) { return readFile(path).substr(168, 4) == "CARK"; }

// Every reply in the packet (twice is counted in `doubled`), the earlier ones kept, every
// reply marked, the pointers at the last message, nothing left in WORK.
void expectAllSent(const std::string& home, int count, int& doubled) {
  std::map<std::string, int> seen = repSubjects(home);
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    int n = seen.count(numberedSubject("Reply", i)) ? seen[numberedSubject("Reply", i)] : 0;
    if (n == 0) ++missing;
    EXPECT_LE(n, 2) << numberedSubject("Reply", i);
    if (n == 2) ++doubled;
  }
  EXPECT_EQ(missing, 0);
  for (int i = 0; i < 3; ++i) EXPECT_GE(seen["Earlier " + std::to_string(i)], 1);
  int unmarked = 0;
  for (const char* area : {"general", "chat"}) {
    for (const std::string& name : listDir(home + "/" + area)) {
      if (name != "1.msg" && !marked(home + "/" + area + "/" + name)) ++unmarked;
    }
  }
  EXPECT_EQ(unmarked, 0);
  std::vector<AreaRecord> areas = readAreaFile(home + "/HOST.PNT");
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].lastExported(), 1u + uint32_t(count + 1) / 2);
  std::vector<std::string> left = listDir(home + "/WORK");
  EXPECT_TRUE(left.empty()) << left.front() << " and " << left.size() - 1 << " more";
}

TEST(LanyardSafety, KilledAtRandomInstantsThenRerunLosesNoReply) {
  constexpr int kCount = 3000;
  TempDir scratch(false);
  const std::string pristine = pristineWithReplies(scratch.path(), kCount);

  int roundsWithDoubles = 0;
  KillReport report = killAtRandomInstants("lanyard", {"HOST"}, pristine, scratch.path(), [&](const std::string& home) {
    int doubled = 0;
    expectAllSent(home, kCount, doubled);
    if (doubled > 0) ++roundsWithDoubles;
  });
  std::cout << "kills that hit a run in progress: " << report.killedMidway << " in " << report.rounds
            << " rounds; rounds with replies sent twice: " << roundsWithDoubles << "\n";
  EXPECT_EQ(roundsWithDoubles, 0);
}

// The mailer sends the REP packet and removes it, as mailers do.
void mailerTakesTheRep(const std::string& home) {
  if (!pathExists(home + "/REP/HOST.REP")) return;
  makeDirs(home + "/SENT");
  fs::rename(home + "/REP/HOST.REP", home + "/SENT/" + std::to_string(listDir(home + "/SENT").size()) + ".REP");
}

TEST(LanyardSafety, StoppedAtEachCommitStepThenRerunSendsEveryReplyOnce) {
  constexpr int kCount = 300;
  TempDir scratch(false);
  const std::string pristine = pristineWithReplies(scratch.path(), kCount);
  for (bool mailer : {false, true}) {
    SCOPED_TRACE(mailer ? "the mailer takes the REP packet before the rerun" : "the REP packet stays");
    auto report = killAtCommitSteps("lanyard", {"HOST"}, pristine, scratch.path(), kCommitSteps,
                                    mailer ? mailerTakesTheRep : std::function<void(const std::string&)>(),
                                    [&](const std::string& home) {
                                      int doubled = 0;
                                      expectAllSent(home, kCount, doubled);
                                      EXPECT_EQ(doubled, 0);
                                    });
    std::cout << "lanyard" << (mailer ? ", REP taken away" : "") << ": " << report.kills
              << " kills at commit steps\n";
  }
}

// The compressor stores without compressing, so the REP packet is a little
// larger than the REP message file and a size limit between the two fills
// the REP directory only.
void storeWithoutCompressing(const std::string& home, HomeSetup setup) {
  ConfigRecord c = homeConfig(setup);
  CompressorEntry store;
  store.setName("Info-ZIP, stored");
  store.setIdByte(80);
  store.setCompressCommand("zip -q -0 -j");
  store.setDecompressCommand(suiteBinary("capstan") + " x");
  c.setCompressor(2, store);
  writeFile(home + "/CARRACK.CFG", std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize));
}

TEST(LanyardSafety, FullDiskStopsWithItsLineAndTheRerunSendsEachReplyOnce) {
  constexpr int kCount = 200;
  struct Case {
    const char* where;
    std::string line;
  };
  const Case cases[] = {
      {"work directory", "! Unable to write to replies file - Disk may be full!"},
      {"REP directory", "! INPNT - Error occured while compressing .REP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir(false);
    HomeSetup setup = twoAreas();
    setup.compressor = 2;
    writeHome(dir.path(), setup);
    storeWithoutCompressing(dir.path(), setup);
    writeReplies(dir.path(), kCount, plainText);
    writeEarlierRep(dir.path());
    // The size the REP message file reaches, from a run on a copy.
    TempDir probeDir(false);
    std::string probe = probeDir / "home";
    fs::copy(dir.path(), probe, fs::copy_options::recursive);
    ASSERT_EQ(runProgram("lanyard", {"HOST"}, probe).exitCode, 0);
    ASSERT_EQ(runProgram("/usr/bin/unzip", {"-q", probe + "/REP/HOST.REP", "-d", probe + "/out"}, probe).exitCode, 0);
    uint64_t replies = fs::file_size(probe + "/out/HOST.MSG");
    fs::remove_all(probe);

    std::string pointers = readFile(dir / "HOST.PNT");
    std::string rep = readFile(dir / "REP/HOST.REP");
    RunOptions full;
    full.fileSizeLimit = std::string(c.where) == "REP directory" ? replies + 16 : replies / 2;
    auto r = runProgram("lanyard", {"HOST"}, dir.path(), full);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << r.output;
    EXPECT_EQ(log.back(), "* LANYARD stopped processing: HOST");
    // Nothing consumed: no mark, the high-water mark and the pointers as they
    // were, the earlier REP packet untouched.
    EXPECT_EQ(readFile(dir / "HOST.PNT"), pointers);
    EXPECT_EQ(readFile(dir / "REP/HOST.REP"), rep);
    EXPECT_EQ(readFile(dir / "general/1.msg").substr(184, 2), std::string("\x01\x00", 2));
    EXPECT_FALSE(marked(dir / "general/2.msg"));

    auto rerun = runProgram("lanyard", {"HOST"}, dir.path());
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    int doubled = 0;
    expectAllSent(dir.path(), kCount, doubled);
    EXPECT_EQ(doubled, 0);
  }
}

// With /NS the REP message file is the output: a failure leaves it as it
// was, replies of an earlier run included.
TEST(LanyardSafety, NoPackFailureKeepsTheRepliesFileAsItWas) {
  TempDir dir(false);
  writeHome(dir.path(), twoAreas());
  writeReplies(dir.path(), 10, plainText);
  ASSERT_EQ(runProgram("lanyard", {"HOST", "/NS"}, dir.path()).exitCode, 0);
  std::string first = readFile(dir / "WORK/HOST.MSG");
  StoredMessageFixture m;
  m.subject = "Second run";
  m.text = std::string(4000, 'x');
  writeFile(dir / "general/40.msg", storedMessageBytes(m));
  RunOptions full;
  full.fileSizeLimit = first.size() + 1000;
  auto r = runProgram("lanyard", {"HOST", "/NS"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(readFile(dir / "WORK/HOST.MSG"), first);
  EXPECT_FALSE(marked(dir / "general/40.msg"));
  ASSERT_EQ(runProgram("lanyard", {"HOST", "/NS"}, dir.path()).exitCode, 0);
  std::string second = readFile(dir / "WORK/HOST.MSG");
  EXPECT_EQ(second.substr(0, first.size()), first);
  EXPECT_GT(second.size(), first.size() + 4000);
  EXPECT_TRUE(marked(dir / "general/40.msg"));
}

// True once the home's log holds `line` `times` times; waits as long as a
// busy machine may need (a minute), never a fixed guess.
bool logGets(const std::string& home, const std::string& line, int times = 1) {
  for (int i = 0; i < 6000; ++i) {
    std::vector<std::string> log = logTexts(home);
    if (std::count(log.begin(), log.end(), line) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The hosts of a home share its work directory: a run for another host
// waits until the one using it is done, and a stop ends the wait.
TEST(LanyardSafety, ARunWaitsForTheWorkDirectoryOfAnotherHostsRun) {
  TempDir dir(false);
  writeHome(dir.path(), twoAreas());
  writeReplies(dir.path(), 4, plainText);
  const std::string waitLine = "! LOCK - Work directory in use by another run, waiting";
  {
    auto other = std::make_unique<HostLockElsewhere>(LockFile{dir.path() + "/CARRACK.WLK"});
    ASSERT_TRUE(other->ok());
    StartedProgram run = startProgram("lanyard", {"HOST"}, dir.path());
    ASSERT_TRUE(logGets(dir.path(), waitLine));
    EXPECT_FALSE(pathExists(dir / "REP/HOST.REP"));
    other.reset();
    RunResult r = finishProgram(run);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_EQ(std::count(log.begin(), log.end(), waitLine), 1);
    EXPECT_TRUE(pathExists(dir / "REP/HOST.REP"));
  }
  writeFile(dir / "general/30.msg", storedMessageBytes(StoredMessageFixture{}));
  HostLockElsewhere other(LockFile{dir.path() + "/CARRACK.WLK"});
  ASSERT_TRUE(other.ok());
  StartedProgram run = startProgram("lanyard", {"HOST"}, dir.path());
  ASSERT_TRUE(logGets(dir.path(), waitLine, 2));
  kill(run.pid, SIGTERM);
  RunResult r = finishProgram(run);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.end()[-3], waitLine);
  EXPECT_EQ(log.end()[-2].rfind("! Stopped by ", 0), 0u) << log.end()[-2];
  EXPECT_FALSE(marked(dir / "general/30.msg"));
}

// What a run or its archiver killed outright left (temporaries named with
// a process that no longer runs) goes with the next run; nothing else does.
// Owners are told by the lock they hold, not by their process ID: a zombie
// and a process that got a dead owner's ID hold none.
TEST(LanyardSafety, TheNextRunRemovesTemporariesOfKilledProcesses) {
  TempDir dir(false);
  writeHome(dir.path(), twoAreas());
  writeReplies(dir.path(), 2, plainText);
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  // A zombie: ended, not yet waited for.
  pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  ASSERT_GT(zombie, 0);
  // Alive under the ID, but no run of the suite.
  pid_t stranger = fork();
  if (stranger == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(stranger, 0);
  struct Reaper {
    pid_t stranger, zombie;
    ~Reaper() {
      kill(stranger, SIGKILL);
      waitpid(stranger, nullptr, 0);
      waitpid(zombie, nullptr, 0);
    }
  } reaper{stranger, zombie};
  ASSERT_TRUE(holdOwnerLock(dir / "REP/"));
  const std::string dead = std::to_string(child), live = std::to_string(getpid());
  const std::vector<std::string> stale = {"REP/.carrack-" + dead + "-c1.tmp",
                                          "WORK/.carrack-" + dead + "-1.tmp",
                                          ".carrack-" + dead + "-2.tmp",
                                          "general/.carrack-" + dead + "-3.tmp",
                                          "REP/.carrack-" + std::to_string(zombie) + "-c1.tmp",
                                          "REP/.carrack-" + std::to_string(stranger) + "-c1.tmp",
                                          "WORK/.carrack-" + dead + "-stage1.tmp/0000abcd.PKT"};
  const std::vector<std::string> kept = {"REP/.carrack-" + live + "-c1.tmp", "REP/.carrack-notes.txt"};
  makeDirs(dir / ("WORK/.carrack-" + dead + "-stage1.tmp"));
  for (const std::string& name : stale) writeFile(dir / name, "left");
  for (const std::string& name : kept) writeFile(dir / name, "busy");
  auto r = runProgram("lanyard", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const std::string& name : stale) EXPECT_FALSE(pathExists(dir / name)) << name;
  EXPECT_FALSE(pathExists(dir / ("WORK/.carrack-" + dead + "-stage1.tmp")));
  for (const std::string& name : kept) EXPECT_TRUE(pathExists(dir / name)) << name;
}


// A full disk in each directory LANYARD writes (the area directories too:
// the high-water mark): the run stops with a line naming the file, no
// reply marked and the pointers as they were, and once there is room the
// rerun sends every reply once, WORK/ left empty.
TEST(LanyardSafety, AFullDiskInEachDirectoryThenRoom) {
  constexpr int kCount = 200;
  const FullDiskCase cases[] = {
      {"WORK", false, "Cannot write HOST\\.MSG: No space left on device"},
      {"REP", false, "Unable to write REP/\\.carrack-commit-HOST\\.LAN\\.tmp: No space left on device"},
      {"general", false, "Unable to create echomail high-water: general/1\\.msg"},
      {"", false, "Runtime error: No space left on device \\(CARRACK\\.LOG\\)", 28},
      {"", true, "Cannot write HOST\\.MSG: No space left on device"},
  };
  TempDir scratch(false);
  const std::string pristine = pristineWithReplies(scratch.path(), kCount);
  const std::string pointers = readFile(pristine + "/HOST.PNT");
  auto stopped = [&](const std::string& home) {
    EXPECT_EQ(readFile(home + "/HOST.PNT"), pointers);
    EXPECT_FALSE(marked(home + "/general/2.msg"));
  };
  auto verify = [&](const std::string& home) {
    int doubled = 0;
    expectAllSent(home, kCount, doubled);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("full: " + (c.dir.empty() ? std::string(c.logElsewhere ? "the home, its log elsewhere" : "the home")
                                           : c.dir));
    if (!fullDiskThenRoom("lanyard", {"HOST"}, pristine, scratch.path(), c, stopped, verify)) {
      GTEST_SKIP() << "no right to mount a small file system";
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace carrack
