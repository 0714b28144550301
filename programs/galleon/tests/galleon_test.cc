// GALLEON on the real executable: renumbering both ways, the tagline rules,
// name translation, /MULTI, existing replies, damaged packets, and what
// survives a kill or a full disk.
#include "programs/galleon/galleon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>

#include "gate/qwkbody.h"
#include "testing/carrackhome.h"
#include "testing/killtest.h"
#include "testing/smalldisk.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// The tagline every /IN body is expected to end with, wrapped by qwkTaglineText; the first test
// rebuilds a whole tagged body from it.
constexpr const char* kHostTag = "The Host BBS - host.example.org";
// The tagline /OUT bodies are expected to contain; that test only searches the body for it.
constexpr const char* kLocalTag = "Local BBS - local.example.org";

// Host conference 3 is local conference 12; host 5 is local 20.
HomeSetup bridge() {
  HomeSetup s;
  s.method = 2;
  // Names the /IN REP packet (REP/LOCAL.REP, LOCAL.MSG inside) and fills its block one.
  s.repPacketId = "LOCAL";
  // Each area is {host conference, area name, areaPath}: /IN reads the index named by the first
  // (003.NDX) and writes the digits of the third (12) as REP conference, /OUT does the reverse.
  s.areas = {{3, "Three", "12"}, {5, "Five", "20"}};
  return s;
}

// One message of a REP message file: its 128-byte header and the body blocks that follow it,
// padding included.
struct RepMessage {
  std::string header;
  std::string body;
};

// The messages of the REP message file inside REP/<name>.
std::vector<RepMessage> repMessages(const std::string& home, const std::string& name, std::string* blockOne = nullptr) {
  // A scratch directory inside the home, removed first so leftovers of an earlier call cannot mix
  // in, and removed again once the file is read.
  std::string out = home + "/.unpacked";
  fs::remove_all(out);
  makeDirs(out);
  RunResult r = runProgram("/usr/bin/unzip", {"-o", "-q", home + "/REP/" + name + ".REP", "-d", out}, home);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::string file = readFile(out + "/" + name + ".MSG");
  fs::remove_all(out);
  // Block one is the packet's first 128 bytes; messages start at offset 128.
  if (blockOne) *blockOne = file.substr(0, 128);
  std::vector<RepMessage> messages;
  // Stops when fewer than 128 bytes remain, so a partial trailing block is ignored.
  for (size_t at = 128; at + 128 <= file.size();) {
    std::string header = file.substr(at, 128);
    // The block count is text at header bytes 116 to 121 and counts the header too: "3" gives a
    // 256-byte body and moves on by 384. Clamping to 1 keeps a count of 0 from looping on the same
    // header.
    size_t blocks = std::max<size_t>(std::stoul(header.substr(116, 6)), 1);
    messages.push_back({header, file.substr(at + 128, (blocks - 1) * 128)});
    at += blocks * 128;
  }
  return messages;
}

// The binary conference number at bytes 123 and 124, low byte first: 0x0C then 0x00 gives 12.
uint16_t conferenceOf(const RepMessage& m) { return uint16_t(uint8_t(m.header[123]) | uint8_t(m.header[124]) << 8); }

