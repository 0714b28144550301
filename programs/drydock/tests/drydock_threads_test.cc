// Replies among the host's messages stay threaded in the *.MSG areas a
// tosser exports: DRYDOCK remembers the MSGID of each message it stores by
// the host's number (the one its text carries, or with /TAG one it gives),
// and a later message whose reference number names it carries its REPLY.
#include <gtest/gtest.h>

#include <filesystem>

#include "fido/storedmessage.h"
#include "testing/carrackhome.h"
#include "testing/crashmail.h"
#include "testing/killtest.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

const std::string kNul(1, '\0');
const std::string kClosing = "\r" + kNul;
const std::string kTagClosing = "\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r"
                                "SEEN-BY: 1:2/3\r" + kNul + "\r" + kNul;

HomeSetup techArea(const std::string& path = "tech/") {
  HomeSetup s;
  s.areas = {{5, "TECH", path, 1, 1, 0, 0x0100}, {6, "CHAT", "chat/"}};
  return s;
}

void zipPacket(const std::string& home, const std::vector<QwkTestMessage>& messages) {
  fs::remove(home + "/QWK/HOST.QWK");
  ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", qwkMessageFile(messages)));
}

QwkTestMessage numbered(uint16_t conference, std::string number, std::string reference, std::string body) {
  QwkTestMessage m = qwkMessage(conference, std::move(body), "ALL", "JOE SYSOP", "Subject " + number);
  m.number = std::move(number);
  m.reference = std::move(reference);
  return m;
}

std::string textOf(const std::string& path) { return readFile(path).substr(StoredMessageHeader::kSize); }

// Serials from here on, a block of 4,096 per run: MSGIDs the test can
// spell out.
void pinSerials(const std::string& home) { writeFile(home + "/CARRACK.SER", std::string("\x00\x00\x00\xf0", 4)); }

