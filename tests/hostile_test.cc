// Packets made to hurt, against the converters that read them: damaged
// headers in the middle of a message file, an index that lists one message
// thousands of times, packets that are no regular file. Every program must
// convert what is sound, name what is not, and never block or stall.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/carrackhome.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// One converter that reads a QWK or REP message file, with its home and
// where its input goes.
struct Reader {
  const char* program;
  uint8_t method;
  const char* areaPath;     // of the one area, conference 1
  const char* areaPath2;    // of a second area, conference 2
  const char* input;        // the packet under the home
  const char* messageFile;  // its message file inside the packet
  const char* totalLine;    // the start of the totals line
  const char* direction;    // the switch that makes it read the host's packet
};

const Reader kReaders[] = {
    {"drydock", 1, "areas/one/", "areas/two/", "QWK/HOST.QWK", "MESSAGES.DAT", "= Total messages processed: ", ""},
    {"corsair", 3, "", "", "QWK/HOST.QWK", "MESSAGES.DAT", "= Total messages processed: ", ""},
    {"galleon", 2, "1", "2", "QWK/HOST.QWK", "MESSAGES.DAT", "= Total messages converted: ", "/IN"},
    {"trawler", 3, "", "", "REP/HOST.REP", "HOST.MSG", "= Total messages processed: ", ""},
};

HomeSetup homeFor(const Reader& r) {
  HomeSetup s;
  s.method = r.method;
  s.areas = {{1, "ONE", r.areaPath}};
  return s;
}

// The arguments of a run for HOST, with `more` after them.
std::vector<std::string> argsFor(const Reader& r, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"HOST"};
  if (*r.direction) args.push_back(r.direction);
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The message file zipped by Info-ZIP as the reader's packet, with the
// extra files beside it.
void zipInput(const std::string& home, const Reader& r, const std::string& messageFile,
              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  std::string src = home + "/src";
  makeDirs(src);
  writeFile(src + "/" + r.messageFile, messageFile);
  std::vector<std::string> args = {"-q", "-j", home + "/" + r.input, src + "/" + r.messageFile};
  for (const auto& [name, bytes] : extra) {
    writeFile(src + "/" + name, bytes);
    args.push_back(src + "/" + name);
  }
  ASSERT_EQ(runProgram("/usr/bin/zip", args, home).exitCode, 0);
  std::filesystem::remove_all(src);
}

QwkTestMessage numbered(int i, std::string blockCount = "", uint16_t conference = 1) {
  QwkTestMessage m = qwkMessage(conference, qwkBody({"Body of message " + std::to_string(i)}), "ALL", "SYSOP",
                                "Message " + std::to_string(i));
  m.blockCountText = std::move(blockCount);
  return m;
}

bool hasLineStarting(const std::vector<std::string>& log, const std::string& start) {
  return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

// The index walk goes past a damaged header to the next message: every
// sound message converted, each damaged one named, exit 1.
TEST(HostilePackets, DamagedHeadersInTheMiddleSkipOnlyThemselves) {
  struct Case {
    const char* name;
    std::vector<QwkTestMessage> messages;
    int converted;
    std::vector<std::string> damagedAt;  // the damaged headers' lines
    // GALLEON stops at a damaged message it is given, keeping the packet.
    bool galleonStops;
  };
  const Case cases[] = {
      {"block counts 0 and without digits",
       {numbered(1), numbered(2), numbered(3, "0"), numbered(4), numbered(5, "XY"), numbered(6)},
       4,
       {" at block 6 (block count 0): the walk goes on at block 8",
        " at block 10 (no block count): the walk goes on at block 12"},
       false},
      {"a first block count far past the end",
       {numbered(1, "999999"), numbered(2), numbered(3), numbered(4)},
       3,
       {" at block 2 (block count 999999 runs past the end): the walk goes on at block 4"},
       true},
  };
  for (const Reader& reader : kReaders) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.program) + ": " + c.name);
      TempDir dir;
      writeHome(dir.path(), homeFor(reader));
      zipInput(dir.path(), reader, qwkMessageFile(c.messages, "HOST"));
      RunResult r = runProgram(reader.program, argsFor(reader), dir.path());
      EXPECT_EQ(r.exitCode, 1) << r.output;
      std::vector<std::string> log = logTexts(dir.path());
      for (const std::string& at : c.damagedAt) {
        EXPECT_TRUE(hasLineStarting(log, "! Damaged message header in " + std::string(reader.messageFile) + at))
            << r.output;
      }
      if (std::string(reader.program) == "galleon" && c.galleonStops) {
        EXPECT_TRUE(hasLineStarting(log, "! PMSGS - MESSAGES.DAT packet has been corrupted!")) << r.output;
        EXPECT_TRUE(pathExists(dir / reader.input));
        continue;
      }
      EXPECT_TRUE(hasLineStarting(log, std::string(reader.totalLine) + std::to_string(c.converted))) << r.output;
    }
  }
}

