// DRYDOCK as cron meets it: killed at any instant, a full disk, two runs at
// once, a packet past 8 MB. Every message must end up in its area once.
#include <gtest/gtest.h>

#include <sstream>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>

#include "fido/storedmessage.h"
#include "testing/carrackhome.h"
#include "testing/killtest.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

HomeSetup fourAreas() {
  HomeSetup s;
  s.areas = {{1, "ONE", "areas/one/"}, {2, "TWO", "areas/two/"}, {3, "THREE", "areas/three/"},
             {4, "FOUR", "areas/four/"}};
  return s;
}

// Subjects of the messages in the areas, counted; a message that is not
// whole (cut, empty) counts under "<partial>", a leftover temporary under
// "<temporary>".
std::map<std::string, int> tossedSubjects(const std::string& home) {
  std::map<std::string, int> seen;
  for (const char* area : {"one", "two", "three", "four"}) {
    std::string dir = home + "/areas/" + area;
    for (const std::string& name : listDir(dir)) {
      if (name == "1.msg") continue;
      if (name[0] == '.') {
        ++seen["<temporary>"];
        continue;
      }
      std::string bytes = readFile(dir + "/" + name);
      if (bytes.size() < StoredMessageHeader::kSize + 2 || bytes.substr(bytes.size() - 2) != std::string("\r\0", 2)) {
        ++seen["<partial>"];
        continue;
      }
      std::string subject = bytes.substr(72, bytes.find('\0', 72) - 72);
      while (!subject.empty() && subject.back() == ' ') subject.pop_back();  // stored as the host padded it
      ++seen[subject];
    }
  }
  return seen;
}

void expectEachOnce(const std::string& home, int count) {
  std::map<std::string, int> seen = tossedSubjects(home);
  EXPECT_EQ(seen.count("<partial>"), 0u);
  EXPECT_EQ(seen.count("<temporary>"), 0u);
  int missing = 0, doubled = 0;
  for (int i = 0; i < count; ++i) {
    int n = seen.count(numberedSubject("Msg", i)) ? seen[numberedSubject("Msg", i)] : 0;
    if (n == 0) ++missing;
    if (n > 1) ++doubled;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(doubled, 0);
  EXPECT_EQ(seen.size(), size_t(count));
  // The area file is whole and each pointer is the area's last number.
  std::vector<AreaRecord> areas = readAreaFile(home + "/HOST.PNT");
  ASSERT_EQ(areas.size(), 4u);
  EXPECT_EQ(fs::file_size(home + "/HOST.PNT"), 4u * AreaRecord::kSize);
  EXPECT_EQ(areas[0].lastImported(), 1u + uint32_t(count + 3) / 4);
}

// The host sends every message of the packet again in a new one, with one
// more: the dupe base remembers each message the import stored, whether
// the run that stored it was stopped or not, so only the new one arrives.
void expectResendSkipped(const std::string& home, int count) {
  std::vector<QwkTestMessage> again = manyQwkMessages(count, {1, 2, 3, 4});
  again.push_back(qwkMessage(2, qwkBody({"Not sent before"}), "All", "Sender", "Fresh"));
  ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", qwkMessageFile(again)));
  auto r = runProgram("drydock", {"HOST"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> log = logTexts(home);
  EXPECT_EQ(log.end()[-2], "= Duplicates skipped: " + std::to_string(count)) << r.output;
  std::map<std::string, int> seen = tossedSubjects(home);
  EXPECT_EQ(seen["Fresh"], 1);
  seen.erase("Fresh");
  EXPECT_EQ(seen.size(), size_t(count));
  for (const auto& [subject, n] : seen) EXPECT_EQ(n, 1) << subject;
}

TEST(DrydockSafety, KilledAtRandomInstantsThenRerunImportsEveryMessageOnce) {
  constexpr int kCount = 4000;
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, fourAreas());
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));

  KillReport report = killAtRandomInstants("drydock", {"HOST"}, pristine, scratch.path(), [&](const std::string& home) {
    expectEachOnce(home, kCount);
    // A further run finds the packet imported and brings nothing.
    auto again = runProgram("drydock", {"HOST"}, home);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_NE(again.output.find("! Packet already imported: QWK"), std::string::npos) << again.output;
    expectEachOnce(home, kCount);
    expectResendSkipped(home, kCount);
  });
  std::cout << "kills that hit a run in progress: " << report.killedMidway << " in " << report.rounds << " rounds\n";
}

