// The bundles CORSAIR and TRAWLER make, tossed by a second real tosser
// (iftoss, from Debian's ifgate) into news articles: it reads the address
// of each message's origin line back as the sender's address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/config.h"
#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/iftoss.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

constexpr const char* kNoAddress = "Couldn't find address in origin line";

// 65 characters and no address: with one added it must be cut.
const std::string kLongTagline = "The Longest Running Board North Of The River - bbs.long.example.o";

// The origin line of a packed message's text, after " * Origin: "; empty
// when there is none. `count` gets the number of origin lines.
std::string originOf(const std::string& text, int& count) {
  std::string found;
  count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(" * Origin: ", 0) == 0) {
      found = line.substr(11);
      ++count;
    }
    at = end + 1;
  }
  return found;
}

// "Joe.Sysop@f30.n2.z1.fidonet.org": how iftoss writes the address of a
// sender at 1:2/30.
std::string fidonetDomain(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
  std::string d = point ? "p" + std::to_string(point) + "." : "";
  return d + "f" + std::to_string(node) + ".n" + std::to_string(net) + ".z" + std::to_string(zone) + ".fidonet.org";
}

class Iftoss : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = iftossMissing(); !why.empty()) GTEST_SKIP() << why;
    site_ = iftossSite(dir_.path() + "/iftoss", {"GENERAL", "CHAT", "LONG"});
    makeDirs(site_.root);
    writeIftossConfig(site_);
    home_ = dir_.path() + "/carrack";
    makeDirs(home_);
    makeDirs(dir_.path() + "/bundles");
  }

  // A home whose GENERAL area takes the host tagline (no address), CHAT a
  // tagline with its own address, LONG the long one; the gateway address
  // set unless its zone is 0.
  void writeGatewayHome(uint16_t gatewayNode, uint16_t gatewayZone = 1) {
    HomeSetup s;
    s.method = 3;
    s.inboundDir = dir_.path() + "/bundles/";
    s.areas = {{1, "GENERAL", ""}, {2, "CHAT", "", 1, 1, 1}, {3, "LONG", "", 1, 1, 2}};
    writeHome(home_, s);
    ConfigRecord c = homeConfig(s);
    TaglinePair own, longOne;
    own.setIncoming("Chat Corner (2:250/30)");
    longOne.setIncoming(kLongTagline);
    c.setTagline(1, own);
    c.setTagline(2, longOne);
    c.setGatewayZone(gatewayZone);
    c.setGatewayNet(2);
    c.setGatewayNode(gatewayNode);
    writeFile(home_ + "/CARRACK.CFG", std::string(reinterpret_cast<const char*>(c.data()), ConfigRecord::kSize));
  }

  // The packets of the bundles the converter left, in order.
  std::vector<BundleMember> packets() {
    std::vector<BundleMember> out;
    for (const std::string& name : listDir(dir_.path() + "/bundles"))
      for (BundleMember& m : bundleMembers(dir_.path() + "/bundles/" + name)) out.push_back(m);
    return out;
  }

  TempDir dir_{false};
  IftossSite site_;
  std::string home_;
};

// What one message must become: its area's newsgroup, and the address the
// origin line ends with, which iftoss takes as the sender's.
struct Expected {
  std::string newsgroup;
  std::string address;   // "(1:2/30)"
  std::string fromHost;  // the sender's mail domain iftoss builds from it
  std::string text;      // a line of the message, found in the article
};

