/*
 * Checks how outbound packets are named, created, filled and closed, against byte-exact
 * expectations built by test fixtures. The fixture pins the clock to 14:05:01.42 on 7 March 1993
 * and sets up a link from 1:234/5 to 1:234/6, so names and dates come out the same on every run.
 * Each test calls createPacket, then writes message heads or whole messages, then calls
 * closePacket. The failure tests write to /dev/full or shrink the allowed file size, and expect
 * either a halt with code 1 or a false return.
 */
#include "fido/packetwriter.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "core/files/dosfile.h"
#include "core/host/clock.h"
#include "core/text/text.h"
#include "testing/runcapture.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace std::string_literals;
using testing::listDir;
using testing::readFile;
using testing::StatusCapture;
using testing::TempDir;

ClockReading moment(int hundredths) {
  ClockReading c;
  c.year = 1993;
  c.month = 3;
  c.day = 7;
  c.weekday = 0;
  c.hour = 14;
  c.minute = 5;
  c.second = 1;
  c.hundredths = hundredths;
  return c;
}

class PacketWriter : public ::testing::Test {
 protected:
  PacketWriter() {
    // Pinning TZ keeps time conversions the same on every host; the destructor unsets it again.
    setenv("TZ", "GMT0", 1);
    host_ = HostRecord::fresh();
    host_.setHostZone(1);
    host_.setHostNet(234);
    host_.setHostNode(5);
    host_.setDestZone(1);
    host_.setDestNet(234);
    host_.setDestNode(6);
    testing::makeDirs("work");
    // Every clock read returns hundredth 42 unless a test installs its own source; the destructor
    // clears the source.
    setClockSource([] { return moment(42); });
  }
  ~PacketWriter() override {
    setClockSource({});
    unsetenv("TZ");
  }

  PackedMessage message() const {
    PackedMessage m;
    m.header = packedMessageHeaderFor(host_, 1);
    m.dateTime = fidoDateText("03-07-93", "14:05");
    m.toUserName = "All";
    m.fromUserName = "Joe Sysop";
    m.subject = "Hello                    ";
    return m;
  }

  TempDir dir_;
  StatusCapture status_;
  HostRecord host_;
};

TEST_F(PacketWriter, NameIsEpochSecondsPlusHundredthsInHex) {
  // The name is the seconds count plus the hundredths (42 here), written as eight lowercase hex
  // digits.
  uint32_t value = epochSeconds(1993, 3, 7, 14, 5, 1) + 42;
  EXPECT_EQ(packetName(moment(42)), hexText32(value) + ".PKT");
  EXPECT_EQ(packetName(moment(42)), "2b9a0137.PKT");
}

TEST_F(PacketWriter, WholePacketByteForByte) {
  PacketFile p = createPacket("work/", host_);
  EXPECT_EQ(p.path, "work/2b9a0137.PKT");
  EXPECT_EQ(p.moment.hundredths, 42);
  ASSERT_TRUE(writePackedMessage(p, host_, message(), "TEST_AREA", "Line one\rLine two\r",
                                 "--- Carrack 1.20\r * Origin: Somewhere (1:234/5)\r"));
  PackedMessage second = message();
  second.header.setAttribute(0);
  second.subject = "Second";
  ASSERT_TRUE(writePackedMessage(p, host_, second, "TEST_AREA", "", ""));
  ASSERT_TRUE(closePacket(p));
  EXPECT_EQ(p.handle, -1);

  testing::PackedMessageFixture a;
  a.orig = {1, 234, 5};
  a.dest = {1, 234, 6};
  a.attribute = 1;
  a.dateTime = "07 Mar 93  14:05:01";
  a.toName = "All";
  a.fromName = "Joe Sysop";
  a.subject = "Hello                    ";
  // The writer puts AREA:<tag> before the body and appends a SEEN-BY line for the host address
  // after the origin; message b gets both even with an empty body and origin.
  a.text = "AREA:TEST_AREA\rLine one\rLine two\r--- Carrack 1.20\r * Origin: Somewhere (1:234/5)\rSEEN-BY: 1:234/5\r";
  testing::PackedMessageFixture b = a;
  b.attribute = 0;
  b.subject = "Second";
  b.text = "AREA:TEST_AREA\rSEEN-BY: 1:234/5\r";
  // The header helper is given month 2 for the clock's month 3.
  std::string expected = testing::packetHeaderBytes({1, 234, 5}, {1, 234, 6}, 1993, 2, 7, 14, 5, 1);
  // Two zero bytes after the last message end the packet; closePacket writes them.
  expected += testing::packedMessageBytes(a) + testing::packedMessageBytes(b) + "\0\0"s;
  EXPECT_EQ(readFile("work/2b9a0137.PKT"), expected);
}

