// CORSAIR run as a sysop runs it: QWK packets in, an ArcMail bundle of one
// type-2 packet out, in the inbound or the outbound direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "gate/messagechopper.h"
#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// The tear and origin lines that close every packed message body, as the expectations below
// compare them byte for byte; the address is the host's 1:2/3.
const std::string kOrigin = "\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r";
// Follows kOrigin as the very last line of each expected message text.
const std::string kSeenBy = "SEEN-BY: 1:2/3\r";
// Opens the text of every part of a chopped message after the first.
const std::string kContinued = "\r << Continued from previous message.\r";
// Ends the text of every part of a chopped message except the last.
const std::string kContinueNext = "\r\r >> Continue to next message ...\r";

// GENERAL is conference 1 with default fields; CHAT is conference 2, and its last field 0x0100 is
// the attribute the packed CHAT messages carry (0x0101 once Private is added).
HomeSetup twoAreas() {
  HomeSetup s;
  s.method = 3;
  s.areas = {{1, "GENERAL", ""}, {2, "CHAT", "", 1, 1, 0, 0x0100}};
  return s;
}

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test goes on to its
// own checks.
void zipPacket(const std::string& home, const std::string& name, const std::vector<QwkTestMessage>& messages) {
  ASSERT_TRUE(zipQwkPacket(home, name, qwkMessageFile(messages)));
}

// Gives a plain vector of the directory's names in listDir's order, for direct comparison with
// vector literals.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& n : listDir(dir)) out.push_back(n);
  return out;
}

// The one bundle in `dir`, its one packet, read back.
PacketRead onlyPacketIn(const std::string& dir, std::string* bundleName = nullptr) {
  // Exactly one file must be there; with any other count it records a failure and returns an empty
  // PacketRead, so the caller's size checks fail too.
  std::vector<std::string> names = filesIn(dir);
  EXPECT_EQ(names.size(), 1u) << dir;
  if (names.size() != 1) return {};
  // The name is written only when the directory holds exactly one file.
  if (bundleName) *bundleName = names[0];
  std::vector<BundleMember> members = bundleMembers(dir + "/" + names[0]);
  EXPECT_EQ(members.size(), 1u);
  if (members.size() != 1) return {};
  // Packet names inside a bundle are eight lower-case hex digits and .PKT.
  EXPECT_TRUE(std::regex_match(members[0].name, std::regex("[0-9a-f]{8}\\.PKT"))) << members[0].name;
  PacketRead p = readPacketBytes(members[0].bytes);
  // A packet read without its closing terminator fails here even when its messages parsed.
  EXPECT_TRUE(p.terminated);
  return p;
}

// Builds `count` lines, each `width` bytes including its 0xE3 QWK line end: a "L%03d " head padded
// with one letter that cycles a..z by line; e.g. lines(16, 64) is 16 * 64 = 1,024 bytes.
std::string lines(int count, int width, int first = 0) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    char head[16];
    snprintf(head, sizeof head, "L%03d ", first + i);
    std::string line = head;
    line.resize(size_t(width - 1), char('a' + i % 26));
    body += line + "\xE3";
  }
  return body;
}

// Turns QWK line ends (0xE3) into the carriage returns of FidoNet message text.
std::string fido(std::string s) {
  std::replace(s.begin(), s.end(), '\xE3', '\r');
  return s;
}

// The cases show the rules: values below 1024 rise to 1024, those above 64384 fall to 64384, an
// empty or non-numeric value gives 1024, and "123456" reads as 12345.
TEST(Corsair, ChopSizeSwitch) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"/MSIZE:2000", 2000},  {"/MSIZE:500", 1024},    {"/MSIZE:70000", 64384}, {"/MSIZE:", 1024},
      {"/MSIZE:2X0Y0", 1024}, {"/MSIZE:123456", 12345}, {"/MSIZE:64384", 64384}, {"/MSIZE:1024", 1024},
  };
  for (auto [arg, size] : cases) EXPECT_EQ(chopSizeOf(arg), size) << arg;
}

