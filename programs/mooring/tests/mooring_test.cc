// MOORING on the real executable: where packets are found (bundles of each
// weekday, loose packets, the zone directory, /FSPEC:, /NS), how messages
// reach their conferences, the REP header, hostile packets and bundles,
// and what survives a kill or a full disk.
#include "programs/mooring/mooring.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "gate/packetpass.h"
#include "testing/carrackhome.h"
#include "testing/heldlock.h"
#include "testing/killtest.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// Offsets of the fields in each message's 128-byte QWK header, as the tests below read them:
// status byte at 0, message number at 1 (7 characters), date at 8 (8), time at 16 (5), and the to,
// from and subject names at 21, 46 and 71 (25 characters each).
constexpr size_t kStatus = 0, kNumber = 1, kDate = 8, kTime = 16, kTo = 21, kFrom = 46, kSubject = 71;

// Every test here runs the host HOST, so the REP packet is always REP/HOST.REP and the message
// file inside it is always HOST.MSG.
std::vector<QwkMessageRead> repOf(const std::string& home) {
  return qwkMessagesOf(unzipMember(home + "/REP/HOST.REP", "HOST.MSG"));
}

// Given only the host and no /IN or /OUT, the program prints its usage and exits with 1. No
// CARRACK.LOG is created, so the argument check runs before any logging starts.
TEST(Mooring, FewerThanTwoArgumentsShowTheUsageAndEndWithOne) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  RunResult r = runProgram("mooring", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("  MOORING BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" /FSPEC:ArcSpec;PktSpec = See CARRACK.DOC (Default = *;*.PKT)"), std::string::npos);
  EXPECT_FALSE(pathExists(dir / "CARRACK.LOG"));
}

// parseFileSpecs splits the switch text at ";" into the archive spec and the packet spec. The
// archive spec keeps only the text up to and including its first "."; if it has no ".", one is
// added. The packet spec is kept to 13 characters: "ABCDEFGHIJKLMNOP" becomes "ABCDEFGHIJKLM".
TEST(Mooring, FileSpecsAreParsedAsTheSwitchGivesThem) {
  struct Case {
    const char* argument;
    const char* arc;
    const char* pkt;
  } cases[] = {
      {"/FSPEC:*.A*;*.P*", "*.", "*.P*"},            // cut after its first "."
      {"/FSPEC:0000FFFF;*.PKT", "0000FFFF.", "*.PKT"},  // "." appended
      {"/FSPEC:C:\\IN\\*.X;ABCDEFGHIJKLMNOP", "C:\\IN\\*.", "ABCDEFGHIJKLM"},
      {"/FSPEC:;*.P", "*.", "*.PKT"},  // ";" too early: ignored
      {"/FSPEC:*", "*.", "*.PKT"},     // no ";": ignored
  };
  for (const Case& c : cases) {
    // A fresh FileSpecs for each case, so the "*." and "*.PKT" expected for an ignored switch are
    // the struct's own defaults. An ignored switch is one with ";" first or with no ";" at all.
    FileSpecs specs;
    parseFileSpecs(c.argument, specs);
    EXPECT_EQ(specs.arcSpec, c.arc) << c.argument;
    EXPECT_EQ(specs.pktSpec, c.pkt) << c.argument;
  }
}

// Five messages in one packet. Two are for FIDO.ONE (conference 3) and one is for FIDO.TWO (5).
// The unknown area goes to conference 7 and the netmail with no area to 9. The REP keeps the order
// of the packet.
TEST(Mooring, MessagesReachTheirConferencesWithTheHeaderOfAReply) {
  TempDir dir;
  HomeSetup setup = packetHome();
  setup.qwkeLines = 1;  // the bodies as the QWK layout alone gives them
  writeHome(dir.path(), setup);
  PackedMessageFixture first = echoMessage("FIDO.ONE", "First", "Line one\r\nLine two\r");
  first.attribute = 1;  // private
  first.toName = "A To-Name Of Thirty-Six Characters!!";
  first.fromName = "Joe Sender";
  PackedMessageFixture second = echoMessage("FIDO.ONE", "Thirty characters of subject!!");
  second.dateTime = "Sun 15 Aug 93 09:30";
  PackedMessageFixture third = echoMessage("FIDO.TWO", "Third");
  third.dateTime = "15 Aug 93  9:30:00";
  PackedMessageFixture lost = echoMessage("NO.SUCH.AREA", "Lost");
  PackedMessageFixture netmail = echoMessage("", "Netmail");
  writePacketFile(dir / "INBOUND/00000001.PKT", {first, second, third, lost, netmail});

  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(pathExists(dir / "INBOUND/00000001.PKT"));
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  std::string file = unzipMember(dir / "REP/HOST.REP", "HOST.MSG");
  // The first 128-byte block of the REP message file holds only the host name, padded with spaces.
  EXPECT_EQ(file.substr(0, 128), "HOST" + std::string(124, ' '));
  std::vector<QwkMessageRead> rep = qwkMessagesOf(file);
  ASSERT_EQ(rep.size(), 5u);
  std::vector<uint16_t> conferences;
  for (const auto& m : rep) conferences.push_back(m.conference());
  EXPECT_EQ(conferences, (std::vector<uint16_t>{3, 3, 5, 7, 9}));
  // In a reply, the message-number field carries the conference number as text, not a running
  // count.
  EXPECT_EQ(rep[0].field(kNumber, 7), "3");
  EXPECT_EQ(rep[3].field(kNumber, 7), "7");
  // Attribute bit 1 (private) gives status '*'; a message without it gets ' '.
  EXPECT_EQ(rep[0].header[kStatus], '*');
  EXPECT_EQ(rep[1].header[kStatus], ' ');
  // Names longer than 25 characters are cut to fit the field: the 36-character to-name keeps its
  // first 25.
  EXPECT_EQ(rep[0].field(kTo, 25), "A To-Name Of Thirty-Six C");
  EXPECT_EQ(rep[0].field(kFrom, 25), "Joe Sender");
  // The first message keeps echoMessage's default date-time. It becomes month-day-year and
  // hours:minutes.
  EXPECT_EQ(rep[0].field(kDate, 8), "03-07-93");
  EXPECT_EQ(rep[0].field(kTime, 5), "14:05");
  // The weekday layout: its own hours and minutes, not characters 12 to 16.
  EXPECT_EQ(rep[1].field(kDate, 8), "08-15-93");
  EXPECT_EQ(rep[1].field(kTime, 5), "09:30");
  // The plain "15 Aug 93  9:30:00" layout also gives "09:30": a one-digit hour is padded with a
  // zero.
  EXPECT_EQ(rep[2].field(kTime, 5), "09:30");
  EXPECT_EQ(rep[1].field(kSubject, 25), "Thirty characters of subj");
  // A subject longer than 25 characters is also carried in full on a first body line. That line is
  // 0xFF, "@SUBJECT:", the subject padded to 60 characters, "N" and the 0xE3 line end. For this
  // 30-character subject that is 1 + 9 + 30 + 30 + 1 + 1 = 72 bytes.
  EXPECT_EQ(rep[1].body.substr(0, 72),
            "\xFF@SUBJECT:" + std::string("Thirty characters of subject!!") + std::string(30, ' ') + "N\xE3");
  // A subject that fits in 25 characters gets no such line.
  EXPECT_EQ(rep[0].body.find("\xFF@SUBJECT:"), std::string::npos);
  // Each CR becomes the QWK line end 0xE3. The LF after a CR is dropped, so "Line one\r\nLine
  // two\r" gives exactly two lines.
  EXPECT_EQ(rep[0].body.substr(0, 18), "Line one\xE3Line two\xE3");
  for (const auto& m : rep) {
    // Every REP message gets the same fixed bytes: 0xE1 at 122, logical number 0, and '*' at 127.
    EXPECT_EQ(uint8_t(m.header[122]), 0xE1);
    EXPECT_EQ(m.logicalNumber(), 0);
    EXPECT_EQ(m.header[127], '*');
    EXPECT_EQ(m.field(96, 12), "");  // password
    EXPECT_EQ(m.field(108, 8), "");  // reference number
  }
  // The netmail's first line is no part of its text.
  EXPECT_EQ(rep[4].body.find("Dear sysop"), std::string::npos);
  EXPECT_NE(rep[4].body.find("Local BBS - local.example.org"), std::string::npos);

  // The log gives a count for each area, a line for each area with no conference, a packet total,
  // and a last line naming the host.
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "+ 2 messages processed for AREA:FIDO.ONE")) << r.output;
  EXPECT_TRUE(hasLine(log, "! Unable to locate conference number for: NO.SUCH.AREA"));
  EXPECT_TRUE(hasLine(log, "= Total messages processed: 5"));
  EXPECT_EQ(log.back(), "* MOORING stopped processing: HOST");
}

