// BALLAST on the real executable: the QWK packet and its name, MESSAGES.DAT
// appended across packets and runs, the header values, CONTROL.DAT, the
// indexes, /NS, and what survives a kill or a full disk.
#include "programs/ballast/ballast.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "testing/carrackhome.h"
#include "testing/heldlock.h"
#include "testing/killtest.h"
#include "testing/smalldisk.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// Byte offsets, within the 128-byte QWK message header, of the fields field() reads here: message
// number, date, time, to, from and subject.
constexpr size_t kNumber = 1, kDate = 8, kTime = 16, kTo = 21, kFrom = 46, kSubject = 71;

// Unzips MESSAGES.DAT out of a QWK packet and splits it into its messages.
std::vector<QwkMessageRead> qwkOf(const std::string& packet) {
  return qwkMessagesOf(unzipMember(packet, "MESSAGES.DAT"));
}

// One argument is too few: the usage line is printed and the exit code is 1.
TEST(Ballast, FewerThanTwoArgumentsShowTheUsageAndEndWithOne) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  RunResult r = runProgram("ballast", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("  BALLAST BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]"), std::string::npos) << r.output;
}

// Message numbers run on across runs (a reader's reply names its message
// by one), and a name longer than its field comes whole in a QWKE line,
// with TOREADER.EXT telling the reader to read it; qwkeLines 1 leaves both
// out.
TEST(Ballast, NumbersRunOnAndLongNamesComeInQwkeLines) {
  // qwkeLines 0 is the case with QWKE lines and TOREADER.EXT; each pass runs in a fresh home, so
  // numbering starts at 1 again.
  for (uint8_t qwkeLines : {0, 1}) {
    SCOPED_TRACE(int(qwkeLines));
    TempDir dir;
    HomeSetup home = packetHome();
    home.qwkeLines = qwkeLines;
    writeHome(dir.path(), home);
    // The 32-character sender overflows the 25-byte From field, which keeps only its first 25
    // characters.
    PackedMessageFixture longName = echoMessage("FIDO.ONE", "First", "\x01MSGID: 2:250/30 1e90dd00\rBody one\r");
    longName.fromName = "Maximilian Bartholomew Featherst";
    writePacketFile(dir / "INBOUND/a.pkt", {longName, echoMessage("FIDO.TWO", "Second")});
    // HOST.QWK is still unfetched when the second run ends, so that run writes HOST.QW1; its
    // message gets number 3 because the thread store saved where the count stood.
    ASSERT_EQ(runProgram("ballast", {"HOST", "/IN"}, dir.path()).exitCode, 0);
    writePacketFile(dir / "INBOUND/b.pkt", {echoMessage("FIDO.ONE", "Third")});
    ASSERT_EQ(runProgram("ballast", {"HOST", "/IN"}, dir.path()).exitCode, 0);
    std::vector<QwkMessageRead> first = qwkOf(dir / "QWK/HOST.QWK");
    std::vector<QwkMessageRead> second = qwkOf(dir / "QWK/HOST.QW1");
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].field(1, 7), "1");
    EXPECT_EQ(first[1].field(1, 7), "2");
    EXPECT_EQ(second[0].field(1, 7), "3");
    EXPECT_EQ(first[0].field(46, 25), "Maximilian Bartholomew Fe");
    const std::string line = "From: Maximilian Bartholomew Featherst\xE3";
    // With QWKE lines the body opens with the full From line, ended by the byte that ends every
    // body line; without them the body starts with the text.
    EXPECT_EQ(first[0].body.substr(0, line.size()) == line, qwkeLines == 0) << first[0].body;
    // TOREADER.EXT is empty, so an empty extraction alone cannot tell it is there: the archive
    // listing must name it too.
    EXPECT_EQ(unzipMember(dir / "QWK/HOST.QWK", "TOREADER.EXT") == "" &&
                  runProgram("/usr/bin/unzip", {"-l", dir / "QWK/HOST.QWK"}, dir.path()).output.find("TOREADER.EXT") !=
                      std::string::npos,
              qwkeLines == 0);
  }
}