// Three QWK messages in conferences 1, 2 and 7; conference 7 has no area, so the packet holds two.
TEST(Corsair, QwkPacketIntoAnInboundBundle) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  zipPacket(dir.path(), "HOST.QWK",
            {qwkMessage(1, qwkBody({"Hello there", "--- Their tear", "Bye"}), "JOHN SMITH", "mary jones",
                        "First subject"),
             qwkMessage(2, "", "ALL", "SYSOP", "Private one", '*'), qwkMessage(7, qwkBody({"lost"}))});
  auto r = runProgram("corsair", {"host"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string bundle;
  PacketRead p = onlyPacketIn(dir / "INBOUND", &bundle);
  // From the destination's side: net 2 - 2, node 3 - 4.
  EXPECT_TRUE(std::regex_match(bundle, std::regex("0000ffff\\.(SU|MO|TU|WE|TH|FR|SA)0"))) << bundle;
  // The inbound direction writes no flow file.
  EXPECT_FALSE(pathExists(dir / "OUTBOUND/00020004.CLO"));
  ASSERT_EQ(p.messages.size(), 2u);
  const PackedMessageRead& a = p.messages[0];
  EXPECT_EQ(a.messageType, 2);
  EXPECT_EQ(a.origNet, 2);
  EXPECT_EQ(a.origNode, 3);
  EXPECT_EQ(a.destNet, 2);
  EXPECT_EQ(a.destNode, 4);
  EXPECT_EQ(a.attribute, 0);
  EXPECT_EQ(a.dateTime, "07 Mar 93  14:05:01");
  // The QWK names come out recased: "JOHN SMITH" and "mary jones" become capitalised words.
  EXPECT_EQ(a.toName, "John Smith");
  EXPECT_EQ(a.fromName, "Mary Jones");
  // The subject is padded with spaces to 25 characters.
  EXPECT_EQ(a.subject, "First subject            ");
  // The body's own "---" line is rewritten as "\-\", so the only line starting "---" is the tear
  // line kOrigin adds.
  EXPECT_EQ(a.text, "AREA:GENERAL\rHello there\r\\-\\ Their tear\rBye" + kOrigin + kSeenBy);
  const PackedMessageRead& b = p.messages[1];
  EXPECT_EQ(b.attribute, 0x0101);  // the area's attributes and Private
  EXPECT_EQ(b.text, "AREA:CHAT\r" + kOrigin + kSeenBy);
  // Bytes 18 and 19 of the type-2 packet header hold the packet type, little-endian, which must be
  // 2.
  EXPECT_EQ(std::string(p.header.substr(18, 2)), std::string("\2\0", 2));

  std::vector<std::string> log = logTexts(dir.path());
  const std::vector<std::string> expected = {
      "* CORSAIR started processing: HOST",
      "\xFE Checking for existence of QWK/HOST.QWK.",
      "\xFE QWK/HOST.QWK found.",
  };
  // Guards the slice below; the first log line is left out of the comparison.
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 1, log.begin() + 4), expected);
  for (const char* line : {"\xFE Processing area # 1 - GENERAL", "+ Tossed 1 messages to area # 1 - GENERAL",
                           "+ Tossed 1 messages to area # 2 - CHAT",
                           "! No area for conference # 7 - 1 messages not converted",
                           "= Total messages processed: 2"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << r.output;
  }
  EXPECT_EQ(log.back(), "* CORSAIR stopped processing: HOST");
  // The work directory is clean and the QWK packet stays where it was.
  EXPECT_EQ(filesIn(dir / "WORK"), std::vector<std::string>{});
  // The QWK file stays, and the second run below recognises it as converted.
  EXPECT_TRUE(pathExists(dir / "QWK/HOST.QWK"));

  // The same packet again brings nothing.
  auto again = runProgram("corsair", {"HOST"}, dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_NE(again.output.find("! Packet already converted: QWK/HOST.QWK"), std::string::npos) << again.output;
  // Still one bundle: the second run added nothing.
  EXPECT_EQ(filesIn(dir / "INBOUND").size(), 1u);
}

// The body texts of the packed messages as CORSAIR chops them, /NS.
struct ChopCase {
  // Names the case in SCOPED_TRACE output.
  const char* name;
  // A single extra switch, or empty for none.
  std::string switches;
  // Whole 128-byte blocks: 1,024, 3,072 and 5,120 bytes are 8, 24 and 40 blocks.
  std::string body;  // raw QWK body, whole blocks
  // One entry per packed message expected, in order.
  std::vector<std::string> parts;  // expected texts between the AREA line and the closing
};

std::vector<ChopCase> chopCases() {
  std::vector<ChopCase> cases;
  {
    // Exactly 1,024 bytes fit in one part, and its trailing line end is dropped, so the part is
    // the first 1,023 bytes.
    std::string body = lines(16, 64);  // 1,024 bytes, ends in a line end
    cases.push_back({"exactly the chop size", "/MSIZE:1024", body, {fido(body.substr(0, 1023))}});
  }
  {
    // 40 blocks of 60-byte lines: cut at 1980 and 3960.
    std::string body = lines(85, 60);
    // 85 lines of 60 make 5,100 bytes; spaces pad them to 40 blocks.
    body.resize(5120, ' ');
    std::string f = fido(body);
    // Line k ends at byte 60k + 59; the last line end before 2000 is at 1979 (33 lines), so part
    // one stops just before it.
    std::string p1 = f.substr(0, 1979);
    std::string p2 = kContinued + f.substr(1979, 21) + f.substr(2000, 1959) + "";
    std::string p3 = kContinued + f.substr(3959, 41) + f.substr(4000);
    while (p3.back() == ' ' || p3.back() == '\r') p3.pop_back();
    cases.push_back({"three parts of 2000", "/MSIZE:2000", body, {p1 + kContinueNext, p2 + kContinueNext, p3}});
  }
  {
    // With no line end the cut falls at exactly 1,024 bytes: three full parts.
    std::string body(3072, 'x');
    cases.push_back({"no line end at all", "/MSIZE:1024", body,
                     {body.substr(0, 1024) + kContinueNext, kContinued + body.substr(0, 1024) + kContinueNext,
                      kContinued + body.substr(0, 1024)}});
  }
  {
    // The line end at byte 1023 is the last byte of the first 1,024; part one drops it, and part
    // two starts straight with the 'z' run.
    std::string body = std::string(1023, 'y') + "\xE3" + std::string(1024, 'z');
    cases.push_back({"a part ending in a line end", "/MSIZE:1024", body,
                     {std::string(1023, 'y') + kContinueNext, kContinued + std::string(1024, 'z')}});
  }
  {
    // /MSIZE:500 becomes 1024, so 1,152 bytes split into 1,024 and 128.
    std::string body(1152, 'w');
    cases.push_back({"below the lowest chop size", "/MSIZE:500", body,
                     {std::string(1024, 'w') + kContinueNext, kContinued + std::string(128, 'w')}});
  }
  {
    // /MSIZE:70000 becomes 64384, leaving 128 bytes for a second part.
    std::string body(64384 + 128, 'v');
    cases.push_back({"above the highest chop size", "/MSIZE:70000", body,
                     {std::string(64384, 'v') + kContinueNext, kContinued + std::string(128, 'v')}});
  }
  {
    std::string body(64384 + 128, 'u');
    // With no switch the chop size is also 64384.
    cases.push_back({"the default chop size", "", body,
                     {std::string(64384, 'u') + kContinueNext, kContinued + std::string(128, 'u')}});
  }
  return cases;
}

// The header lines at the start of a QWK body give every part of the
// packed message the whole names and subject and leave the text; each
// part has a MSGID of its own, so tossers take no part for a dupe of
// another, and the packet carries the host's password.
TEST(Corsair, LongNamesSubjectsMsgidsAndPassword) {
  // The name runs to 32 characters and the subject past 25; the QWK header fields get only their
  // first 25 characters.
  TempDir dir;
  HomeSetup home = twoAreas();
  home.packetPassword = "Secret1";
  writeHome(dir.path(), home);
  const std::string name = "Maximilian Bartholomew Featherst";
  const std::string subject = "A subject that is longer than twenty-five chars";
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "Line " + std::to_string(100 + i) + std::string(50, '.') + "\xE3";
  // The body's "To:" and "Subject:" lines and the blank line after them carry the whole values.
  zipPacket(dir.path(), "HOST.QWK",
            {qwkMessage(1, "To: " + name + "\xE3" + "Subject: " + subject + "\xE3\xE3" + lines, name.substr(0, 25),
                        "JOE SYSOP", subject.substr(0, 25))});
  auto r = runProgram("corsair", {"HOST", "/MSIZE:2000"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  PacketRead p = onlyPacketIn(dir / "INBOUND");
  // Bytes 26 to 33 of the packet header hold the password, NUL-padded to 8 bytes, with its case
  // kept.
  EXPECT_EQ(p.header.substr(26, 8), std::string("Secret1\0", 8));
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_NE(p.messages[0].msgid, p.messages[1].msgid);
  for (const PackedMessageRead& m : p.messages) {
    EXPECT_EQ(m.toName, name);
    EXPECT_EQ(m.subject, subject);
    EXPECT_EQ(m.text.find("To: "), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("Subject: "), std::string::npos) << m.text;
    // Each MSGID starts with the host's address and a space.
    EXPECT_EQ(m.msgid.substr(0, 6), "1:2/3 ");
    EXPECT_EQ(m.reply, "");
  }
  // The text after the AREA line starts with the first real body line.
  EXPECT_EQ(p.messages[0].text.substr(0, 22), "AREA:GENERAL\rLine 100.");
}

TEST(Corsair, ChopsLongBodies) {
  for (const ChopCase& c : chopCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeHome(dir.path(), twoAreas());
    // MESSAGES.DAT goes straight into WORK, with /NS on the run, as in the other tests that write
    // it there.
    writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({qwkMessage(1, c.body, "ALL", "SYSOP", "Chopped")}));
    std::vector<std::string> args = {"HOST", "/NS"};
    // An empty switches field leaves the default chop size.
    if (!c.switches.empty()) args.push_back(c.switches);
    auto r = runProgram("corsair", args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    PacketRead p = onlyPacketIn(dir / "INBOUND");
    ASSERT_EQ(p.messages.size(), c.parts.size());
    for (size_t i = 0; i < c.parts.size(); ++i) {
      SCOPED_TRACE("part " + std::to_string(i + 1));
      EXPECT_EQ(p.messages[i].subject, "Chopped                  ");
      // Every part gets its own AREA line, tear, origin and SEEN-BY.
      EXPECT_EQ(p.messages[i].text, "AREA:GENERAL\r" + c.parts[i] + kOrigin + kSeenBy);
    }
    // A QWK message counts once, however many parts it has.
    std::vector<std::string> log = logTexts(dir.path());
    EXPECT_NE(std::find(log.begin(), log.end(), "= Total messages processed: 1"), log.end());
    // Under /NS the work files go only once bundled.
    EXPECT_EQ(filesIn(dir / "WORK"), std::vector<std::string>{});
  }
}

TEST(Corsair, OutboundDirectionsAndTheFlowFile) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  makeDirs(dir / "MAIL");
  zipPacket(dir.path(), "HOST.QWK", {qwkMessage(1, qwkBody({"one"}))});
  // The directory is given in full after "/OUT:".
  auto r = runProgram("corsair", {"HOST", "/OUT:" + dir.path() + "/MAIL"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string bundle;
  onlyPacketIn(dir / "MAIL", &bundle);
  // From our side: net 2 - 2 and node 4 - 3 give 00000001.
  EXPECT_TRUE(std::regex_match(bundle, std::regex("00000001\\.(SU|MO|TU|WE|TH|FR|SA)0"))) << bundle;
  // The switch text is upper case; the directory is found whatever its case.
  EXPECT_EQ(readFile(dir / "OUTBOUND/00020004.CLO"), "#" + dir.path() + "/MAIL/" + bundle + "\r\n");

  // Plain /OUT: the outbound directory; the flow file keeps its old line.
  zipPacket(dir.path(), "HOST.QWK", {qwkMessage(1, qwkBody({"two"}))});
  // The second run writes its bundle into OUTBOUND beside the flow file.
  auto out = runProgram("corsair", {"HOST", "/OUT"}, dir.path());
  ASSERT_EQ(out.exitCode, 0) << out.output;
  std::vector<std::string> outbound = filesIn(dir / "OUTBOUND");
  ASSERT_EQ(outbound.size(), 2u);
  // No order of listDir is assumed; whichever name is not the flow file is the bundle.
  std::string second = outbound[0] == "00020004.CLO" ? outbound[1] : outbound[0];
  EXPECT_EQ(readFile(dir / "OUTBOUND/00020004.CLO"), "#" + dir.path() + "/MAIL/" + bundle + "\r\n#" + dir.path() +
                                                          "/OUTBOUND/" + second + "\r\n");

  // A flow file that lists the bundle already gets no second line.
  std::string third = second;
  // The same name with final digit 1, listed ahead of time with "^" instead of "#".
  third.back() = '1';
  std::string listed = readFile(dir / "OUTBOUND/00020004.CLO") + "^" + dir.path() + "/OUTBOUND/" + third + "\r\n";
  writeFile(dir / "OUTBOUND/00020004.CLO", listed);
  zipPacket(dir.path(), "HOST.QWK", {qwkMessage(1, qwkBody({"three"}))});
  auto again = runProgram("corsair", {"HOST", "/OUT"}, dir.path());
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_TRUE(pathExists(dir / ("OUTBOUND/" + third)));
  // The run made that bundle, and the flow file is unchanged because a line naming it exists,
  // whatever its prefix.
  EXPECT_EQ(readFile(dir / "OUTBOUND/00020004.CLO"), listed);
}

TEST(Corsair, MultiPacketsGoIntoOnePacketInPacketOrder) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  zipPacket(dir.path(), "HOST.QWK", {qwkMessage(1, qwkBody({"a1"}), "All", "A", "A1"),
                                     qwkMessage(2, qwkBody({"a2"}), "All", "A", "A2")});
  zipPacket(dir.path(), "HOST.QW1", {qwkMessage(1, qwkBody({"b1"}), "All", "B", "B1")});
  // /MULTI takes HOST.QWK and HOST.QW1 into one packet.
  auto r = runProgram("corsair", {"HOST", "/MULTI"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  PacketRead p = onlyPacketIn(dir / "INBOUND");
  ASSERT_EQ(p.messages.size(), 3u);
  std::vector<std::string> log = logTexts(dir.path());
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  // The test does not fix which packet is found first; the expected order follows the log.
  bool qwkFirst = at("\xFE QWK/HOST.QWK found.") < at("\xFE QWK/HOST.QW1 found.");
  std::vector<std::string> subjects;
  for (auto& m : p.messages) subjects.push_back(m.subject.substr(0, 2));
  const std::vector<std::string> inOrder = qwkFirst ? std::vector<std::string>{"A1", "A2", "B1"}
                                                   : std::vector<std::string>{"B1", "A1", "A2"};
  EXPECT_EQ(subjects, inOrder);
  EXPECT_NE(std::find(log.begin(), log.end(), "= Total messages processed: 3"), log.end());
}

TEST(Corsair, UsageAndStops) {
  TempDir dir;
  auto usage = runProgram("corsair", {}, dir.path());
  // With no arguments: exit 99 and the usage text, before any log is opened.
  EXPECT_EQ(usage.exitCode, 99);
  EXPECT_NE(usage.output.find(" /OUT:C:\\OUT_1 = Write .PKT to specified directory"), std::string::npos);
  EXPECT_FALSE(pathExists(dir / "CARRACK.LOG"));

  writeHome(dir.path(), twoAreas());
  auto missing = runProgram("corsair", {"HOST"}, dir.path());
  // A missing packet: exit 1 with the halted line last, and nothing in WORK or INBOUND.
  EXPECT_EQ(missing.exitCode, 1);
  std::vector<std::string> log = logTexts(dir.path());
  EXPECT_NE(std::find(log.begin(), log.end(), "! No .QWK mail packet to process: QWK/HOST.QWK"), log.end());
  EXPECT_EQ(log.back(), "* Carrack halted processing: HOST");
  EXPECT_EQ(filesIn(dir / "WORK"), std::vector<std::string>{});
  EXPECT_EQ(filesIn(dir / "INBOUND"), std::vector<std::string>{});

  // A bundle directory that does not exist: the packet is kept and the
  // rerun, once it is there, converts it.
  zipPacket(dir.path(), "HOST.QWK", {qwkMessage(1, qwkBody({"kept"}))});
  // The relative NOWHERE does not exist; the error names it with a backslash.
  auto nowhere = runProgram("corsair", {"HOST", "/OUT:NOWHERE"}, dir.path());
  EXPECT_EQ(nowhere.exitCode, 1);
  EXPECT_NE(nowhere.output.find("! Unable to create a bundle in NOWHERE\\"), std::string::npos) << nowhere.output;
  EXPECT_EQ(filesIn(dir / "WORK"), std::vector<std::string>{});
  // No flow file is written when no bundle could be made.
  EXPECT_FALSE(pathExists(dir / "OUTBOUND/00020004.CLO"));
  makeDirs(dir / "NOWHERE");
  auto rerun = runProgram("corsair", {"HOST", "/OUT:NOWHERE"}, dir.path());
  EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
  onlyPacketIn(dir / "NOWHERE");
}

// A compressor that fails leaves no packet behind: the input it was made
// from stays, and the next run converts it again, once.
TEST(Corsair, FailedCompressorLeavesTheInputForTheNextRun) {
  TempDir dir;
  HomeSetup setup = twoAreas();
  writeHome(dir.path(), setup);
  ConfigRecord cfg = homeConfig(setup);
  // Compressor entry 1 gets /bin/false for its command; the working command is kept for the rerun.
  CompressorEntry broken = cfg.compressor(1);
  const std::string working = broken.compressCommand();
  broken.setCompressCommand("/bin/false");
  cfg.setCompressor(1, broken);
  // CARRACK.CFG is the raw record of ConfigRecord::kSize bytes.
  writeFile(dir / "CARRACK.CFG", std::string(reinterpret_cast<const char*>(cfg.data()), ConfigRecord::kSize));
  writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({qwkMessage(1, qwkBody({"precious"}))}));
  auto r = runProgram("corsair", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("! Archiver ended with result 1"), std::string::npos) << r.output;
  EXPECT_TRUE(std::regex_search(r.output, std::regex("! Error occured while compressing WORK/\\.carrack-[0-9]+-stage[0-9]+"
                                                     "\\.tmp/[0-9a-f]{8}\\.PKT \\(result 1\\) - its messages are "
                                                     "converted again by the next run")))
      << r.output;
  // The input stays (with the indexes made for it), no packet.
  EXPECT_EQ(listDir(dir / "WORK"), (std::vector<std::string>{"001.NDX", "MESSAGES.DAT"}));
  EXPECT_EQ(filesIn(dir / "INBOUND"), std::vector<std::string>{});
  broken.setCompressCommand(working);
  cfg.setCompressor(1, broken);
  writeFile(dir / "CARRACK.CFG", std::string(reinterpret_cast<const char*>(cfg.data()), ConfigRecord::kSize));
  // With the command restored the rerun bundles the one message once.
  auto rerun = runProgram("corsair", {"HOST", "/NS"}, dir.path());
  ASSERT_EQ(rerun.exitCode, 0) << rerun.output;
  PacketRead p = onlyPacketIn(dir / "INBOUND");
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_NE(p.messages[0].text.find("precious"), std::string::npos);
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
}

TEST(Corsair, DamagedMessagesAreLeftOutWithTheirLines) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  QwkTestMessage huge = qwkMessage(1, qwkBody({"x"}), "All", "Sysop", "Huge");
  // The block count claims 999 blocks; the log reports 998.
  huge.blockCountText = "999";
  // Control bytes in the names and subject: the message is still packed, its bytes kept.
  QwkTestMessage controls = qwkMessage(2, qwkBody({"ok"}), std::string("A\x01\x07" "B", 4), "C\rD", "S\x1b[2J");
  std::string file = qwkMessageFile({qwkMessage(1, qwkBody({"good"})), huge, controls});
  // An index record past the end of the file.
  file += "";
  writeFile(dir / "WORK/MESSAGES.DAT", file);
  // Message 1 fills blocks 2 and 3; the records at block 4 (the message with the large count) and
  // 900 (past the end) are the two skipped; block 6 is the CHAT message.
  writeFile(dir / "WORK/001.NDX", qwkIndexRecord(2, 1) + qwkIndexRecord(4, 1) + qwkIndexRecord(900, 1));
  writeFile(dir / "WORK/002.NDX", qwkIndexRecord(6, 2));
  auto r = runProgram("corsair", {"HOST", "/NS"}, dir.path());
  // Exit 1 for the damaged messages, yet the whole ones are bundled and the input consumed.
  EXPECT_EQ(r.exitCode, 1) << r.output;
  std::vector<std::string> log = logTexts(dir.path());
  for (const char* line : {"! - PMSGS: Damaged MESSAGES.DAT!  Cannot process! (998)",
                           "! Message skipped: area # 1 - GENERAL, message 2 (block 4)",
                           "! RMDAT - MESSAGES.DAT read error!",
                           "! Message skipped: area # 1 - GENERAL, message 3 (block 900)",
                           "! 2 damaged messages were not converted", "* CORSAIR stopped processing: HOST"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << r.output;
  }
  // The whole messages are bundled all the same, and the input is consumed.
  PacketRead p = onlyPacketIn(dir / "INBOUND");
  ASSERT_EQ(p.messages.size(), 2u);
  // The 'B' is lowered by recasing, since it does not start a word; the control bytes stay.
  EXPECT_EQ(p.messages[1].toName, std::string("A\x01\x07" "b", 4));
  EXPECT_EQ(filesIn(dir / "WORK"), std::vector<std::string>{});
}

}  // namespace
}  // namespace carrack