// A packet whose own indexes leave messages out (every seventh of
// conference 1, conferences 2 and 4 wholly): every run completes the
// indexes the same way, so a run killed anywhere, the indexes half
// completed or the areas half filled, is resumed by the next without a
// message lost or doubled. (The second walk of the same indexes adds
// nothing, which a stopped /NS run relies on: qwk's completion test.)
TEST(DrydockSafety, KilledWithIncompleteSuppliedIndexesThenRerunImportsEveryMessageOnce) {
  constexpr int kCount = 2000;
  const std::vector<QwkTestMessage> messages = manyQwkMessages(kCount, {1, 2, 3, 4});
  std::string one, three;
  int32_t block = 2;
  int ofOne = 0;
  int32_t firstOfTwo = 0;
  for (const QwkTestMessage& m : messages) {
    if (m.conference == 2 && firstOfTwo == 0) firstOfTwo = block;
    if (m.conference == 1 && ofOne++ % 7 != 0) one += qwkIndexRecord(block, 1);
    if (m.conference == 3) three += qwkIndexRecord(block, 3);
    block += int32_t(qwkMessageBytes(m).size() / 128);
  }
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, fourAreas());
  ASSERT_TRUE(
      zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(messages), {{"001.NDX", one}, {"003.NDX", three}}));
  KillReport report = killAtRandomInstants("drydock", {"HOST"}, pristine, scratch.path(), [&](const std::string& home) {
    expectEachOnce(home, kCount);
    std::vector<std::string> log = logTexts(home);
    const std::string line = "! " + std::to_string(kCount / 4) + " messages of conference # 2 in no index of the " +
                             "packet (the first at block " + std::to_string(firstOfTwo) + "): added to 002.NDX";
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  });
  std::cout << "kills that hit a run in progress: " << report.killedMidway << " in " << report.rounds << " rounds\n";
}

TEST(DrydockSafety, StoppedAtEachCommitStepThenRerunImportsEveryMessageOnce) {
  constexpr int kCount = 300;
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, fourAreas());
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));
  auto report = killAtCommitSteps("drydock", {"HOST"}, pristine, scratch.path(), kCommitStepsWithoutOutput, {},
                                  [&](const std::string& home) {
                                    expectEachOnce(home, kCount);
                                    EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
                                    auto again = runProgram("drydock", {"HOST"}, home);
                                    EXPECT_EQ(again.exitCode, 0);
                                    EXPECT_NE(again.output.find("! Packet already imported: QWK"), std::string::npos)
                                        << again.output;
                                    expectEachOnce(home, kCount);
                                    expectResendSkipped(home, kCount);
                                  });
  std::cout << "drydock: " << report.kills << " kills at commit steps\n";
}

// A full disk (a file-size limit) in the area, in the work directory: the
// defined line, a nonzero exit, nothing lost; once there is room the rerun
// completes without a duplicate.
TEST(DrydockSafety, FullDiskStopsWithItsLineAndTheRerunCompletes) {
  constexpr int kCount = 300;
  struct Case {
    const char* where;
    uint64_t limit;
    std::string line;
    std::string namesFile;  // a line of the log naming the file
  };
  // Every fiftieth message is about 3 KB, MESSAGES.DAT far over 50 KB; the
  // area file's working copy (1,444 bytes) and the log still fit.
  const Case cases[] = {
      {"area", 1800, "! PMSGS - Write error!!  Your hard drive may be full",
       " DOS error \\[(27|28)\\] on file \\[.*/[0-9]+\\.msg\\] during \\[WRITE\\]"},
      {"work directory", 50000, "! Error occured on opening mail packet", ".*Cannot write MESSAGES\\.DAT.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir(false);
    writeHome(dir.path(), fourAreas());
    std::string messages = qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}));
    // In the area case the packet is unpacked already, so only the areas fill.
    bool inArea = std::string(c.where) == "area";
    if (inArea) {
      writeFile(dir / "WORK/MESSAGES.DAT", messages);
    } else {
      ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", messages));
    }
    std::vector<std::string> args = {"HOST"};
    if (inArea) args.push_back("/NS");
    std::string pointers = readFile(dir / "HOST.PNT");
    RunOptions full;
    full.fileSizeLimit = c.limit;
    auto r = runProgram("drydock", args, dir.path(), full);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << r.output;
    std::regex namesFile(c.namesFile);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto& l) { return std::regex_match(l, namesFile); }))
        << r.output;
    EXPECT_EQ(log.back(), inArea ? "* DRYDOCK stopped processing: HOST" : c.line);
    EXPECT_EQ(readFile(dir / "HOST.PNT"), pointers);
    std::map<std::string, int> seen = tossedSubjects(dir.path());
    EXPECT_EQ(seen.count("<partial>"), 0u);
    EXPECT_EQ(seen.count("<temporary>"), 0u);
    // Stopped midway, not at the start.
    if (inArea) {
      EXPECT_GT(seen.size(), 0u);
    }

    auto rerun = runProgram("drydock", args, dir.path());
    ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
    expectEachOnce(dir.path(), kCount);
    // The completing run leaves nothing of the packet in the work directory.
    EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
    // In the area case the stop fell in the last area: the rerun took the
    // areas before as done and the last from where it stopped.
    expectResendSkipped(dir.path(), kCount);
  }
}

