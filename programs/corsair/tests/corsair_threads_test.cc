// Replies among the host's messages stay threaded in FidoNet: CORSAIR
// remembers the MSGID each message went out with by the host's number, and
// a later message whose reference number names it carries its REPLY, in
// the same packet, in a later run, and when a run was stopped anywhere in
// its commit; crashmail keeps the REPLY.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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

HomeSetup twoAreas() {
  HomeSetup s;
  s.method = 3;
  s.areas = {{1, "GENERAL", ""}, {2, "CHAT", ""}};
  return s;
}

void zipPacket(const std::string& home, const std::string& name, const std::vector<QwkTestMessage>& messages) {
  ASSERT_TRUE(zipQwkPacket(home, name, qwkMessageFile(messages)));
}

QwkTestMessage numbered(uint16_t conference, std::string number, std::string reference, std::string subject,
                        std::string body) {
  QwkTestMessage m = qwkMessage(conference, std::move(body), "ALL", "JOE SYSOP", std::move(subject));
  m.number = std::move(number);
  m.reference = std::move(reference);
  return m;
}

// Every packed message of every bundle in `dir`, bundles in name order.
std::vector<PackedMessageRead> bundledMessages(const std::string& dir) {
  std::vector<PackedMessageRead> out;
  std::vector<std::string> names = listDir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    for (const BundleMember& member : bundleMembers(dir + "/" + name)) {
      for (PackedMessageRead& m : readPacketBytes(member.bytes).messages) out.push_back(std::move(m));
    }
  }
  return out;
}

std::vector<PackedMessageRead> withSubject(const std::vector<PackedMessageRead>& messages, const std::string& subject) {
  std::vector<PackedMessageRead> out;
  for (const PackedMessageRead& m : messages) {
    if (m.subject.substr(0, subject.size()) == subject) out.push_back(m);
  }
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CorsairThreads, AReplyCarriesTheReplyOfTheMessageItNames) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "Line " + std::to_string(100 + i) + std::string(50, '.') + "\xE3";
  zipPacket(dir.path(), "HOST.QWK",
            {numbered(1, "101", "", "Original", qwkBody({"Where do we meet?"})),
             numbered(1, "102", "101", "Answer", qwkBody({"At noon."})),
             // The same number in another conference is another message.
             numbered(2, "103", "101", "Elsewhere", qwkBody({"Not an answer here."})),
             numbered(1, "104", "999", "Unknown", qwkBody({"Its original never came."})),
             numbered(1, "105", "", "Chopped", lines),
             numbered(1, "106", "105", "To the chopped", lines)});
  auto r = runProgram("corsair", {"HOST", "/MSIZE:2000"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<PackedMessageRead> sent = bundledMessages(dir / "INBOUND");
  ASSERT_EQ(sent.size(), 8u);
  const PackedMessageRead original = withSubject(sent, "Original")[0];
  EXPECT_EQ(original.msgid.substr(0, 6), "1:2/3 ");
  EXPECT_EQ(original.reply, "");
  EXPECT_EQ(withSubject(sent, "Answer")[0].reply, original.msgid);
  EXPECT_EQ(withSubject(sent, "Elsewhere")[0].reply, "");
  EXPECT_EQ(withSubject(sent, "Unknown")[0].reply, "");
  // A chopped message is known by its first part's MSGID; every part of a
  // chopped reply answers it, each part with its own MSGID.
  std::vector<PackedMessageRead> chopped = withSubject(sent, "Chopped");
  std::vector<PackedMessageRead> answer = withSubject(sent, "To the chopped");
  ASSERT_EQ(chopped.size(), 2u);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_NE(chopped[0].msgid, chopped[1].msgid);
  EXPECT_NE(answer[0].msgid, answer[1].msgid);
  for (const PackedMessageRead& part : answer) EXPECT_EQ(part.reply, chopped[0].msgid);
  for (const PackedMessageRead& m : sent) EXPECT_EQ(count(m.rawText, "\x01MSGID: "), 1u) << m.rawText;
  EXPECT_TRUE(pathExists(dir / "HOST.THH"));
}

TEST(CorsairThreads, AReplyInALaterRunAnswersTheMessageSentBefore) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  zipPacket(dir.path(), "HOST.QWK", {numbered(1, "7", "", "Original", qwkBody({"Where do we meet?"}))});
  auto first = runProgram("corsair", {"HOST"}, dir.path());
  ASSERT_EQ(first.exitCode, 0) << first.output;
  std::vector<PackedMessageRead> before = bundledMessages(dir / "INBOUND");
  ASSERT_EQ(before.size(), 1u);
  for (const std::string& name : listDir(dir / "INBOUND")) fs::rename(dir / ("INBOUND/" + name), dir / name);

  zipPacket(dir.path(), "HOST.QWK", {numbered(1, "8", "7", "Answer", qwkBody({"At noon."}))});
  auto second = runProgram("corsair", {"HOST"}, dir.path());
  ASSERT_EQ(second.exitCode, 0) << second.output;
  std::vector<PackedMessageRead> after = bundledMessages(dir / "INBOUND");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].reply, before[0].msgid);
  EXPECT_NE(after[0].msgid, before[0].msgid);
}