// A reply to a message BALLAST numbered (in this run or an earlier one)
// names it by that number in the reference field, so the reader threads it.
TEST(Ballast, AReplyNamesTheMessageItAnswersByItsNumber) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  auto message = [](const char* area, const char* subject, const std::string& msgid, const std::string& reply) {
    return echoMessage(area, subject,
                       "\x01MSGID: " + msgid + "\r" + (reply.empty() ? "" : "\x01REPLY: " + reply + "\r") + "Text\r");
  };
  // The third message replies to the first in the same conference within one run, found through
  // the note the sink made in memory.
  writePacketFile(dir / "INBOUND/a.pkt", {message("FIDO.ONE", "Original", "2:250/30 00000001", ""),
                                          message("FIDO.TWO", "Elsewhere", "2:250/30 00000002", ""),
                                          message("FIDO.ONE", "Same run", "2:250/30 00000003", "2:250/30 00000001")});
  ASSERT_EQ(runProgram("ballast", {"HOST", "/IN"}, dir.path()).exitCode, 0);
  // In the next run the reply to 00000001 is found in the saved store; the reply to 00000002 gets
  // none because lookups go by conference and that message is in FIDO.TWO; an unknown MSGID also
  // gets none.
  writePacketFile(dir / "INBOUND/b.pkt",
                  {message("FIDO.ONE", "Next run", "2:250/30 00000004", "2:250/30 00000001"),
                   message("FIDO.ONE", "Other area's", "2:250/30 00000005", "2:250/30 00000002"),
                   message("FIDO.ONE", "Unknown", "2:250/30 00000006", "2:5/6 12345678")});
  ASSERT_EQ(runProgram("ballast", {"HOST", "/IN"}, dir.path()).exitCode, 0);
  std::map<std::string, std::string> reference;
  for (const char* packet : {"QWK/HOST.QWK", "QWK/HOST.QW1"}) {
    // Offset 108, 8 bytes, is the reference field; a blank one reads as empty.
    for (const QwkMessageRead& m : qwkOf(dir / packet)) reference[m.field(kSubject, 25)] = m.field(108, 8);
  }
  EXPECT_EQ(reference, (std::map<std::string, std::string>{{"Original", ""},
                                                           {"Elsewhere", ""},
                                                           {"Same run", "1"},
                                                           {"Next run", "1"},
                                                           {"Other area's", ""},
                                                           {"Unknown", ""}}));
}

