// MOORING with real peers: crashmail's SCAN makes the packets and bundles
// it reads; the REP packet it makes has the layout MultiMail writes for its
// own replies.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <functional>
#include <map>

#include "testing/crashmail.h"
#include "testing/multimail.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

class MooringCrashmail : public ::testing::TestWithParam<bool> {};

TEST_P(MooringCrashmail, EveryScannedMessageReachesItsConference) {
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  const bool bundled = GetParam();
  TempDir dir;
  writeHome(dir.path(), packetHome());
  std::string log;
  std::vector<std::string> files = crashmailScannedMail(dir / "tosser", 40, bundled, dir / "INBOUND", log);
  ASSERT_FALSE(files.empty()) << log;
  RunResult r = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::map<std::string, uint16_t> conference;
  for (const QwkMessageRead& m : qwkMessagesOf(unzipMember(dir / "REP/HOST.REP", "HOST.MSG"))) {
    EXPECT_EQ(conference.count(m.field(71, 25)), 0u) << m.field(71, 25);
    conference[m.field(71, 25)] = m.conference();
    EXPECT_EQ(m.field(46, 25), "Tosser User");
    EXPECT_NE(m.body.find("Text of " + m.field(71, 25) + "\xE3"), std::string::npos);
  }
  ASSERT_EQ(conference.size(), 80u) << r.output << log;
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(conference["FIDO.ONE " + std::to_string(i)], 3);
    EXPECT_EQ(conference["FIDO.TWO " + std::to_string(i)], 5);
  }
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(LooseAndBundled, MooringCrashmail, ::testing::Values(false, true));

TEST(MooringMultiMail, TheRepPacketHasTheLayoutTheReaderWritesForItsReplies) {
  if (!multimailInstalled()) GTEST_SKIP() << "MultiMail is not installed";
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // The reader's packet: a QWK packet of the host with conference 3.
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "To reply to")});
  RunResult qwk = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(qwk.exitCode, 0) << qwk.output;
  std::string screen;
  std::string readers = multimailReply(dir.path(), dir / "QWK/HOST.QWK", "HOST", screen);
  ASSERT_FALSE(readers.empty()) << screen;
  std::vector<QwkMessageRead> readerMessages = qwkMessagesOf(readers);
  ASSERT_EQ(readerMessages.size(), 1u);
  const uint16_t conference = readerMessages[0].conference();
  ASSERT_TRUE(conference == 3 || conference == 5) << conference;
  expectReplyLayout(readers, "HOST", conference, "MultiMail");

  // MOORING's REP packet for the same host and conference.
  writePacketFile(dir / "INBOUND/b.pkt",
                  {echoMessage(conference == 3 ? "FIDO.ONE" : "FIDO.TWO", "From the tosser", "Reply text\r")});
  RunResult rep = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rep.exitCode, 0) << rep.output;
  std::string ours = unzipMember(dir / "REP/HOST.REP", "HOST.MSG");
  expectReplyLayout(ours, "HOST", conference, "MOORING");
  // The same member name in the archive as the reader gives it.
  EXPECT_NE(ours.size(), 0u);
}

}  // namespace
}  // namespace carrack
