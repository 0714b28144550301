/*
 * Tests the archiver side of a converter: how a configured prefix and the suite's paths become
 * argument words and the shown "Executing:" line, and how fetchPacket, runCompressor and
 * reopenPacket run the suite's capstan archiver on packets that zip builds. The results are
 * checked through the files that land in the directories and the lines the run log keeps. The
 * fixture opens a run log for "DRYDOCK" in the TempDir and catches the console and status bar
 * texts. Runs that must end are caught as RunStop by stopCode. The last tests run the
 * carrack_screendemo helper as a whole program and read the exit code and log it leaves.
 */
#include "core/run/packetfetch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame/console.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using carrack::testing::crlfLines;
using carrack::testing::listDir;
using carrack::testing::makeDirs;
using carrack::testing::pathExists;
using carrack::testing::readFile;
using carrack::testing::suiteBinary;
using carrack::testing::TempDir;
using carrack::testing::writeFile;

TEST(BuildCommandTest, PrefixWordsThenOneWordPerPart) {
  std::string long130(130, 'p');
  struct Case {
    std::string prefix;
    std::vector<std::string> parts;
    std::string program;
    std::vector<std::string> arguments;
    std::string text;
  } cases[] = {
      {"C:\\ZIP\\UNPACK.EXE", {"C:\\QWK\\HOST.QWK", "*.*"}, "C:\\ZIP\\UNPACK.EXE", {"C:\\QWK\\HOST.QWK", "*.*"},
       "C:\\ZIP\\UNPACK.EXE C:\\QWK\\HOST.QWK *.*"},
      {"capstan  x", {"in box/HOST.QWK", "MESSAGES.DAT", "*.NDX", "work dir/"}, "capstan",
       {"x", "in box/HOST.QWK", "MESSAGES.DAT", "*.NDX", "work dir/"},
       "capstan x in box/HOST.QWK MESSAGES.DAT *.NDX work dir/"},
      {" arj  e -y ", {"a;b"}, "arj", {"e", "-y", "a;b"}, "arj e -y a;b"},
      {"", {"HOST.QWK"}, "", {"HOST.QWK"}, " HOST.QWK"},
      // Long paths reach the archiver whole; only the shown line cuts them.
      {"zip", {long130}, "zip", {long130}, "zip " + std::string(128, 'p')},
      {std::string(130, 'z') + " -x", {}, std::string(130, 'z'), {"-x"}, std::string(128, 'z') + " -x"},
  };
  // The prefix is split at runs of blanks, and each part stays one word, "a;b" included. Only
  // commandText cuts a word to 128 characters. With an empty prefix the program is empty and the
  // text starts with a blank, since a blank goes before each argument.
  for (const Case& c : cases) {
    CompressorCommand command = buildCommand(c.prefix, c.parts);
    EXPECT_EQ(command.program, c.program) << c.prefix;
    EXPECT_EQ(command.arguments, c.arguments) << c.prefix;
    EXPECT_EQ(commandText(command), c.text) << c.prefix;
  }
  EXPECT_EQ(fileListWords("MESSAGES.DAT *.NDX"), (std::vector<std::string>{"MESSAGES.DAT", "*.NDX"}));
  EXPECT_EQ(fileListWords("*.*"), (std::vector<std::string>{"*.*"}));
}

