// The whole way round with real peers: a message written at a FidoNet
// system (crashmail) goes out through BALLAST into a QWK packet, is
// answered in a QWK reader (MultiMail, in tmux), and the answer comes back
// through TRAWLER to the tosser: threaded to the original by its REPLY, and
// addressed to the sender's whole name.
#include <gtest/gtest.h>

#include "testing/carrackhome.h"
#include "testing/crashmail.h"
#include "testing/multimail.h"
#include "testing/packetcontents.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

const std::string kLongSender = "Maximilian Bartholomew Featherst";  // 32 characters

TEST(RoundTrip, AReplyInAQwkReaderComesBackThreadedToTheWholeName) {
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  if (!multimailInstalled()) GTEST_SKIP() << "MultiMail is not installed";
  TempDir dir;
  // The tosser keeps its area as a JAM base: it links replies to what
  // they answer by MSGID and REPLY (its *.MSG areas are not linked).
  CrashmailSite site = crashmailSite(dir / "tosser", {"FIDO.ONE"});
  site.jam = true;
  writeCrashmailConfig(site);
  PackedMessageFixture original;
  original.orig = {1, 2, 4};
  original.dest = {1, 2, 3};
  original.fromName = kLongSender;
  original.toName = "All";
  original.subject = "Where is the meeting this year, and when?";
  original.text = "AREA:FIDO.ONE\r\x01MSGID: 1:2/4 1e90dd00\rWhere do we meet?\r--- \r * Origin: Far (1:2/4)\r"
                  "SEEN-BY: 2/3 4\r";
  const std::string packet = packetBytes({1, 2, 4}, {1, 2, 3}, {original});
  // The tosser has the original; the gateway gets it as the tosser's
  // mailer would deliver it.
  writeFile(dir / "original.pkt", packet);
  RunResult tossed = crashmailTossFile(site, dir / "original.pkt");
  ASSERT_EQ(tossed.exitCode, 0) << tossed.output << crashmailLog(site);
  ASSERT_EQ(jamHeaders(site.areas[0].directory).size(), 1u) << crashmailLog(site);

  const std::string home = dir / "carrack";
  makeDirs(home);
  HomeSetup setup = packetHome();
  setup.inboundDir = site.inbound() + "/";
  writeHome(home, setup);
  writeFile(site.inbound() + "/0000abcd.pkt", packet);
  RunResult ballast = runProgram("ballast", {"HOST", "/IN"}, home);
  ASSERT_EQ(ballast.exitCode, 0) << ballast.output;
  ASSERT_TRUE(pathExists(home + "/QWK/HOST.QWK")) << ballast.output;

  std::string screen;
  // FIDO.ONE is the first area after the reply area.
  std::string replies = multimailAnswer(dir / "reader", home + "/QWK/HOST.QWK", "HOST", 1, screen);
  ASSERT_FALSE(replies.empty()) << screen;
  makeDirs(dir / "src");
  writeFile(dir / "src/HOST.MSG", replies);
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", home + "/REP/HOST.REP", dir / "src/HOST.MSG"}, home).exitCode, 0);
  RunResult trawler = runProgram("trawler", {"HOST"}, home);
  ASSERT_EQ(trawler.exitCode, 0) << trawler.output;
  std::vector<BundleMember> bundle;
  for (const std::string& name : listDir(site.inbound())) bundle = bundleMembers(site.inbound() + "/" + name);
  ASSERT_EQ(bundle.size(), 1u);
  PacketRead sent = readPacketBytes(bundle[0].bytes);
  ASSERT_EQ(sent.messages.size(), 1u);
  const PackedMessageRead& answer = sent.messages[0];
  EXPECT_EQ(answer.toName, kLongSender);
  EXPECT_EQ(answer.fromName, "John Doe");
  EXPECT_EQ(answer.subject, "Re: Where is the meeting this year, and when?");
  EXPECT_EQ(answer.reply, "1:2/4 1e90dd00");
  EXPECT_EQ(answer.msgid.substr(0, 6), "1:2/3 ");
  EXPECT_NE(answer.text.find("Reply text from the reader"), std::string::npos) << answer.text;
  // The reader's header lines are gone from the text.
  EXPECT_EQ(answer.text.find("To: "), std::string::npos) << answer.text;
  EXPECT_EQ(answer.text.find("Subject: "), std::string::npos) << answer.text;

  RunResult toss = runCrashmail(site, {"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  std::string log = crashmailLog(site);
  EXPECT_EQ(listDir(site.bad()), std::vector<std::string>{}) << log;
  std::vector<JamHeader> stored = jamHeaders(site.areas[0].directory);
  ASSERT_EQ(stored.size(), 2u) << log;
  // The tosser keeps the answer's REPLY as the original's MSGID, which is
  // what threads them for every reader of the base. (crashmail 1.7 does not
  // fill the JAM ReplyTo link from it, nor *.MSG replyTo: a linker does.)
  EXPECT_EQ(stored[0].msgid, "1:2/4 1e90dd00");
  EXPECT_EQ(stored[1].reply, stored[0].msgid);
  EXPECT_EQ(stored[1].msgid, answer.msgid);
}

}  // namespace
}  // namespace carrack
