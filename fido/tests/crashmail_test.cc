// Interoperability with a real tosser: packets we write are tossed by it
// into *.MSG areas, and *.MSG areas it writes are read by us.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/files/dosfile.h"
#include "core/host/clock.h"
#include "fido/area.h"
#include "fido/fidodate.h"
#include "fido/highwater.h"
#include "core/host/dirsearch.h"
#include "fido/packetreader.h"
#include "fido/packetwriter.h"
#include "fido/storedmessage.h"
#include "testing/runcapture.h"
#include "testing/crashmail.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace std::string_literals;
using testing::CrashmailSite;
using testing::StatusCapture;
using testing::TempDir;

// A message of an area as our reader gives it.
struct AreaMessage {
  std::string name;
  StoredMessageHeader header;
  bool complete = false;
  std::string text;
};

// Walks the area with forEachStoredMessage and keys each message by its number, so the map
// iterates in ascending number order whatever order the files were found in. The callback returns
// true after each file so the walk goes on, and all three messages of the case test are read.
std::map<uint32_t, AreaMessage> readArea(const std::string& areaPath) {
  std::map<uint32_t, AreaMessage> out;
  // One buffer of kStoredTextLimit bytes is shared by every message. This is fine because each
  // text is copied out into m.text before the next file is read.
  std::vector<uint8_t> buffer(kStoredTextLimit);
  forEachStoredMessage(areaPath, [&](const StoredMessageEntry& e) {
    AreaMessage& m = out[e.number];
    m.name = e.name;
    int handle = dosOpen(e.path, kDosRead);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used inside a lambda that
    // returns bool.
    EXPECT_GE(handle, 0) << e.path;
    StoredMessageRead r = readStoredMessage(handle, m.header, buffer.data(), buffer.size());
    dosClose(handle);
    m.complete = r.headerComplete;
    // Exactly textLength bytes are copied, so a NUL that ends the stored text is kept. The case
    // test relies on this when it checks that text.back() is '\0'.
    m.text.assign(reinterpret_cast<const char*>(buffer.data()), r.textLength);
    return true;
  });
  return out;
}

// Each test runs against a real tosser site made under the temporary directory, with the two areas
// TEST_AREA and OTHER. Our host is 1:2/3 and our destination is 1:2/4. The export test accordingly
// expects the tosser's packet to come from node 4 to node 3.
class Crashmail : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body too, so the fixture needs nothing else when the
    // tosser is absent.
    if (!testing::crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
    site_ = testing::crashmailSite(dir_.path() + "/tosser", {"TEST_AREA", "OTHER"});
    // The config is written from site_, so the site has to be built first.
    testing::writeCrashmailConfig(site_);
    host_ = HostRecord::fresh();
    host_.setHostZone(1);
    host_.setHostNet(2);
    host_.setHostNode(3);
    host_.setDestZone(1);
    host_.setDestNet(2);
    host_.setDestNode(4);
    // createPacket writes its packets into "work/".
    testing::makeDirs("work");
  }

  // Builds one packed message from the host record and the attribute. The date and time are given
  // in MM-DD-YY and HH:MM form and go through fidoDateText. For example, "03-07-93" and "14:05"
  // become "07 Mar 93  14:05:01", which is the text the first test later reads back from the area.
  PackedMessage message(const std::string& from, const std::string& to, const std::string& subject,
                        uint16_t attribute, const char* date, const char* time) {
    PackedMessage m;
    m.header = packedMessageHeaderFor(host_, attribute);
    m.dateTime = fidoDateText(date, time);
    m.fromUserName = from;
    m.toUserName = to;
    m.subject = subject;
    return m;
  }

  TempDir dir_;
  StatusCapture status_;
  CrashmailSite site_;
  HostRecord host_;
};