// Seven bundles named by weekday, plus loose packets, in the inbound directory and in INBOUND.001.
// Messages come out with the bundles first, Sunday to Saturday, whatever order the files were
// written in. Then come the loose packets, then the same again for INBOUND.001.
TEST(Mooring, BundlesOfEachWeekdayThenLoosePacketsThenTheZoneDirectory) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  const char* days[] = {"SA", "FR", "TH", "WE", "TU", "MO", "SU"};  // made in the wrong order
  for (const char* day : days) {
    // Lower-case bundle extensions: the weekday names must match without regard to letter case.
    std::string bundle = dir / ("INBOUND/0000ffff." + std::string(day) + "0");
    ASSERT_TRUE(zipBundle(bundle, {{std::string("b") + day + ".pkt",
                                    packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", day)})}}));
  }
  writePacketFile(dir / "INBOUND/loose.pkt", {echoMessage("FIDO.TWO", "Loose")});
  makeDirs(dir / "INBOUND.001");
  ASSERT_TRUE(zipBundle(dir / "INBOUND.001/0000ffff.we1",
                        {{"zone.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Zone bundle")})}}));
  writePacketFile(dir / "INBOUND.001/zoneloose.pkt", {echoMessage("FIDO.ONE", "Zone loose")});

  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(subjectsOf(repOf(dir.path())), (std::vector<std::string>{"SU", "MO", "TU", "WE", "TH", "FR", "SA", "Loose",
                                                                    "Zone bundle", "Zone loose"}));
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_EQ(listDir(dir / "INBOUND.001"), std::vector<std::string>{});
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  std::vector<std::string> log = logTexts(dir.path());
  // Each packet, loose or bundled, logs its own total, so ten single-message packets give ten
  // totals of 1.
  EXPECT_EQ(std::count(log.begin(), log.end(), "= Total messages processed: 1"), 10);
}

