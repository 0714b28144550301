/*
 * These tests drive PacketReader in its fixed order. openPacket logs the name and halts if the
 * file cannot be opened. readPacketHeader says whether the header was whole. readMessageHead is
 * called once per message and reads the fixed part, the capped strings and the first text line as
 * the area line, skipping whatever text is still unread. nextTextChar is then called until it
 * returns 0 or kEndOfPacket. Finally finishPacket deletes the file. readAll runs this whole
 * sequence. The other cases cover caps, cut and foreign files, skipping across buffer fills and
 * packetIsWhole.
 */
#include "fido/packetreader.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/runcapture.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace std::string_literals;
using testing::PackedMessageFixture;
using testing::pathExists;
using testing::StatusCapture;
using testing::TempDir;
using testing::writeFile;

// What a reader makes of one message.
struct ReadMessage {
  // Fixed part plus date, names and subject, as readMessageHead fills them.
  PackedMessage head;
  // The first text line, without its line end.
  std::string areaLine;
  std::string text;  // up to (without) its NUL
};

// Reads a packet the way the converters do, taking every text whole.
std::vector<ReadMessage> readAll(const std::string& path, bool* headerComplete = nullptr) {
  // The stack-local reader is taken through the full open, read and finish sequence for each call.
  PacketReader reader;
  openPacket(reader, path);
  PacketHeader header;
  bool complete = readPacketHeader(reader, header);
  if (headerComplete) *headerComplete = complete;
  std::vector<ReadMessage> out;
  ReadMessage m;
  while (readMessageHead(reader, m.head, m.areaLine)) {
    // m is reused across messages, and push_back appends, so the text must be cleared on each
    // pass.
    m.text.clear();
    for (int c = nextTextChar(reader); c != 0 && c != kEndOfPacket; c = nextTextChar(reader)) m.text.push_back(char(c));
    out.push_back(m);
  }
  // finishPacket removes the packet file, which the tests check with pathExists.
  finishPacket(reader);
  return out;
}

class PacketReading : public ::testing::Test {
 protected:
  TempDir dir_;
  StatusCapture status_;
};

TEST_F(PacketReading, HeaderOnlyPacketYieldsNothingAndIsDeleted) {
  writeFile("hdr.pkt", testing::packetHeaderBytes({1, 2, 3}, {1, 2, 4}));
  bool complete = false;
  // The file is opened as "HDR.PKT" though it was written as "hdr.pkt". The status line shows the
  // name as given.
  EXPECT_TRUE(readAll("HDR.PKT", &complete).empty());
  EXPECT_TRUE(complete);
  EXPECT_FALSE(pathExists("hdr.pkt"));
  EXPECT_EQ(status_.lines, std::vector<std::string>{"- Processing .PKT: HDR.PKT"});
}

TEST_F(PacketReading, MessagesFieldByField) {
  PackedMessageFixture a;
  a.orig = {1, 2, 3};
  a.dest = {1, 2, 4};
  a.attribute = 0x0101;
  a.toName = "All";
  a.fromName = "Joe Sysop";
  a.subject = "First";
  // The "\r\n" inside the text is passed through untouched.
  a.text = "AREA:TEST\rLine one\r\nLine two\rSEEN-BY: 1:2/3\r";
  PackedMessageFixture b = a;
  b.attribute = 0;
  // The weekday layout of the date text is kept as written.
  b.dateTime = "Sun 15 Aug 93 09:30";
  b.subject = "Netmail";
  b.text = "Hello Joe\rSecond line\r";
  writeFile("two.pkt", testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b}));
  auto read = readAll("two.pkt");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].head.header.messageType(), 2);
  EXPECT_EQ(read[0].head.header.attribute(), 0x0101);
  EXPECT_EQ(read[0].head.header.origNet(), 2);
  EXPECT_EQ(read[0].head.dateTime, "07 Mar 93  14:05:01");
  EXPECT_EQ(read[0].head.toUserName, "All");
  EXPECT_EQ(read[0].head.fromUserName, "Joe Sysop");
  EXPECT_EQ(read[0].head.subject, "First");
  EXPECT_EQ(read[0].areaLine, "AREA:TEST");
  EXPECT_EQ(areaTagOf(read[0].areaLine), "TEST");
  EXPECT_EQ(read[0].text, "Line one\r\nLine two\rSEEN-BY: 1:2/3\r");
  // Netmail: the first line stands as the area line and gives no tag.
  EXPECT_EQ(read[1].head.dateTime, "Sun 15 Aug 93 09:30");
  EXPECT_EQ(read[1].areaLine, "Hello Joe");
  EXPECT_EQ(areaTagOf(read[1].areaLine), std::nullopt);
  EXPECT_EQ(read[1].text, "Second line\r");
}

