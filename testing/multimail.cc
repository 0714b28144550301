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

// A reader that shows nothing new for a minute is stuck, however loaded
// the machine.
bool waitFor(const std::function<bool()>& done, int timeoutMs = 60000) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string lowerCased(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// One reader run on a packet in tmux, with a home of its own under `dir`
// whose editor adds "Reply text from the reader", taken as far as its list
// of areas.
class ReaderSession {
 public:
  ReaderSession(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId, std::string& screen)
      : home_(dir + "/mmhome"), bbsId_(bbsId), screen_(screen), terminal_(dir, 80, 25) {
    makeDirs(home_);
    writeFile(dir + "/editor.sh", "#!/bin/sh\nprintf 'Reply text from the reader\\n' >> \"$1\"\n");
    chmod((dir + "/editor.sh").c_str(), 0755);
    writeFile(home_ + "/.mmailrc", "editor: " + dir + "/editor.sh\nUseTaglines: No\n");
    if (!terminal_.ok()) {
      screen_ = "tmux did not start";
      return;
    }
    terminal_.start("HOME=" + shellQuote(home_) + " TERM=xterm mm " + shellQuote(qwkPacket));
    if (!waitShows("Edit .mmailrc now?", "Active Areas")) return;
    if (shows("Edit .mmailrc now?")) {
      terminal_.sendKeys("n");
      terminal_.sendEnter();
    }
    open_ = waitShows("Active Areas");
  }

  bool open() const { return open_; }
  TmuxTerminal& terminal() { return terminal_; }

  bool shows(const std::string& what) { return screenText(terminal_).find(what) != std::string::npos; }
  // False, keeping the screen for the failure, when `done` never holds.
  bool waitUntil(const std::function<bool()>& done) {
    if (waitFor(done)) return true;
    screen_ = screenText(terminal_);
    return false;
  }
  bool waitShows(const std::string& what, const std::string& orThis = "") {
    return waitUntil([&] { return shows(what) || (!orThis.empty() && shows(orThis)); });
  }

  // The reply packet the reader packs when it is left.
  std::string repPath() const { return home_ + "/mmail/up/" + lowerCased(bbsId_) + ".rep"; }

  // The REP message file once the reader has packed it whole (it writes
  // the packet in steps: it is whole once its member unpacks); empty when
  // it never is.
  std::string packedReply() {
    std::string file;
    if (waitUntil([&] { return !(file = unzipMember(repPath(), bbsId_ + ".MSG")).empty(); })) return file;
    return "";
  }

 private:
  std::string home_;
  std::string bbsId_;
  std::string& screen_;
  TmuxTerminal terminal_;
  bool open_ = false;
};

}  // namespace

bool multimailInstalled() { return access("/usr/bin/mm", X_OK) == 0; }

std::string multimailReply(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId,
                           std::string& screen) {
  ReaderSession reader(dir, qwkPacket, bbsId, screen);
  if (!reader.open()) return "";
  reader.terminal().sendKeys("E");
  if (!reader.waitShows("Subj:")) return "";
  reader.terminal().sendKeys("Reply subject");
  reader.terminal().sendEnter();
  if (!reader.waitShows("Make letter private?")) return "";
  reader.terminal().sendEnter();
  return reader.packedReply();
}

std::string multimailAnswer(const std::string& dir, const std::string& qwkPacket, const std::string& bbsId,
                            int areaDowns, std::string& screen) {
  ReaderSession reader(dir, qwkPacket, bbsId, screen);
  if (!reader.open()) return "";
  for (int i = 0; i < areaDowns; ++i) reader.terminal().sendKey("Down");
  reader.terminal().sendEnter();
  if (!reader.waitShows("Msg#")) return "";
  reader.terminal().sendEnter();
  if (!reader.waitUntil([&] { return reader.shows("Subj:") && reader.shows("Line:"); })) return "";
  reader.terminal().sendKeys("r");
  if (!reader.waitShows("Reply goes to area")) return "";
  reader.terminal().sendEnter();
  // The header the reader proposes (To: and "Re:" subject) is taken.
  if (!reader.waitShows("Subj: ")) return "";
  reader.terminal().sendEnter();
  if (!reader.waitShows("Make letter private?")) return "";
  reader.terminal().sendEnter();
  // An editor run within the second the quote was written looks like no
  // change to the reader: it asks whether to drop the letter.
  if (!reader.waitUntil([&] { return pathExists(reader.repPath()) || reader.shows("Cancel this letter?"); })) return "";
  if (!pathExists(reader.repPath())) reader.terminal().sendKeys("n");
  return reader.packedReply();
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