TEST(Mooring, OutLooksInTheOutboundDirectoryAndFileSpecsChooseTheNames) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  writePacketFile(dir / "OUTBOUND/mail.p01", {echoMessage("FIDO.ONE", "Named p01")});
  writePacketFile(dir / "OUTBOUND/mail.xyz", {echoMessage("FIDO.ONE", "Not matched")});
  ASSERT_TRUE(zipBundle(dir / "OUTBOUND/0000ffff.mo3",
                        {{"in.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Bundled")})}}));
  writePacketFile(dir / "INBOUND/inbound.pkt", {echoMessage("FIDO.ONE", "Inbound")});
  // With /OUT only OUTBOUND is scanned and INBOUND stays untouched. The archive spec "*." matches
  // the .mo3 bundle, and "*.P*" matches mail.p01 but not mail.xyz, which is left in place.
  RunResult r = runProgram("mooring", {"HOST", "/OUT", "/FSPEC:*.A*;*.P*"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The bundle is read before the loose packet, as with /IN.
  EXPECT_EQ(subjectsOf(repOf(dir.path())), (std::vector<std::string>{"Bundled", "Named p01"}));
  EXPECT_EQ(listDir(dir / "OUTBOUND"), std::vector<std::string>{"mail.xyz"});
  EXPECT_TRUE(pathExists(dir / "INBOUND/inbound.pkt"));
}

TEST(Mooring, TwoPacketsEachReportTheirTotalsAndAnEarlierRepPacketSurvives) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // A REP packet from an earlier run, built by hand. It holds the host block and one message
  // header whose block count at 116 is 1, meaning a header with no body.
  makeDirs(dir / ".earlier");
  std::string earlier = "HOST" + std::string(124, ' ');
  std::string header(128, ' ');
  header.replace(71, 7, "Earlier");
  header.replace(116, 6, "1     ");
  earlier += header;
  writeFile(dir / ".earlier/HOST.MSG", earlier);
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", dir / "REP/HOST.REP", dir / ".earlier/HOST.MSG"}, dir.path())
                .exitCode,
            0);
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "A1"), echoMessage("FIDO.TWO", "A2")});
  writePacketFile(dir / "INBOUND/b.pkt", {echoMessage("FIDO.TWO", "B1")});
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> subjects = subjectsOf(repOf(dir.path()));
  ASSERT_EQ(subjects.size(), 4u);
  // New messages are appended after those already in the REP packet, not written over them.
  EXPECT_EQ(subjects[0], "Earlier");
  std::vector<std::string> log = logTexts(dir.path());
  // Two packets give two totals, 2 and 1: the count starts again for each packet.
  EXPECT_EQ(std::count(log.begin(), log.end(), "= Total messages processed: 2"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "= Total messages processed: 1"), 1);
}