TEST(DrydockThreads, AReplyGetsTheReplyOfTheMessageItNames) {
  struct Case {
    const char* name;
    bool tag;
    std::vector<QwkTestMessage> first, second;  // two runs; the second may be empty
    std::vector<std::string> texts;             // tech/2.msg on
  } cases[] = {
      {"the host's printable MSGID, without /TAG",
       false,
       {numbered(5, "101", "", "@MSGID: 2:5/6 1e90dd00\xE3Where?\xE3"), numbered(5, "102", "101", "Here.\xE3"),
        numbered(5, "103", "", "No id\xE3"), numbered(5, "104", "103", "To no id\xE3"),
        numbered(5, "105", "999", "Unknown\xE3"), numbered(6, "106", "101", "Other conference\xE3")},
       {},
       {"\x01MSGID: 2:5/6 1e90dd00\rWhere?" + kClosing, "\x01REPLY: 2:5/6 1e90dd00\rHere." + kClosing,
        "No id" + kClosing, "To no id" + kClosing, "Unknown" + kClosing}},
      {"the host's hidden kludges stand",
       false,
       {numbered(5, "7", "", "\x01MSGID: 2:5/6 00000007\xE3Where?\xE3"),
        numbered(5, "8", "7", "\x01REPLY: 9:9/9 00000001\xE3Here.\xE3")},
       {},
       {"\x01MSGID: 2:5/6 00000007\rWhere?" + kClosing, "\x01REPLY: 9:9/9 00000001\rHere." + kClosing}},
      {"with /TAG the gateway's MSGID, across two runs",
       true,
       {numbered(5, "7", "", "Where?\xE3")},
       {numbered(5, "8", "7", "Here.\xE3")},
       {"\x01MSGID: 1:2/3 f0000000\rWhere?" + kTagClosing,
        // Each run takes its serials in a block of its own.
        "\x01MSGID: 1:2/3 f0001000\r\x01REPLY: 1:2/3 f0000000\rHere." + kTagClosing}},
      {"with /TAG the host's MSGID is kept",
       true,
       {numbered(5, "7", "", "@MSGID: 2:5/6 00000007\xE3Where?\xE3"), numbered(5, "8", "7", "Here.\xE3")},
       {},
       {"\x01MSGID: 2:5/6 00000007\rWhere?" + kTagClosing,
        "\x01MSGID: 1:2/3 f0000000\r\x01REPLY: 2:5/6 00000007\rHere." + kTagClosing}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeHome(dir.path(), techArea());
    pinSerials(dir.path());
    std::vector<std::string> args = {"HOST"};
    if (c.tag) args.push_back("/TAG");
    for (const auto* packet : {&c.first, &c.second}) {
      if (packet->empty()) continue;
      zipPacket(dir.path(), *packet);
      auto r = runProgram("drydock", args, dir.path());
      ASSERT_EQ(r.exitCode, 0) << r.output;
    }
    for (size_t i = 0; i < c.texts.size(); ++i) {
      SCOPED_TRACE("message " + std::to_string(i + 2));
      EXPECT_EQ(textOf(dir / ("tech/" + std::to_string(i + 2) + ".msg")), c.texts[i]);
    }
    EXPECT_FALSE(pathExists(dir / ("tech/" + std::to_string(c.texts.size() + 2) + ".msg")));
  }
}

// Stopped at each step of a packet's commit and run again, then the host's
// next packet with a reply: the reply names the MSGID of the message in
// the area.
TEST(DrydockThreads, StoppedAtEachCommitStepTheReplyNamesTheStoredMessage) {
  TempDir scratch(false);
  const std::string pristine = scratch / "pristine";
  makeDirs(pristine);
  writeHome(pristine, techArea());
  pinSerials(pristine);
  zipPacket(pristine, {numbered(5, "7", "", "Where?\xE3")});
  CommitKillReport report = killAtCommitSteps(
      "drydock", {"HOST", "/TAG"}, pristine, scratch.path(), kCommitStepsWithoutOutput, nullptr,
      [](const std::string& home) {
        zipPacket(home, {numbered(5, "8", "7", "Here.\xE3")});
        auto r = runProgram("drydock", {"HOST", "/TAG"}, home);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(textOf(home + "/tech/2.msg").substr(0, 23), "\x01MSGID: 1:2/3 f0000000\r");
        const std::string reply = textOf(home + "/tech/3.msg");
        EXPECT_EQ(reply.substr(0, 14), "\x01MSGID: 1:2/3 ");
        EXPECT_EQ(reply.substr(23, 23), "\x01REPLY: 1:2/3 f0000000\r");
      });
  EXPECT_EQ(report.kills, int(kCommitStepsWithoutOutput.size()));
}

// The tosser exports what DRYDOCK stored (/TAG): the original with the
// gateway's MSGID, the reply with its REPLY.
TEST(DrydockThreads, CrashmailExportsTheReply) {
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  TempDir dir;
  CrashmailSite site = crashmailSite(dir / "tosser", {"TECH"});
  writeCrashmailConfig(site);
  writeHome(dir.path(), techArea("tosser/tech/"));
  zipPacket(dir.path(), {numbered(5, "7", "", "Where?\xE3"), numbered(5, "8", "7", "Here.\xE3")});
  auto r = runProgram("drydock", {"HOST", "/TAG"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto scan = crashmailScan(site);
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  const std::string log = crashmailLog(site);
  std::vector<PackedMessageRead> exported;
  for (const auto& entry : fs::recursive_directory_iterator(site.outbound())) {
    std::string ext = entry.path().extension();
    for (char& ch : ext) ch = char(tolower(ch));
    if (!entry.is_regular_file() || ext != ".pkt") continue;
    for (PackedMessageRead& m : readPacketBytes(readFile(entry.path())).messages) exported.push_back(m);
  }
  ASSERT_EQ(exported.size(), 2u) << log;
  EXPECT_EQ(exported[0].msgid.substr(0, 6), "1:2/3 ");
  EXPECT_EQ(exported[1].reply, exported[0].msgid) << exported[1].rawText;
}

}  // namespace
}  // namespace carrack
