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

std::string screenText(TmuxTerminal& terminal) {
  std::string text;
  for (const std::u32string& row : terminal.captureText()) {
    for (char32_t c : row) text += c < 128 ? char(c) : '?';
    text += '\n';
  }
  return text;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool shows(TmuxTerminal& terminal, const std::string& what) {
  return screenText(terminal).find(what) != std::string::npos;
}

// What a REP message file must hold for a host to take it, as both
// writers see it: block 1 the BBS ID, each header numbered with its
// conference, its blocks all there.
void expectReplyLayout(const std::string& file, uint16_t conference, const std::string& who) {
  ASSERT_GE(file.size(), 256u) << who;
  EXPECT_EQ(file.size() % 128, 0u) << who;
  EXPECT_EQ(file.substr(0, 128), "HOST" + std::string(124, ' ')) << who;
  std::vector<QwkMessageRead> messages = qwkMessagesOf(file);
  ASSERT_FALSE(messages.empty()) << who;
  size_t blocks = 1;
  for (const QwkMessageRead& m : messages) {
    std::string number = m.field(1, 7);
    number.erase(0, number.find_first_not_of(' '));
    EXPECT_EQ(number, std::to_string(conference)) << who;
    EXPECT_EQ(m.conference(), conference) << who;
    EXPECT_EQ(uint8_t(m.header[122]), 0xE1) << who;
    EXPECT_EQ(m.header[10], '-') << who;
    EXPECT_EQ(m.header[18], ':') << who;
    EXPECT_EQ(uint8_t(m.body.back() == ' ' ? m.body[m.body.find_last_not_of(' ')] : m.body.back()), 0xE3) << who;
    blocks += 1 + m.body.size() / 128;
  }
  EXPECT_EQ(blocks * 128, file.size()) << who;
}

TEST(MooringMultiMail, TheRepPacketHasTheLayoutTheReaderWritesForItsReplies) {
  if (access("/usr/bin/mm", X_OK) != 0) GTEST_SKIP() << "MultiMail is not installed";
  TempDir dir;
  writeHome(dir.path(), packetHome());
  // The reader's packet: a QWK packet of the host with conference 3.
  writePacketFile(dir / "INBOUND/a.pkt", {echoMessage("FIDO.ONE", "To reply to")});
  RunResult qwk = runProgram("ballast", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(qwk.exitCode, 0) << qwk.output;
  // The reader writes a reply in conference 3; its editor is a script.
  makeDirs(dir / "mmhome");
  writeFile(dir / "editor.sh", "#!/bin/sh\nprintf 'Reply text from the reader\\n' >> \"$1\"\n");
  chmod((dir / "editor.sh").c_str(), 0755);
  writeFile(dir / "mmhome/.mmailrc", "editor: " + (dir / "editor.sh") + "\nUseTaglines: No\n");
  TmuxTerminal terminal(dir.path(), 80, 25);
  ASSERT_TRUE(terminal.ok());
  terminal.start("HOME=" + shellQuote(dir / "mmhome") + " TERM=xterm mm " + shellQuote(dir / "QWK/HOST.QWK"));
  ASSERT_TRUE(waitFor([&] { return shows(terminal, "Edit .mmailrc now?") || shows(terminal, "Active Areas"); }))
      << screenText(terminal);
  if (shows(terminal, "Edit .mmailrc now?")) {
    terminal.sendKeys("n");
    terminal.sendEnter();
  }
  ASSERT_TRUE(waitFor([&] { return shows(terminal, "Active Areas"); })) << screenText(terminal);
  terminal.sendKeys("E");
  ASSERT_TRUE(waitFor([&] { return shows(terminal, "Subj:"); })) << screenText(terminal);
  terminal.sendKeys("Reply subject");
  terminal.sendEnter();
  ASSERT_TRUE(waitFor([&] { return shows(terminal, "Make letter private?"); })) << screenText(terminal);
  terminal.sendEnter();
  const std::string readerRep = dir / "mmhome/mmail/up/host.rep";
  ASSERT_TRUE(waitFor([&] { return pathExists(readerRep); })) << screenText(terminal);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::string readers = unzipMember(readerRep, "HOST.MSG");
  std::vector<QwkMessageRead> readerMessages = qwkMessagesOf(readers);
  ASSERT_EQ(readerMessages.size(), 1u);
  const uint16_t conference = readerMessages[0].conference();
  ASSERT_TRUE(conference == 3 || conference == 5) << conference;
  expectReplyLayout(readers, conference, "MultiMail");

  // MOORING's REP packet for the same host and conference.
  writePacketFile(dir / "INBOUND/b.pkt",
                  {echoMessage(conference == 3 ? "FIDO.ONE" : "FIDO.TWO", "From the tosser", "Reply text\r")});
  RunResult rep = runProgram("mooring", {"HOST", "/IN"}, dir.path());
  ASSERT_EQ(rep.exitCode, 0) << rep.output;
  std::string ours = unzipMember(dir / "REP/HOST.REP", "HOST.MSG");
  expectReplyLayout(ours, conference, "MOORING");
  // The same member name in the archive as the reader gives it.
  EXPECT_NE(ours.size(), 0u);
}

}  // namespace
}  // namespace carrack