TEST(Mooring, MessagesOfSkippedConferencesWriteNothingAndTheFileOfBlockOneGoes) {
  TempDir dir;
  HomeSetup setup = packetHome();
  // Conference 65535 for lost mail means such messages are dropped, not converted.
  setup.lostMsgsConf = 65535;
  writeHome(dir.path(), setup);
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("UNKNOWN", "One"), echoMessage("UNKNOWN", "Two")});
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Only the host block was written, so no REP packet is made and the message file is removed from
  // WORK. The packet is still deleted, since every message in it was dealt with.
  EXPECT_FALSE(pathExists(dir / "REP/HOST.REP"));
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  EXPECT_FALSE(pathExists(dir / "INBOUND/a.pkt"));
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "! Unable to locate conference number for: UNKNOWN"));
  EXPECT_TRUE(hasLine(log, "+ 0 messages processed for AREA:UNKNOWN"));
  EXPECT_TRUE(hasLine(log, "! 2 messages not converted for AREA:UNKNOWN: conference 65535 skips them"));
}

TEST(Mooring, NoCompressReadsTheWorkDirectoryAndLeavesTheRepMessageFile) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // /NS with nothing waiting still exits with 0. It logs that no packets were found, as the
  // second-to-last log line.
  RunResult none = runProgram("mooring", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(none.exitCode, 0);
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_EQ(log.end()[-2], "! - No mail packets found!");
  writePacketFile(dir / "WORK/a.pkt", {echoMessage("FIDO.ONE", "Work")});
  writePacketFile(dir / "INBOUND/b.pkt", {echoMessage("FIDO.ONE", "Inbound")});
  // /NS reads packets from WORK only, ignores INBOUND, and leaves the result as an uncompressed
  // WORK/HOST.MSG with no REP archive.
  RunResult r = runProgram("mooring", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(subjectsOf(qwkMessagesOf(readFile(dir / "WORK/HOST.MSG"))), std::vector<std::string>{"Work"});
  EXPECT_FALSE(pathExists(dir / "WORK/a.pkt"));
  EXPECT_TRUE(pathExists(dir / "INBOUND/b.pkt"));
  EXPECT_FALSE(pathExists(dir / "REP/HOST.REP"));
}

// Packets from outside: each gives its defined line and exit code, and
// nothing is deleted before what was made of it is in place.
TEST(MooringBadInput, HostilePacketsAreReadAsFarAsTheyGo) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // Shorter than a packet header: this file is renamed .bad, not read.
  writeFile(dir / "INBOUND/short.pkt", "not a packet");
  writeFile(dir / "INBOUND/noise.pkt", std::string(3000, '\x17'));
  std::string cut = packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Whole"), echoMessage("FIDO.ONE", "Cut")});
  // The last 8 bytes are cut off, yet both messages still come through once each: a message cut
  // short inside its text is still taken.
  writeFile(dir / "INBOUND/cut.pkt", cut.substr(0, cut.size() - 8));
  PackedMessageFixture noNul = echoMessage("FIDO.TWO", "No NUL", "Text without its end\r");
  noNul.withNul = false;
  writeFile(dir / "INBOUND/nonul.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, {noNul}, false));
  // A 60-character area name, and to-name and subject far past their fields. The log line names
  // the area cut to 25 characters, and the subject field keeps 25 'S'.
  PackedMessageFixture longArea = echoMessage(std::string(60, 'X'), "Long area");
  longArea.toName = std::string(300, 'T');
  longArea.subject = std::string(500, 'S');
  writePacketFile(dir / "INBOUND/long.pkt", {longArea});
  std::string huge;
  // About 2000 lines, too many for one QWK message. The text is cut, with a log line, and the body
  // stays within 65536 bytes.
  for (int i = 0; i < 2000; ++i) huge += "A line of a very long message, number " + std::to_string(i) + "\r";
  writePacketFile(dir / "INBOUND/huge.pkt", {echoMessage("FIDO.TWO", "Huge", huge)});
  // A file name holding shell command syntax. It must reach the reader and the archiver as a plain
  // name; the PWNED files show whether any command ran.
  writePacketFile(dir / "INBOUND/$(touch PWNED);`touch PWNED2`.pkt", {echoMessage("FIDO.ONE", "Shell")});
  // A bundle name the archiver is given: one word, never a shell text.
  ASSERT_TRUE(zipBundle(dir / "INBOUND/-x $(touch PWNED3);.we0",
                        {{"b.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Shell bundle")})}}));
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  // The two that end inside their header are set aside, the rest read.
  ASSERT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> subjects = subjectsOf(repOf(dir.path()));
  for (const char* s : {"Whole", "Cut", "No NUL", "Shell", "Shell bundle"}) {
    EXPECT_EQ(std::count(subjects.begin(), subjects.end(), s), 1) << s;
  }
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), std::string(25, 'S')), 1);
  EXPECT_FALSE(pathExists(dir / "PWNED"));
  EXPECT_FALSE(pathExists(dir / "PWNED2"));
  EXPECT_FALSE(pathExists(dir / "PWNED3"));
  // Everything read is deleted, and only the set-aside packets remain, under their .bad names.
  EXPECT_EQ(listDir(dir / "INBOUND"), (std::vector<std::string>{"noise.bad", "short.bad"}));
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "! Unable to locate conference number for: " + std::string(25, 'X')));
  EXPECT_TRUE(hasLine(log, "! Message text cut to fit a QWK message: AREA:FIDO.TWO, from Sender, Huge"));
  std::vector<QwkMessageRead> rep = repOf(dir.path());
  for (const QwkMessageRead& m : rep) {
    if (m.field(kSubject, 25) == "Huge") {
      EXPECT_LE(m.body.size(), 65536u);
    }
  }
}