// A converter's run around the fetch: the log open, the switches as given.
class PacketFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The run state is reset before the names are set, so that switches one test sets do not reach
    // the next.
    resetRunState();
    initWindows();
    runState().programName = "DRYDOCK";
    runState().bbsId = "HOST";
    setConsoleSink([this](std::string_view s) { console_ += s; });
    setStatusBarSink([this](std::string_view s) { statusBar_ = s; });
    openRunLog("* DRYDOCK started processing: HOST");
  }
  void TearDown() override {
    setConsoleSink({});
    resetRunState();
  }

  // The log's lines after the start line, without date and time.
  std::vector<std::string> logTexts() {
    std::vector<std::string> texts;
    std::vector<std::string> lines = crlfLines(readFile(dir_ / "CARRACK.LOG"));
    for (size_t i = 2; i < lines.size(); ++i) texts.push_back(lines[i].size() > 15 ? lines[i].substr(15) : "?");
    return texts;
  }

  // Runs `f`, which must end the run; returns its exit code.
  template <typename F>
  int stopCode(F f) {
    try {
      f();
    } catch (const RunStop& stop) {
      return stop.exitCode;
    }
    // -1 when f returns; every run these tests end gives 1.
    return -1;
  }

  // A QWK packet made by Info-ZIP at `path` (DOS-named members).
  void makePacket(const std::string& path) {
    makeDirs(dir_ / "src");
    writeFile(dir_ / "src/MESSAGES.DAT", std::string(256, 'M'));
    writeFile(dir_ / "src/1.NDX", "one");
    writeFile(dir_ / "src/PERSONAL.NDX", "personal");
    writeFile(dir_ / "src/CONTROL.DAT", "control");
    // zip -j stores the members without the src directory. CONTROL.DAT is in the packet but
    // outside "MESSAGES.DAT *.NDX", so a fetch with that list leaves it behind.
    testing::RunResult r = testing::runProgram(
        "/usr/bin/zip", {"-j", "-q", path, dir_ / "src/MESSAGES.DAT", dir_ / "src/1.NDX",
                         dir_ / "src/PERSONAL.NDX", dir_ / "src/CONTROL.DAT"},
        dir_.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  TempDir dir_;
  std::string console_;    // console texts
  std::string statusBar_;  // the last status text
  // The suite's own archiver: its "x" unpacks and its "a" packs, as the tests use them.
  const std::string capstan_ = suiteBinary("capstan");
};

TEST_F(PacketFetchTest, MissingPacketHaltsTheRun) {
  EXPECT_EQ(stopCode([&] { fetchPacket("DRYDOCK.$W$", capstan_ + " x", "QWK\\HOST.QWK", "MESSAGES.DAT *.NDX", "WORK\\"); }),
            1);
  EXPECT_EQ(logTexts(), (std::vector<std::string>{"\xFE Checking for existence of QWK\\HOST.QWK.",
                                                  "! HAWSER - Mail packet not found: QWK\\HOST.QWK",
                                                  "* CARRACK halted!"}));
  EXPECT_FALSE(runLogOpen());
  // The halt line closes the log and is also the last status text.
  EXPECT_EQ(statusBar_, "* CARRACK halted!");
}

TEST_F(PacketFetchTest, DamagedArchiveEndsTheRun) {
  makeDirs(dir_ / "QWK");
  makeDirs(dir_ / "WORK");
  writeFile(dir_ / "QWK/HOST.QWK", "PK\x03\x04 this is no archive at all");
  EXPECT_EQ(stopCode([&] { fetchPacket("DRYDOCK.$W$", capstan_ + " x", "QWK\\HOST.QWK", "MESSAGES.DAT *.NDX", "WORK\\"); }),
            1);
  std::vector<std::string> log = logTexts();
  // There are five lines: checking, found, the command with the DOS separators turned to '/', the
  // archiver's result with its own last line, and the packet error. capstan's result 1 counts as
  // unreadable, yet fetchPacket ends the run with 1 for any failure, and nothing is unpacked.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "\xFE QWK\\HOST.QWK found.");
  EXPECT_EQ(log[2], "Executing: " + capstan_ + " x QWK/HOST.QWK MESSAGES.DAT *.NDX WORK/");
  // The archiver's own reason reaches the log too.
  EXPECT_EQ(log[3], "! Archiver ended with result 1: capstan: Damaged archive QWK/HOST.QWK: Truncated ZIP file header");
  EXPECT_EQ(log[4], "! Error occured on opening mail packet");
  EXPECT_TRUE(listDir(dir_ / "WORK").empty());
}

TEST_F(PacketFetchTest, UnpacksTheListedFilesWhateverTheCaseOnDisk) {
  makeDirs(dir_ / "qwk");
  makeDirs(dir_ / "work");
  // The directories and the packet are lower case on disk while the fetch names them in DOS upper
  // case; the command shows the names as they were found.
  makePacket(dir_ / "qwk/host.qwk");
  struct Mode {
    bool fullScreen, swap, ems;
  } modes[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, true, true}};
  // The same fetch runs windowed, full screen, swapped, and swapped with EMS. The work directory
  // is emptied first each time, and the swap file "DRYDOCK.$W$" must be gone after each run.
  for (const Mode& m : modes) {
    runState().fullScreen = m.fullScreen;
    runState().swap = m.swap;
    runState().ems = m.ems;
    for (const std::string& f : listDir(dir_ / "work")) std::remove((dir_ / ("work/" + f)).c_str());
    fetchPacket("DRYDOCK.$W$", capstan_ + " x", "QWK\\HOST.QWK", "MESSAGES.DAT *.NDX", "WORK\\");
    EXPECT_EQ(listDir(dir_ / "work"), (std::vector<std::string>{"1.NDX", "MESSAGES.DAT", "PERSONAL.NDX"}));
    EXPECT_EQ(readFile(dir_ / "work/MESSAGES.DAT"), std::string(256, 'M'));
    EXPECT_FALSE(pathExists(dir_ / "DRYDOCK.$W$"));
  }
  std::vector<std::string> log = logTexts();
  ASSERT_GE(log.size(), 3u);
  // log[2] is the first mode's command; the later modes add their lines after it.
  EXPECT_EQ(log[2], "Executing: " + capstan_ + " x qwk/host.qwk MESSAGES.DAT *.NDX work/");
  // No mode may report a start or swap failure on the console.
  EXPECT_EQ(console_.find("Unable"), std::string::npos);
}