// Tosses every packet of the bundles, then holds each message's origin line
// and article against what was expected of the message holding its text.
void tossAndCheck(const IftossSite& site, const std::vector<BundleMember>& packets,
                  const std::vector<Expected>& expected, const std::string& scratch) {
  std::vector<PackedMessageRead> messages;
  for (const BundleMember& p : packets) {
    const std::string path = scratch + "/" + p.name;
    writeFile(path, p.bytes);
    RunResult r = runIftoss(site, path);
    ASSERT_EQ(r.exitCode, 0) << r.output << iftossLog(site);
    for (const PackedMessageRead& m : readPacketBytes(p.bytes).messages) messages.push_back(m);
  }
  const std::string log = iftossLog(site);
  EXPECT_EQ(log.find(kNoAddress), std::string::npos) << log;
  // iftoss posts in packet order: one article per message.
  const std::vector<NewsArticle> articles = iftossArticles(site);
  ASSERT_EQ(messages.size(), expected.size()) << log;
  ASSERT_EQ(articles.size(), expected.size()) << log;
  std::vector<bool> seen(expected.size(), false);
  for (size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i + 1) + ": " + messages[i].subject);
    size_t which = 0;
    while (which < expected.size() && messages[i].rawText.find(expected[which].text) == std::string::npos) ++which;
    ASSERT_LT(which, expected.size()) << messages[i].rawText;
    EXPECT_FALSE(seen[which]);
    seen[which] = true;
    const Expected& e = expected[which];
    int count = 0;
    const std::string origin = originOf(messages[i].rawText, count);
    EXPECT_EQ(count, 1) << messages[i].rawText;
    EXPECT_LE(origin.size() + 11, 79u) << origin;
    ASSERT_GE(origin.size(), e.address.size()) << messages[i].rawText;
    EXPECT_EQ(origin.substr(origin.size() - e.address.size()), e.address) << origin;

    const NewsArticle& a = articles[i];
    EXPECT_NE(a.body.find(e.text), std::string::npos) << a.body;
    EXPECT_EQ(a.header("Newsgroups"), e.newsgroup);
    EXPECT_EQ(a.header("X-FTN-Origin"), origin);
    // The sender's address comes from the origin line; the free text
    // before the address is the organization.
    const std::string from = a.header("From");
    EXPECT_NE(from.find("@" + e.fromHost + ">"), std::string::npos) << from;
    const std::string freeText = origin.substr(0, origin.size() - e.address.size());
    EXPECT_EQ(a.header("Organization") + " ", freeText) << origin;
  }
}