TEST(MooringBadInput, ABundleWithoutPacketsStaysAndABundleThatIsNoArchiveIsSetAside) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // A valid archive with no packet in it is logged and left in place, not renamed. The run still
  // ends with 0 and the loose packet is read.
  ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.su0", {{"readme.txt", "no packet here"}}));
  writePacketFile(dir / "INBOUND/loose.pkt", {echoMessage("FIDO.ONE", "Loose")});
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(pathExists(dir / "INBOUND/0000ffff.su0"));
  EXPECT_FALSE(pathExists(dir / "INBOUND/loose.pkt"));
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "! Mail packets not found in: INBOUND/0000ffff.su0")) << r.output;

  fs::remove(dir / "INBOUND/0000ffff.su0");
  fs::remove(dir / "REP/HOST.REP");
  ASSERT_TRUE(zipBundle(dir / "INBOUND/0000ffff.mo0",
                        {{"good.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, {echoMessage("FIDO.ONE", "Good")})}}));
  // A bundle name whose content is no archive at all. The open error is logged and the file is
  // renamed .bad with its bytes unchanged.
  writeFile(dir / "INBOUND/0000ffff.tu0", "this is no archive at all");
  // The bundle that is no archive goes aside; the good one goes through in
  // the same run, which ends with 1.
  RunResult bad = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "! Error occured on opening mail packet")) << bad.output;
  EXPECT_TRUE(hasLine(log, "! Unreadable bundle set aside: INBOUND/0000ffff.tu0 is now INBOUND/0000ffff.bad"))
      << bad.output;
  EXPECT_EQ(subjectsOf(repOf(dir.path())), std::vector<std::string>{"Good"});
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{"0000ffff.bad"});
  EXPECT_EQ(readFile(dir / "INBOUND/0000ffff.bad"), "this is no archive at all");
  // A rerun ignores the .bad file: it matches no bundle or packet spec, so the run ends with 0 and
  // the file stays.
  RunResult rerun = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{"0000ffff.bad"});
}