TEST_F(PacketFetchTest, PathsWithBlanksQuotesAndShellCharactersStayOneWord) {
  // Both directory names end in '/', so the packet path is the directory plus the file name. The
  // final listing allows no file beyond the log, the sources and the three directories.
  std::string qwkDir = "in box; $(touch PWNED) `touch PWNED2` & 'q\"|>x/";
  std::string workDir = "work dir;rm -rf ~ *.*/";
  makeDirs(dir_ / qwkDir);
  makeDirs(dir_ / workDir);
  makePacket(dir_ / (qwkDir + "HO ST.QWK"));
  fetchPacket("DRYDOCK.$W$", capstan_ + " x", qwkDir + "HO ST.QWK", "MESSAGES.DAT *.NDX", workDir);
  EXPECT_EQ(listDir(dir_ / workDir), (std::vector<std::string>{"1.NDX", "MESSAGES.DAT", "PERSONAL.NDX"}));

  // Packing goes the same way: each path one word.
  EXPECT_EQ(runCompressor("LANYARD.$W$", capstan_ + " a", {qwkDir + "RE PLY.REP", dir_ / (workDir + "MESSAGES.DAT")}),
            0);
  // The reply packet packed just above is unpacked whole into a third directory, one whose name
  // holds quotes.
  std::string back = "back 'again'/";
  makeDirs(dir_ / back);
  reopenPacket("LANYARD.$W$", capstan_ + " x", qwkDir + "RE PLY.REP", back);
  EXPECT_EQ(listDir(dir_ / back), (std::vector<std::string>{"MESSAGES.DAT"}));

  for (const std::string& f : listDir(dir_.path()))
    EXPECT_TRUE(f == "CARRACK.LOG" || f == "src" || f == qwkDir.substr(0, qwkDir.size() - 1) ||
                f == workDir.substr(0, workDir.size() - 1) || f == back.substr(0, back.size() - 1))
        << f;
  EXPECT_FALSE(pathExists(dir_ / "PWNED"));
  EXPECT_FALSE(pathExists(dir_ / "x"));
}

TEST_F(PacketFetchTest, DosPathsAndADestinationWithoutItsSeparator) {
  makeDirs(dir_ / "qwk");
  makeDirs(dir_ / "work");
  makeDirs(dir_ / "out dir");
  makePacket(dir_ / "qwk/Host.Qwk");
  // The destination "Work" has no separator: directoryWord adds '/', and archiverPath finds the
  // directory as "work". "QWK\\HOST.QWK" finds "Host.Qwk" and keeps that file's case.
  fetchPacket("DRYDOCK.$W$", capstan_ + " x", "QWK\\HOST.QWK", "MESSAGES.DAT", "Work");
  EXPECT_EQ(listDir(dir_ / "work"), (std::vector<std::string>{"MESSAGES.DAT"}));
  EXPECT_EQ(logTexts().back(), "Executing: " + capstan_ + " x qwk/Host.Qwk MESSAGES.DAT work/");

  // A packing command: new archive in an existing directory of another case.
  EXPECT_EQ(runCompressor("LANYARD.$W$", capstan_ + " a", {"OUT DIR\\HOST.REP", "WORK\\*.*"}), 0);
  // The new archive keeps the case it was given, "HOST.REP", while its directory is found as "out
  // dir"; the pattern "*.*" stays as it is.
  EXPECT_EQ(logTexts().back(), "Executing: " + capstan_ + " a out dir/HOST.REP work/*.*");
  EXPECT_EQ(listDir(dir_ / "out dir"), (std::vector<std::string>{"HOST.REP"}));
}

