/*
 * Tests QwkMessageHeader, the 128-byte QWK message header. encodeQwkHeader places and pads each
 * QwkHeaderFields value, setters overwrite whole fields, and readers parse the block count and the
 * status byte. qwkPersonName tidies names. Expected bytes come either from literal strings or from
 * the qwkfixtures header builder.
 */
#include "qwk/qwkheader.h"

#include <gtest/gtest.h>

#include "testing/qwkfixtures.h"

namespace carrack {
namespace {

std::string bytesOf(const QwkMessageHeader& h) { return std::string(h.bytes.begin(), h.bytes.end()); }

// The conference and logical numbers have distinct bytes, so the expected string shows that each
// is stored low byte first.
QwkHeaderFields sampleFields() {
  QwkHeaderFields f;
  f.status = '*';
  f.messageNumber = "12";
  f.date = "03-07-93";
  f.time = "14:05";
  f.toName = "John Q. Public";
  f.fromName = "SYSOP";
  f.subject = "Hello there";
  f.blockCount = 3;
  f.conferenceNumber = 0x1234;
  f.logicalNumber = 0x0302;
  return f;
}

TEST(QwkHeader, EncodesEveryFieldAtItsPlace) {
  // Field widths are status 1, number 7, date 8, time 5, three names of 25, password 12, reference
  // 8 and block count 6. Then come one flag byte, the two 16-bit numbers and one last byte.
  std::string expected =
      std::string("*") + "12     " + "03-07-93" + "14:05" + "John Q. Public           " +
      "SYSOP                    " + "Hello there              " + "            " + "        " +
      "3     " + "\xE1" + "\x34\x12" + "\x02\x03" + "*";
  ASSERT_EQ(expected.size(), 128u);
  EXPECT_EQ(bytesOf(encodeQwkHeader(sampleFields())), expected);
}

TEST(QwkHeader, EncodingMatchesFixtureBuilder) {
  testing::QwkTestMessage m;
  m.conference = 300;
  m.to = "ALL";
  m.from = "Someone Else";
  m.subject = "Re: tests";
  m.body = std::string(200, 'x');
  m.logicalNumber = 9;
  QwkHeaderFields f;
  f.date = m.date;
  f.time = m.time;
  f.toName = m.to;
  f.fromName = m.from;
  f.subject = m.subject;
  f.blockCount = 3;
  f.conferenceNumber = 300;
  f.logicalNumber = 9;
  EXPECT_EQ(bytesOf(encodeQwkHeader(f)), testing::qwkHeaderBytes(m));
}

TEST(QwkHeader, NamesFillOrAreCutToTwentyFiveCharacters) {
  QwkHeaderFields f;
  f.toName = "ABCDEFGHIJKLMNOPQRSTUVWXY";         // exactly 25
  f.fromName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // cut to 25
  f.subject = std::string(40, 's');
  QwkMessageHeader h = encodeQwkHeader(f);
  std::string b = bytesOf(h);
  // To, from and subject start at 21, 46 and 71, each 25 bytes wide; the password follows at 96.
  EXPECT_EQ(b.substr(21, 25), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(b.substr(46, 25), "ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(b.substr(71, 25), std::string(25, 's'));
  EXPECT_EQ(b.substr(96, 12), std::string(12, ' '));  // password untouched
}

TEST(QwkHeader, SettersPadOverLongerValues) {
  QwkMessageHeader h = QwkMessageHeader::blank();
  h.setToName("A much longer name here");
  // The shorter value is padded to the field width, so nothing of the longer one remains.
  h.setToName("Bo");
  EXPECT_EQ(h.toName(), "Bo" + std::string(23, ' '));
  h.setBlockCount(513);
  h.setBlockCount(2);
  EXPECT_EQ(h.blockCountText(), "2     ");
}

// Only digits count, wherever they stand in the six bytes: "1 2" reads 12, "3x4" reads 34 and "-1"
// reads 1. bodyBlocks is the count minus one, so a count of 0 gives -1.
TEST(QwkHeader, BlockCountReadsDigitsOnly) {
  struct {
    std::string text;
    uint32_t count;
    int32_t bodyBlocks;
  } cases[] = {
      {"1     ", 1, 0},     {"1 2   ", 12, 11},  {"  7   ", 7, 6},     {"3x4   ", 34, 33},
      {"      ", 0, -1},    {"abcdef", 0, -1},   {"0     ", 0, -1},    {"-1    ", 1, 0},
      {"999999", 999999, 999998}, {std::string("5\0\0\0\0\0", 6), 5, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QwkMessageHeader h = QwkMessageHeader::blank();
    h.setRaw(QwkMessageHeader::kBlockCount, c.text);
    EXPECT_EQ(h.blockCount(), c.count);
    EXPECT_EQ(h.bodyBlocks(), c.bodyBlocks);
  }
}

TEST(QwkHeader, StatusTable) {
  struct {
    uint8_t status;
    char letter;
    bool isPrivate;
  } cases[] = {
      {' ', 'P', false}, {'-', 'P', false}, {'!', 'G', true},  {'#', 'G', true},
      {'$', 'G', true},  {'%', 'S', true},  {'^', 'S', true},  {'*', 'R', true},
      {'+', 'R', true},  {'`', 'C', true},  {'~', 'C', true},  {'x', '?', false},
      {0, '?', false},   {0xFF, '?', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.status));
    QwkMessageHeader h = QwkMessageHeader::blank();
    h.setStatus(c.status);
    EXPECT_EQ(h.statusLetter(), c.letter);
    EXPECT_EQ(h.isPrivate(), c.isPrivate);
  }
}

TEST(QwkHeader, DecodesFieldsOfRawBytes) {
  testing::QwkTestMessage m;
  m.status = '+';
  m.conference = 65535;
  m.to = "JOHN Q. PUBLIC";
  m.from = "jane   doe";
  m.subject = "Subject  ";
  m.date = "12-31-99";
  m.time = "23:59";
  m.netTag = ' ';
  // 129 bytes fill two body blocks, so with the header the count is 3.
  m.body = std::string(129, 'b');
  std::string raw = testing::qwkHeaderBytes(m);
  QwkMessageHeader h;
  h.setRaw(0, raw);
  EXPECT_EQ(h.date(), "12-31-99");
  EXPECT_EQ(h.time(), "23:59");
  EXPECT_EQ(h.subject(), "Subject                  ");  // raw, trailing spaces kept
  // qwkPersonName capitalizes each word's first letter and lowers the rest, keeping inner spaces.
  EXPECT_EQ(qwkPersonName(h.toName()), "John Q. Public");
  EXPECT_EQ(qwkPersonName(h.fromName()), "Jane   Doe");
  EXPECT_EQ(h.blockCount(), 3u);
  EXPECT_EQ(h.conferenceNumber(), 65535);
  EXPECT_EQ(h.activeFlag(), 0xE1);
  EXPECT_EQ(h.netTag(), ' ');
  EXPECT_EQ(h.statusLetter(), 'R');
}

TEST(QwkHeader, PersonNameDropsControlBytesAndSpaces) {
  // Control bytes and trailing spaces are dropped. A letter after an apostrophe is lowered like
  // the rest, so "o'BRIEN" gives "O'brien".
  EXPECT_EQ(qwkPersonName(std::string("SYSOP\0\0 \t", 9)), "Sysop");
  EXPECT_EQ(qwkPersonName(std::string(25, ' ')), "");
  EXPECT_EQ(qwkPersonName("mary o'BRIEN"), "Mary O'brien");
}

}  // namespace
}  // namespace carrack