TEST_F(PacketWriter, HeadTextsAreCutAtTheirFields) {
  PacketFile p = createPacket("work/", host_);
  PackedMessage m = message();
  m.dateTime = "07 Mar 93  14:05:01 and more";
  m.toUserName = std::string(50, 'T');
  m.fromUserName = "F\0G"s;
  m.subject = std::string(80, 'S');
  writePackedMessageHead(p, m, "X");
  closePacket(p);
  // Skips the 58-byte packet header and the 14-byte fixed part of the message head.
  std::string bytes = readFile(p.path).substr(58 + 14);
  // The date keeps 19 characters and a NUL, the 50-character name keeps 35, the embedded NUL ends
  // the sender name after one character, and the 80-character subject keeps 71.
  EXPECT_EQ(bytes, "07 Mar 93  14:05:01\0"s + std::string(35, 'T') + '\0' + "F\0"s + std::string(71, 'S') + '\0' +
                       "AREA:X\r\0\0"s);
}

TEST_F(PacketWriter, TwoPacketsInOneHundredthGetDifferentNames) {
  int readings = 0;
  setClockSource([&] { return moment(readings++ < 2 ? 42 : 43); });
  PacketFile first = createPacket("work/", host_);
  PacketFile second = createPacket("work/", host_);
  closePacket(first);
  closePacket(second);
  EXPECT_EQ(first.path, "work/2b9a0137.PKT");
  EXPECT_EQ(second.path, "work/2b9a0138.PKT");
  EXPECT_EQ(second.moment.hundredths, 43);
  // One read serves the first packet. The second packet reads twice, because its first name
  // collided, and that moves its name up by one.
  EXPECT_EQ(readings, 3);
  EXPECT_EQ(listDir("work"), (std::vector<std::string>{"2b9a0137.PKT", "2b9a0138.PKT"}));
}

TEST_F(PacketWriter, PacketThatCannotBeCreatedHalts) {
  runState().bbsId = "HOST";
  EXPECT_EQ(testing::stopCode([&] { createPacket("nowhere/", host_); }), 1);
  ASSERT_FALSE(status_.lines.empty());
  EXPECT_EQ(status_.lines.back(), "! Unable to create .PKT file: nowhere/2b9a0137.PKT");
}

TEST_F(PacketWriter, ShortWriteOfTheHeadHalts) {
  PacketFile p;
  p.handle = dosOpen("/dev/full", kDosWrite);
  ASSERT_GE(p.handle, 0);
  EXPECT_EQ(testing::stopCode([&] { writePackedMessageHead(p, message(), "TEST"); }), 1);
  EXPECT_EQ(status_.lines.back(), "! MHDR - Write error!  Drive may be full!");
  dosClose(p.handle);
}

// The disk fills up right after the head: the AREA line is written short.
TEST_F(PacketWriter, ShortWriteOfTheAreaLineHalts) {
  PacketFile p = createPacket("work/", host_);
  PackedMessage m = message();
  // 74 bytes: the 14-byte fixed part, a 20-byte date, "All" and a NUL, "Joe Sysop" and a NUL, and
  // the 25-character subject with its NUL.
  size_t headSize = 14 + 20 + 4 + 10 + 26;
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  limit.rlim_cur = 58 + headSize;
  // Ignoring SIGXFSZ makes a write past the limit come back short instead of killing the process.
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  int code = testing::stopCode([&] { writePackedMessageHead(p, m, "TEST"); });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  dosClose(p.handle);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(status_.lines.back(), "! MINF - Write error!  Drive may be full!");
  // The file holds exactly the packet header and the head, with nothing of the AREA line.
  EXPECT_EQ(readFile(p.path).size(), 58 + headSize);
}

TEST_F(PacketWriter, ShortBodyIsTheCallersToReport) {
  PacketFile p = createPacket("work/", host_);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  // Room for the 58-byte header, the 74-byte head, the 10-byte "AREA:TEST\r" and 5 bytes of the
  // 100-byte body.
  limit.rlim_cur = 58 + 14 + 20 + 4 + 10 + 26 + 10 + 5;
  auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  bool ok = writePackedMessage(p, host_, message(), "TEST", std::string(100, 'b'), "");
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  dosClose(p.handle);
  // A short body shows up only as a false return, not as a halt like the head failures.
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace carrack