TEST_F(PacketFetchTest, ACompressorThatCannotStart) {
  makeDirs(dir_ / "WORK");
  makePacket(dir_ / "HOST.QWK");
  // In windowed mode an archiver that cannot start and an empty prefix both give a nonzero result.
  // The fetch then fails with the packet error line and nothing on the console.
  for (const std::string& prefix : {std::string("carrack-no-such-archiver x"), std::string()}) {
    EXPECT_EQ(stopCode([&] { fetchPacket("DRYDOCK.$W$", prefix, "HOST.QWK", "*.*", "WORK\\"); }), 1);
    EXPECT_EQ(logTexts().back(), "! Error occured on opening mail packet");
  }
  EXPECT_TRUE(console_.empty());

  // In full-screen mode the start failure ends the run inside runChild, so the log's last line is
  // the start error and not the packet error.
  runState().fullScreen = true;
  EXPECT_EQ(stopCode([&] { fetchPacket("DRYDOCK.$W$", "carrack-no-such-archiver x", "HOST.QWK", "*.*", "WORK\\"); }),
            1);
  EXPECT_EQ(console_, "Unable to execute program!  Error: File not found! (2)\r\n");
  EXPECT_EQ(logTexts().back(), "Unable to execute program!  Error: File not found! (2)");
}

