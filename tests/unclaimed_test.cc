// Messages of a conference that had no area when their packet came: the
// converters that take QWK and REP packets bring them in once the sysop
// adds the area, on the next run over the same packet, exactly once, and
// nothing of the rest again; also when that run is killed at any step.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <regex>

#include "fido/storedmessage.h"
#include "testing/carrackhome.h"
#include "testing/killtest.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// Subjects counted: what has arrived where the converter delivers.
using Delivered = std::map<std::string, int>;

std::string unpadded(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The stored messages of every area directory under areas/.
Delivered storedSubjects(const std::string& home) {
  Delivered seen;
  if (!fs::exists(home + "/areas")) return seen;
  for (const auto& area : fs::directory_iterator(home + "/areas")) {
    for (const std::string& name : listDir(area.path().string())) {
      if (name == "1.msg") continue;  // the high-water mark
      if (name[0] == '.') {
        ++seen["<temporary>"];
        continue;
      }
      std::string bytes = readFile(area.path().string() + "/" + name);
      if (bytes.size() < StoredMessageHeader::kSize) {
        ++seen["<partial>"];
        continue;
      }
      ++seen[unpadded(bytes.substr(72, 72).substr(0, bytes.substr(72, 72).find('\0')))];
    }
  }
  return seen;
}

// The messages of every bundle in INBOUND.
Delivered bundledSubjectsIn(const std::string& home) {
  Delivered seen;
  for (const auto& bundle : bundledSubjects(home + "/INBOUND")) {
    for (const std::string& s : bundle) ++seen[s];
  }
  return seen;
}

// The messages of the REP packet REP/<id>.REP, or with /NS of the REP
// message file WORK/<id>.MSG.
std::function<Delivered(const std::string& home)> repSubjects(const std::string& id) {
  return [id](const std::string& home) {
    Delivered seen;
    std::string file;
    if (fs::exists(home + "/WORK/" + id + ".MSG")) {
      file = readFile(home + "/WORK/" + id + ".MSG");
    } else if (fs::exists(home + "/REP/" + id + ".REP")) {
      std::string out = home + "/.unpacked";
      fs::remove_all(out);
      makeDirs(out);
      RunResult r = runProgram("/usr/bin/unzip", {"-o", "-q", home + "/REP/" + id + ".REP", "-d", out}, home);
      EXPECT_EQ(r.exitCode, 0) << r.output;
      file = readFile(out + "/" + id + ".MSG");
      fs::remove_all(out);
    }
    for (size_t at = 128; at + 128 <= file.size();) {
      std::string header = file.substr(at, 128);
      ++seen[unpadded(header.substr(71, 25))];
      at += std::max<size_t>(std::stoul(header.substr(116, 6)), 1) * 128;
    }
    return seen;
  };
}

struct Converter {
  const char* name;
  std::vector<std::string> args;
  uint8_t method;
  // The area of a conference, as the converter reads the area file.
  std::function<AreaSetup(uint16_t conference)> area;
  bool rep;          // the input is a REP packet (HOST.MSG), not a QWK packet
  std::string doneText;
  std::string notDone;  // "imported", "converted"
  std::function<Delivered(const std::string& home)> delivered;
  std::vector<std::string> commitSteps;
  std::string packetId = "HOST";  // the QWK packet's name
};

const std::vector<Converter>& converters() {
  static const std::vector<Converter> all = {
      {"drydock", {"HOST"}, 1,
       [](uint16_t c) { return AreaSetup{c, "AREA" + std::to_string(c), "areas/a" + std::to_string(c) + "/"}; },
       false, "! Packet already imported: ", "imported", storedSubjects, kCommitStepsWithoutOutput},
      {"corsair", {"HOST"}, 3, [](uint16_t c) { return AreaSetup{c, "AREA" + std::to_string(c), ""}; }, false,
       "! Packet already converted: ", "converted", bundledSubjectsIn, kCommitSteps},
      {"trawler", {"HOST"}, 3, [](uint16_t c) { return AreaSetup{c, "AREA" + std::to_string(c), ""}; }, true,
       "! Packet already converted: ", "converted", bundledSubjectsIn, kCommitSteps},
      // Host conference c is local conference c + 10.
      {"galleon", {"HOST", "/IN"}, 2,
       [](uint16_t c) { return AreaSetup{c, "Area" + std::to_string(c), std::to_string(c + 10)}; }, false,
       "! Packet already converted: ", "converted", repSubjects("LOCAL"), kCommitSteps},
      // The other way: the local BBS's packet LOCAL.QWK, local conference c
      // being host conference c + 20, into the host's REP packet.
      {"galleon", {"HOST", "/OUT"}, 2,
       [](uint16_t c) { return AreaSetup{uint16_t(c + 20), "Area" + std::to_string(c), std::to_string(c)}; }, false,
       "! Packet already converted: ", "converted", repSubjects("HOST"), kCommitSteps, "LOCAL"},
  };
  return all;
}

QwkTestMessage message(uint16_t conference, const std::string& subject) {
  return qwkMessage(conference, qwkBody({"Text of " + subject}), "ALL", "SENDER", subject);
}

// Conferences 1, 3 and 7, two blocks per message: block 2 + 2k is message k.
const std::vector<QwkTestMessage>& packetMessages() {
  static const std::vector<QwkTestMessage> m = {message(1, "One A"), message(3, "Three A"), message(1, "One B"),
                                                message(7, "Seven A"), message(3, "Three B")};
  return m;
}

const Delivered kConferenceOne = {{"One A", 1}, {"One B", 1}};
const Delivered kOneAndThree = {{"One A", 1}, {"One B", 1}, {"Three A", 1}, {"Three B", 1}};
const Delivered kAll = {{"One A", 1}, {"One B", 1}, {"Three A", 1}, {"Three B", 1}, {"Seven A", 1}};

struct Home {
  const Converter& c;
  bool noUnpack;
  bool hostIndexes;  // the packet brings its own indexes, 003.NDX listing a message of conference 1 too
  bool nextPackets;  // each later run finds the host's next packet in place of the first
};

std::string inputName(const Home& h) {
  if (h.noUnpack) return h.c.rep ? "WORK/HOST.MSG" : "WORK/MESSAGES.DAT";
  return h.c.rep ? "REP/HOST.REP" : "QWK/" + h.c.packetId + ".QWK";
}

// The input where the converter looks for it: the message file (/NS) or
// the packet made of it, in place of what was there.
void putInput(const Home& h, const std::string& home, const std::string& file,
              const std::vector<std::pair<std::string, std::string>>& indexes = {}) {
  const std::string path = home + "/" + inputName(h);
  fs::remove(path);
  makeDirs(fs::path(path).parent_path().string());
  if (h.noUnpack) {
    writeFile(path, file);
  } else if (h.c.rep) {
    makeDirs(home + "/src");
    writeFile(home + "/src/HOST.MSG", file);
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", path, home + "/src/HOST.MSG"}, home).exitCode, 0);
    fs::remove_all(home + "/src");
  } else {
    ASSERT_TRUE(zipQwkPacket(home, h.c.packetId + ".QWK", file, indexes));
  }
}

// A home with an area for conference 1 only, and the packet.
void makeHome(const Home& h, const std::string& home) {
  HomeSetup setup;
  setup.method = h.c.method;
  setup.areas = {h.c.area(1)};
  writeHome(home, setup);
  std::vector<std::pair<std::string, std::string>> indexes;
  if (h.hostIndexes) {
    indexes = {{"001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(6, 1)},
               {"003.NDX", qwkIndexRecord(4, 3) + qwkIndexRecord(6, 3) + qwkIndexRecord(10, 3)},
               {"007.NDX", qwkIndexRecord(8, 7)}};
  }
  putInput(h, home, qwkMessageFile(packetMessages(), h.c.rep ? "HOST" : "Carrack test packet"), indexes);
}

// The sysop adds an area record at the end of the area file.
void addArea(const Converter& c, const std::string& home, uint16_t conference) {
  AreaSetup area = c.area(conference);
  if (!area.path.empty() && c.method == 1) makeDirs(home + "/" + area.path);
  writeFile(home + "/HOST.PNT", readFile(home + "/HOST.PNT") + areaFileBytes({area}));
}

bool logged(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

std::string label(const Home& h) {
  return std::string(h.c.name) + (h.c.args.size() > 1 ? " " + h.c.args[1] : "") + (h.noUnpack ? " /NS" : "") + (h.hostIndexes ? " (host's indexes)" : "") +
         (h.nextPackets ? " (next packets)" : "");
}

std::vector<Home> homes() {
  std::vector<Home> all;
  for (const Converter& c : converters()) {
    all.push_back({c, false, false, false});
    all.push_back({c, false, false, true});
    all.push_back({c, true, false, true});
    if (!c.rep) all.push_back({c, false, true, false});
  }
  return all;
}

std::vector<std::string> argsOf(const Home& h) {
  std::vector<std::string> args = h.c.args;
  if (h.noUnpack) args.push_back("/NS");
  return args;
}

Delivered plus(Delivered base, const std::vector<std::string>& more) {
  for (const std::string& s : more) ++base[s];
  return base;
}

// The host's next packet (with /NS: the next message file the sysop puts
// into the work directory), one message of conference 1.
void putNextMessageFile(const Home& h, const std::string& home, const std::string& subject) {
  putInput(h, home, qwkMessageFile({message(1, subject)}, h.c.rep ? "HOST" : "Next packet"));
}

std::string keptRootOf(const Converter& c) {
  std::string name = c.name;
  return "HOST." + std::string(1, char(toupper(name[0]))) + char(toupper(name[1])) + "K";
}

// The kept copies of message files: "<kept root>/<16 hex digits>/<leaf>".
std::vector<std::string> keptFiles(const Home& h, const std::string& home) {
  std::vector<std::string> found;
  const std::string root = home + "/" + keptRootOf(h.c);
  if (!fs::exists(root)) return found;
  for (const auto& dir : fs::directory_iterator(root)) {
    for (const std::string& name : listDir(dir.path().string())) {
      found.push_back(keptRootOf(h.c) + "/" + dir.path().filename().string() + "/" + name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool loggedLike(const std::vector<std::string>& log, const std::string& pattern) {
  std::regex re(pattern);
  return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return std::regex_match(line, re); });
}

TEST(UnclaimedConferences, AnAreaAddedLaterGetsItsMessagesOnceAndNothingElseAgain) {
  for (const Home& h : homes()) {
    SCOPED_TRACE(label(h));
    TempDir dir(false);
    const std::string home = dir.path();
    makeHome(h, home);
    const std::vector<std::string> args = argsOf(h);
    const std::string input = inputName(h);
    const std::string leaf = input.substr(input.find('/') + 1);
    const std::string kept = keptRootOf(h.c) + "/[0-9a-f]{16}/" + std::regex_replace(leaf, std::regex("\\."), "\\.");
    const size_t keptCount = h.noUnpack && !h.c.rep ? 4 : 1;  // /NS: the message file and its indexes
    Delivered expected = kConferenceOne;
    int next = 0;
    // Before each later run: the next packet, or the first one still there.
    auto nextRun = [&] {
      fs::remove(home + "/CARRACK.LOG");
      if (!h.nextPackets) return;
      const std::string subject = "Later " + std::to_string(++next);
      putNextMessageFile(h, home, subject);
      expected = plus(expected, {subject});
    };
    auto firstStillThere = [&](const RunResult& r) {
      if (!h.nextPackets) {
        EXPECT_TRUE(logged(logTexts(home), h.c.doneText + input)) << r.output;
      }
    };

    // First run: conference 1 comes in, 3 and 7 are logged as left, and
    // the input is kept aside for them, out of the way of the next one.
    RunResult first = runProgram(h.c.name, args, home);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::vector<std::string> log = logTexts(home);
    const std::string three = h.hostIndexes ? "3" : "2";  // 003.NDX lists a message of 1 as well
    EXPECT_TRUE(logged(log, "! No area for conference # 3 - " + three + " messages not " + h.c.notDone))
        << first.output;
    EXPECT_TRUE(logged(log, "! No area for conference # 7 - 1 messages not " + h.c.notDone)) << first.output;
    EXPECT_TRUE(loggedLike(log, "! " + input + " kept as " + kept + " for conference # 3, 7 \\(no area yet\\)"))
        << first.output;
    EXPECT_EQ(h.c.delivered(home), expected);
    EXPECT_EQ(pathExists(home + "/" + input), !h.noUnpack);
    EXPECT_EQ(keptFiles(h, home).size(), keptCount);

    // Nothing changed: the run behaves as before.
    nextRun();
    RunResult same = runProgram(h.c.name, args, home);
    ASSERT_EQ(same.exitCode, 0) << same.output;
    firstStillThere(same);
    EXPECT_FALSE(loggedLike(logTexts(home), "\xFE Taken again.*")) << same.output;
    EXPECT_EQ(h.c.delivered(home), expected);

    // The area for 3 is added: its messages come from the kept copy, once;
    // 7 is still left.
    addArea(h.c, home, 3);
    nextRun();
    RunResult second = runProgram(h.c.name, args, home);
    ASSERT_EQ(second.exitCode, 0) << second.output;
    log = logTexts(home);
    EXPECT_TRUE(loggedLike(log, "\xFE Taken again for conference # 3, now with an area: " + kept)) << second.output;
    EXPECT_FALSE(logged(log, "! No area for conference # 3 - " + three + " messages not " + h.c.notDone))
        << second.output;
    EXPECT_TRUE(logged(log, "! No area for conference # 7 - 1 messages not " + h.c.notDone)) << second.output;
    firstStillThere(second);
    expected = plus(expected, {"Three A", "Three B"});
    EXPECT_EQ(h.c.delivered(home), expected) << second.output;

    // A third run does nothing again.
    nextRun();
    RunResult third = runProgram(h.c.name, args, home);
    ASSERT_EQ(third.exitCode, 0) << third.output;
    firstStillThere(third);
    EXPECT_FALSE(loggedLike(logTexts(home), "\xFE Taken again.*")) << third.output;
    EXPECT_EQ(h.c.delivered(home), expected);
    EXPECT_EQ(keptFiles(h, home).size(), keptCount);

    // The last conference gets its area: the kept copy has given all it
    // holds and goes (with /NS it is the run's only input).
    addArea(h.c, home, 7);
    fs::remove(home + "/CARRACK.LOG");
    RunResult fourth = runProgram(h.c.name, args, home);
    ASSERT_EQ(fourth.exitCode, 0) << fourth.output;
    expected = plus(expected, {"Seven A"});
    EXPECT_EQ(h.c.delivered(home), expected) << fourth.output;
    EXPECT_EQ(keptFiles(h, home), std::vector<std::string>{});
    EXPECT_EQ(listDir(home + "/" + keptRootOf(h.c)), std::vector<std::string>{});
    EXPECT_EQ(leftoverWorkFiles(home), std::vector<std::string>{});
    if (h.noUnpack) continue;
    fs::remove(home + "/CARRACK.LOG");
    RunResult fifth = runProgram(h.c.name, args, home);
    ASSERT_EQ(fifth.exitCode, 0) << fifth.output;
    EXPECT_EQ(h.c.delivered(home), expected);
    EXPECT_TRUE(logged(logTexts(home), h.c.doneText + input)) << fifth.output;
  }
}

// The run that takes a packet again, killed at each step of its commit,
// then run to completion: each message once. The kept copy and the host's
// next packet go in the same run.
TEST(UnclaimedConferences, TakenAgainAndKilledAtEachCommitStep) {
  for (const Home& h : homes()) {
    if (h.hostIndexes) continue;
    SCOPED_TRACE(label(h));
    TempDir pristine(false), scratch(false);
    makeHome(h, pristine.path());
    // The first run, killed at each step: conference 1 once, the copy
    // kept for 3 and 7 whole and once.
    for (const std::string& step : h.c.commitSteps) {
      SCOPED_TRACE("first run stopped at " + step);
      const std::string home = scratch.path() + "/first-" + step;
      fs::copy(pristine.path(), home, fs::copy_options::recursive);
      RunOptions options;
      options.env["CARRACK_KILL_AT"] = step;
      RunResult killed = runProgram(h.c.name, argsOf(h), home, options);
      EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << "the run never reached " << step << "\n" << killed.output;
      RunResult rerun = runProgram(h.c.name, argsOf(h), home);
      if (!h.noUnpack) {
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
      }
      EXPECT_EQ(h.c.delivered(home), kConferenceOne) << rerun.output;
      EXPECT_EQ(keptFiles(h, home).size(), h.noUnpack && !h.c.rep ? 4u : 1u) << rerun.output;
      EXPECT_EQ(leftoverWorkFiles(home), std::vector<std::string>{});
    }
    RunResult first = runProgram(h.c.name, argsOf(h), pristine.path());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    addArea(h.c, pristine.path(), 3);
    Delivered expected = kOneAndThree;
    // The host's next packet is there too: the first is taken from its copy.
    if (h.nextPackets) {
      putNextMessageFile(h, pristine.path(), "Later 1");
      expected = plus(expected, {"Later 1"});
    }
    for (const std::string& step : h.c.commitSteps) {
      SCOPED_TRACE("stopped at " + step);
      const std::string home = scratch.path() + "/" + step;
      fs::copy(pristine.path(), home, fs::copy_options::recursive);
      RunOptions options;
      options.env["CARRACK_KILL_AT"] = step;
      RunResult killed = runProgram(h.c.name, argsOf(h), home, options);
      EXPECT_EQ(killed.exitCode, 128 + SIGKILL) << "the run never reached " << step << "\n" << killed.output;
      RunResult rerun = runProgram(h.c.name, argsOf(h), home);
      // With /NS a run stopped once its one commit was in force leaves the
      // next run no message file of its own, which is an error of its own.
      if (!h.noUnpack) {
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
      }
      EXPECT_EQ(h.c.delivered(home), expected) << rerun.output;
      EXPECT_EQ(leftoverWorkFiles(home), std::vector<std::string>{});
      if (h.noUnpack) continue;
      // And once more: nothing.
      RunResult again = runProgram(h.c.name, argsOf(h), home);
      EXPECT_EQ(again.exitCode, 0) << again.output;
      EXPECT_EQ(h.c.delivered(home), expected);
    }
  }
}

// A kept copy the ledger waits for no more (here the ledger is lost, as
// it forgets the oldest packets) is deleted with its line: the kept copies
// never outgrow what the ledger remembers.
TEST(UnclaimedConferences, AKeptCopyTheLedgerForgotIsDeleted) {
  for (const Converter& c : converters()) {
    for (bool noUnpack : {false, true}) {
      const Home h{c, noUnpack, false, true};
      SCOPED_TRACE(label(h));
      TempDir dir(false);
      const std::string home = dir.path();
      makeHome(h, home);
      RunResult first = runProgram(c.name, argsOf(h), home);
      ASSERT_EQ(first.exitCode, 0) << first.output;
      ASSERT_EQ(keptFiles(h, home).size(), noUnpack && !c.rep ? 4u : 1u);
      const std::string keptFile = keptFiles(h, home)[0];
      std::string ledger = "HOST." + std::string(c.name).substr(0, 3);
      for (char& ch : ledger) ch = char(toupper(ch));
      fs::remove(home + "/" + ledger);
      putNextMessageFile(h, home, "Later 1");
      fs::remove(home + "/CARRACK.LOG");
      RunResult second = runProgram(c.name, argsOf(h), home);
      ASSERT_EQ(second.exitCode, 0) << second.output;
      std::vector<std::string> log = logTexts(home);
      bool deleted = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind("! " + keptRootOf(c) + "/", 0) == 0 &&
               line.find(" deleted: " + ledger + " waits for none of its conferences any more") != std::string::npos;
      });
      EXPECT_TRUE(deleted) << second.output;
      EXPECT_EQ(keptFiles(h, home), std::vector<std::string>{});
      EXPECT_EQ(listDir(home + "/" + keptRootOf(c)), std::vector<std::string>{});
      EXPECT_EQ(h.c.delivered(home), plus(kConferenceOne, {"Later 1"}));
    }
  }
}

// The packet is gone (the mailer or the sysop took it away) and no next
// one is there when the area is added: the run takes the kept copy alone
// and ends well.
TEST(UnclaimedConferences, AKeptCopyIsTakenAgainWithNoPacketWaiting) {
  for (const Converter& c : converters()) {
    const Home h{c, false, false, false};
    SCOPED_TRACE(label(h));
    TempDir dir(false);
    const std::string home = dir.path();
    makeHome(h, home);
    RunResult first = runProgram(c.name, argsOf(h), home);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    fs::remove(home + "/" + inputName(h));
    addArea(c, home, 3);
    fs::remove(home + "/CARRACK.LOG");
    RunResult second = runProgram(c.name, argsOf(h), home);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(loggedLike(logTexts(home), "\xFE Taken again for conference # 3, now with an area: .*")) << second.output;
    EXPECT_EQ(c.delivered(home), kOneAndThree) << second.output;
    EXPECT_EQ(keptFiles(h, home).size(), 1u);  // 7 has no area yet
  }
}

// Two packets of the same bytes under two names in one /MULTI run: the
// second is the first again, taken once, whatever the converter notes only
// at the end of its run.
TEST(UnclaimedConferences, APacketIsTakenOncePerRun) {
  for (const Converter& c : converters()) {
    if (c.rep) continue;  // one REP packet per run
    SCOPED_TRACE(std::string(c.name) + (c.args.size() > 1 ? " " + c.args[1] : ""));
    TempDir dir(false);
    const std::string home = dir.path();
    HomeSetup setup;
    setup.method = c.method;
    setup.areas = {c.area(1)};
    writeHome(home, setup);
    const std::string file = qwkMessageFile({message(1, "One A"), message(1, "One B")});
    ASSERT_TRUE(zipQwkPacket(home, c.packetId + ".QW1", file));
    fs::copy_file(home + "/QWK/" + c.packetId + ".QW1", home + "/QWK/" + c.packetId + ".QW2");
    std::vector<std::string> args = c.args;
    args.push_back("/MULTI");
    RunResult r = runProgram(c.name, args, home);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> log = logTexts(home);
    const bool once = logged(log, c.doneText + "QWK/" + c.packetId + ".QW2") ||
                      logged(log, c.doneText + "QWK/" + c.packetId + ".QW1");
    EXPECT_TRUE(once) << r.output;
    EXPECT_EQ(c.delivered(home), kConferenceOne) << r.output;
  }
}

// DRYDOCK takes a packet again message by message: killed at random
// instants of that run, then rerun, every message is in its area once.
TEST(UnclaimedConferences, DrydockTakingAgainKilledAtRandomInstants) {
  const Converter& drydock = converters()[0];
  TempDir pristine(false), scratch(false);
  HomeSetup setup;
  setup.areas = {drydock.area(1)};
  writeHome(pristine.path(), setup);
  constexpr int kCount = 400;
  std::vector<QwkTestMessage> messages = manyQwkMessages(kCount, {1, 3});
  ASSERT_TRUE(zipQwkPacket(pristine.path(), "HOST.QWK", qwkMessageFile(messages)));
  RunResult first = runProgram("drydock", {"HOST"}, pristine.path());
  ASSERT_EQ(first.exitCode, 0) << first.output;
  addArea(drydock, pristine.path(), 3);
  KillReport report = killAtRandomInstants("drydock", {"HOST"}, pristine.path(), scratch.path(),
                                           [&](const std::string& home) {
                                             Delivered seen = storedSubjects(home);
                                             int missing = 0, doubled = 0;
                                             for (int i = 0; i < kCount; ++i) {
                                               auto found = seen.find(numberedSubject("Msg", i));
                                               if (found == seen.end()) ++missing;
                                               if (found != seen.end() && found->second > 1) ++doubled;
                                             }
                                             EXPECT_EQ(missing, 0);
                                             EXPECT_EQ(doubled, 0);
                                             EXPECT_EQ(seen.size(), size_t(kCount));
                                           });
  std::cout << report.killedMidway << " kills in " << report.rounds << " rounds hit a run in progress\n";
}

}  // namespace
}  // namespace carrack
