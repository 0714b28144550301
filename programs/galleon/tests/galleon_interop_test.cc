// GALLEON with a real QWK reader: the REP packet it makes for the local BBS
// has the layout MultiMail writes for the replies of the same BBS.
#include <gtest/gtest.h>

#include <vector>

#include "testing/carrackhome.h"
#include "testing/multimail.h"
#include "testing/packetinput.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

TEST(GalleonMultiMail, TheRepPacketHasTheLayoutOfTheReadersOwnReplies) {
  if (!multimailInstalled()) GTEST_SKIP() << "MultiMail is not installed";
  TempDir dir(false);
  // The local BBS's QWK packet, conferences 12 and 20, opened in the reader
  // (made by BALLAST from two echomail messages), and the reader's reply.
  const std::string reader = dir / "reader";
  HomeSetup local = packetHome();
  local.hostId = "LOCAL";
  local.areas = {{12, "FIDO.ONE", "ONE/"}, {20, "FIDO.TWO", "TWO/"}};
  makeDirs(reader);
  writeHome(reader, local);
  writePacketFile(reader + "/INBOUND/a.pkt", {echoMessage("FIDO.ONE", "One"), echoMessage("FIDO.TWO", "Two")});
  RunResult qwk = runProgram("ballast", {"LOCAL", "/IN"}, reader);
  ASSERT_EQ(qwk.exitCode, 0) << qwk.output;
  std::string screen;
  std::string readers = multimailReply(reader, reader + "/QWK/LOCAL.QWK", "LOCAL", screen);
  ASSERT_FALSE(readers.empty()) << screen;
  std::vector<QwkMessageRead> readerMessages = qwkMessagesOf(readers);
  ASSERT_EQ(readerMessages.size(), 1u);
  const uint16_t conference = readerMessages[0].conference();
  ASSERT_TRUE(conference == 12 || conference == 20) << conference;
  expectReplyLayout(readers, "LOCAL", conference, "MultiMail");

  // GALLEON /IN: the host's conference 3 is local 12, 5 is local 20.
  const std::string gate = dir / "gate";
  HomeSetup bridge;
  bridge.method = 2;
  bridge.repPacketId = "LOCAL";
  bridge.areas = {{3, "Three", "12"}, {5, "Five", "20"}};
  makeDirs(gate);
  writeHome(gate, bridge);
  const uint16_t hostConference = conference == 12 ? 3 : 5;
  ASSERT_TRUE(zipQwkPacket(gate, "HOST.QWK",
                           qwkMessageFile({qwkMessage(hostConference, qwkBody({"From the host"}), "ALL", "SENDER",
                                                      "Subject")})));
  RunResult rep = runProgram("galleon", {"HOST", "/IN"}, gate);
  ASSERT_EQ(rep.exitCode, 0) << rep.output;
  std::string ours = unzipMember(gate + "/REP/LOCAL.REP", "LOCAL.MSG");
  expectReplyLayout(ours, "LOCAL", conference, "GALLEON");
  // Byte for byte where both define the header the same way: block 1, the
  // active flag and the conference number in binary. (The number as text
  // is the same number; the reader puts a blank before it, we left-align it
  // as hosts expect, and no host reads it.)
  std::vector<QwkMessageRead> ourMessages = qwkMessagesOf(ours);
  ASSERT_EQ(ourMessages.size(), 1u);
  EXPECT_EQ(ourMessages[0].header.substr(1, 7), std::to_string(conference) + "     ");
  EXPECT_EQ(ourMessages[0].header.substr(122, 3), readerMessages[0].header.substr(122, 3));
  EXPECT_EQ(ours.substr(0, 128), readers.substr(0, 128));
}

}  // namespace
}  // namespace carrack
