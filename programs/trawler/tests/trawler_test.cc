// TRAWLER run as a sysop runs it: a REP packet in, an ArcMail bundle of one
// type-2 packet out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

// Runs the trawler program as a sysop would and checks the bundle it leaves. Each test builds a
// temporary home whose area file has conferences 2 and 5, puts in a REP packet zipped with the
// system zip, or a bare HOST.MSG in WORK, and runs trawler. It then reads the single bundle, its
// one type-2 packet and the log. The expected texts are built from the closing strings below:
// kOrigin is the full tear and origin ending, kOriginLine is the origin line alone, and kSeenBy is
// the gateway's SEEN-BY line that every converted message ends with.
const std::string kOrigin = "\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r";
// The origin line a reply that closes itself gets after its own lines.
const std::string kOriginLine = "\r * Origin: The Host BBS - host.example.org (1:2/3)\r";
const std::string kSeenBy = "SEEN-BY: 1:2/3\r";

// Conference 2 is area TWO and 5 is FIVE, so a reply put in conference 5 is expected under
// AREA:FIVE.
HomeSetup areas() {
  HomeSetup s;
  s.method = 3;
  s.areas = {{2, "TWO", ""}, {5, "FIVE", ""}};
  return s;
}

// The REP packet as a QWK reader makes it: HOST.MSG zipped by Info-ZIP.
void zipRep(const std::string& home, const std::string& repFile) {
  std::string src = home + "/src";
  makeDirs(src);
  writeFile(src + "/HOST.MSG", repFile);
  // -j stores HOST.MSG without its directory, so the archive member is named as trawler looks for
  // it; a failed zip ends only this helper, and the test then fails on its own checks.
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", home + "/REP/HOST.REP", src + "/HOST.MSG"}, home).exitCode, 0);
  // Only REP/HOST.REP is left behind, so the run sees nothing but the packet.
  fs::remove_all(src);
}

// Expects exactly one file in `dir`, a bundle of exactly one member that parses as a terminated
// packet; on a wrong count it returns an empty PacketRead, so the caller's size check fails
// instead of indexing out of range.
PacketRead onlyPacketIn(const std::string& dir) {
  std::vector<std::string> names = listDir(dir);
  EXPECT_EQ(names.size(), 1u) << dir;
  if (names.size() != 1) return {};
  std::vector<BundleMember> members = bundleMembers(dir + "/" + names[0]);
  EXPECT_EQ(members.size(), 1u);
  if (members.size() != 1) return {};
  PacketRead p = readPacketBytes(members[0].bytes);
  EXPECT_TRUE(p.terminated);
  return p;
}

// Always from JOHN DOE to SYSOP; the tests expect these proper-cased as "John Doe" and "Sysop" in
// the packet.
QwkTestMessage reply(uint16_t conf, std::string body, char netTag, std::string subject = "Re: things") {
  QwkTestMessage m = qwkMessage(conf, std::move(body), "SYSOP", "JOHN DOE", std::move(subject));
  m.netTag = netTag;
  return m;
}