// Fixed-width header fields are blank-padded; this strips the padding for comparison.
std::string unpadded(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

QwkTestMessage message(uint16_t conference, const std::string& subject, const std::string& body = "",
                       char netTag = ' ') {
  // An empty body argument gets a one-line body naming the subject, so each message's text is told
  // apart.
  QwkTestMessage m = qwkMessage(conference, body.empty() ? qwkBody({"Text of " + subject}) : body, "ALL",
                                "SENDER", subject, '*');
  // A blank net tag by default marks the message as not yet through a network, so GALLEON closes
  // it with its tagline.
  m.netTag = netTag;
  // A nonzero logical number lets the tests see GALLEON reset it to 0.
  m.logicalNumber = 77;
  return m;
}

TEST(Galleon, InRenumbersIntoTheLocalConferencesAndKeepsTheRestOfTheHeader) {
  TempDir dir;
  writeHome(dir.path(), bridge());
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK",
                           qwkMessageFile({message(3, "First"), message(5, "Second"), message(9, "Unclaimed")})));
  RunResult r = runProgram("galleon", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string blockOne;
  std::vector<RepMessage> rep = repMessages(dir.path(), "LOCAL", &blockOne);
  // Block one of a /IN REP packet is repPacketId padded with blanks to 128 bytes.
  EXPECT_EQ(blockOne, "LOCAL" + std::string(123, ' '));
  ASSERT_EQ(rep.size(), 2u);
  EXPECT_EQ(conferenceOf(rep[0]), 12);
  // The conference as text sits at bytes 1 to 7, left-aligned and blank-filled; for /IN it comes
  // from areaPath.
  EXPECT_EQ(rep[0].header.substr(1, 7), "12     ");
  EXPECT_EQ(conferenceOf(rep[1]), 20);
  // Status, date, time, names, subject stay; the numbers, flag and tag change.
  std::string original = qwkHeaderBytes(message(3, "First"));
  EXPECT_EQ(rep[0].header.substr(0, 1), original.substr(0, 1));
  // Bytes 8 to 115 hold the date, time, names and subject; none of them may change.
  EXPECT_EQ(rep[0].header.substr(8, 108), original.substr(8, 108));
  EXPECT_EQ(uint8_t(rep[0].header[122]), 0xE1);
  // The logical number field, 77 in the input, comes out as two NUL bytes.
  EXPECT_EQ(rep[0].header.substr(125, 2), std::string(2, '\0'));
  // The net tag byte becomes '*' once the tagline is added.
  EXPECT_EQ(rep[0].header[127], '*');
  // Closed with the host's tagline, the tear form first.
  std::string tagged = qwkBody({"Text of First"});
  while (!tagged.empty() && (tagged.back() == ' ' || uint8_t(tagged.back()) == 0xE3)) tagged.pop_back();
  tagged += "\xE3---" + qwkTaglineText(kHostTag) + "\xE3";
  // Pads to whole 128-byte blocks; the outer modulo adds nothing when already whole, and 200 bytes
  // gain 56.
  tagged.append((128 - tagged.size() % 128) % 128, ' ');
  EXPECT_EQ(rep[0].body, tagged);

  std::vector<std::string> log = logTexts(dir.path());
  // log[0] comes before the start line, so the start line is checked at index 1.
  EXPECT_EQ(log[1], "* GALLEON started processing: HOST");
  EXPECT_NE(std::find(log.begin(), log.end(), "\xFE Processing conference # 3 (Three)"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "! No area for conference # 9 - 1 messages not converted"), log.end());
  // The total comes just before the closing stop line.
  EXPECT_EQ(log.end()[-2], "= Total messages converted: 2");
  EXPECT_EQ(log.back(), "* GALLEON stopped processing: HOST");
  // The unpacked packet and the staged reply file are gone from WORK after a run that succeeds.
  EXPECT_TRUE(listDir(dir / "WORK").empty());
  // A /IN run only reads the host's QWK packet.
  EXPECT_TRUE(fs::exists(dir / "QWK/HOST.QWK"));  // read, never deleted
}

