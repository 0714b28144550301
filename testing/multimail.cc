#include "testing/multimail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "testing/packetinput.h"
#include "testing/tempdir.h"
#include "testing/tmux.h"

namespace carrack::testing {
namespace {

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

std::string lowerCased(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool multimailInstalled() { return access("/usr/bin/mm", X_OK) == 0; }

std::string multimailReply(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId,
                           std::string& screen) {
  const std::string home = dir + "/mmhome";
  makeDirs(home);
  writeFile(dir + "/editor.sh", "#!/bin/sh\nprintf 'Reply text from the reader\\n' >> \"$1\"\n");
  chmod((dir + "/editor.sh").c_str(), 0755);
  writeFile(home + "/.mmailrc", "editor: " + dir + "/editor.sh\nUseTaglines: No\n");
  TmuxTerminal terminal(dir, 80, 25);
  if (!terminal.ok()) {
    screen = "tmux did not start";
    return "";
  }
  terminal.start("HOME=" + shellQuote(home) + " TERM=xterm mm " + shellQuote(qwkPacket));
  auto fail = [&] {
    screen = screenText(terminal);
    return std::string();
  };
  if (!waitFor([&] { return shows(terminal, "Edit .mmailrc now?") || shows(terminal, "Active Areas"); })) return fail();
  if (shows(terminal, "Edit .mmailrc now?")) {
    terminal.sendKeys("n");
    terminal.sendEnter();
  }
  if (!waitFor([&] { return shows(terminal, "Active Areas"); })) return fail();
  terminal.sendKeys("E");
  if (!waitFor([&] { return shows(terminal, "Subj:"); })) return fail();
  terminal.sendKeys("Reply subject");
  terminal.sendEnter();
  if (!waitFor([&] { return shows(terminal, "Make letter private?"); })) return fail();
  terminal.sendEnter();
  const std::string rep = home + "/mmail/up/" + lowerCased(bbsId) + ".rep";
  if (!waitFor([&] { return pathExists(rep); })) return fail();
  // The reader writes the packet in steps: give it time to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return unzipMember(rep, bbsId + ".MSG");
}

std::string multimailAnswer(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId,
                            int areaDowns, std::string& screen) {
  const std::string home = dir + "/mmhome";
  makeDirs(home);
  writeFile(dir + "/editor.sh", "#!/bin/sh\nprintf 'Reply text from the reader\\n' >> \"$1\"\n");
  chmod((dir + "/editor.sh").c_str(), 0755);
  writeFile(home + "/.mmailrc", "editor: " + dir + "/editor.sh\nUseTaglines: No\n");
  TmuxTerminal terminal(dir, 80, 25);
  if (!terminal.ok()) {
    screen = "tmux did not start";
    return "";
  }
  terminal.start("HOME=" + shellQuote(home) + " TERM=xterm mm " + shellQuote(qwkPacket));
  auto fail = [&] {
    screen = screenText(terminal);
    return std::string();
  };
  if (!waitFor([&] { return shows(terminal, "Edit .mmailrc now?") || shows(terminal, "Active Areas"); })) return fail();
  if (shows(terminal, "Edit .mmailrc now?")) {
    terminal.sendKeys("n");
    terminal.sendEnter();
  }
  if (!waitFor([&] { return shows(terminal, "Active Areas"); })) return fail();
  for (int i = 0; i < areaDowns; ++i) terminal.sendKey("Down");
  terminal.sendEnter();
  if (!waitFor([&] { return shows(terminal, "Msg#"); })) return fail();
  terminal.sendEnter();
  if (!waitFor([&] { return shows(terminal, "Subj:") && shows(terminal, "Line:"); })) return fail();
  terminal.sendKeys("r");
  if (!waitFor([&] { return shows(terminal, "Reply goes to area"); })) return fail();
  terminal.sendEnter();
  // The header the reader proposes (To: and "Re:" subject) is taken.
  if (!waitFor([&] { return shows(terminal, "Subj: "); })) return fail();
  terminal.sendEnter();
  if (!waitFor([&] { return shows(terminal, "Make letter private?"); })) return fail();
  terminal.sendEnter();
  const std::string rep = home + "/mmail/up/" + lowerCased(bbsId) + ".rep";
  // An editor run within the second the quote was written looks like no
  // change to the reader: it asks whether to drop the letter.
  if (!waitFor([&] { return pathExists(rep) || shows(terminal, "Cancel this letter?"); })) return fail();
  if (!pathExists(rep)) {
    terminal.sendKeys("n");
    if (!waitFor([&] { return pathExists(rep); })) return fail();
  }
  // The reader writes the packet in steps: it is done once its member
  // unpacks.
  std::string file;
  if (!waitFor([&] { return !(file = unzipMember(rep, bbsId + ".MSG")).empty(); })) return fail();
  return file;
}

void expectReplyLayout(const std::string& file, const std::string& bbsId, uint16_t conference,
                       const std::string& who) {
  ASSERT_GE(file.size(), 256u) << who;
  EXPECT_EQ(file.size() % 128, 0u) << who;
  EXPECT_EQ(file.substr(0, 128), bbsId + std::string(128 - bbsId.size(), ' ')) << who;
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

}  // namespace carrack::testing
