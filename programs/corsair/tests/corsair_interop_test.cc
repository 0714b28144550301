// The bundles CORSAIR and TRAWLER make, tossed by a real FidoNet tosser
// (Debian's crashmail) from its inbound into its *.MSG areas, and sent by a
// real mailer (Debian's binkd) from the flow file to a second binkd.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "fido/storedmessage.h"
#include "testing/carrackhome.h"
#include "testing/crashmail.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

struct Tossed {
  StoredMessageHeader header;
  std::string text;
};

// The messages of a *.MSG area in number order, the high-water mark left out.
std::vector<Tossed> areaMessages(const std::string& dir) {
  std::map<int, Tossed> byNumber;
  for (const std::string& name : listDir(dir)) {
    int number = atoi(name.c_str());
    if (number <= 1) continue;
    std::string bytes = readFile(dir + "/" + name);
    Tossed t;
    for (size_t i = 0; i < StoredMessageHeader::kSize && i < bytes.size(); ++i) t.header.bytes[i] = uint8_t(bytes[i]);
    t.text = bytes.size() > StoredMessageHeader::kSize ? bytes.substr(StoredMessageHeader::kSize) : "";
    byNumber[number] = t;
  }
  std::vector<Tossed> out;
  for (auto& [n, t] : byNumber) out.push_back(t);
  return out;
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    site_ = crashmailSite(dir_.path() + "/tosser", {"GENERAL", "CHAT"});
    writeCrashmailConfig(site_);
    home_ = dir_.path() + "/carrack";
    makeDirs(home_);
    HomeSetup s;
    s.method = 3;
    s.inboundDir = site_.inbound() + "/";
    s.areas = {{1, "GENERAL", ""}, {2, "CHAT", ""}};
    writeHome(home_, s);
  }
  RunResult toss() { return runCrashmail(site_, {"TOSS", "NOSECURITY"}); }

  TempDir dir_{false};
  CrashmailSite site_;
  std::string home_;
};