TEST_F(PacketFetchTest, SwapFileThatCannotBeMadeFailsTheFetch) {
  makeDirs(dir_ / "WORK");
  makePacket(dir_ / "HOST.QWK");
  // Every name the swap file could take is held by a directory.
  makeDirs(dir_ / "DRYDOCK.$W$");
  // Directories take "DRYDOCK.$W$" and each name from "$W1" to "$WZ", 36 names in all. No swap
  // file can be made, and the fetch fails before capstan runs.
  for (char c : std::string("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) makeDirs(dir_ / (std::string("DRYDOCK.$W") + c));
  runState().swap = true;
  EXPECT_EQ(stopCode([&] { fetchPacket("DRYDOCK.$W$", capstan_ + " x", "HOST.QWK", "*.*", "WORK\\"); }), 1);
  EXPECT_EQ(console_, "Unable to allocate swap space!\r\n");
  EXPECT_EQ(logTexts().back(), "! Error occured on opening mail packet");
  EXPECT_TRUE(listDir(dir_ / "WORK").empty());
}

TEST_F(PacketFetchTest, ReopenPacket) {
  makeDirs(dir_ / "REP");
  reopenPacket("GALLEON.$W$", capstan_ + " x", "REP\\HOST.REP", "REP\\");
  EXPECT_TRUE(logTexts().empty());  // nothing run, nothing said

  // A packet that exists is unpacked whole, CONTROL.DAT too, and stays in its directory.
  // reopenPacket itself logs only the command.
  makePacket(dir_ / "REP/HOST.REP");
  reopenPacket("GALLEON.$W$", capstan_ + " x", "REP\\HOST.REP", "REP\\");
  EXPECT_EQ(listDir(dir_ / "REP"),
            (std::vector<std::string>{"1.NDX", "CONTROL.DAT", "HOST.REP", "MESSAGES.DAT", "PERSONAL.NDX"}));
  EXPECT_EQ(logTexts(), (std::vector<std::string>{"Executing: " + capstan_ + " x REP/HOST.REP REP/"}));

  // A file that is no archive ends the run with the replies packet line.
  writeFile(dir_ / "REP/HOST.REP", "garbage");
  EXPECT_EQ(stopCode([&] { reopenPacket("GALLEON.$W$", capstan_ + " x", "REP\\HOST.REP", "REP\\"); }), 1);
  EXPECT_EQ(logTexts().back(), "! Error occured on opening replies packet");
}

TEST_F(PacketFetchTest, ResultWordOfTheCompressor) {
  std::string child = testing::helperBinary("carrack_testchild");
  // The child's words may sit in the prefix or in the parts; Ctrl-C gives 256.
  EXPECT_EQ(runCompressor("X.$W$", child + " exit:0", {}), 0);
  EXPECT_EQ(runCompressor("X.$W$", child, {"exit:2"}), 2);
  EXPECT_EQ(runCompressor("X.$W$", child, {"sigint"}), 256);
  // The attribute set before the run must come back after it.
  currentAttr = 31;
  runCompressor("X.$W$", child, {});
  EXPECT_EQ(currentAttr, 31);
  std::vector<std::string> log = logTexts();
  // Six lines: four commands, and a result line after each of the two nonzero results. The result
  // lines are compared only up to the number, since the child's last line may follow. "! Archiver
  // ended with result 2" is 30 characters long; with 256 it is 32.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "Executing: " + child + " exit:0");
  EXPECT_EQ(log[1], "Executing: " + child + " exit:2");
  EXPECT_EQ(log[2].substr(0, 30), "! Archiver ended with result 2");
  EXPECT_EQ(log[4].substr(0, 32), "! Archiver ended with result 256");
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

// The whole program: the exit code and the log a converter leaves.
TEST(PacketFetchProgramTest, ExitCodesAndLogOfARealRun) {
  TempDir dir(false);
  std::string capstan = suiteBinary("capstan");
  // The helper's "fetch:" argument carries the command, the packet, the file list and the
  // destination, separated by '|'.
  std::string fetch = "fetch:" + capstan + " x|QWK\\HOST.QWK|MESSAGES.DAT *.NDX|WORK\\";
  makeDirs(dir / "WORK");

  testing::RunResult missing = testing::runProgram(testing::helperBinary("carrack_screendemo"), {"log", fetch}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  // Without the packet the exit code is 1 and the log holds five lines, the last two being the
  // not-found and halt lines.
  std::vector<std::string> lines = crlfLines(readFile(dir / "CARRACK.LOG"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3].substr(15), "! HAWSER - Mail packet not found: QWK\\HOST.QWK");
  EXPECT_EQ(lines[4].substr(15), "* CARRACK halted!");

  makeDirs(dir / "QWK");
  writeFile(dir / "QWK/HOST.QWK", "not an archive");
  testing::RunResult damaged =
      testing::runProgram(testing::helperBinary("carrack_screendemo"), {"switches:/SWAP", "log", fetch, "status:* not reached"}, dir.path());
  EXPECT_EQ(damaged.exitCode, 1);
  // The second run appends to the same log: a line of one blank follows the first run's five
  // lines. Its swapped fetch of a file that is no archive ends with 1 before the last status text,
  // leaving no swap file and an empty WORK.
  lines = crlfLines(readFile(dir / "CARRACK.LOG"));
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[5], " ");
  EXPECT_EQ(lines[9].substr(15), "Executing: " + capstan + " x QWK/HOST.QWK MESSAGES.DAT *.NDX WORK/");
  EXPECT_EQ(lines[10].substr(15, 30), "! Archiver ended with result 1");
  EXPECT_EQ(lines[11].substr(15), "! Error occured on opening mail packet");
  EXPECT_FALSE(pathExists(dir / "SCREENDEMO.$W$"));
  EXPECT_TRUE(listDir(dir / "WORK").empty());
}

}  // namespace
}  // namespace carrack

namespace carrack {
namespace {

TEST(PacketFetchProgramTest, FullScreenModeWithAMissingArchiver) {
  TempDir dir(false);
  writeFile(dir / "HOST.QWK", "x");
  testing::RunResult r = testing::runProgram(
      testing::helperBinary("carrack_screendemo"), {"switches:/FS", "log", "fetch:NO-SUCH-UNPACKER.EXE -x|HOST.QWK|*.*|WORK\\"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  // With /FS the console carries the command and the start error, and the log ends with those same
  // two lines, with no packet error line after them.
  EXPECT_NE(r.output.find("Executing: NO-SUCH-UNPACKER.EXE -x HOST.QWK *.* WORK/\n"
                          "Unable to execute program!  Error: File not found! (2)\n"),
            std::string::npos)
      << r.output;
  std::vector<std::string> lines = crlfLines(readFile(dir / "CARRACK.LOG"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].substr(15), "Executing: NO-SUCH-UNPACKER.EXE -x HOST.QWK *.* WORK/");
  EXPECT_EQ(lines[5].substr(15), "Unable to execute program!  Error: File not found! (2)");
}

}  // namespace
}  // namespace carrack