TEST(Trawler, ClosingLinesAndAreaOrder) {
  // A long body: its first part and its last 255 bytes are read apart.
  std::vector<std::string> many;
  // Each line is 31 or 32 characters plus a CR, about 980 bytes in all, well past 255, so the body
  // spans several 128-byte blocks and is read as a first part and a tail.
  for (int i = 0; i < 30; ++i) many.push_back("Line number " + std::to_string(i) + " of a longer reply");
  std::string longText;
  for (auto& l : many) longText += l + "\r";
  // The expected text has no CR after the last line, because kOrigin starts with its own CR.
  longText.pop_back();
  struct Case {
    const char* name;
    QwkTestMessage message;
    bool tag;
    std::string text;  // after the AREA line
  };
  // A reply closes itself when its netTag is '*' or a tear line ends its text; then its lines stay
  // and only an origin line is added. /TAG or a plain reply gets the full kOrigin instead.
  const Case cases[] = {
      {"netTag * ends with its own lines and an origin line",
       reply(5, qwkBody({"Hi", "--- Reader", " * Net tagline"}), '*'), false,
       "Hi\r--- Reader\r * Net tagline" + kOriginLine + kSeenBy},
      {"its own origin line with an address stands",
       reply(5, qwkBody({"Hi", "--- Reader", " * Origin: Mine (2:250/30)"}), '*'), false,
       "Hi\r--- Reader\r * Origin: Mine (2:250/30)\r" + kSeenBy},
      {"its own origin line without an address gets the gateway's",
       reply(5, qwkBody({"Hi", "--- Reader", " * Origin: Mine"}), ' '), false,
       "Hi\r--- Reader\r * Origin: Mine (1:2/3)\r" + kSeenBy},
      {"netTag * with /TAG", reply(5, qwkBody({"Hi"}), '*'), true, "Hi" + kOrigin + kSeenBy},
      {"a tear line in the tail", reply(5, qwkBody({"Hi", "--- Reader"}), ' '), false,
       "Hi\r--- Reader" + kOriginLine + kSeenBy},
      {"a tear line in the tail with /TAG", reply(5, qwkBody({"Hi", "--- Reader"}), ' '), true,
       "Hi\r--- Reader" + kOrigin + kSeenBy},
      {"no tear line", reply(5, qwkBody({"Hi", "there"}), ' '), false, "Hi\rthere" + kOrigin + kSeenBy},
      {"no body", reply(5, "", ' '), false, kOrigin + kSeenBy},
      {"first part and tail", reply(5, qwkBody(many), ' '), false, longText + kOrigin + kSeenBy},
  };
  // Each case gets a fresh home, so no bundle or log of an earlier case is seen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeHome(dir.path(), areas());
    zipRep(dir.path(), qwkMessageFile({c.message}, "HOST"));
    std::vector<std::string> args = {"HOST"};
    if (c.tag) args.push_back("/TAG");
    auto r = runProgram("trawler", args, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Without /OUT the bundle goes to INBOUND.
    PacketRead p = onlyPacketIn(dir / "INBOUND");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].text, "AREA:FIVE\r" + c.text);
    // rawText keeps the kludge lines that text drops: 10 bytes of "AREA:FIVE\r" and 14 of
    // "\x01MSGID: 1:2/3 " make the 24 compared.
    EXPECT_EQ(p.messages[0].rawText.substr(0, 24), "AREA:FIVE\r\x01MSGID: 1:2/3 ");
    EXPECT_EQ(p.messages[0].msgid.size(), 14u);
    EXPECT_EQ(p.messages[0].toName, "Sysop");
    EXPECT_EQ(p.messages[0].fromName, "John Doe");
  }
}