TEST(Galleon, OutTakesTheLocalPacketIntoTheHostsConferences) {
  TempDir dir;
  writeHome(dir.path(), bridge());
  ASSERT_TRUE(zipQwkPacket(dir.path(), "LOCAL.QWK", qwkMessageFile({message(12, "Up"), message(20, "Also up")})));
  RunResult r = runProgram("galleon", {"HOST", "/OUT"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string blockOne;
  std::vector<RepMessage> rep = repMessages(dir.path(), "HOST", &blockOne);
  // /OUT fills block one with the BBS id, here HOST.
  EXPECT_EQ(blockOne.substr(0, 5), "HOST ");
  ASSERT_EQ(rep.size(), 2u);
  EXPECT_EQ(conferenceOf(rep[0]), 3);
  // For /OUT the text conference is the host's conference number, not areaPath.
  EXPECT_EQ(rep[0].header.substr(1, 7), "3      ");
  EXPECT_EQ(conferenceOf(rep[1]), 5);
  EXPECT_NE(rep[0].body.find(qwkTaglineText(kLocalTag)), std::string::npos);
  // The stop line names the packet the run read, LOCAL.QWK for /OUT.
  EXPECT_EQ(logTexts(dir.path()).back(), "* GALLEON stopped processing: LOCAL");
}

TEST(Galleon, TaglineRules) {
  const std::string tagline = "Tag";
  const std::string L = qwkTaglineText(tagline);
  struct Case {
    const char* name;
    std::string body;
    char netTag;
    bool tagAll;
    // Each expectation is padded in the loop before comparing.
    std::string expected;  // before padding
  };
  // The tear line lies 150 bytes before the end, inside the last 255, so the expected body adds
  // the tagline alone.
  std::string tornNear = std::string(100, 'x') + "\xE3---" + std::string(150, 'y');
  // The tear line sits over 300 bytes back, so the tear form is added again.
  std::string tornFar = "\xE3---" + std::string(300, 'y');
  const Case cases[] = {
      {"network message left alone", "Hi\xE3", '*', false, "Hi\xE3"},
      {"network message with /TAG", "Hi\xE3  ", '*', true, "Hi\xE3---" + L + "\xE3"},
      {"plain message", "Hi\xE3\xE3 \0 ", ' ', false, std::string("Hi\xE3---") + L + "\xE3"},
      {"tear line in the last 255", tornNear + "\xE3", ' ', false, tornNear + L + "\xE3"},
      {"tear line further back", tornFar, ' ', false, tornFar + "\xE3---" + L + "\xE3"},
      {"tear line as the very last bytes only", "ab\xE3---", ' ', false, "ab\xE3---\xE3---" + L + "\xE3"},
      {"empty body", "", ' ', false, "\xE3---" + L + "\xE3"},
  };
  // Every case also expects the net tag to end up '*', even the network message left alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QwkMessageHeader header;
    header.setNetTag(uint8_t(c.netTag));
    std::string expected = c.expected;
    expected.append((128 - expected.size() % 128) % 128, ' ');
    EXPECT_EQ(galleonBody(c.body, header, tagline, c.tagAll), expected);
    EXPECT_EQ(header.netTag(), '*');
  }
}

TEST(Galleon, NameTranslationComparesTwentyFiveBytes) {
  TempDir dir;
  writeHome(dir.path(), bridge());
  QwkTestMessage upper = message(3, "Upper");
  upper.to = "JOHN DOE";
  QwkTestMessage mixed = message(3, "Mixed");
  mixed.to = "John Doe";
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({upper, mixed})));
  // No direction switch: d.out stays false, so the run goes the /IN way; ";" stands for the blank
  // in JOHN DOE.
  RunResult r = runProgram("galleon", {"HOST", "/TT:JOHN;DOE=SYSOP"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<RepMessage> rep = repMessages(dir.path(), "LOCAL");
  ASSERT_EQ(rep.size(), 2u);
  // The addressee field is bytes 21 to 45; the new name is blank-padded to 25.
  EXPECT_EQ(rep[0].header.substr(21, 25), "SYSOP" + std::string(20, ' '));
  // The match is exact over 25 bytes, so a name differing only in case keeps its text.
  EXPECT_EQ(unpadded(rep[1].header.substr(21, 25)), "John Doe");
}

TEST(Galleon, MultiPacketsAndExistingRepliesGoIntoOneRep) {
  TempDir dir;
  writeHome(dir.path(), bridge());
  // An earlier REP packet with a reply of its own.
  makeDirs(dir / "earlier");
  // An earlier reply, already in the REP packet before the run, must survive the run.
  writeFile(dir / "earlier/LOCAL.MSG", qwkMessageFile({message(12, "Earlier")}, "LOCAL"));
  // zip -j stores LOCAL.MSG without its directory, as GALLEON expects inside the packet.
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", dir / "REP/LOCAL.REP", dir / "earlier/LOCAL.MSG"}, dir.path())
                .exitCode,
            0);
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({message(3, "From QWK")})));
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QW1", qwkMessageFile({message(5, "From QW1")})));
  RunResult r = runProgram("galleon", {"HOST", "/MULTI"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> subjects;
  for (const RepMessage& m : repMessages(dir.path(), "LOCAL")) subjects.push_back(unpadded(m.header.substr(71, 25)));
  // The order of the two packets is not fixed, so their subjects are sorted before comparing.
  std::vector<std::string> packets(subjects.begin() + 1, subjects.end());
  std::sort(packets.begin(), packets.end());
  // The earlier reply stays first; the converted messages come after it.
  EXPECT_EQ(subjects.front(), "Earlier");
  EXPECT_EQ(packets, (std::vector<std::string>{"From QW1", "From QWK"}));

  // The packets are remembered: a rerun converts nothing twice.
  r = runProgram("galleon", {"HOST", "/MULTI"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(repMessages(dir.path(), "LOCAL").size(), 3u);
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("! Packet already converted: QWK", 0) == 0; }),
            2);
}