// We write one packet holding an echomail message for TEST_AREA and a private message for "other".
// We toss it, then read both areas with our own reader.
TEST_F(Crashmail, TossesOurPacketIntoItsMsgAreas) {
  PacketFile packet = createPacket("work/", host_);
  // The subject keeps its trailing blanks on purpose, and the check further down shows the tosser
  // stores them unchanged.
  ASSERT_TRUE(writePackedMessage(packet, host_,
                                 message("Joe Sysop", "All", "Hello from the host      ", 0, "03-07-93", "14:05"),
                                 "TEST_AREA", "First line\rSecond line\r",
                                 "--- Carrack 1.20\r * Origin: The Host (1:2/3)\r"));
  // Attribute 1 comes back as kAttrPrivate. The lower-case tag "other" still lands in the second
  // area, OTHER, so the tosser matches tags regardless of case. The origin text is empty here.
  ASSERT_TRUE(writePackedMessage(packet, host_,
                                 message("Ann Other", "Joe Sysop", "Private word             ", 1, "12-31-99",
                                         "09:30"),
                                 "other", "Just for you\r", ""));
  ASSERT_TRUE(closePacket(packet));

  auto run = testing::crashmailTossFile(site_, dir_.path() + "/" + packet.path);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string log = testing::crashmailLog(site_);
  // An empty bad directory means the tosser accepted both messages. The log is printed only when
  // this fails.
  EXPECT_EQ(testing::listDir(site_.bad()), std::vector<std::string>{}) << log;

  auto area = readArea(site_.areas[0].directory + "/");
  ASSERT_EQ(area.size(), 1u) << log;
  const AreaMessage& first = area.begin()->second;
  // The tosser names the file after the message number, in lower case.
  EXPECT_EQ(first.name, std::to_string(area.begin()->first) + ".msg");
  EXPECT_EQ(first.header.fromUserName(), "Joe Sysop");
  EXPECT_EQ(first.header.toUserName(), "All");
  EXPECT_EQ(first.header.subject(), "Hello from the host      ");
  // The seconds ":01" come from fidoDateText, and the tosser keeps the date text exactly as we
  // wrote it.
  EXPECT_EQ(first.header.dateTime(), "07 Mar 93  14:05:01");
  EXPECT_FALSE(first.header.hasAttribute(kAttrPrivate));
  EXPECT_TRUE(first.header.hasAttribute(kAttrSent));  // tossed mail is not sent on again
  // Body, tear line and origin must stay contiguous and in order inside the stored text.
  EXPECT_NE(first.text.find("First line\rSecond line\r--- Carrack 1.20\r * Origin: The Host (1:2/3)\r"),
            std::string::npos)
      << first.text;
  // The tosser drops the AREA line from the stored text and adds SEEN-BY lines of its own.
  EXPECT_EQ(first.text.find("AREA:"), std::string::npos);
  EXPECT_NE(first.text.find("SEEN-BY:"), std::string::npos) << first.text;

  auto other = readArea(site_.areas[1].directory + "/");
  ASSERT_EQ(other.size(), 1u) << log;
  const AreaMessage& second = other.begin()->second;
  EXPECT_EQ(second.header.fromUserName(), "Ann Other");
  EXPECT_EQ(second.header.toUserName(), "Joe Sysop");
  EXPECT_EQ(second.header.subject(), "Private word             ");
  // Only the converted form is compared: "12-31-99" and "09:30" must survive the round trip.
  EXPECT_EQ(qwkDateTimeOf(second.header.dateTime()).date, "12-31-99");
  EXPECT_EQ(qwkDateTimeOf(second.header.dateTime()).time, "09:30");
  EXPECT_TRUE(second.header.hasAttribute(kAttrPrivate));
  EXPECT_NE(second.text.find("Just for you\r"), std::string::npos);
}