TEST_F(Interop, CrashmailTossesACorsairBundle) {
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "Line " + std::to_string(100 + i) + std::string(50, '.') + "\xE3";
  writeFile(home_ + "/WORK/MESSAGES.DAT",
            qwkMessageFile({qwkMessage(1, qwkBody({"Hello all", "Second line"}), "ALL", "JOE SYSOP", "Greetings"),
                            qwkMessage(2, qwkBody({"Just for you"}), "ANN OTHER", "JOE SYSOP", "Private", '*'),
                            qwkMessage(1, lines, "ALL", "LONG WRITER", "Chopped")}));
  auto r = runProgram("corsair", {"HOST", "/NS", "/MSIZE:2000"}, home_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto t = toss();
  ASSERT_EQ(t.exitCode, 0) << t.output;
  std::string log = crashmailLog(site_);
  EXPECT_EQ(listDir(site_.inbound()), std::vector<std::string>{}) << log;
  EXPECT_EQ(listDir(site_.bad()), std::vector<std::string>{}) << log;

  std::vector<Tossed> general = areaMessages(site_.areas[0].directory);
  ASSERT_EQ(general.size(), 3u) << log;
  EXPECT_EQ(general[0].header.fromUserName(), "Joe Sysop");
  EXPECT_EQ(general[0].header.toUserName(), "All");
  EXPECT_EQ(general[0].header.subject(), "Greetings                ");
  EXPECT_EQ(general[0].header.dateTime(), "07 Mar 93  14:05:01");
  EXPECT_NE(general[0].text.find("Hello all\rSecond line\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r"), std::string::npos)
      << general[0].text;
  // The chopped message (2,432 bytes) arrives as its two parts, in order.
  EXPECT_NE(general[1].text.find("Line 100"), std::string::npos);
  EXPECT_NE(general[1].text.find(">> Continue to next message ..."), std::string::npos);
  EXPECT_NE(general[2].text.find("<< Continued from previous message."), std::string::npos);
  EXPECT_NE(general[2].text.find("Line 139"), std::string::npos);
  EXPECT_EQ(general[2].text.find(">> Continue"), std::string::npos);
  EXPECT_EQ(general[2].header.subject(), "Chopped                  ");
  for (const Tossed& m : general) EXPECT_FALSE(m.header.hasAttribute(kAttrPrivate));

  std::vector<Tossed> chat = areaMessages(site_.areas[1].directory);
  ASSERT_EQ(chat.size(), 1u) << log;
  EXPECT_EQ(chat[0].header.toUserName(), "Ann Other");
  EXPECT_TRUE(chat[0].header.hasAttribute(kAttrPrivate));
  EXPECT_NE(chat[0].text.find("Just for you"), std::string::npos);
}

TEST_F(Interop, CrashmailTossesATrawlerBundle) {
  QwkTestMessage mine = qwkMessage(2, qwkBody({"A reply", "--- Reader 1.0"}), "JOE SYSOP", "JOHN DOE", "Re: Hello");
  mine.netTag = ' ';
  QwkTestMessage secret = qwkMessage(1, qwkBody({"Between us"}), "ANN OTHER", "JOHN DOE", "Secret", '*');
  writeFile(home_ + "/WORK/HOST.MSG", qwkMessageFile({mine, secret}, "HOST"));
  auto r = runProgram("trawler", {"HOST", "/NS"}, home_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto t = toss();
  ASSERT_EQ(t.exitCode, 0) << t.output;
  std::string log = crashmailLog(site_);
  EXPECT_EQ(listDir(site_.bad()), std::vector<std::string>{}) << log;
  std::vector<Tossed> chat = areaMessages(site_.areas[1].directory);
  ASSERT_EQ(chat.size(), 1u) << log;
  EXPECT_EQ(chat[0].header.fromUserName(), "John Doe");
  EXPECT_EQ(chat[0].header.subject(), "Re: Hello                ");
  EXPECT_NE(chat[0].text.find("A reply\r--- Reader 1.0\r * Origin: The Host BBS - host.example.org (1:2/3)\r"), std::string::npos) << chat[0].text;
  std::vector<Tossed> general = areaMessages(site_.areas[0].directory);
  ASSERT_EQ(general.size(), 1u) << log;
  EXPECT_TRUE(general[0].header.hasAttribute(kAttrPrivate));
  EXPECT_EQ(general[0].header.toUserName(), "Ann Other");
}

// A node entry with a password: crashmail tosses the bundles of both
// converters with it (letter case aside) and sets aside those with another.
TEST_F(Interop, CrashmailChecksThePacketPassword) {
  struct Case {
    const char* program;
    std::string ours;
    bool tossed;
  } cases[] = {{"corsair", "Secret1", true}, {"trawler", "SECRET1", true}, {"corsair", "Wrong", false},
               {"trawler", "", false}};
  site_.password = "secret1";
  writeCrashmailConfig(site_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " with \"" + c.ours + "\"");
    HomeSetup s;
    s.method = 3;
    s.inboundDir = site_.inbound() + "/";
    s.areas = {{1, "GENERAL", ""}, {2, "CHAT", ""}};
    s.packetPassword = c.ours;
    writeHome(home_, s);
    const bool rep = std::string(c.program) == "trawler";
    writeFile(home_ + (rep ? "/WORK/HOST.MSG" : "/WORK/MESSAGES.DAT"),
              qwkMessageFile({qwkMessage(1, qwkBody({"Password test"}), "ALL", "JOE SYSOP", c.program + (" " + c.ours))},
                             rep ? "HOST" : "Carrack test packet"));
    auto r = runProgram(c.program, {"HOST", "/NS"}, home_);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const size_t before = areaMessages(site_.areas[0].directory).size();
    auto t = runCrashmail(site_, {"TOSS"});
    std::string log = crashmailLog(site_);
    EXPECT_EQ(areaMessages(site_.areas[0].directory).size(), before + (c.tossed ? 1 : 0)) << log;
    bool setAside = false;
    for (const std::string& name : listDir(site_.inbound())) setAside = setAside || name.find(".bad") != std::string::npos;
    EXPECT_EQ(setAside, !c.tossed) << log;
    for (const std::string& name : listDir(site_.inbound())) fs::remove(site_.inbound() + "/" + name);
  }
}

std::string binkdConfig(const std::string& root, const std::string& self, const std::string& peer,
                        const std::string& outbound, int port, bool server) {
  std::string c;
  c += "domain fidonet " + outbound + " 1\n";
  c += "address " + self + "@fidonet\n";
  c += "sysname \"carrack test\"\nsysop \"test\"\nlocation \"loopback\"\nnodeinfo 300,TCP,BINKP\n";
  c += "inbound " + root + "/in\ntemp-inbound " + root + "/tmp\n";
  c += "log " + root + "/binkd.log\nloglevel 4\nconlog 0\n";
  if (server) {
    c += "iport " + std::to_string(port) + "\n";
    c += "node " + peer + "@fidonet -\n";
  } else {
    c += "node " + peer + "@fidonet 127.0.0.1:" + std::to_string(port) + " -\n";
  }
  makeDirs(root + "/in");
  makeDirs(root + "/tmp");
  writeFile(root + "/binkd.cfg", c);
  return root + "/binkd.cfg";
}

// CORSAIR bundles one message of `text` with /OUT for the host's
// destination in `destZone`, the mailer's default zone `mailerZone`; the
// bundle and its flow file must be in `bundleDir` (the outbound or a zone
// directory beside it), and nothing else in the outbound. binkd then polls
// a second binkd on loopback (port `port`), which must receive the bundle
// byte for byte; the bundle is emptied ("#") and the flow file done.
void corsairBundleSentByBinkd(uint16_t destZone, uint16_t mailerZone, const std::string& bundleDir,
                              const std::string& text, int port) {
  const std::string binkd = "/usr/sbin/binkd";
  if (access(binkd.c_str(), X_OK) != 0) GTEST_SKIP() << "binkd is not installed";
  TempDir dir(false);
  std::string home = dir / "carrack";
  makeDirs(home);
  HomeSetup s;
  s.method = 3;
  s.outboundDir = dir.path() + "/outbound/";
  s.destZone = destZone;
  s.mailerZone = mailerZone;
  s.areas = {{1, "GENERAL", ""}};
  makeDirs(dir / "outbound");
  writeHome(home, s);
  writeFile(home + "/WORK/MESSAGES.DAT", qwkMessageFile({qwkMessage(1, qwkBody({text}))}));
  auto r = runProgram("corsair", {"HOST", "/NS", "/OUT"}, home);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  if (bundleDir != "outbound") {
    EXPECT_EQ(listDir(dir / "outbound"), std::vector<std::string>{});
  }
  std::vector<std::string> made = listDir(dir / bundleDir);
  ASSERT_EQ(made.size(), 2u);
  const std::string bundle = made[0];
  ASSERT_EQ(made[1], "00020004.CLO");
  const std::string bytes = readFile(dir / (bundleDir + "/" + bundle));

  const std::string peerAddress = std::to_string(destZone) + ":2/4";
  makeDirs(dir / "peer/outbound");
  std::string peerConfig = binkdConfig(dir / "peer", peerAddress, "1:2/3", dir / "peer/outbound", port, true);
  std::string ourConfig = binkdConfig(dir / "mailer", "1:2/3", peerAddress, dir / "outbound", port, false);
  StartedProgram peer = startProgram(binkd, {"-s", peerConfig}, dir.path());
  std::string received = dir / ("peer/in/" + bundle);
  RunResult poll;
  for (int attempt = 0; attempt < 50 && !pathExists(received); ++attempt) {
    usleep(100000);  // the peer is listening once a poll gets through
    poll = runProgram(binkd, {"-p", "-P", peerAddress, ourConfig}, dir.path());
  }
  kill(peer.pid, SIGTERM);
  finishProgram(peer);
  ASSERT_TRUE(pathExists(received)) << poll.output << readFile(dir / "mailer/binkd.log");
  EXPECT_EQ(readFile(received), bytes);
  std::vector<BundleMember> members = bundleMembers(received);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_NE(readPacketBytes(members[0].bytes).messages.at(0).text.find(text), std::string::npos);
  // "#": the mailer empties the bundle once sent, and the flow file is done.
  EXPECT_EQ(readFile(dir / (bundleDir + "/" + bundle)), "");
  EXPECT_FALSE(pathExists(dir / (bundleDir + "/00020004.CLO")));
}

// A mailer sends the bundle from the flow file CORSAIR wrote: binkd polls a
// second binkd on loopback, which receives the bundle byte for byte.
TEST(Binkd, SendsACorsairOutboundBundle) {
  corsairBundleSentByBinkd(1, 0, "outbound", "Over the wire", 20000 + int(getpid() % 20000));
}

// A destination in zone 2 while the mailer's default zone is 1: CORSAIR
// leaves bundle and flow file in outbound.002, where binkd (told "domain
// fidonet <outbound> 1") looks for zone 2, and binkd sends the bundle.
TEST(Binkd, SendsACorsairBundleFromAZoneDirectory) {
  corsairBundleSentByBinkd(2, 1, "outbound.002", "Over the zone line", 20000 + int((getpid() + 7919) % 20000));
}

}  // namespace
}  // namespace carrack