// Counts the subjects in the REP packet and passes the counts, with the expected number, to
// expectManyOnce. Then it checks that INBOUND is empty and names each file left in WORK as its own
// failure.
void expectEachOnce(const std::string& home, int count) {
  std::map<std::string, int> seen;
  for (const std::string& s : subjectsOf(repOf(home))) ++seen[s];
  expectManyOnce(seen, count);
  EXPECT_EQ(listDir(home + "/INBOUND"), std::vector<std::string>{});
  for (const std::string& name : listDir(home + "/WORK")) ADD_FAILURE() << "left in WORK: " << name;
}

TEST(MooringSafety, KilledAtRandomInstantsThenRerunSendsEveryMessageOnce) {
  constexpr int kCount = 3000;
  // The lambda checks a home directory after the runs, with the 3000 packets' subjects expected
  // once each.
  killOnManyPackets("mooring", {"HOST", "/IN"}, kCount, [&](const std::string& home) { expectEachOnce(home, kCount); });
}

TEST(MooringSafety, AShortWriteStopsWithItsLineKeepsThePacketsAndTheRerunSendsEachOnce) {
  constexpr int kCount = 600;
  TempDir dir(false);
  writeHome(dir.path(), packetHome());
  writeManyPackets(dir.path(), kCount);
  RunOptions full;
  // The limit lets the packets unpack but stops the REP message file from being written in full.
  full.fileSizeLimit = 200 * 1024;  // the packets unpack; the REP message file does not fit
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  // The failed write is reported as a full disk, and no REP packet is made. The packets stay in
  // INBOUND, so the rerun can convert all 600 with none lost or doubled.
  EXPECT_EQ(log.end()[-2], "! Unable to write to replies file - Disk may be full!") << r.output;
  EXPECT_FALSE(pathExists(dir / "REP/HOST.REP"));
  EXPECT_TRUE(pathExists(dir / "INBOUND/three.pkt"));
  RunResult rerun = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  expectEachOnce(dir.path(), kCount);
}