TEST(Ballast, TwoPacketsMakeOneQwkPacketNumberedPerPacketAndCountedForTheRun) {
  TempDir dir;
  HomeSetup home = packetHome();
  home.qwkeLines = 1;  // the bodies as the QWK layout alone gives them
  writeHome(dir.path(), home);
  PackedMessageFixture first = echoMessage("FIDO.ONE", "First", "Body one\r");
  // The 36-character to-name is cut to 25 bytes in the header, as the check on it shows.
  first.toName = "A To-Name Of Thirty-Six Characters!!";
  first.fromName = "Joe Sender";
  // Attribute 1 gives this message '*' in the header's first byte, while Third, with no attribute
  // set, has a blank there.
  first.attribute = 1;
  PackedMessageFixture weekday = echoMessage("FIDO.ONE", "Weekday");
  // A date with a weekday in front: the time must come from its own place, 09:30, not from the
  // year and hour.
  weekday.dateTime = "Sun 15 Aug 93 09:30";
  writePacketFile(dir / "INBOUND/a.pkt", {first, weekday, echoMessage("FIDO.TWO", "Third")});
  // An empty area name makes netmail, which goes to conference 9.
  writePacketFile(dir / "INBOUND/b.pkt", {echoMessage("FIDO.TWO", "B1"), echoMessage("", "Netmail")});
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  std::string packet = dir / "QWK/HOST.QWK";
  std::vector<std::string> names = archiveNames(packet);
  // One index per conference written into, 3, 5 and netmail 9, plus CONTROL.DAT and MESSAGES.DAT;
  // no TOREADER.EXT since qwkeLines is 1.
  EXPECT_EQ(names, (std::vector<std::string>{"003.NDX", "005.NDX", "009.NDX", "CONTROL.DAT", "MESSAGES.DAT"})) << r.output;
  std::string file = unzipMember(packet, "MESSAGES.DAT");
  EXPECT_EQ(file.substr(0, 34), "Produced by Carrack 1.20 (BALLAST)");
  std::vector<QwkMessageRead> qwk = qwkMessagesOf(file);
  ASSERT_EQ(qwk.size(), 5u);
  // Packets are read in directory order: the messages are found by subject.
  std::map<std::string, QwkMessageRead> by;
  for (const auto& m : qwk) {
    by[m.field(kSubject, 25)] = m;
    // Every header carries byte 0xE1 at offset 122 and '*' as its last byte, whichever packet it
    // came from.
    EXPECT_EQ(uint8_t(m.header[122]), 0xE1);
    EXPECT_EQ(m.header[127], '*');
  }
  ASSERT_EQ(by.size(), 5u);
  // The logical number restarts with each input packet, as beginPacket resets it: a.pkt gives 1 to
  // 3 and b.pkt 1 to 2.
  EXPECT_EQ(by["First"].logicalNumber(), 1);
  EXPECT_EQ(by["Weekday"].logicalNumber(), 2);
  EXPECT_EQ(by["Third"].logicalNumber(), 3);
  EXPECT_EQ(by["B1"].logicalNumber(), 1);
  EXPECT_EQ(by["Netmail"].logicalNumber(), 2);
  // Numbered through the run, for readers that need a number.
  std::vector<std::string> numbers;
  for (const auto& m : qwk) numbers.push_back(m.field(kNumber, 7));
  // Message numbers come from the thread store in write order and run through both packets,
  // starting at 1 in a fresh home.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(by["First"].conference(), 3);
  EXPECT_EQ(by["Third"].conference(), 5);
  EXPECT_EQ(by["Netmail"].conference(), 9);
  const QwkMessageRead& f = by["First"];
  EXPECT_EQ(f.header[0], '*');
  EXPECT_EQ(by["Third"].header[0], ' ');
  EXPECT_EQ(f.field(kTo, 25), "A To-Name Of Thirty-Six C");
  EXPECT_EQ(f.field(kFrom, 25), "Joe Sender");
  EXPECT_EQ(f.body.substr(0, 9), "Body one\xE3");
  EXPECT_EQ(by["Weekday"].field(kDate, 8), "08-15-93");
  EXPECT_EQ(by["Weekday"].field(kTime, 5), "09:30");  // its own time, not "93 09"
  std::vector<std::string> control = crlfLines(unzipMember(packet, "CONTROL.DAT"));
  ASSERT_GT(control.size(), 10u);
  // control[9] holds the total for the run, 5, summed over both packets.
  EXPECT_EQ(control[9], "5");
  std::vector<std::string> log = logTexts(dir.path());
  // The log has one total per packet: 3 for a.pkt and 2 for b.pkt.
  EXPECT_TRUE(hasLine(log, "= Total messages processed: 3"));
  EXPECT_TRUE(hasLine(log, "= Total messages processed: 2"));
  EXPECT_EQ(log.back(), "* BALLAST stopped processing: HOST");
}