// We feed the tosser a packet built byte by byte with three messages, then read the *.MSG files it
// writes. Two of those files are renamed first, so our reader must match the .msg ending in any
// case.
TEST_F(Crashmail, ReadsTheAreasItWritesWhateverTheCaseOfTheNames) {
  testing::PackedMessageFixture a;
  a.orig = {1, 2, 3};
  a.dest = {1, 2, 4};
  a.dateTime = "15 Aug 93  09:30:00";
  a.fromName = "Ann Sender";
  a.toName = "Bob Reader";
  a.subject = "Question about the meeting";
  // The text has an AREA line, a ^A MSGID kludge, an empty line and a SEEN-BY line. The check on
  // the stored text expects it to begin at the kludge, so the AREA line is gone after tossing.
  a.text = "AREA:TEST_AREA\r\x01MSGID: 1:2/3 12345678\rIs the meeting on Friday?\r\rAnn\rSEEN-BY: 2/3\r";
  testing::PackedMessageFixture b = a;
  b.dateTime = "01 Jan 00  00:00:00";
  b.fromName = "Bob Reader";
  b.toName = "Ann Sender";
  b.subject = "Re: Question about the meeting";
  // Attribute 1 is read back as kAttrPrivate on the second message.
  b.attribute = 1;
  b.text = "AREA:TEST_AREA\rYes, at noon.\rSEEN-BY: 2/3\r";
  testing::PackedMessageFixture c = a;
  c.dateTime = "28 Feb 24  23:59:58";
  c.fromName = "Carl";
  c.subject = "Third";
  // One line of 3000 characters, which must come back whole at the start of the third text.
  c.text = "AREA:TEST_AREA\r" + std::string(3000, 'z') + "\rSEEN-BY: 2/3\r";
  testing::writeFile("0badcafe.pkt", testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b, c}));
  auto run = testing::crashmailTossFile(site_, dir_.path() + "/0badcafe.pkt");
  ASSERT_EQ(run.exitCode, 0) << run.output;

  // The tosser names them in lower case; a sysop's tools may not.
  const std::string area = site_.areas[0].directory;
  // For this packet the tosser numbers its files 2, 3 and 4, all in lower case.
  ASSERT_EQ(testing::listDir(area), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"})) << testing::crashmailLog(site_);
  ASSERT_EQ(rename((area + "/3.msg").c_str(), (area + "/3.MSG").c_str()), 0);
  ASSERT_EQ(rename((area + "/4.msg").c_str(), (area + "/4.Msg").c_str()), 0);

  auto read = readArea(area + "/");
  ASSERT_EQ(read.size(), 3u);
  // Indexing with [] would insert an empty entry, but the size has already been asserted to be 3.
  const AreaMessage& first = read[2];
  EXPECT_EQ(first.name, "2.msg");
  EXPECT_TRUE(first.complete);
  EXPECT_EQ(first.header.fromUserName(), "Ann Sender");
  EXPECT_EQ(first.header.toUserName(), "Bob Reader");
  EXPECT_EQ(first.header.subject(), "Question about the meeting");
  EXPECT_EQ(first.header.dateTime(), "15 Aug 93  09:30:00");
  EXPECT_EQ(qwkDateTimeOf(first.header.dateTime()).date, "08-15-93");
  EXPECT_EQ(qwkDateTimeOf(first.header.dateTime()).time, "09:30");
  EXPECT_FALSE(first.header.hasAttribute(kAttrPrivate));
  // The tosser does not set our import mark on the messages it writes.
  EXPECT_FALSE(first.header.hasImportMark());
  EXPECT_EQ(first.text.rfind("\x01MSGID: 1:2/3 12345678\rIs the meeting on Friday?\r\rAnn\rSEEN-BY: 2/3", 0), 0u)
      << first.text;
  // readArea keeps the stored NUL, so the text ends with it.
  EXPECT_EQ(first.text.back(), '\0');

  const AreaMessage& second = read[3];
  EXPECT_EQ(second.name, "3.MSG");
  EXPECT_EQ(second.header.fromUserName(), "Bob Reader");
  EXPECT_EQ(second.header.subject(), "Re: Question about the meeting");
  EXPECT_EQ(qwkDateTimeOf(second.header.dateTime()).date, "01-01-00");
  EXPECT_TRUE(second.header.hasAttribute(kAttrPrivate));
  EXPECT_EQ(second.text.rfind("Yes, at noon.\r", 0), 0u);

  const AreaMessage& third = read[4];
  EXPECT_EQ(third.name, "4.Msg");
  // "28 Feb 24  23:59:58" becomes "02-28-24" and "23:59". The seconds are dropped.
  EXPECT_EQ(qwkDateTimeOf(third.header.dateTime()).date, "02-28-24");
  EXPECT_EQ(qwkDateTimeOf(third.header.dateTime()).time, "23:59");
  EXPECT_EQ(third.text.rfind(std::string(3000, 'z') + "\r", 0), 0u);

  // New messages of ours go after the tosser's.
  EXPECT_EQ(lastMessageNumber(area + "/"), 4u);
  // The next number gets a lower-case name even though the area now holds upper-case files.
  EXPECT_EQ(storedMessagePath(area + "/", 5), area + "/5.msg");
}

