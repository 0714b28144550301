// carrack-exchange runs the real converters in a temporary home.
#include "programs/exchange/exchange.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/config/config.h"
#include "core/frame/runframe.h"
#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/qwkfixtures.h"
#include "testing/runcapture.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// The name used both for runProgram and for suiteBinary, which look up the built program.
const std::string kExchange = "carrack-exchange";

// The default home for most tests: one area, conference 1, GENERAL, stored under general/.
HomeSetup oneArea() {
  HomeSetup s;
  s.areas = {{1, "GENERAL", "general/"}};
  return s;
}

// A home with one local reply waiting in the area.
void writeHomeWithReply(const std::string& home, const HomeSetup& setup = oneArea()) {
  writeHome(home, setup);
  StoredMessageFixture reply;
  reply.from = "Jane Local";
  reply.to = "John Host";
  reply.subject = "Local reply";
  reply.text = "Written here\r";
  // The reply is stored as 2.msg, so messages imported later are numbered after it.
  writeFile(home + "/general/2.msg", storedMessageBytes(reply));
}

// Zips a QWK packet of `count` messages from the host for conference 1.
void writeQwkPacket(const std::string& home, const std::string& name, int count) {
  QwkTestMessage m;
  m.conference = 1;
  m.from = "HOST USER";
  m.to = "ALL";
  m.subject = "From the host";
  // Each a message of its own: the same one twice would be a dupe.
  std::vector<QwkTestMessage> messages;
  for (int i = 0; i < count; ++i) {
    m.body = qwkBody({"Hello from the host", "Message " + std::to_string(i + 1)});
    messages.push_back(m);
  }
  // An ASSERT inside a void helper only returns from the helper; the calling test goes on.
  ASSERT_TRUE(zipQwkPacket(home, name, qwkMessageFile(messages)));
}

// The REP message file inside REP/HOST.REP; empty when there is none.
std::string repMessageFile(const std::string& home) {
  // Returns an empty string when there is no REP packet, so every "Local reply" check for that
  // home comes out false.
  if (!pathExists(home + "/REP/HOST.REP")) return {};
  std::string out = home + "/rep-contents";
  makeDirs(out);
  // Unpacks into a scratch directory inside the home. It is removed at once, so the home's listing
  // is not changed by the check.
  RunResult r = runProgram("/usr/bin/unzip", {"-o", "-q", home + "/REP/HOST.REP", "-d", out}, home);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string bytes = readFile(out + "/HOST.MSG");
  std::filesystem::remove_all(out);
  return bytes;
}

// Counts lines that match the whole text exactly, not lines that merely contain it.
size_t countOf(const std::vector<std::string>& lines, const std::string& text) {
  return size_t(std::count(lines.begin(), lines.end(), text));
}

// A type 1 host with no packet: drydock is skipped, lanyard still exports the reply, and the exit
// code is 0.
TEST(Exchange, NoPacketIsNoErrorAndTheExportStillRuns) {
  TempDir dir;
  writeHomeWithReply(dir.path());
  RunResult r = runProgram(kExchange, {"host"}, dir.path());
  EXPECT_EQ(r.exitCode, kExchangeOk) << r.output;
  // The step message comes out with its first letter raised to upper case.
  EXPECT_NE(r.output.find("No QWK packet for HOST: nothing to import\n"), std::string::npos) << r.output;
  EXPECT_NE(repMessageFile(dir.path()).find("Local reply"), std::string::npos);
  auto log = logTexts(dir.path());
  EXPECT_EQ(countOf(log, "* LANYARD started processing: HOST"), 1u);
  EXPECT_EQ(countOf(log, "* DRYDOCK started processing: HOST"), 0u);
}