TEST(DrydockSafety, ASecondRunForTheHostIsRefusedAndTheFirstCompletes) {
  constexpr int kCount = 6000;
  TempDir dir(false);
  writeHome(dir.path(), fourAreas());
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));
  StartedProgram first = startProgram("drydock", {"HOST"}, dir.path());
  // Waits until the first run holds the host.
  bool held = false;
  for (int i = 0; i < 600000 && !held; ++i) {  // up to a minute on a busy machine
    // Read from the kernel's list: a probe by locking would take the lock
    // from the run it waits for.
    struct stat st;
    if (stat((dir / "HOST.LCK").c_str(), &st) == 0) {
      std::istringstream locks(readFile("/proc/locks"));
      std::string line;
      std::string inode = ":";
      inode += std::to_string(st.st_ino);
      inode += ' ';
      while (!held && std::getline(locks, line)) {
        held = line.find(" FLOCK ") != std::string::npos && line.find(inode) != std::string::npos;
      }
    }
    if (!held) usleep(100);
  }
  ASSERT_TRUE(held);
  std::string pointers = readFile(dir / "HOST.PNT");
  for (const char* program : {"drydock", "lanyard"}) {
    auto second = runProgram(program, {"host"}, dir.path());
    EXPECT_EQ(second.exitCode, 1) << program;
    EXPECT_NE(second.output.find("! LOCK - HOST is being processed by another run"), std::string::npos)
        << second.output;
  }
  EXPECT_TRUE(fs::exists(dir / "HOST.PNT"));
  auto done = finishProgram(first);
  ASSERT_EQ(done.exitCode, 0) << done.output;
  expectEachOnce(dir.path(), kCount);
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_EQ(std::count(log.begin(), log.end(), "! LOCK - HOST is being processed by another run"), 2);
}

// SIGTERM and SIGHUP end a run as an early stop with its line; a hang-up
// the caller ignored (nohup) stays ignored and the run completes.
TEST(DrydockSafety, SignalsEndTheRunAsAnEarlyStop) {
  constexpr int kCount = 6000;
  struct Case {
    int sig;
    bool ignoreHangup;
    int exitCode;
    std::string line;
  };
  const Case cases[] = {
      {SIGTERM, false, 1, "! Stopped by SIGTERM, work not done is left for the next run"},
      {SIGHUP, false, 1, "! Stopped by SIGHUP, work not done is left for the next run"},
      {SIGHUP, true, 0, "* DRYDOCK stopped processing: HOST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir(false);
    writeHome(dir.path(), fourAreas());
    ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile(manyQwkMessages(kCount, {1, 2, 3, 4}))));
    RunOptions options;
    options.ignoreHangup = c.ignoreHangup;
    StartedProgram run = startProgram("drydock", {"HOST"}, dir.path(), options);
    for (int i = 0; i < 60000 && listDir(dir / "areas/one").size() < 20; ++i) usleep(1000);
    kill(run.pid, c.sig);
    auto r = finishProgram(run);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end()) << r.output;
    EXPECT_EQ(log.back(), "* DRYDOCK stopped processing: HOST");
    if (c.exitCode != 0) {
      EXPECT_LT(tossedSubjects(dir.path()).size(), size_t(kCount));
      ASSERT_EQ(runProgram("drydock", {"HOST"}, dir.path()).exitCode, 0);
    }
    expectEachOnce(dir.path(), kCount);
  }
}

// 40,000 messages, 16 MB: past block 65,535, where 16-bit record numbers end.
TEST(DrydockSafety, APacketOver8MegabytesIsImportedWhole) {
  constexpr int kCount = 40000;
  TempDir dir(false);
  HomeSetup setup;
  setup.areas = {{7, "BIG", "areas/big/"}};
  writeHome(dir.path(), setup);
  std::string body = qwkBody({std::string(300, 'x'), "line two"});
  std::string file = qwkMessageFile({});
  for (int i = 0; i < kCount; ++i) file += qwkMessageBytes(qwkMessage(7, body, "All", "Sender", numberedSubject("Msg", i)));
  ASSERT_GT(file.size(), 16u * 1000 * 1000);
  writeFile(dir / "WORK/MESSAGES.DAT", file);
  auto r = runProgram("drydock", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_NE(std::find(log.begin(), log.end(), "+ Tossed 40000 messages to area # 7 - BIG"), log.end());
  std::vector<std::string> names = listDir(dir / "areas/big");
  EXPECT_EQ(names.size(), size_t(kCount) + 1);
  EXPECT_EQ(readFile(dir / "areas/big/40001.msg").substr(72, 9), numberedSubject("Msg", kCount - 1));
  EXPECT_TRUE(listDir(dir / "WORK").empty());
}

// A conference of the packet that no area takes gets its line; the exit
// code stays 0, since the sysop chose not to carry it.
TEST(DrydockSafety, AConferenceWithoutAnAreaIsCounted) {
  TempDir dir(false);
  HomeSetup setup;
  setup.areas = {{1, "ONE", "areas/one/"}};
  writeHome(dir.path(), setup);
  writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({qwkMessage(1, "", "All", "A", "kept"), qwkMessage(9),
                                                       qwkMessage(9), qwkMessage(9)}));
  auto r = runProgram("drydock", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_NE(std::find(log.begin(), log.end(), "! No area for conference # 9 - 3 messages not imported"), log.end());
}

}  // namespace
}  // namespace carrack