// A host that carries the message's identity in its text (as a hidden
// kludge line, or in the printable form "@MSGID:") keeps it: the message
// goes out with that MSGID alone, and replies name it.
TEST(CorsairThreads, TheMsgidTheHostsTextCarriesIsTheOneKept) {
  TempDir dir;
  writeHome(dir.path(), twoAreas());
  zipPacket(dir.path(), "HOST.QWK",
            {numbered(1, "20", "", "Printable", "@MSGID: 2:5/6 1e90dd00\xE3" + qwkBody({"Hello"})),
             numbered(1, "21", "", "Hidden", "\x01MSGID: 2:5/6 1e90dd01\xE3" + qwkBody({"Hello"})),
             numbered(1, "22", "20", "Answer", qwkBody({"Hi"})),
             numbered(1, "23", "21", "Own reply", "@REPLY: 9:9/9 00000001\xE3" + qwkBody({"Hi"}))});
  auto r = runProgram("corsair", {"HOST"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::vector<PackedMessageRead> sent = bundledMessages(dir / "INBOUND");
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].msgid, "2:5/6 1e90dd00");
  EXPECT_EQ(sent[0].text, "AREA:GENERAL\rHello\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r"
                          "SEEN-BY: 1:2/3\r");
  EXPECT_EQ(sent[1].msgid, "2:5/6 1e90dd01");
  EXPECT_EQ(sent[2].reply, "2:5/6 1e90dd00");
  // A reply that names what it answers itself keeps its REPLY alone.
  EXPECT_EQ(sent[3].reply, "9:9/9 00000001");
  for (const PackedMessageRead& m : sent) {
    EXPECT_EQ(count(m.rawText, "\x01MSGID: "), 1u) << m.rawText;
    EXPECT_LE(count(m.rawText, "\x01REPLY: "), 1u) << m.rawText;
    EXPECT_EQ(m.rawText.find('@'), std::string::npos) << m.rawText;
  }
}

// Stopped at each step of its commit, the host's next packet (a reply to
// the message of the stopped run) arriving before the rerun: a reply names
// only a MSGID that reached the tosser. A run whose bundle never got in
// place remembers nothing, and its original is not sent again (the packet
// is gone), so the reply goes without REPLY.
TEST(CorsairThreads, StoppedAtEachCommitStepAReplyNamesOnlyAMsgidDelivered) {
  TempDir scratch(false);
  const std::string pristine = pristineHome(scratch.path(), twoAreas());
  zipPacket(pristine, "HOST.QWK", {numbered(1, "7", "", "Original", qwkBody({"Where do we meet?"}))});
  CommitKillReport report = killAtCommitSteps(
      "corsair", {"HOST"}, pristine, scratch.path(), kCommitSteps,
      [](const std::string& home) {
        fs::remove(home + "/QWK/HOST.QWK");
        zipPacket(home, "HOST.QWK", {numbered(1, "8", "7", "Answer", qwkBody({"At noon."}))});
      },
      [](const std::string& home) {
        std::vector<PackedMessageRead> sent = bundledMessages(home + "/INBOUND");
        std::vector<PackedMessageRead> original = withSubject(sent, "Original");
        std::vector<PackedMessageRead> answer = withSubject(sent, "Answer");
        ASSERT_EQ(answer.size(), 1u);
        ASSERT_LE(original.size(), 1u);
        EXPECT_EQ(answer[0].reply, original.empty() ? std::string() : original[0].msgid);
      });
  EXPECT_EQ(report.kills, int(kCommitSteps.size()));
}

// crashmail tosses the bundles into a JAM base and keeps the reply's REPLY
// as the original's MSGID, across two runs.
TEST(CorsairThreads, CrashmailKeepsTheReply) {
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  TempDir dir;
  CrashmailSite site = crashmailSite(dir / "tosser", {"GENERAL"});
  site.jam = true;
  writeCrashmailConfig(site);
  const std::string home = dir / "carrack";
  makeDirs(home);
  HomeSetup s = twoAreas();
  s.areas = {{1, "GENERAL", ""}};
  s.inboundDir = site.inbound() + "/";
  writeHome(home, s);
  zipPacket(home, "HOST.QWK",
            {numbered(1, "7", "", "Original", qwkBody({"Where do we meet?"})),
             numbered(1, "8", "7", "Answer", qwkBody({"At noon."}))});
  auto first = runProgram("corsair", {"HOST"}, home);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  auto toss = runCrashmail(site, {"TOSS", "NOSECURITY"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  zipPacket(home, "HOST.QWK", {numbered(1, "9", "8", "Answer again", qwkBody({"Noon is fine."}))});
  auto second = runProgram("corsair", {"HOST"}, home);
  ASSERT_EQ(second.exitCode, 0) << second.output;
  toss = runCrashmail(site, {"TOSS", "NOSECURITY"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  const std::string log = crashmailLog(site);
  EXPECT_EQ(listDir(site.bad()), std::vector<std::string>{}) << log;
  std::vector<JamHeader> stored = jamHeaders(site.areas[0].directory);
  ASSERT_EQ(stored.size(), 3u) << log;
  EXPECT_EQ(stored[0].msgid.substr(0, 6), "1:2/3 ");
  EXPECT_EQ(stored[0].reply, "");
  EXPECT_EQ(stored[1].reply, stored[0].msgid);
  EXPECT_EQ(stored[2].reply, stored[1].msgid);
}

}  // namespace
}  // namespace carrack