TEST(Exchange, APacketIsImportedAndTheRepliesExported) {
  TempDir dir;
  writeHomeWithReply(dir.path());
  writeQwkPacket(dir.path(), "host.qwk", 2);  // found whatever its case
  RunResult r = runProgram(kExchange, {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, kExchangeOk) << r.output;
  // Imported behind the local reply, and not sent back.
  EXPECT_EQ(listDir(dir / "general"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg", "4.msg"}));
  EXPECT_EQ(readFile(dir / "general/3.msg").substr(168, 4), "CARK");
  std::string rep = repMessageFile(dir.path());
  EXPECT_NE(rep.find("Local reply"), std::string::npos);
  // A message imported from the host must not appear in the REP packet that goes back to it.
  EXPECT_EQ(rep.find("From the host"), std::string::npos);
  auto log = logTexts(dir.path());
  // Comparing the two iterators compares positions in the log: DRYDOCK must stop before LANYARD
  // starts.
  auto drydock = std::find(log.begin(), log.end(), "* DRYDOCK stopped processing: HOST");
  auto lanyard = std::find(log.begin(), log.end(), "* LANYARD started processing: HOST");
  ASSERT_NE(drydock, log.end());
  EXPECT_LT(drydock, lanyard);  // import first
}

// Each case builds a fresh home holding one empty file. It then calls importWaiting in-process
// after loading the configuration and scanning the switches, the same order runExchange uses.
TEST(Exchange, SwitchesDecideWhatCountsAsAPacket) {
  struct Case {
    std::vector<std::string> switches;
    std::string file;  // relative to the home
    bool imports;
  };
  const std::vector<Case> cases = {
      {{}, "QWK/HOST.QWK", true},
      {{}, "QWK/HOST.QW1", false},
      {{"/multi"}, "QWK/HOST.QW1", true},
      {{"/NS"}, "QWK/HOST.QWK", false},
      {{"/NS"}, "WORK/messages.dat", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeHome(dir.path(), oneArea());
    writeFile(dir / c.file, "");
    StatusCapture status;
    loadConfig();
    scanSwitches(c.switches);
    EXPECT_EQ(importWaiting("HOST"), c.imports) << c.file << " " << ::testing::PrintToString(c.switches);
  }
}

// Only the damaged packet still exports. Its drydock fails, but lanyard runs after it. Every other
// case stops before any converter runs.
TEST(Exchange, AFailureGivesANonZeroExitCode) {
  struct Case {
    std::string name;
    std::function<void(const std::string& home)> prepare;
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // a line of the output
    bool exported;        // the REP packet holds the local reply
  };
  const std::vector<Case> cases = {
      {"damaged packet", [](const std::string& home) { writeFile(home + "/QWK/HOST.QWK", "not an archive"); },
       {"HOST"}, kExchangeFailed, "carrack-exchange: drydock HOST ended with exit code 1", true},
      {"unknown host", [](const std::string&) {}, {"OTHER"}, kExchangeNotStarted,
       "! OTHER NOT found in CARRACK.BBS!  Run Rigging to add BBS", false},
      {"no configuration", [](const std::string& home) { std::filesystem::remove(home + "/CARRACK.CFG"); },
       {"HOST"}, kExchangeNotStarted, "CARRACK.CFG not found!  Run RIGGING to create it.", false},
      {"no host given", [](const std::string&) {}, {}, kExchangeNotStarted,
       "Usage: carrack-exchange BBS_ID [SWITCH...]", false},
      {"an option it does not know", [](const std::string&) {}, {"--verbose", "HOST"}, kExchangeNotStarted,
       "carrack-exchange: unrecognized option '--verbose'", false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeHomeWithReply(dir.path());
    c.prepare(dir.path());
    RunResult r = runProgram(kExchange, c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message + "\n"), std::string::npos) << c.name << ": " << r.output;
    EXPECT_EQ(repMessageFile(dir.path()).find("Local reply") != std::string::npos, c.exported) << c.name;
  }
}

// The copied program has no converters beside it. With a PATH that finds none, lanyard is reported
// missing and the run ends with 1. With the build's bin directory in PATH, the run succeeds. No
// packet is waiting, so lanyard is the only converter looked for.
TEST(Exchange, FindsTheConvertersBesideItselfThenInPath) {
  TempDir dir;
  writeHomeWithReply(dir.path());
  std::string alone = dir / "alone";
  makeDirs(alone);
  std::filesystem::copy_file(suiteBinary(kExchange), alone + "/" + kExchange);
  // The directory that holds the built lanyard, taken up to its last slash.
  std::string bin = suiteBinary("lanyard").substr(0, suiteBinary("lanyard").rfind('/'));

  RunResult r = runProgram(alone + "/" + kExchange, {"HOST"}, dir.path(), std::map<std::string, std::string>{{"PATH", "/nonexistent"}});
  EXPECT_EQ(r.exitCode, kExchangeFailed) << r.output;
  EXPECT_NE(r.output.find("carrack-exchange: lanyard is neither beside carrack-exchange nor in PATH\n"),
            std::string::npos)
      << r.output;

  r = runProgram(alone + "/" + kExchange, {"HOST"}, dir.path(), std::map<std::string, std::string>{{"PATH", "/nonexistent:" + bin}});
  EXPECT_EQ(r.exitCode, kExchangeOk) << r.output;
  EXPECT_NE(repMessageFile(dir.path()).find("Local reply"), std::string::npos);
}

// Starts the program in the background with its output in `outPath`.
pid_t startInBackground(const std::string& exe, const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& outPath) {
  // In the child, standard output and error both go to the file before execv. Exit 126 means the
  // directory or the file could not be set up; 127 means execv failed. The parent gets the pid
  // without waiting.
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (chdir(cwd.c_str()) != 0 || out < 0) _exit(126);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Polls 600 times, 50 ms apart, so it gives up after about 30 seconds.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 600; ++i) {
    if (pathExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Exchange, ASecondExchangeOfTheHostIsRefused) {
  TempDir dir;
  // The archiver holds the first exchange in its import until released.
  std::string archiver = dir / "held-capstan";
  // The script marks the import as started, waits until the release file exists, then runs the
  // real capstan with the same arguments.
  writeFile(archiver, "#!/bin/sh\ntouch '" + dir / "started" + "'\nwhile [ ! -e '" + dir / "release" +
                          "' ]; do sleep 0.05; done\nexec '" + suiteBinary("capstan") + "' \"$@\"\n");
  chmod(archiver.c_str(), 0755);
  HomeSetup setup = oneArea();
  setup.capstan = archiver;
  writeHomeWithReply(dir.path(), setup);
  writeQwkPacket(dir.path(), "HOST.QWK", 1);

  std::string firstOutput = dir / "first.out";
  pid_t first = startInBackground(suiteBinary(kExchange), {"HOST"}, dir.path(), firstOutput);
  ASSERT_TRUE(waitForFile(dir / "started"));

  // While the first exchange holds HOST.XLK, a second one must print exactly one line and exit
  // with 3.
  RunResult second = runProgram(kExchange, {"HOST"}, dir.path());
  EXPECT_EQ(second.exitCode, kExchangeBusy) << second.output;
  EXPECT_EQ(second.output, "carrack-exchange: another exchange of HOST is running (HOST.XLK is locked); nothing done\n");
  // Another host's exchange is not refused (here it ends at once: the
  // host does not exist; a real one would wait for the work directory).
  RunResult other = runProgram(kExchange, {"OTHER"}, dir.path());
  EXPECT_EQ(other.exitCode, kExchangeNotStarted) << other.output;
  EXPECT_NE(other.output.find("! OTHER NOT found in CARRACK.BBS!"), std::string::npos) << other.output;

  // Releasing the archiver lets the first exchange finish its import and export.
  writeFile(dir / "release", "");
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExchangeOk) << readFile(firstOutput);
  EXPECT_NE(repMessageFile(dir.path()).find("Local reply"), std::string::npos);

  // Once the first is done, the next one runs.
  RunResult third = runProgram(kExchange, {"HOST"}, dir.path());
  EXPECT_EQ(third.exitCode, kExchangeOk) << third.output;
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

using namespace carrack::testing;

// Changes the first host record of the home.
void editHost(const std::string& home, const std::function<void(HostRecord&)>& edit) {
  // The first kSize bytes of CARRACK.BBS are the first record. Only those bytes are replaced; the
  // rest of the file is written back unchanged.
  std::string bytes = readFile(home + "/CARRACK.BBS");
  HostRecord h;
  std::copy_n(bytes.data(), HostRecord::kSize, reinterpret_cast<char*>(h.data()));
  edit(h);
  bytes.replace(0, HostRecord::kSize, std::string(reinterpret_cast<const char*>(h.data()), HostRecord::kSize));
  writeFile(home + "/CARRACK.BBS", bytes);
}

void zipHostPacket(const std::string& home, const std::string& name) {
  const QwkTestMessage m = qwkMessage(1, qwkBody({"Hello from the host"}), "ALL", "HOST USER", "From the host");
  ASSERT_TRUE(zipQwkPacket(home, name, qwkMessageFile({m})));
}

// Takes the program name from each log line such as "* LANYARD started processing: HOST": the text
// from index 2 up to the next space, here "LANYARD".
std::vector<std::string> startedPrograms(const std::string& home) {
  std::vector<std::string> started;
  for (const std::string& line : logTexts(home)) {
    if (line.rfind("* ", 0) == 0 && line.find(" started processing: ") != std::string::npos) {
      started.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return started;
}

// Every message type runs its converters, as the host's record says; from
// cron (its PATH and nothing else, --quiet) a good exchange says nothing.
TEST(ExchangeMethods, EachMessageTypeRunsItsConvertersQuietlyFromCron) {
  struct Case {
    std::string name;
    std::function<HomeSetup()> setup;
    std::function<void(HostRecord&)> settings;
    std::function<void(const std::string& home)> packets;
    std::vector<std::string> started;  // the converters, in order
    std::vector<std::string> made;     // files the exchange leaves (relative to the home)
  };
  auto type1 = [] {
    HomeSetup s;
    s.areas = {{1, "GENERAL", "general/"}};
    return s;
  };
  auto type2 = [] {
    HomeSetup s;
    s.method = 2;
    s.repPacketId = "LOCAL";
    s.areas = {{1, "GENERAL", "12"}};
    return s;
  };
  auto type3 = [] {
    HomeSetup s;
    s.method = 3;
    s.areas = {{1, "GENERAL", ""}};
    return s;
  };
  auto none = [](HostRecord&) {};
  // In "type 2 out", direction 1 runs only /OUT, and LOCAL.QWK is missing, so no converter starts
  // and the exit code is still 0. In the ballast case, inboundConverter 2 drops the inbound side.
  const std::vector<Case> cases = {
      {"type 1", type1, none, [](const std::string& home) { zipHostPacket(home, "HOST.QWK"); },
       {"DRYDOCK", "LANYARD"}, {"general"}},
      {"type 2 in", type2, none, [](const std::string& home) { zipHostPacket(home, "HOST.QWK"); },
       {"GALLEON"}, {"REP/LOCAL.REP"}},
      {"type 2 both", type2, [](HostRecord& h) { h.setGalleonDirection(2); },
       [](const std::string& home) {
         zipHostPacket(home, "HOST.QWK");
         zipHostPacket(home, "LOCAL.QWK");
       },
       {"GALLEON", "GALLEON"}, {"REP/LOCAL.REP"}},
      {"type 2 out without this BBS's packet", type2, [](HostRecord& h) { h.setGalleonDirection(1); },
       [](const std::string& home) { zipHostPacket(home, "HOST.QWK"); }, {}, {}},
      {"type 3 corsair and mooring", type3, none, [](const std::string& home) { zipHostPacket(home, "HOST.QWK"); },
       {"CORSAIR", "MOORING"}, {}},
      {"type 3 without a packet: mooring only", type3, none, [](const std::string&) {}, {"MOORING"}, {}},
      {"type 3 ballast, no inbound side", type3,
       [](HostRecord& h) {
         h.setInboundConverter(2);
         h.setOutboundConverter(1);
       },
       [](const std::string&) {}, {"BALLAST"}, {}},
  };
  for (const Case& c : cases) {
    TempDir top(false);
    const std::string home = top / "home";
    makeDirs(home);
    writeHome(home, c.setup());
    editHost(home, c.settings);
    c.packets(home);
    // env -i clears the environment, leaving only PATH and HOME, as under cron. With -q, both the
    // standard output and the error stream must stay empty.
    SplitRunResult r = runProgramSplit("/usr/bin/env",
                                       {"-i", "PATH=/usr/bin:/bin", "HOME=" + top.path(), suiteBinary(kExchange), "-q",
                                        "--home", home, "HOST"},
                                       top.path());
    EXPECT_EQ(r.exitCode, kExchangeOk) << c.name << ": " << r.output << r.errors;
    EXPECT_EQ(r.output, "") << c.name;
    EXPECT_EQ(r.errors, "") << c.name;
    EXPECT_EQ(startedPrograms(home), c.started) << c.name;
    for (const std::string& file : c.made) {
      EXPECT_TRUE(pathExists(home + "/" + file)) << c.name << ": " << file;
      if (std::filesystem::is_directory(home + "/" + file)) {
        EXPECT_FALSE(listDir(home + "/" + file).empty()) << c.name;
      }
    }
    // Nothing may be written outside the home: not in HOME and not in the working directory.
    EXPECT_EQ(listDir(top.path()), std::vector<std::string>{"home"}) << c.name;
  }
}

TEST(ExchangeMethods, TheBundleOfTypeThreeGoesWhereTheRecordSays) {
  // inboundTarget 0 makes corsair take /IN and fill INBOUND; 1 makes it take /OUT and fill
  // OUTBOUND. In both cases the dry run still shows mooring with /OUT, as outboundSource stays 0.
  for (int target : {0, 1}) {
    TempDir dir;
    HomeSetup s;
    s.method = 3;
    s.areas = {{1, "GENERAL", ""}};
    writeHome(dir.path(), s);
    editHost(dir.path(), [&](HostRecord& h) { h.setInboundTarget(uint8_t(target)); });
    zipHostPacket(dir.path(), "HOST.QWK");
    RunResult r = runProgram(kExchange, {"HOST"}, dir.path());
    EXPECT_EQ(r.exitCode, kExchangeOk) << r.output;
    std::string filled = target == 0 ? "INBOUND" : "OUTBOUND";
    EXPECT_FALSE(listDir(dir / filled).empty()) << target << ": " << r.output;
    RunResult dry = runProgram(kExchange, {"--dry-run", "HOST"}, dir.path());
    EXPECT_NE(dry.output.find("would run: mooring HOST /OUT\n"), std::string::npos) << dry.output;
  }
}

}  // namespace
}  // namespace carrack