// An index that lists one message 2,000 times (and records pointing into
// its body) brings it once.
TEST(HostilePackets, OneMessageListedManyTimesIsConvertedOnce) {
  QwkTestMessage big = numbered(1);
  big.body = std::string(512 * 128, ' ');
  QwkTestMessage small = numbered(2);
  std::string messages = qwkMessageFile({big, small}, "HOST");
  std::string index;
  for (int i = 0; i < 2000; ++i) index += qwkIndexRecord(2, 1);
  index += qwkIndexRecord(100, 1);  // inside the body of the first
  index += qwkIndexRecord(2 + 513, 1);
  index += qwkIndexRecord(2 + 513, 1);
  for (const Reader& reader : kReaders) {
    if (std::string(reader.program) == "trawler") continue;  // a REP packet brings no index
    SCOPED_TRACE(reader.program);
    TempDir dir;
    writeHome(dir.path(), homeFor(reader));
    zipInput(dir.path(), reader, messages, {{"001.NDX", index}});
    RunResult r = runProgram(reader.program, argsFor(reader), dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_TRUE(hasLineStarting(log, std::string(reader.totalLine) + "2")) << r.output;
    EXPECT_TRUE(hasLineStarting(log, "! 2001 index records of ")) << r.output;
    if (std::string(reader.program) == "drydock") {
      EXPECT_EQ(listDir(dir / "areas/one").size(), 3u);  // the two and the high-water mark
    }
  }
}

// Indexes a packet brings that leave messages out, or list some twice: every
// message of the message file is converted once, or named with its
// conference and block. (TRAWLER indexes a REP packet itself.)
TEST(HostilePackets, MessagesNoSuppliedIndexListsAreConvertedOrNamed) {
  // Two blocks a message: blocks 2, 4 and 6.
  const std::string oneTwoThree = qwkMessageFile({numbered(1), numbered(2), numbered(3)}, "HOST");
  const std::string oneOfTwoThree =
      qwkMessageFile({numbered(1), numbered(2, "", 2), numbered(3)}, "HOST");
  const std::string oneOfThree = qwkMessageFile({numbered(1), numbered(2, "", 3)}, "HOST");
  struct Case {
    const char* name;
    const std::string& messages;
    std::vector<std::pair<std::string, std::string>> indexes;
    bool secondArea;
    int converted;
    std::vector<std::string> lines;  // starts of log lines
    int areaOneFiles, areaTwoFiles;  // DRYDOCK's stored messages, high-water marks included
  };
  const Case cases[] = {
      {"an index without one message",
       oneTwoThree,
       {{"001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(6, 1)}},
       false,
       3,
       {"! 1 messages of conference # 1 in no index of the packet (the first at block 4): added to 001.NDX"},
       4, 0},
      {"an index cut short",
       oneTwoThree,
       {{"001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(4, 1).substr(0, 2)}},
       false,
       3,
       {"! 2 messages of conference # 1 in no index of the packet (the first at block 4): added to 001.NDX"},
       4, 0},
      {"a conference with an area without its index",
       oneOfTwoThree,
       {{"001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(6, 1)}},
       true,
       3,
       {"! 1 messages of conference # 2 in no index of the packet (the first at block 4): added to 002.NDX"},
       3, 2},
      {"a conference without an area and its index",
       oneOfThree,
       {{"001.NDX", qwkIndexRecord(2, 1)}},
       false,
       1,
       {"! 1 messages of conference # 3 in no index of the packet (the first at block 4): added to 003.NDX",
        "! No area for conference # 3 - 1 messages not "},
       2, 0},
      {"overlapping indexes",
       oneTwoThree,
       {{"001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(4, 1)},
        {"002.NDX", qwkIndexRecord(4, 2) + qwkIndexRecord(6, 2) + qwkIndexRecord(2, 2)}},
       true,
       3,
       {"! 2 index records of "},  // "... repeat or overlap a message: converted once"
       3, 2},
  };
  for (const Reader& reader : kReaders) {
    const bool trawler = std::string(reader.program) == "trawler";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(reader.program) + ": " + c.name);
      TempDir dir;
      HomeSetup home = homeFor(reader);
      if (c.secondArea) home.areas.push_back({2, "TWO", reader.areaPath2});
      writeHome(dir.path(), home);
      zipInput(dir.path(), reader, c.messages, c.indexes);
      RunResult r = runProgram(reader.program, argsFor(reader), dir.path());
      std::vector<std::string> log = logTexts(dir.path());
      // What a conference without an area asks of the run is not this
      // test's concern; the rest is done whole.
      if (c.converted == 3) {
        EXPECT_EQ(r.exitCode, 0) << r.output;
      }
      EXPECT_TRUE(hasLineStarting(log, std::string(reader.totalLine) + std::to_string(c.converted))) << r.output;
      for (const std::string& line : c.lines) {
        const bool completion = line.find("in no index") != std::string::npos;
        const bool repeats = line.find("index records of") != std::string::npos;
        EXPECT_EQ(hasLineStarting(log, line), !(trawler && (completion || repeats))) << line << "\n" << r.output;
      }
      if (std::string(reader.program) == "drydock") {
        EXPECT_EQ(listDir(dir / "areas/one").size(), size_t(c.areaOneFiles));
        if (c.secondArea) {
          EXPECT_EQ(listDir(dir / "areas/two").size(), size_t(c.areaTwoFiles));
        }
      }
    }
  }
}

// A conference the packet's indexes leave out and no area takes yet: named
// by the first run, and once its area is added, taken again from the copy
// kept for it, its message converted once.
TEST(HostilePackets, AConferenceMissingFromTheIndexesComesOnceItHasAnArea) {
  const std::string messages = qwkMessageFile({numbered(1), numbered(2, "", 3), numbered(3)}, "HOST");
  for (const Reader& reader : kReaders) {
    const bool trawler = std::string(reader.program) == "trawler";
    SCOPED_TRACE(reader.program);
    TempDir dir(false);
    HomeSetup home = homeFor(reader);
    writeHome(dir.path(), home);
    zipInput(dir.path(), reader, messages, {{"001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(6, 1)}});
    RunResult first = runProgram(reader.program, argsFor(reader), dir.path());
    EXPECT_EQ(first.exitCode, 0) << first.output;
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_TRUE(hasLineStarting(log, std::string(reader.totalLine) + "2")) << first.output;
    EXPECT_EQ(hasLineStarting(log, "! 1 messages of conference # 3 in no index of the packet (the first at block 4)"),
              !trawler)
        << first.output;
    EXPECT_TRUE(hasLineStarting(log, "! No area for conference # 3 - 1 messages not ")) << first.output;

    const char* path3 = std::string(reader.program) == "drydock" ? "areas/three/"
                        : std::string(reader.program) == "galleon" ? "3"
                                                                    : "";
    home.areas.push_back({3, "THREE", path3});
    if (*path3 == 'a') makeDirs(dir / path3);
    writeFile(dir / "HOST.PNT", areaFileBytes(home.areas));
    std::filesystem::remove(dir / "CARRACK.LOG");
    RunResult second = runProgram(reader.program, argsFor(reader), dir.path());
    EXPECT_EQ(second.exitCode, 0) << second.output;
    log = logTexts(dir.path());
    EXPECT_TRUE(hasLineStarting(log, "\xFE Taken again for conference # 3, now with an area: ")) << second.output;
    EXPECT_TRUE(hasLineStarting(log, std::string(reader.totalLine) + "1")) << second.output;
    if (*path3 == 'a') {
      EXPECT_EQ(listDir(dir / "areas/three").size(), 2u);  // the message and the high-water mark
    }
  }
}

// A FIFO or a link to a device where a packet or the message file belongs is
// refused with a line at once; the run never blocks on it.
TEST(HostilePackets, PacketsThatAreNoRegularFileAreRefused) {
  struct Place {
    const char* label;
    const char* path;
    std::vector<std::string> more;
  };
  for (const Reader& reader : kReaders) {
    const Place places[] = {
        {"packet", reader.input, {}},
        {"message file", std::string(reader.program) == "trawler" ? "WORK/HOST.MSG" : "WORK/MESSAGES.DAT", {"/NS"}},
    };
    for (const Place& p : places) {
      for (bool fifo : {true, false}) {
        SCOPED_TRACE(std::string(reader.program) + ", " + p.label + (fifo ? ", FIFO" : ", link to /dev/zero"));
        TempDir dir;
        writeHome(dir.path(), homeFor(reader));
        std::string at = dir / p.path;
        ASSERT_EQ(fifo ? mkfifo(at.c_str(), 0600) : symlink("/dev/zero", at.c_str()), 0);
        RunOptions options;
        options.killAfterMicros = 20 * 1000 * 1000;  // a run that blocks ends here, failing the test
        RunResult r = runProgram(reader.program, argsFor(reader, p.more), dir.path(), options);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(hasLineStarting(logTexts(dir.path()), "! Not a regular file: ")) << r.output;
      }
    }
  }
}

}  // namespace
}  // namespace carrack