// Messages of a tag without an area and netmail go to the lost-mail and
// netmail conferences: CONTROL.DAT lists them after the area records, named
// for what they are, so readers show them; only those the run wrote into,
// and none whose number an area record has.
TEST(Ballast, ControlFileListsTheLostMailAndNetmailConferencesWrittenInto) {
  // lost is the conference set for lost mail; the third case sets it to 5, which FIDO.TWO already
  // has, so no extra record is listed.
  struct Case {
    const char* name;
    std::vector<PackedMessageFixture> messages;
    uint16_t lost;
    std::vector<std::string> listed;  // after the count line
  } cases[] = {
      {"areas only", {echoMessage("FIDO.ONE", "Here")}, 7, {"3", "FIDO.ONE", "5", "FIDO.TWO"}},
      {"lost and netmail",
       {echoMessage("NO.SUCH.AREA", "Lost"), echoMessage("", "Private"), echoMessage("FIDO.ONE", "Here")},
       7,
       {"3", "FIDO.ONE", "5", "FIDO.TWO", "7", "Lost mail (no area)", "9", "NetMail"}},
      {"lost mail into an area's conference", {echoMessage("NO.SUCH.AREA", "Lost")}, 5,
       {"3", "FIDO.ONE", "5", "FIDO.TWO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HomeSetup home = packetHome();
    home.lostMsgsConf = c.lost;
    writeHome(dir.path(), home);
    writePacketFile(dir / "INBOUND/a.pkt", c.messages);
    RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> control = crlfLines(unzipMember(dir / "QWK/HOST.QWK", "CONTROL.DAT"));
    ASSERT_GT(control.size(), 11u);
    // The count line holds the number of conferences listed minus one: four entries are two
    // conferences, giving 1, and eight give 3.
    EXPECT_EQ(control[10], std::to_string(c.listed.size() / 2 - 1));
    EXPECT_EQ(std::vector<std::string>(control.begin() + 11, control.begin() + 11 + long(c.listed.size())), c.listed);
    // WELCOME comes right after the last conference record, so nothing stray sits between them.
    EXPECT_EQ(control[11 + c.listed.size()], "WELCOME");
  }
}

TEST(Ballast, APacketNotYetFetchedIsNeverReplaced) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  for (const char* name : {"First", "Second", "Third"}) {
    writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", name)});
    RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // Each run finds HOST.QWK unfetched and takes the next free name, QW1 and then QW2, leaving each
  // earlier packet as it was.
  EXPECT_EQ(listDir(dir / "QWK"), (std::vector<std::string>{"HOST.QW1", "HOST.QW2", "HOST.QWK"}));
  EXPECT_EQ(subjectsOf(qwkOf(dir / "QWK/HOST.QWK")), std::vector<std::string>{"First"});
  EXPECT_EQ(subjectsOf(qwkOf(dir / "QWK/HOST.QW1")), std::vector<std::string>{"Second"});
  EXPECT_EQ(subjectsOf(qwkOf(dir / "QWK/HOST.QW2")), std::vector<std::string>{"Third"});
}

TEST(Ballast, NoPacketMakesNoQwkPacketAndLeavesNoWorkFile) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // With no packets there is no QWK packet, and the staged work directory is removed too.
  EXPECT_EQ(listDir(dir / "QWK"), std::vector<std::string>{});
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}

TEST(Ballast, NoCompressLeavesTheWorkFilesAndTheNextRunAppendsAndIndexesOnce) {
  TempDir dir;
  HomeSetup home = packetHome();
  home.qwkeLines = 1;
  writeHome(dir.path(), home);
  writePacketFile(dir / "WORK/a.pkt", {echoMessage("FIDO.ONE", "One"), echoMessage("FIDO.TWO", "Two")});
  RunResult r = runProgram("ballast", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // With /NS the input is read from WORK and the output stays there unpacked, with nothing in QWK.
  EXPECT_EQ(listDir(dir / "WORK"), (std::vector<std::string>{"003.NDX", "005.NDX", "CONTROL.DAT", "MESSAGES.DAT"}));
  // The index grows by five bytes per message: one FIDO.ONE message gives 5.
  EXPECT_EQ(readFile(dir / "WORK/003.NDX").size(), 5u);
  EXPECT_EQ(listDir(dir / "QWK"), std::vector<std::string>{});
  // The next /NS run appends to MESSAGES.DAT and makes the indexes afresh.
  writePacketFile(dir / "WORK/b.pkt", {echoMessage("FIDO.ONE", "Three")});
  RunResult again = runProgram("ballast", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(subjectsOf(qwkMessagesOf(readFile(dir / "WORK/MESSAGES.DAT"))),
            (std::vector<std::string>{"One", "Two", "Three"}));
  // The indexes are made again over the whole file: two FIDO.ONE messages give 10 bytes, not 5
  // added to 10.
  EXPECT_EQ(readFile(dir / "WORK/003.NDX").size(), 10u);
  // A packing run packs only what it made: the work directory is shared by
  // every host of the home, and what a /NS run left there is the sysop's.
  const std::string left = readFile(dir / "WORK/MESSAGES.DAT");
  writePacketFile(dir / "INBOUND/c.pkt", {echoMessage("FIDO.ONE", "Four")});
  RunResult next = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(next.exitCode, 0) << next.output;
  EXPECT_EQ(subjectsOf(qwkOf(dir / "QWK/HOST.QWK")), std::vector<std::string>{"Four"});
  EXPECT_EQ(unzipMember(dir / "QWK/HOST.QWK", "003.NDX").size(), 5u);
  // The /IN run writes its own MESSAGES.DAT in its stage, so the /NS file stays unchanged byte for
  // byte.
  EXPECT_EQ(readFile(dir / "WORK/MESSAGES.DAT"), left);
  EXPECT_EQ(listDir(dir / "WORK"), (std::vector<std::string>{"003.NDX", "005.NDX", "CONTROL.DAT", "MESSAGES.DAT"}));
}

TEST(Ballast, NoCompressWithoutPacketsSaysSo) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  RunResult r = runProgram("ballast", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  std::vector<std::string> log = logTexts(dir.path());
  // The line before the closing stop line carries the notice.
  EXPECT_EQ(log.end()[-2], "! - No mail packets found!");
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}

TEST(BallastBadInput, HostilePacketsAndBundles) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // 2000 bytes of 0x01 are no packet: the file is renamed to .bad and the run ends with 1.
  writeFile(dir / "INBOUND/noise.pkt", std::string(2000, '\x01'));
  // A whole packet with its last 8 bytes cut off: both its messages still come through.
  std::string cut = packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Whole"), echoMessage("FIDO.ONE", "Cut")});
  writeFile(dir / "INBOUND/cut.pkt", cut.substr(0, cut.size() - 8));
  // A file name holding shell characters is handled as a plain name, and its message is packed
  // like any other.
  writePacketFile(dir / "INBOUND/-rf;rm -rf ~.pkt", {echoMessage("FIDO.TWO", "Shell")});
  // A bundle with no packet inside stays in INBOUND and is named in the log.
  ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.fr0", {{"notes.txt", "nothing"}}));
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  // The noise ends inside a message's head: set aside, the rest packed.
  ASSERT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> subjects = subjectsOf(qwkOf(dir / "QWK/HOST.QWK"));
  for (const char* s : {"Whole", "Cut", "Shell"}) EXPECT_EQ(std::count(subjects.begin(), subjects.end(), s), 1) << s;
  EXPECT_EQ(listDir(dir / "INBOUND"), (std::vector<std::string>{"0000ffff.fr0", "noise.bad"}));
  EXPECT_TRUE(hasLine(logTexts(dir.path()), "! Mail packets not found in: INBOUND/0000ffff.fr0"));
}

// Every message once over the QWK packets made, nothing left behind.
void expectEachOnce(const std::string& home, int count) {
  std::map<std::string, int> seen;
  for (const std::string& name : listDir(home + "/QWK")) {
    for (const std::string& s : subjectsOf(qwkOf(home + "/QWK/" + name))) ++seen[s];
  }
  // Packets the user has fetched (and the door removed) count too.
  if (pathExists(home + "/FETCHED")) {
    for (const std::string& name : listDir(home + "/FETCHED")) {
      for (const std::string& s : subjectsOf(qwkOf(home + "/FETCHED/" + name))) ++seen[s];
    }
  }
  // Beyond counting, every input must be gone from INBOUND.
  expectManyOnce(seen, count);
  EXPECT_EQ(listDir(home + "/INBOUND"), std::vector<std::string>{});
}

TEST(BallastSafety, KilledAtRandomInstantsThenRerunPacksEveryMessageOnce) {
  constexpr int kCount = 3000;
  // Each home left by a kill and its rerun must hold every one of the 3000 messages once.
  killOnManyPackets("ballast", {"HOST", "/IN"}, kCount, [&](const std::string& home) { expectEachOnce(home, kCount); });
}

TEST(BallastSafety, StoppedAtEachCommitStepThenRerunPacksEveryMessageOnce) {
  constexpr int kCount = 300;
  TempDir scratch(false);
  const std::string pristine = manyPacketsHome(scratch.path(), kCount);
  // With fetched true the QWK packets are moved out before the rerun, as a user taking them would
  // do; names starting with a dot, such as the commit's temporaries, stay behind.
  for (bool fetched : {false, true}) {
    SCOPED_TRACE(fetched ? "the user fetches the QWK packet before the rerun" : "the QWK packet stays");
    auto report = killAtCommitSteps(
        "ballast", {"HOST", "/IN"}, pristine, scratch.path(), kCommitSteps,
        [&](const std::string& home) {
          if (!fetched) return;
          makeDirs(home + "/FETCHED");
          for (const std::string& name : listDir(home + "/QWK")) {
            if (name[0] != '.') fs::rename(home + "/QWK/" + name, home + "/FETCHED/" + name);
          }
        },
        [&](const std::string& home) {
          expectEachOnce(home, kCount);
          // After a finished rerun WORK must be empty: the stage is removed once the packet is in
          // place.
          EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
        });
    std::cout << "ballast" << (fetched ? ", QWK fetched" : "") << ": " << report.kills << " kills at commit steps\n";
  }
}

TEST(BallastSafety, AShortWriteStopsWithItsLineKeepsThePacketsAndTheRerunPacksEachOnce) {
  constexpr int kCount = 600;
  TempDir dir(false);
  writeHome(dir.path(), packetHome());
  writeManyPackets(dir.path(), kCount);
  RunOptions full;
  // A 200 KiB file size limit makes the MESSAGES.DAT writes fail partway through the 600 messages.
  full.fileSizeLimit = 200 * 1024;
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  // The sink's write-failure line comes just before the closing stop line.
  EXPECT_EQ(log.end()[-2], "! PMSGS - Write error!!  Your hard drive may be full") << r.output;
  // The file layer's line names the file it could not write.
  EXPECT_EQ(r.output.find("on file []"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("MESSAGES.DAT] during [WRITE]"), std::string::npos) << r.output;
  // Nothing reaches QWK, and both a loose packet and a bundle stay for the rerun.
  EXPECT_EQ(listDir(dir / "QWK"), std::vector<std::string>{});
  EXPECT_TRUE(pathExists(dir / "INBOUND/three.pkt"));
  EXPECT_TRUE(pathExists(dir / "INBOUND/0000ffff.mo0"));
  RunResult rerun = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  expectEachOnce(dir.path(), kCount);
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}

TEST(BallastSafety, AFailedPackingEndsNonzeroAndKeepsThePacketsForTheNextRun) {
  TempDir dir;
  HomeSetup setup = packetHome();
  // capstan set to /bin/false, which exits nonzero, so the packing fails.
  setup.capstan = "/bin/false";
  writeHome(dir.path(), setup);
  // What an earlier /NS run left waits in MESSAGES.DAT.
  writePacketFile(dir / "WORK/early.pkt", {echoMessage("FIDO.TWO", "Earlier")});
  ASSERT_EQ(runProgram("ballast", {"HOST", "/NS"}, dir.path()).exitCode, 0);
  std::string earlier = readFile(dir / "WORK/MESSAGES.DAT");
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "Waits")});
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(hasLine(logTexts(dir.path()), "! Error occured while compressing .QWK"));
  // The failed run wrote only in its own stage, leaving the /NS run's file untouched.
  EXPECT_EQ(readFile(dir / "WORK/MESSAGES.DAT"), earlier);
  EXPECT_TRUE(pathExists(dir / "INBOUND/a.pkt"));
  EXPECT_EQ(listDir(dir / "QWK"), std::vector<std::string>{});
  // With a working archiver the next run packs its packets once; the /NS
  // run's MESSAGES.DAT stays the sysop's.
  writeHome(dir.path(), packetHome());
  RunResult rerun = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  EXPECT_EQ(subjectsOf(qwkOf(dir / "QWK/HOST.QWK")), std::vector<std::string>{"Waits"});
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(readFile(dir / "WORK/MESSAGES.DAT"), earlier);
}