TEST(Galleon, NoUnpackLeavesTheRepliesInTheWorkDirectory) {
  TempDir dir;
  writeHome(dir.path(), bridge());
  // With /NS the message file already in WORK is the input; no QWK packet is unpacked.
  writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({message(3, "One")}));
  RunResult r = runProgram("galleon", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The replies stay in WORK as LOCAL.MSG and the consumed MESSAGES.DAT is gone.
  EXPECT_EQ(listDir(dir / "WORK"), (std::vector<std::string>{"LOCAL.MSG"}));
  // Three blocks: block one, the header and one body block.
  EXPECT_EQ(readFile(dir / "WORK/LOCAL.MSG").size(), 128u * 3);
  EXPECT_TRUE(listDir(dir / "REP").empty());
}

TEST(Galleon, UsageAndNothingToSend) {
  TempDir dir;
  // Without /IN or /OUT the usage text is shown, exit code 1, and no log is started.
  RunResult usage = runProgram("galleon", {"HOST"}, dir.path());
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.output.find("   GALLEON BBS_ID {/IN/OUT} [/SWAP/NS/EMS/FS]\n"), std::string::npos) << usage.output;
  EXPECT_FALSE(fs::exists(dir / "CARRACK.LOG"));

  writeHome(dir.path(), bridge());
  // Conference 9 has no area, so nothing is converted and no REP packet is made.
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({message(9, "Nobody's")})));
  RunResult r = runProgram("galleon", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_NE(std::find(log.begin(), log.end(), "! No replies found"), log.end());
  EXPECT_TRUE(listDir(dir / "WORK").empty());
  EXPECT_TRUE(listDir(dir / "REP").empty());
}

