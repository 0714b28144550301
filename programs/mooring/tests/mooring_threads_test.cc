// A FidoNet reply to one of the host's messages goes back to the host named
// by the host's number: CORSAIR remembered the MSGID the message went out
// with, and MOORING sets the REP reference number of a message whose REPLY
// is that MSGID, as a QWK reader's reply does.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/packetinput.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

constexpr size_t kReference = 108, kSubject = 71;

TEST(MooringThreads, AReplyToAHostMessageNamesItByTheHostsNumber) {
  TempDir dir;
  writeHome(dir.path(), packetHome());
  QwkTestMessage original = qwkMessage(3, qwkBody({"Where do we meet?"}), "ALL", "JOE SYSOP", "Meeting");
  original.number = "7";
  QwkTestMessage other = qwkMessage(5, qwkBody({"Elsewhere"}), "ALL", "JOE SYSOP", "Other");
  other.number = "8";
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({original, other})));
  RunResult corsair = runProgram("corsair", {"HOST"}, dir.path());
  ASSERT_EQ(corsair.exitCode, 0) << corsair.output;
  std::string sentAs;
  for (const std::string& name : listDir(dir / "INBOUND")) {
    for (const BundleMember& member : bundleMembers(dir / ("INBOUND/" + name))) {
      for (const PackedMessageRead& m : readPacketBytes(member.bytes).messages) {
        if (m.subject.substr(0, 7) == "Meeting") sentAs = m.msgid;  // the 25 bytes of the QWK field
      }
    }
    fs::remove(dir / ("INBOUND/" + name));
  }
  ASSERT_FALSE(sentAs.empty());

  // Answers written at the FidoNet side, as a tosser's packet brings them.
  struct Case {
    std::string area, subject, reply, reference;
  } cases[] = {
      {"FIDO.ONE", "The answer", sentAs, "7"},
      {"FIDO.TWO", "Same MSGID, other area", sentAs, ""},
      {"FIDO.ONE", "Unknown original", "2:5/6 12345678", ""},
      {"FIDO.ONE", "No reply at all", "", ""},
  };
  std::vector<PackedMessageFixture> answers;
  for (const Case& c : cases) {
    answers.push_back(echoMessage(c.area, c.subject,
                                  "\x01MSGID: 1:2/4 0000000" + std::to_string(answers.size() + 1) + "\r" +
                                      (c.reply.empty() ? "" : "\x01REPLY: " + c.reply + "\r") + "At noon.\r"));
  }
  writePacketFile(dir / "INBOUND/00000001.PKT", answers);
  RunResult mooring = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(mooring.exitCode, 0) << mooring.output;
  std::vector<QwkMessageRead> rep = qwkMessagesOf(unzipMember(dir / "REP/HOST.REP", "HOST.MSG"));
  ASSERT_EQ(rep.size(), 4u);
  for (const QwkMessageRead& m : rep) {
    for (const Case& c : cases) {
      if (m.field(kSubject, 25) != c.subject.substr(0, 25)) continue;
      SCOPED_TRACE(c.subject);
      EXPECT_EQ(m.field(kReference, 8), c.reference);
      // The kludges stay out of the REP text.
      EXPECT_EQ(m.body.find("REPLY"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace carrack
