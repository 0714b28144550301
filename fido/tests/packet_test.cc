/*
 * These tests check the packet layer: the 58-byte packet header built from a host record and a
 * clock reading, the fixed part of a packed message, the SEEN-BY and AREA line builders, and
 * areaTagOf. areaTagOf finds the tag on a message's first line, with or without a leading ^A. It
 * cuts the tag to 25 characters, trims it and upper-cases a to z only.
 */
#include "fido/packet.h"

#include <gtest/gtest.h>

#include "testing/fidofixtures.h"

namespace carrack {
namespace {

HostRecord hostAt(uint16_t hz, uint16_t hnet, uint16_t hnode, uint16_t dz, uint16_t dnet, uint16_t dnode) {
  HostRecord h = HostRecord::fresh();
  h.setHostZone(hz);
  h.setHostNet(hnet);
  h.setHostNode(hnode);
  h.setDestZone(dz);
  h.setDestNet(dnet);
  h.setDestNode(dnode);
  return h;
}

TEST(Packet, HeaderAsWritten) {
  ClockReading c;
  c.year = 1993;
  c.month = 3;
  c.day = 7;
  c.hour = 14;
  c.minute = 5;
  c.second = 1;
  // The clock says March, 3, but the expected bytes and h.month() both give 2. The header stores
  // the month one lower than the clock.
  PacketHeader h = packetHeaderFor(hostAt(1, 234, 5, 2, 300, 7), c);
  std::string expected = testing::packetHeaderBytes({1, 234, 5}, {2, 300, 7}, 1993, 2, 7, 14, 5, 1);
  ASSERT_EQ(expected.size(), 58u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 58), expected);
  EXPECT_EQ(h.month(), 2);
  EXPECT_EQ(h.packetType(), 2);
  // The password field is eight NUL bytes.
  EXPECT_EQ(h.password(), std::string(8, '\0'));
}

TEST(Packet, PackedMessageFixedPart) {
  PackedMessageHeader h = packedMessageHeaderFor(hostAt(1, 234, 5, 2, 300, 7), 0x0101);
  testing::PackedMessageFixture f;
  f.orig = {1, 234, 5};
  f.dest = {2, 300, 7};
  f.attribute = 0x0101;
  // Only the first 14 bytes of the fixed part are compared.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 14), testing::packedMessageBytes(f).substr(0, 14));
}

TEST(Packet, EchomailLines) {
  EXPECT_EQ(seenByLine(1, 234, 5), "SEEN-BY: 1:234/5\r");
  EXPECT_EQ(seenByLine(65535, 0, 65535), "SEEN-BY: 65535:0/65535\r");
  EXPECT_EQ(echoAreaLine("FIDO_SYSOP"), "AREA:FIDO_SYSOP\r");
  // A 30-character tag keeps its line end.
  EXPECT_EQ(echoAreaLine(std::string(30, 'T')), "AREA:" + std::string(30, 'T') + "\r");
}

TEST(Packet, AreaTagOfTheFirstLine) {
  struct Case {
    std::string line;
    std::optional<std::string> tag;
  } cases[] = {
      {"area:fido_sysop  ", "FIDO_SYSOP"},
      {"AREA:TEST", "TEST"},
      {"AREA:  spaced out \t", "SPACED OUT"},
      {"\x01" "AREA:KLUDGED", "KLUDGED"},
      {"AREA:" + std::string(30, 'x'), std::string(25, 'X')},
      {"AREA:" + std::string(20, ' ') + "abcdefghij", "ABCDE"},  // cut to 25, then trimmed
      {"AREA:", ""},
      {"Hello there", std::nullopt},
      {"", std::nullopt},
      {"AREA;TEST", std::nullopt},
      {"x\x84" "area:\x84", "\x84"},  // only a-z change case
  };
  for (const Case& c : cases) EXPECT_EQ(areaTagOf(c.line), c.tag) << c.line;
}

}  // namespace
}  // namespace carrack