TEST_F(PacketReading, LastMessageWithoutNulEndsAtTheEndOfTheFile) {
  PackedMessageFixture a;
  a.text = "AREA:X\rFirst\r";
  PackedMessageFixture b;
  b.text = "AREA:X\rCut short";
  b.withNul = false;
  // The second message's text has no NUL, and the file ends right after it.
  writeFile("cut.pkt", testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b}, false));
  auto read = readAll("cut.pkt");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].text, "First\r");
  EXPECT_EQ(read[1].text, "Cut short");
}

TEST_F(PacketReading, LongTextsAreCutAtTheirCapsAndTheRestSkipped) {
  PackedMessageFixture a;
  a.dateTime = std::string(30, 'D');
  a.toName = std::string(50, 'T');
  a.fromName = std::string(40, 'F');
  a.subject = std::string(100, 'S');
  a.text = "AREA:" + std::string(60, 'A') + "\rBody\r";
  PackedMessageFixture b;
  b.subject = "Next";
  writeFile("caps.pkt", testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b}));
  auto read = readAll("caps.pkt");
  ASSERT_EQ(read.size(), 2u);
  // Each field is cut at its cap: 20 for the date, 36 for each name, 72 for the subject and 30
  // characters after "AREA:" on the area line. The rest is skipped, so the text still reads
  // "Body\r" and the next message is whole.
  EXPECT_EQ(read[0].head.dateTime, std::string(20, 'D'));
  EXPECT_EQ(read[0].head.toUserName, std::string(36, 'T'));
  EXPECT_EQ(read[0].head.fromUserName, std::string(36, 'F'));
  EXPECT_EQ(read[0].head.subject, std::string(72, 'S'));
  EXPECT_EQ(read[0].areaLine, "AREA:" + std::string(30, 'A'));
  EXPECT_EQ(areaTagOf(read[0].areaLine), std::string(25, 'A'));
  EXPECT_EQ(read[0].text, "Body\r");
  EXPECT_EQ(read[1].head.subject, "Next");
}

// With an empty text, the NUL comes at once. The area line is then empty and the following message
// still starts in the right place.
TEST_F(PacketReading, EmptyTextDoesNotSwallowTheNextMessage) {
  PackedMessageFixture a;
  a.subject = "Empty";
  a.text = "";
  PackedMessageFixture b;
  b.subject = "After";
  b.text = "AREA:Y\rText\r";
  writeFile("e.pkt", testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b}));
  auto read = readAll("e.pkt");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].areaLine, "");
  EXPECT_EQ(read[0].text, "");
  EXPECT_EQ(read[1].head.subject, "After");
  EXPECT_EQ(read[1].text, "Text\r");
}

TEST_F(PacketReading, UnreadTextIsSkippedBeforeTheNextHead) {
  PackedMessageFixture a;
  a.subject = "One";
  a.text = "AREA:Z\r" + std::string(200000, 'x') + "\r";  // spans several buffer fills
  PackedMessageFixture b;
  b.subject = "Two";
  writeFile("s.pkt", testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b, a}));
  PacketReader reader;
  openPacket(reader, "s.pkt");
  PacketHeader header;
  ASSERT_TRUE(readPacketHeader(reader, header));
  PackedMessage m;
  std::string area;
  ASSERT_TRUE(readMessageHead(reader, m, area));
  // The area line has already been consumed, so the first text character is 'x'.
  EXPECT_EQ(nextTextChar(reader), 'x');  // the rest is left unread
  // This call first skips the rest of the first message's 200000 'x' characters.
  ASSERT_TRUE(readMessageHead(reader, m, area));
  EXPECT_EQ(m.subject, "Two");
  skipText(reader);
  EXPECT_EQ(nextTextChar(reader), 0);  // a text that ended stays ended
  ASSERT_TRUE(readMessageHead(reader, m, area));
  EXPECT_EQ(m.subject, "One");
  size_t length = 0;
  for (int c = nextTextChar(reader); c != 0; c = nextTextChar(reader)) {
    ASSERT_NE(c, kEndOfPacket);
    ++length;
  }
  // 200000 'x' characters plus the closing "\r" make 200001.
  EXPECT_EQ(length, 200001u);
  EXPECT_FALSE(readMessageHead(reader, m, area));  // the two zero bytes, then the end
  EXPECT_TRUE(reader.exhausted);
  finishPacket(reader);
  EXPECT_FALSE(pathExists("s.pkt"));
}