// Damaged packets: the defined line, exit code 1, and no packet lost: the
// QWK packet stays, the REP packet is as it was.
TEST(Galleon, DamagedPacketsStopWithTheirLine) {
  QwkTestMessage empty = message(3, "No blocks");
  // A block count of 0 is rejected by convertMessage after the header reads.
  empty.blockCountText = "0";
  QwkTestMessage huge = message(3, "Huge");
  // A count over the limit makes readHeader report the message out of limit.
  huge.blockCountText = "600";
  // Twenty 70-character lines give a body of several blocks, so cutting 300 bytes cuts inside it.
  std::string cut = qwkMessageFile({message(3, "Cut", qwkBody(std::vector<std::string>(20, std::string(70, 'c'))))});
  struct Case {
    const char* name;
    std::string messages;
    std::string index;  // empty: generated
    std::string line;
  };
  // Block number of the second message: the first message starts at block 2 and fills its byte
  // size divided by 128 blocks; 256 bytes put the second at 4.
  const int32_t second = int32_t(2 + qwkMessageBytes(message(3, "Good")).size() / 128);
  const std::string both = qwkIndexRecord(2, 3) + qwkIndexRecord(second, 3);
  const Case cases[] = {
      {"block count 0", qwkMessageFile({message(3, "Good"), empty}), both,
       "! PMSGS - MESSAGES.DAT packet has been corrupted!"},
      {"block count over 513", qwkMessageFile({message(3, "Good"), huge}), both,
       "! PMSGS - MESSAGES.DAT packet has been corrupted!"},
      {"body cut short", cut.substr(0, cut.size() - 300), qwkIndexRecord(2, 3),
       "! PMSGS - Unexpected end of MESSAGES.DAT!"},
      {"index past the end", qwkMessageFile({message(3, "Good")}), qwkIndexRecord(2, 3) + qwkIndexRecord(90, 3),
       "! PMSGS - Unexpected end of MESSAGES.DAT!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeHome(dir.path(), bridge());
    std::vector<std::pair<std::string, std::string>> extra;
    // The index of host conference 3 is named 003.NDX.
    if (!c.index.empty()) extra.emplace_back("003.NDX", c.index);
    ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", c.messages, extra));
    // The packet's bytes, compared after the run to show it was left as it was.
    std::string packet = readFile(dir / "QWK/HOST.QWK");
    RunResult r = runProgram("galleon", {"HOST", "/IN"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.end()[-2], c.line);
    EXPECT_EQ(log.back(), "* GALLEON stopped processing: HOST");
    EXPECT_EQ(readFile(dir / "QWK/HOST.QWK"), packet);
    // A stopped run makes no REP packet.
    EXPECT_TRUE(listDir(dir / "REP").empty());
  }
  // A message without body blocks is no damage.
  TempDir dir;
  writeHome(dir.path(), bridge());
  QwkTestMessage bare = message(3, "Bare");
  // Without body blocks the message only gets the tagline.
  bare.body.clear();
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({bare})));
  RunResult r = runProgram("galleon", {"HOST", "/IN"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<RepMessage> rep = repMessages(dir.path(), "LOCAL");
  ASSERT_EQ(rep.size(), 1u);
  // One block holds the tear form and tagline with padding.
  EXPECT_EQ(rep[0].body.size(), 128u);  // the tagline alone
}

// Messages as a host sends them, without the network tag: GALLEON adds its
// tagline to each, so the REP message file outgrows MESSAGES.DAT.
std::string manyMessagesFile(int count) {
  // The messages are spread over host conferences 3 and 5, both with an area.
  std::vector<QwkTestMessage> messages = manyQwkMessages(count, {3, 5});
  for (QwkTestMessage& m : messages) m.netTag = ' ';
  return qwkMessageFile(messages);
}

// Every message of the packet in the REP once, the earlier reply kept.
void expectEachOnce(const std::string& home, int count) {
  std::map<std::string, int> seen;
  for (const RepMessage& m : repMessages(home, "LOCAL")) ++seen[unpadded(m.header.substr(71, 25))];
  int missing = 0, doubled = 0;
  for (int i = 0; i < count; ++i) {
    // Looks up by count first so an absent subject is not added to the map.
    int n = seen.count(numberedSubject("Msg", i)) ? seen[numberedSubject("Msg", i)] : 0;
    missing += n == 0;
    doubled += n > 1;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(doubled, 0);
  // The reply of the earlier REP packet must neither vanish nor repeat.
  EXPECT_EQ(seen["Earlier"], 1);
  EXPECT_TRUE(listDir(home + "/WORK").empty());
}

// The host sends every message again, with a new one, in a new packet:
// the dupe base, written with the REP packet, lets only the new one in.
void expectResendSkipped(const std::string& home, int count) {
  std::vector<QwkTestMessage> messages = manyQwkMessages(count, {3, 5});
  for (QwkTestMessage& m : messages) m.netTag = ' ';
  messages.push_back(message(5, "Fresh"));
  ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", qwkMessageFile(messages)));
  RunResult r = runProgram("galleon", {"HOST", "/IN"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Every resent message counts as a duplicate; only "Fresh" is new.
  EXPECT_NE(r.output.find("= Duplicates skipped: " + std::to_string(count)), std::string::npos) << r.output;
  expectEachOnce(home, count);
  size_t fresh = 0;
  for (const RepMessage& m : repMessages(home, "LOCAL")) fresh += unpadded(m.header.substr(71, 25)) == "Fresh";
  EXPECT_EQ(fresh, 1u);
}

void writeEarlierRep(const std::string& home) {
  makeDirs(home + "/.earlier");
  writeFile(home + "/.earlier/LOCAL.MSG", qwkMessageFile({message(12, "Earlier")}, "LOCAL"));
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", home + "/REP/LOCAL.REP", home + "/.earlier/LOCAL.MSG"}, home)
                .exitCode,
            0);
  // The staging directory goes so that only the home's own files stay.
  fs::remove_all(home + "/.earlier");
}

TEST(GalleonSafety, KilledAtRandomInstantsThenRerunConvertsEveryMessageOnce) {
  constexpr int kCount = 3000;
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, bridge());
  writeEarlierRep(pristine);
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", manyMessagesFile(kCount)));
  // Runs GALLEON repeatedly, killing it at random moments; each resulting home is then checked by
  // the callback.
  KillReport report = killAtRandomInstants("galleon", {"HOST", "/IN"}, pristine, scratch.path(),
                                           [&](const std::string& home) {
                                             expectEachOnce(home, kCount);
                                             expectResendSkipped(home, kCount);
                                           });
  std::cout << "kills that hit a run in progress: " << report.killedMidway << " in " << report.rounds << " rounds\n";
}

TEST(GalleonSafety, StoppedAtEachCommitStepThenRerunConvertsEachOnce) {
  constexpr int kCount = 300;
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, bridge());
  writeEarlierRep(pristine);
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", manyMessagesFile(kCount)));
  // Stops the run at each step named in kCommitSteps in turn, then checks what a rerun makes of
  // each home.
  auto report = killAtCommitSteps("galleon", {"HOST", "/IN"}, pristine, scratch.path(), kCommitSteps, {},
                                  [&](const std::string& home) {
                                    expectEachOnce(home, kCount);
                                    // The packet is noted: a further run converts nothing.
                                    auto again = runProgram("galleon", {"HOST", "/IN"}, home);
                                    EXPECT_EQ(again.exitCode, 0) << again.output;
                                    expectEachOnce(home, kCount);
                                    expectResendSkipped(home, kCount);
                                  });
  std::cout << "galleon: " << report.kills << " kills at commit steps\n";
}

TEST(GalleonSafety, FullDiskStopsWithItsLineAndTheRerunConvertsEachOnce) {
  constexpr int kCount = 300;
  TempDir dir(false);
  writeHome(dir.path(), bridge());
  writeEarlierRep(dir.path());
  std::string messages = manyMessagesFile(kCount);
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", messages));
  std::string rep = readFile(dir / "REP/LOCAL.REP");
  // MESSAGES.DAT fits; the REP message file, which outgrows it, does not.
  RunOptions full;
  // Room for MESSAGES.DAT plus 1024 bytes; the tagged REP message file, larger than MESSAGES.DAT,
  // goes over.
  full.fileSizeLimit = messages.size() + 1024;
  RunResult r = runProgram("galleon", {"HOST", "/IN"}, dir.path(), full);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_EQ(log.end()[-2], "! Error detected while writing .REP file - disk may be full!");
  // The full-disk stop leaves the REP packet byte for byte as it was.
  EXPECT_EQ(readFile(dir / "REP/LOCAL.REP"), rep);
  // The rerun has no limit and must still convert every message exactly once.
  RunResult rerun = runProgram("galleon", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  expectEachOnce(dir.path(), kCount);
}


// A full disk in each directory GALLEON writes: the run stops with a line
// naming the file, the REP packet as it was and the QWK packet not noted,
// and once there is room the rerun converts every message once, WORK/ left
// empty.
TEST(GalleonSafety, AFullDiskInEachDirectoryThenRoom) {
  constexpr int kCount = 300;
  // Each case names the full directory (empty for the home), whether the log is written elsewhere,
  // and a pattern of the expected line, dots escaped.
  const FullDiskCase cases[] = {
      {"WORK", false, "Cannot write LOCAL\\.MSG: No space left on device"},
      {"REP", false, "Unable to write REP/\\.carrack-commit-HOST\\.GAJ\\.tmp: No space left on device"},
      {"", false, "Runtime error: No space left on device \\(CARRACK\\.LOG\\)", 28},
      {"", true, "Cannot write LOCAL\\.MSG: No space left on device"},
  };
  TempDir scratch(false);
  std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, bridge());
  writeEarlierRep(pristine);
  ASSERT_TRUE(zipQwkPacket(pristine, "HOST.QWK", manyMessagesFile(kCount)));
  const std::string earlier = readFile(pristine + "/REP/LOCAL.REP");
  // After the full-disk stop the earlier REP packet must be untouched.
  auto stopped = [&](const std::string& home) { EXPECT_EQ(readFile(home + "/REP/LOCAL.REP"), earlier); };
  auto verify = [&](const std::string& home) { expectEachOnce(home, kCount); };
  for (const FullDiskCase& c : cases) {
    SCOPED_TRACE("full: " + (c.dir.empty() ? std::string(c.logElsewhere ? "the home, its log elsewhere" : "the home")
                                           : c.dir));
    // False when the test may not mount a small file system; the test is skipped then.
    if (!fullDiskThenRoom("galleon", {"HOST", "/IN"}, pristine, scratch.path(), c, stopped, verify)) {
      GTEST_SKIP() << "no right to mount a small file system";
    }
    // One failing case stops the loop instead of repeating similar failures.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace carrack
