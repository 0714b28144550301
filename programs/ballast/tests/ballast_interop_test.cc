// BALLAST with real peers: crashmail's SCAN makes the packets and bundles
// it reads, and MultiMail, a QWK reader, opens the QWK packet it makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <map>

#include "testing/crashmail.h"
#include "testing/packetinput.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// The parameter picks how the tosser hands over its scan: false as loose packets, true packed in
// bundles; the instantiation after the test runs both.
class BallastCrashmail : public ::testing::TestWithParam<bool> {};

TEST_P(BallastCrashmail, EveryScannedMessageReachesItsConference) {
  // Without the tosser on this machine there is nothing to scan, so the test is skipped rather
  // than failed.
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  TempDir dir;
  writeHome(dir.path(), packetHome());
  std::string log;
  // Forty messages in each of two areas, each subject ending in its own index, so the 80 subjects
  // are all distinct; the log collects the tosser's output for the failure messages.
  std::vector<std::string> files = crashmailScannedMail(dir / "tosser", 40, GetParam(), dir / "INBOUND", log);
  ASSERT_FALSE(files.empty()) << log;
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::map<std::string, uint16_t> conference;
  // The subject is the 25-byte header field at offset 71; seeing one a second time means a message
  // was packed twice.
  for (const QwkMessageRead& m : qwkMessagesOf(unzipMember(dir / "QWK/HOST.QWK", "MESSAGES.DAT"))) {
    EXPECT_EQ(conference.count(m.field(71, 25)), 0u) << m.field(71, 25);
    conference[m.field(71, 25)] = m.conference();
  }
  // Forty messages times two areas gives 80; fewer means a message was lost on the way.
  ASSERT_EQ(conference.size(), 80u) << r.output << log;
  for (int i = 0; i < 40; ++i) {
    // packetHome gives FIDO.ONE conference 3 and FIDO.TWO conference 5, as the reader test's area
    // list shows too.
    EXPECT_EQ(conference["FIDO.ONE " + std::to_string(i)], 3);
    EXPECT_EQ(conference["FIDO.TWO " + std::to_string(i)], 5);
  }
  // Once the QWK packet is in place, every packet and bundle read is consumed, leaving INBOUND
  // empty.
  EXPECT_EQ(listDir(dir / "INBOUND"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(LooseAndBundled, BallastCrashmail, ::testing::Values(false, true));

// crashmail writes the node's packet password into what it scans out:
// BALLAST takes the packets whose password is the host's (letter case
// aside) and sets the others aside as .bad, beside the bundle they came in.
TEST(BallastCrashmail, PacketsWithTheHostsPasswordOnly) {
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  // Each case pairs the host's configured password with the outcome: the tosser always writes
  // secret1, so a host password that differs only in letter case is taken and a different one is
  // refused, each tried loose and bundled.
  struct Case {
    bool bundled;
    std::string ours;
    bool taken;
  } cases[] = {{false, "Secret1", true}, {true, "SECRET1", true}, {false, "other", false}, {true, "other", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bundled ? "bundled" : "loose") + ", host password " + c.ours);
    TempDir dir;
    HomeSetup home = packetHome();
    home.packetPassword = c.ours;
    writeHome(dir.path(), home);
    std::string log;
    // Three messages in each of two areas: six in the QWK packet when taken.
    std::vector<std::string> files = crashmailScannedMail(dir / "tosser", 3, c.bundled, dir / "INBOUND", log, "secret1");
    ASSERT_FALSE(files.empty()) << log;
    RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
    // A refused packet ends the run with exit code 1 even though nothing failed to write.
    EXPECT_EQ(r.exitCode, c.taken ? 0 : 1) << r.output;
    size_t messages = 0;
    // No QWK packet at all counts as zero messages.
    if (pathExists(dir / "QWK/HOST.QWK")) messages = qwkMessagesOf(unzipMember(dir / "QWK/HOST.QWK", "MESSAGES.DAT")).size();
    EXPECT_EQ(messages, c.taken ? 6u : 0u) << r.output;
    std::vector<std::string> left = listDir(dir / "INBOUND");
    if (c.taken) {
      EXPECT_EQ(left, std::vector<std::string>{});
    } else {
      // Whether the mail came loose or bundled, exactly one .bad file is left.
      ASSERT_EQ(left.size(), 1u) << r.output;
      EXPECT_EQ(left[0].substr(left[0].size() - 4), ".bad");
      EXPECT_NE(r.output.find("! Wrong packet password - set aside as "), std::string::npos) << r.output;
    }
  }
}

// Waits until the screen shows `what`; false after `timeoutMs`.
bool waitFor(TmuxTerminal& terminal, const std::string& what, int timeoutMs = 10000) {
  // Polls every 50 ms, so the default 10000 ms allows 200 looks at the screen.
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (screenText(terminal).find(what) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(BallastMultiMail, TheReaderListsTheConferencesAndShowsAMessage) {
  // Skipped unless the reader binary is present and executable at that path.
  if (access("/usr/bin/mm", X_OK) != 0) GTEST_SKIP() << "MultiMail is not installed";
  TempDir dir;
  writeHome(dir.path(), packetHome());
  PackedMessageFixture m = echoMessage("FIDO.TWO", "Meeting on Friday", "Is the meeting on Friday?\r\rAnn\r");
  m.fromName = "Ann Sender";
  m.toName = "All";
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "Other area"), m});
  RunResult r = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  makeDirs(dir / "mmhome");
  TmuxTerminal terminal(dir.path(), 80, 25);
  ASSERT_TRUE(terminal.ok());
  // HOME points into the temporary directory, so the reader makes its first configuration there
  // and not in the user's own home.
  terminal.start("HOME=" + shellQuote(dir / "mmhome") + " TERM=xterm mm " + shellQuote(dir / "QWK/HOST.QWK"));
  // A first run offers to edit the new configuration first.
  ASSERT_TRUE(waitFor(terminal, "Edit .mmailrc now?") || waitFor(terminal, "Active Areas")) << screenText(terminal);
  // Either screen can come first; answering no to the edit prompt leads on to the area list.
  if (screenText(terminal).find("Edit .mmailrc now?") != std::string::npos) {
    terminal.sendKeys("n");
    terminal.sendEnter();
  }
  ASSERT_TRUE(waitFor(terminal, "Active Areas")) << screenText(terminal);
  std::string areas = screenText(terminal);
  // The area list shows each conference number beside its name, and the BBS name CONTROL.DAT
  // carries.
  EXPECT_NE(areas.find("3  FIDO.ONE"), std::string::npos) << areas;
  EXPECT_NE(areas.find("5  FIDO.TWO"), std::string::npos) << areas;
  EXPECT_NE(areas.find("The Host BBS"), std::string::npos) << areas;
  // FIDO.TWO: the second area after the reply area.
  terminal.sendKey("Down");
  terminal.sendKey("Down");
  terminal.sendEnter();
  // Enter opens FIDO.TWO's message list, which must show the subject and sender with no error
  // flagged by the reader.
  ASSERT_TRUE(waitFor(terminal, "Meeting on Friday")) << screenText(terminal);
  std::string list = screenText(terminal);
  EXPECT_NE(list.find("Ann Sender"), std::string::npos) << list;
  EXPECT_EQ(list.find("ERROR"), std::string::npos) << list;
  terminal.sendEnter();
  ASSERT_TRUE(waitFor(terminal, "Is the meeting on Friday?")) << screenText(terminal);
  std::string letter = screenText(terminal);
  EXPECT_NE(letter.find("Ann Sender"), std::string::npos) << letter;
  EXPECT_NE(letter.find("Meeting on Friday"), std::string::npos) << letter;
  EXPECT_NE(letter.find("Local BBS - local.example.org"), std::string::npos) << letter;  // the tagline
}

}  // namespace
}  // namespace carrack