// We store three messages in the tosser's area the way our suite does, run its scan, and read the
// single outbound packet back with our packet reader. The tosser shares the high-water mark with
// us through 1.msg.
TEST_F(Crashmail, ExportsTheMessagesWeStoreAndSharesTheHighWaterMark) {
  const std::string area = site_.areas[0].directory + "/";
  // The high-water is set to 1 first, so every message above it is new to the scan.
  writeHighWater(area, 1);
  // Writes a 190-byte header followed by the text. An empty path means the default name from
  // storedMessagePath, which is lower case. The ASSERT inside this void lambda only returns from
  // the lambda.
  auto store = [&](uint32_t number, const std::string& from, const std::string& subject, const std::string& text,
                   const std::string& path) {
    StoredMessageHeader h;
    h.setFromUserName(from);
    h.setToUserName("All");
    h.setSubject(subject);
    h.setDateTime(fidoDateText("03-07-93", "14:05"));
    h.setImportMark();
    // setImportMark marks the header; the Local flag comes from setAttribute(0x0100).
    h.setAttribute(0x0100);  // Local: written here, to be sent on
    int handle = dosCreate(path.empty() ? storedMessagePath(area, number) : path);
    ASSERT_GE(handle, 0);
    dosWrite(handle, h.data(), 190);
    dosWrite(handle, text.data(), uint16_t(text.size()));
    dosClose(handle);
  };
  // The "s" suffix makes the left side a std::string, so + '\0' appends a NUL character. Without
  // it this would be pointer arithmetic on the literal.
  store(2, "Joe Sysop", "First from the host", "Line one\rLine two\r\r"s + '\0', "");
  store(3, "Ann Other", "Second from the host", "Only line\r\r"s + '\0', "");
  // The upper-case form is what this tosser cannot export.
  store(4, "Nobody", "Upper case", "Lost\r\r"s + '\0', area + "4.MSG");

  auto run = testing::crashmailScan(site_);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::string log = testing::crashmailLog(site_);
  // There must be exactly one *.pkt in the outbound directory, holding everything the scan
  // exported.
  auto packets = findMatching(site_.outbound() + "/*.pkt");
  ASSERT_EQ(packets.size(), 1u) << log;

  PacketReader reader;
  openPacket(reader, packets[0].path);
  PacketHeader header;
  ASSERT_TRUE(readPacketHeader(reader, header));
  // The packet goes from the tosser at net 2, node 4 to us at node 3.
  EXPECT_EQ(header.origNet(), 2);
  EXPECT_EQ(header.origNode(), 4);
  EXPECT_EQ(header.destNode(), 3);
  std::map<std::string, std::pair<PackedMessage, std::string>> got;
  PackedMessage m;
  std::string areaLine;
  // Each head must carry the tag TEST_AREA. Its text is taken up to the NUL or the end of the
  // packet, and the messages are keyed by sender so their order does not matter.
  while (readMessageHead(reader, m, areaLine)) {
    EXPECT_EQ(areaTagOf(areaLine), "TEST_AREA");
    std::string text;
    for (int c = nextTextChar(reader); c != 0 && c != kEndOfPacket; c = nextTextChar(reader)) text.push_back(char(c));
    got[m.fromUserName] = {m, text};
  }
  finishPacket(reader);
  ASSERT_EQ(got.size(), 2u) << log;
  EXPECT_EQ(got["Joe Sysop"].first.subject, "First from the host");
  EXPECT_EQ(got["Joe Sysop"].first.toUserName, "All");
  // The date text we stored comes back unchanged.
  EXPECT_EQ(got["Joe Sysop"].first.dateTime, "07 Mar 93  14:05:01");
  EXPECT_EQ(got["Joe Sysop"].second.rfind("Line one\rLine two\r", 0), 0u) << got["Joe Sysop"].second;
  EXPECT_EQ(got["Ann Other"].first.subject, "Second from the host");
  EXPECT_EQ(got["Ann Other"].second.rfind("Only line\r", 0), 0u);
  // The message stored as 4.MSG is not in the packet.
  EXPECT_EQ(got.count("Nobody"), 0u);

  // The tosser keeps its own high-water in the same field of 1.msg.
  EXPECT_EQ(readHighWater(area), 4);
}

}  // namespace
}  // namespace carrack