TEST(MooringSafety, ASecondRunForTheHostStopsAtOnce) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "One")});
  // Holds the host's lock as another run would. MOORING must exit with 1, log the lock line, and
  // touch no packet.
  HostLockElsewhere held("HOST");  // a run under way
  ASSERT_TRUE(held.ok());
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_TRUE(hasLine(logTexts(dir.path()), "! LOCK - HOST is being processed by another run"));
  EXPECT_TRUE(pathExists(dir / "INBOUND/a.pkt"));
}

// A host with a packet password: a packet that carries it (letter case
// aside) is read; one with another or none is renamed .bad where it lies,
// with its line, and the run ends with 1.
TEST(Mooring, PacketsWithoutTheHostsPasswordAreSetAside) {
  TempDir dir;
  HomeSetup home = packetHome();
  home.packetPassword = "Secret";
  writeHome(dir.path(), home);
  auto withPassword = [&](const std::string& name, const std::string& password, const std::string& subject) {
    writePacketFile(dir / ("INBOUND/" + name), {echoMessage("FIDO.ONE", subject)});
    std::string bytes = readFile(dir / ("INBOUND/" + name));
    // Bytes 26 to 33 of the packet header are the 8-byte packet password, padded with NULs.
    // "SECRET" matches the host's "Secret" because letter case is ignored. The padding length is 8
    // minus the password's length, so a password must be at most 8 characters.
    bytes.replace(26, 8, password + std::string(8 - password.size(), '\0'));
    writeFile(dir / ("INBOUND/" + name), bytes);
  };
  withPassword("a.pkt", "SECRET", "Right password");
  withPassword("b.pkt", "WRONG", "Wrong password");
  withPassword("c.pkt", "", "No password");
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(subjectsOf(repOf(dir.path())), std::vector<std::string>{"Right password"});
  // Wrong or missing passwords: the packet is renamed .bad in the directory where it lies.
  EXPECT_EQ(listDir(dir / "INBOUND"), (std::vector<std::string>{"b.bad", "c.bad"}));
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "! Wrong packet password - set aside as INBOUND/b.bad")) << r.output;
}

// A host that sends the same messages again in a new packet (a resend, an
// overlapping scan): what the dupe base remembers is skipped with a line
// and counted, whether the message has a MSGID or not; a new one in the
// same packet is taken.
TEST(Mooring, AResentPacketImportsNothingTwice) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // The message with a MSGID kludge, its 0x01 line before the text. The second message has none,
  // so its duplicate check must work without one.
  PackedMessageFixture withId = echoMessage("FIDO.ONE", "With MSGID", "\x01MSGID: 1:2/4 00000001\rHello\r");
  PackedMessageFixture without = echoMessage("FIDO.TWO", "Without MSGID", "Hello there\r");
  writePacketFile(dir / "INBOUND/a.pkt", {withId, without});
  ASSERT_EQ(runProgram("mooring", {"HOST", "/IN"}, dir.path()).exitCode, 0);
  EXPECT_EQ(subjectsOf(repOf(dir.path())), (std::vector<std::string>{"With MSGID", "Without MSGID"}));
  // The host fetched its REP packet; the tosser sends the same again with
  // one new message, in another packet.
  std::filesystem::remove(dir / "REP/HOST.REP");
  // The resend mixes both earlier messages with one new message. Only the new one reaches the REP
  // packet, and each skipped message gets its own line plus the total at the end.
  writePacketFile(dir / "INBOUND/b.pkt", {without, echoMessage("FIDO.ONE", "New one"), withId});
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(subjectsOf(repOf(dir.path())), std::vector<std::string>{"New one"});
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_TRUE(hasLine(log, "! Duplicate message skipped: AREA:FIDO.TWO, from Sender, Without MSGID")) << r.output;
  EXPECT_TRUE(hasLine(log, "! Duplicate message skipped: AREA:FIDO.ONE, from Sender, With MSGID")) << r.output;
  EXPECT_TRUE(hasLine(log, "= Duplicates skipped: 2")) << r.output;
}

}  // namespace
}  // namespace carrack