TEST_F(Iftoss, FindsTheAddressInEveryCorsairOriginLine) {
  writeGatewayHome(30);
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "Line " + std::to_string(100 + i) + std::string(50, '.') + "\xE3";
  writeFile(home_ + "/WORK/MESSAGES.DAT",
            qwkMessageFile({qwkMessage(1, qwkBody({"Hello all"}), "ALL", "JOE SYSOP", "Greetings"),
                            qwkMessage(2, qwkBody({"Chat text"}), "ALL", "ANN OTHER", "Chatter"),
                            qwkMessage(3, qwkBody({"Long tagline text"}), "ALL", "JOE SYSOP", "Long one"),
                            qwkMessage(1, lines, "ALL", "LONG WRITER", "Chopped")}));
  auto r = runProgram("corsair", {"HOST", "/NS", "/MSIZE:2000"}, home_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string gate = fidonetDomain(1, 2, 30);
  tossAndCheck(site_, packets(),
               {{"fido.general", "(1:2/30)", gate, "Hello all"},
                {"fido.chat", "(2:250/30)", fidonetDomain(2, 250, 30), "Chat text"},
                {"fido.long", "(1:2/30)", gate, "Long tagline text"},
                // Both parts of the chopped message end with an origin line.
                {"fido.general", "(1:2/30)", gate, "Line 100"},
                {"fido.general", "(1:2/30)", gate, "Line 139"}},
               dir_.path());
  // The long tagline was cut, its start kept.
  const std::vector<NewsArticle> articles = iftossArticles(site_);
  ASSERT_EQ(articles.size(), 5u);
  std::string organization;
  for (const NewsArticle& a : articles)
    if (a.header("Newsgroups") == "fido.long") organization = a.header("Organization");
  EXPECT_LT(organization.size(), kLongTagline.size());
  EXPECT_GE(organization.size(), 50u) << organization;
  EXPECT_EQ(kLongTagline.compare(0, organization.size(), organization), 0) << organization;
}

TEST_F(Iftoss, FindsTheAddressInEveryTrawlerOriginLine) {
  writeGatewayHome(30);
  auto reply = [](uint16_t conference, std::vector<std::string> lines, std::string subject) {
    QwkTestMessage m = qwkMessage(conference, qwkBody(lines), "JOE SYSOP", "JOHN DOE", subject);
    m.netTag = ' ';
    return m;
  };
  writeFile(home_ + "/WORK/HOST.MSG",
            qwkMessageFile({reply(1, {"A plain reply"}, "Plain"),
                            reply(2, {"Chat reply"}, "Chat"),
                            reply(3, {"Long reply"}, "Long"),
                            // As MultiMail writes a reply: its own tear line.
                            reply(1, {"Reader reply", "--- MultiMail/Linux v0.52"}, "Own tear"),
                            // Its own origin line, without an address.
                            reply(1, {"Point reply", "--- Reader", " * Origin: Reader Point"}, "Own origin")},
                           "HOST"));
  auto r = runProgram("trawler", {"HOST", "/NS"}, home_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string gate = fidonetDomain(1, 2, 30);
  std::vector<BundleMember> p = packets();
  ASSERT_FALSE(p.empty());
  for (const BundleMember& b : p)
    for (const PackedMessageRead& m : readPacketBytes(b.bytes).messages) {
      // A reply's own tear line stands, the origin line follows it; its own
      // origin line without an address gets the gateway's.
      if (m.rawText.find("Reader reply") != std::string::npos) {
        EXPECT_NE(m.rawText.find("Reader reply\r--- MultiMail/Linux v0.52\r * Origin: "), std::string::npos)
            << m.rawText;
      }
      if (m.rawText.find("Point reply") != std::string::npos) {
        EXPECT_NE(m.rawText.find("\r * Origin: Reader Point (1:2/30)"), std::string::npos) << m.rawText;
      }
    }
  const std::vector<Expected> expected = {
      {"fido.general", "(1:2/30)", gate, "A plain reply"},
      {"fido.chat", "(2:250/30)", fidonetDomain(2, 250, 30), "Chat reply"},
      {"fido.long", "(1:2/30)", gate, "Long reply"},
      {"fido.general", "(1:2/30)", gate, "Reader reply"},
      {"fido.general", "(1:2/30)", gate, "Point reply"}};
  tossAndCheck(site_, p, expected, dir_.path());
}

// Without a gateway address the host's address (1:2/3) closes the origin
// lines; iftoss finds it there too.
TEST_F(Iftoss, FindsTheHostAddressWhenNoGatewayAddressIsSet) {
  writeGatewayHome(0, 0);
  writeFile(home_ + "/WORK/MESSAGES.DAT",
            qwkMessageFile({qwkMessage(1, qwkBody({"Hello all"}), "ALL", "JOE SYSOP", "Greetings"),
                            qwkMessage(3, qwkBody({"Long tagline text"}), "ALL", "JOE SYSOP", "Long one")}));
  auto r = runProgram("corsair", {"HOST", "/NS"}, home_);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string host = fidonetDomain(1, 2, 3);
  tossAndCheck(site_, packets(),
               {{"fido.general", "(1:2/3)", host, "Hello all"}, {"fido.long", "(1:2/3)", host, "Long tagline text"}},
               dir_.path());
}

// The control: iftoss does complain about an origin line without an
// address, and then takes the sender's address from the packet instead.
TEST_F(Iftoss, ComplainsAboutAnOriginLineWithoutAnAddress) {
  PackedMessageFixture with, without;
  with.orig = without.orig = {1, 2, 3};
  with.dest = without.dest = {1, 2, 4};
  with.fromName = without.fromName = "Joe Sysop";
  with.subject = "With";
  with.text = "AREA:GENERAL\rAddressed\r--- Carrack 1.20 \r * Origin: Elsewhere (2:250/30)\rSEEN-BY: 2/3 4\r";
  without.subject = "Without";
  without.text = "AREA:GENERAL\rUnaddressed\r--- Carrack 1.20 \r * Origin: Nowhere\rSEEN-BY: 2/3 4\r";
  const std::string path = dir_.path() + "/control.pkt";
  writeFile(path, packetBytes({1, 2, 3}, {1, 2, 4}, {with, without}));
  RunResult r = runIftoss(site_, path);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string log = iftossLog(site_);
  const size_t first = log.find(kNoAddress);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(kNoAddress, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find("[Nowhere"), std::string::npos) << log;
  const std::vector<NewsArticle> articles = iftossArticles(site_);
  ASSERT_EQ(articles.size(), 2u) << log;
  EXPECT_NE(articles[0].header("From").find("@" + fidonetDomain(2, 250, 30) + ">"), std::string::npos);
  EXPECT_NE(articles[1].header("From").find("@" + fidonetDomain(1, 2, 3) + ">"), std::string::npos);
}

}  // namespace
}  // namespace carrack