// Replies given as 5, 2, 5 must come out area by area in area-file order: the TWO reply first,
// then both FIVE replies in their packet order.
TEST(Trawler, AreasInTheOrderOfTheAreaFile) {
  TempDir dir;
  writeHome(dir.path(), areas());
  zipRep(dir.path(), qwkMessageFile({reply(5, qwkBody({"five"}), ' ', "Five"),
                                     reply(2, qwkBody({"two"}), ' ', "Two"),
                                     reply(5, qwkBody({"five again"}), ' ', "Five again")},
                                    "HOST"));
  // /OUT puts the bundle in OUTBOUND and lists it in a flow file.
  auto r = runProgram("trawler", {"HOST", "/OUT"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<std::string> outbound = listDir(dir / "OUTBOUND");
  ASSERT_EQ(outbound.size(), 2u);
  EXPECT_EQ(outbound[1], "00020004.CLO");
  // The flow file holds one line: '#', the bundle's full path and CR LF.
  EXPECT_EQ(readFile(dir / "OUTBOUND/00020004.CLO"), "#" + dir.path() + "/OUTBOUND/" + outbound[0] + "\r\n");
  PacketRead p = readPacketBytes(bundleMembers(dir / ("OUTBOUND/" + outbound[0])).at(0).bytes);
  ASSERT_EQ(p.messages.size(), 3u);
  // Only prefixes of the subjects are compared.
  EXPECT_EQ(p.messages[0].subject.substr(0, 3), "Two");
  EXPECT_EQ(p.messages[1].subject.substr(0, 4), "Five");
  EXPECT_EQ(p.messages[2].subject.substr(0, 10), "Five again");
  std::vector<std::string> log = logTexts(dir.path());
  for (const char* line : {"* TRAWLER started processing: HOST", "+ Tossed 1 messages to area # 2 - TWO",
                           "+ Tossed 2 messages to area # 5 - FIVE", "= Total messages processed: 3",
                           "* TRAWLER stopped processing: HOST"}) {
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
  // A finished run leaves WORK empty.
  EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  // Run again on the same REP, it reports the packet as already converted and still exits 0.
  auto again = runProgram("trawler", {"HOST", "/OUT"}, dir.path());
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.output.find("! Packet already converted: REP/HOST.REP"), std::string::npos) << again.output;
}

TEST(Trawler, UsageAndBadInput) {
  TempDir dir;
  // With no arguments the usage text is printed and the run exits 99.
  auto usage = runProgram("trawler", {}, dir.path());
  EXPECT_EQ(usage.exitCode, 99);
  EXPECT_NE(usage.output.find(" /NS    = Don't run de/compression utilities mail packets"), std::string::npos);

  writeHome(dir.path(), areas());
  // A home with no REP packet exits 1 with its own line.
  auto missing = runProgram("trawler", {"HOST"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("! No .REP mail packet to process: REP/HOST.REP"), std::string::npos);

  // Block 1 only: the index generator stops the run.
  zipRep(dir.path(), std::string(128, ' '));
  // One block of spaces holds no message header: nothing reaches INBOUND, and the REP packet stays
  // where it was.
  auto blockOne = runProgram("trawler", {"HOST"}, dir.path());
  EXPECT_EQ(blockOne.exitCode, 1);
  EXPECT_NE(blockOne.output.find("Unexpected end of "), std::string::npos) << blockOne.output;
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
  EXPECT_TRUE(pathExists(dir / "REP/HOST.REP"));
}

// A block count past 512 and a body cut by the end of the file: left out
// with their lines, the rest bundled, exit 1.
TEST(Trawler, DamagedRepliesAreLeftOut) {
  // 600 is past the 512-block limit that convertReply checks.
  QwkTestMessage huge = reply(2, qwkBody({"x"}), ' ');
  huge.blockCountText = "600";
  QwkTestMessage cut = reply(5, qwkBody({"y"}), ' ');
  // A count of 4 claims three body blocks, but "y" fills one, so the file ends inside this reply's
  // body. The good reply takes blocks 2 and 3, which is why both damaged replies are reported at
  // block 4.
  cut.blockCountText = "4";
  struct Case {
    const char* name;
    QwkTestMessage damaged;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"block count", huge,
       {"! PMSGS - Damaged HOST.MSG! Block count 600", "! Message skipped: area # 2 - TWO, message 2 (block 4)"}},
      {"cut body", cut,
       {"! PMSGS - Unexpected end of HOST.MSG", "! Message skipped: area # 5 - FIVE, message 1 (block 4)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeHome(dir.path(), areas());
    // HOST.MSG is put straight into WORK and run with /NS, so no unzip is run.
    writeFile(dir / "WORK/HOST.MSG", qwkMessageFile({reply(2, qwkBody({"fine"}), ' '), c.damaged}, "HOST"));
    auto r = runProgram("trawler", {"HOST", "/NS"}, dir.path());
    // The run exits 1 even though the good reply is bundled.
    EXPECT_EQ(r.exitCode, 1) << r.output;
    std::vector<std::string> log = logTexts(dir.path());
    std::vector<std::string> expected = c.lines;
    expected.push_back("! 1 damaged messages were not converted");
    for (const std::string& line : expected) {
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\n" << r.output;
    }
    PacketRead p = onlyPacketIn(dir / "INBOUND");
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(listDir(dir / "WORK"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace carrack