TEST(BallastSafety, ASecondRunForTheHostStopsAtOnce) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "One")});
  HostLockElsewhere held("HOST");  // a run under way
  ASSERT_TRUE(held.ok());
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(hasLine(logTexts(dir.path()), "! LOCK - HOST is being processed by another run"));
  // The locked-out run touches neither the input nor the QWK directory.
  EXPECT_TRUE(pathExists(dir / "INBOUND/a.pkt"));
  EXPECT_EQ(listDir(dir / "QWK"), std::vector<std::string>{});
}

// The same through BALLAST: a resent packet adds nothing to the next QWK
// packet.
TEST(Ballast, AResentPacketImportsNothingTwice) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  const std::vector<PackedMessageFixture> messages = {echoMessage("FIDO.ONE", "One"), echoMessage("FIDO.TWO", "Two")};
  writePacketFile(dir / "INBOUND/a.pkt", messages);
  ASSERT_EQ(runProgram("ballast", {"HOST", "/IN"}, dir.path()).exitCode, 0);
  // The same messages under another file name: the duplicates remembered from the first run skip
  // both.
  writePacketFile(dir / "INBOUND/b.pkt", messages);
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(subjectsOf(qwkOf(dir / "QWK/HOST.QWK")), (std::vector<std::string>{"One", "Two"}));
  // With nothing new there is no output, so no HOST.QW1 is made and the inputs are still consumed.
  EXPECT_FALSE(pathExists(dir / "QWK/HOST.QW1"));
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_TRUE(hasLine(logTexts(dir.path()), "= Duplicates skipped: 2")) << r.output;
}