// A skipped text whose NUL lies anywhere around the end of a buffer fill:
// the next head starts right after it, and the whole-packet walk agrees.
TEST_F(PacketReading, SkippedTextsEndExactlyAtTheirNulAcrossBufferFills) {
  PackedMessageFixture b;
  b.subject = "Two";
  b.text = "AREA:Y\r";
  // Lengths run from kPacketBufferSize − 200 to kPacketBufferSize + 8, so the first text's NUL
  // falls at every position around the end of a buffer fill.
  for (size_t length = kPacketBufferSize - 200; length <= kPacketBufferSize + 8; ++length) {
    PackedMessageFixture a;
    a.subject = "One";
    a.text = "AREA:Z\r" + std::string(length, 'x');
    const std::string bytes = testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a, b});
    writeFile("w.pkt", bytes);
    EXPECT_TRUE(packetIsWhole("w.pkt")) << length;
    PacketReader reader;
    openPacket(reader, "w.pkt");
    PacketHeader header;
    ASSERT_TRUE(readPacketHeader(reader, header));
    PackedMessage m;
    std::string area;
    ASSERT_TRUE(readMessageHead(reader, m, area)) << length;
    // The second call must skip the whole first text and land exactly on the head of "Two".
    ASSERT_TRUE(readMessageHead(reader, m, area)) << length;
    EXPECT_EQ(m.subject, "Two") << length;
    EXPECT_EQ(area, "AREA:Y") << length;
    EXPECT_FALSE(readMessageHead(reader, m, area)) << length;
    EXPECT_FALSE(reader.cut) << length;
    // Cut inside the second message's fixed part: not whole.
    writeFile("w.pkt", bytes.substr(0, bytes.size() - testing::packedMessageBytes(b).size() - 2 + 6));
    EXPECT_FALSE(packetIsWhole("w.pkt")) << length;
  }
  status_.lines.clear();
}

// A message written after the terminator is read as well. Its fields are shifted by the
// terminator's two zero bytes.
TEST_F(PacketReading, BytesAfterTheTerminatorReadAsAFurtherMessage) {
  PackedMessageFixture a;
  std::string bytes = testing::packetBytes({1, 2, 3}, {1, 2, 4}, {a});
  PackedMessageFixture stray;
  stray.subject = "Stray";
  bytes += testing::packedMessageBytes(stray);
  writeFile("t.pkt", bytes);
  auto read = readAll("t.pkt");
  ASSERT_EQ(read.size(), 2u);
  // The terminator's two zero bytes begin the next fixed part.
  EXPECT_EQ(read[1].head.header.messageType(), 0);
  // Because of the two-byte shift, the stray message's own type value, 2, is read as the origin
  // node.
  EXPECT_EQ(read[1].head.header.origNode(), 2);
}

// Each file below yields the given number of messages and header state. Every file is deleted
// afterwards, whatever was in it.
TEST_F(PacketReading, TruncatedAndForeignFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t messages;
    bool headerComplete;
  } cases[] = {
      {"empty", "", 0, false},
      {"cut header", testing::packetHeaderBytes({1, 2, 3}, {1, 2, 4}).substr(0, 30), 0, false},
      {"cut fixed part", testing::packetHeaderBytes({1, 2, 3}, {1, 2, 4}) + std::string(10, '\2'), 0, true},
      {"cut inside the subject",
       testing::packetHeaderBytes({1, 2, 3}, {1, 2, 4}) + testing::packedMessageBytes({}).substr(0, 48), 0, true},
      {"cut inside the area line",
       testing::packetHeaderBytes({1, 2, 3}, {1, 2, 4}) + testing::packedMessageBytes({}).substr(0, 57), 1, true},
      {"a text file", std::string(58, 'x') + "No NULs at all in here\r\n", 0, true},
  };
  for (const Case& c : cases) {
    writeFile("f.pkt", c.bytes);
    // complete starts out as the opposite of the expected value, so the check proves readAll wrote
    // it.
    bool complete = !c.headerComplete;
    EXPECT_EQ(readAll("f.pkt", &complete).size(), c.messages) << c.what;
    EXPECT_EQ(complete, c.headerComplete) << c.what;
    EXPECT_FALSE(pathExists("f.pkt")) << c.what;
  }
  // Random bytes: read to the end without trouble.
  std::mt19937 random(7);
  std::string noise(300000, '\0');
  for (char& ch : noise) ch = char(random() % 4 == 0 ? 0 : random());
  writeFile("n.pkt", noise);
  readAll("n.pkt");
  EXPECT_FALSE(pathExists("n.pkt"));
}

TEST_F(PacketReading, PacketThatCannotBeOpenedHalts) {
  runState().bbsId = "HOST";
  PacketReader reader;
  // The halt has code 1 and leaves two status lines, the processing line and the error line.
  EXPECT_EQ(testing::stopCode([&] { openPacket(reader, "missing.pkt"); }), 1);
  EXPECT_EQ(status_.lines,
            (std::vector<std::string>{"- Processing .PKT: missing.pkt", "! Unable to open the packet!"}));
}

}  // namespace
}  // namespace carrack