// A full disk in each directory BALLAST writes: the run stops with a line
// naming the file, every packet and bundle stays in INBOUND/, and once
// there is room the rerun packs every message once, WORK/ left empty.
TEST(BallastSafety, AFullDiskInEachDirectoryThenRoom) {
  constexpr int kCount = 300;
  // Each case fills one place: WORK, QWK, the home itself where the log write stops the run, and
  // the home with the log kept elsewhere so that the thread store write fails first.
  const FullDiskCase cases[] = {
      {"WORK", false, "Cannot write one\\.pkt: No space left on device"},
      {"QWK", false, "Cannot write archive QWK/\\.carrack-commit-HOST\\.BAL\\.tmp"},
      {"", false, "Runtime error: No space left on device \\(CARRACK\\.LOG\\)", 28},
      {"", true, "Unable to write HOST\\.THR: No space left on device"},
  };
  TempDir scratch(false);
  const std::string pristine = manyPacketsHome(scratch.path(), kCount);
  // After each failure every packet and bundle from the pristine home must still be in INBOUND.
  auto stopped = [&](const std::string& home) {
    EXPECT_EQ(listDir(home + "/INBOUND"), listDir(pristine + "/INBOUND"));
  };
  auto verify = [&](const std::string& home) {
    expectEachOnce(home, kCount);
    EXPECT_EQ(listDir(home + "/WORK"), std::vector<std::string>{});
  };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("full: " + (c.dir.empty() ? std::string(c.logElsewhere ? "the home, its log elsewhere" : "the home")
                                           : c.dir));
    if (!fullDiskThenRoom("ballast", {"HOST", "/IN"}, pristine, scratch.path(), c, stopped, verify)) {
      GTEST_SKIP() << "no right to mount a small file system";
    }
    // Every case starts from the same pristine home; stop after the first failing case so later
    // ones add no noise.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace carrack
