/*
 * Tests QwkMessageReader on message files that the fixtures build in 128-byte blocks: block 1 is
 * the packet's identification, and each message is a header block followed by its body blocks.
 * readHeader takes a 1-based block and a body-block limit and returns kOk, kOutOfLimit or kShort.
 * It also sets the body that later readBody or readBodyText calls draw from. splitForTail divides
 * a body into a first part and a tail. The cases cover header positions, the limit check, blocks
 * beyond the file, bodies cut short, reads stopping at the body's end, and a missing file.
 */
#include "qwk/messagereader.h"

#include <gtest/gtest.h>

#include "core/files/dosfile.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::qwkMessage;
using testing::QwkTestMessage;
using testing::TempDir;
using testing::writeFile;

class MessageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { setReportPauseMs(0); }
  TempDir dir_;
};

// Builds n bytes of repeating a..z, so a byte misplaced between the two parts of a split body
// would show in the comparison.
std::string numbered(size_t n) {
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += char('a' + i % 26);
  return s;
}

TEST_F(MessageReaderTest, ReadsHeadersAtTheirBlocksAndBodiesInTwoParts) {
  // Blocks: 1 id, 2-5 a 3-block body, 6 a header only, 7-8 one body block.
  std::string longBody = numbered(3 * 128);
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1, longBody, "First"),
                                                     qwkMessage(1, "", "Second"),
                                                     qwkMessage(2, "short", "Third")}));
  QwkMessageReader r;
  ASSERT_TRUE(r.open("MESSAGES.DAT"));
  // The file has 1 + (1+3) + 1 + (1+1) = 8 blocks.
  EXPECT_EQ(r.fileBlocks(), 8u);

  QwkMessageHeader h;
  ASSERT_EQ(r.readHeader(2, kMaxBodyBlocks, h), HeaderRead::kOk);
  EXPECT_EQ(qwkPersonName(h.toName()), "First");
  // The header's block count includes the header itself: a count of 4 gives 3 body blocks.
  EXPECT_EQ(r.bodyBlocks(), 3);
  TailSplit split = splitForTail(r.bodyBlocks());
  // With 3 body blocks (384 bytes), the first part is (3-2)*128+1 = 129 bytes and the tail is
  // 384-129 = 255 bytes.
  EXPECT_EQ(split.firstLength, 129u);
  EXPECT_EQ(split.tailLength, 255u);
  std::string first = r.readBodyText(split.firstLength);
  std::string tail = r.readBodyText(split.tailLength);
  EXPECT_EQ(first + tail, longBody);
  EXPECT_EQ(r.bodyRemaining(), 0u);

  ASSERT_EQ(r.readHeader(6, kMaxBodyBlocks, h), HeaderRead::kOk);
  EXPECT_EQ(qwkPersonName(h.toName()), "Second");
  EXPECT_EQ(r.bodyBlocks(), 0);
  // A message with only a header splits into two empty parts.
  EXPECT_EQ(splitForTail(0).firstLength + splitForTail(0).tailLength, 0u);

  ASSERT_EQ(r.readHeader(7, kMaxBodyBlocks, h), HeaderRead::kOk);
  // A single body block goes entirely into the tail.
  EXPECT_EQ(splitForTail(r.bodyBlocks()).firstLength, 0u);
  EXPECT_EQ(splitForTail(r.bodyBlocks()).tailLength, 128u);
  // The body comes back padded with spaces to a full block.
  EXPECT_EQ(r.readBodyText(128), "short" + std::string(123, ' '));
}

TEST_F(MessageReaderTest, ChecksBodyBlocksAgainstTheCallersLimit) {
  struct {
    std::string blockCount;
    int32_t limit;
    HeaderRead result;
    int32_t bodyBlocks;
  } cases[] = {
      {"513", kMaxBodyBlocks, HeaderRead::kOk, 512},
      {"514", kMaxBodyBlocks, HeaderRead::kOutOfLimit, 513},
      {"0", kMaxBodyBlocks, HeaderRead::kOutOfLimit, -1},
      {"", kMaxBodyBlocks, HeaderRead::kOutOfLimit, -1},
      {"999999", kMaxBodyBlocks, HeaderRead::kOutOfLimit, 999998},
      {"3", 2, HeaderRead::kOk, 2},  // a limit from the file's own size
      {"4", 2, HeaderRead::kOutOfLimit, 3},
  };
  // Even when a header is refused, bodyBlocks is the count minus one (514 gives 513; 0 and blank
  // give -1), and the refused header leaves no body to read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blockCount);
    QwkTestMessage m = qwkMessage(1, "body");
    // An empty case string stands for a count field filled with spaces.
    m.blockCountText = c.blockCount.empty() ? "      " : c.blockCount;
    writeFile("MESSAGES.DAT", testing::qwkMessageFile({m}));
    QwkMessageReader r;
    ASSERT_TRUE(r.open("MESSAGES.DAT"));
    QwkMessageHeader h;
    EXPECT_EQ(r.readHeader(2, c.limit, h), c.result);
    EXPECT_EQ(r.bodyBlocks(), c.bodyBlocks);
    if (c.result != HeaderRead::kOk) {
      char buf[16];
      EXPECT_EQ(r.readBody(buf, sizeof buf), 0u);  // nothing to read
    }
  }
}

TEST_F(MessageReaderTest, BlocksOutsideTheFileReadShort) {
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1, "x")}) + "partial");
  QwkMessageReader r;
  ASSERT_TRUE(r.open("MESSAGES.DAT"));
  QwkMessageHeader h = QwkMessageHeader::blank();
  h.setToName("unchanged");
  // Block 0, negative blocks, block 4 (only 7 bytes), block 5 beyond the end and values past 32
  // bits all read short and leave h as it was.
  for (int64_t block : {int64_t(0), int64_t(-5), int64_t(4), int64_t(5), int64_t(2147483647),
                        int64_t(4294967296)}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(r.readHeader(block, kMaxBodyBlocks, h), HeaderRead::kShort);
    EXPECT_EQ(qwkPersonName(h.toName()), "Unchanged");
  }
  EXPECT_EQ(r.readHeader(2, kMaxBodyBlocks, h), HeaderRead::kOk);
  // The body block read as a header: its blockCount is spaces.
  EXPECT_EQ(r.readHeader(3, kMaxBodyBlocks, h), HeaderRead::kOutOfLimit);
}

TEST_F(MessageReaderTest, BodyCutShortReadsShort) {
  QwkTestMessage m = qwkMessage(1, numbered(5 * 128));
  std::string file = testing::qwkMessageFile({m});
  // The file keeps the header, 2 whole body blocks and 10 bytes of a third, while the header
  // claims 5 body blocks.
  writeFile("MESSAGES.DAT", file.substr(0, 128 * 4 + 10));  // header + 2 blocks + 10 bytes
  QwkMessageReader r;
  ASSERT_TRUE(r.open("MESSAGES.DAT"));
  QwkMessageHeader h;
  ASSERT_EQ(r.readHeader(2, kMaxBodyBlocks, h), HeaderRead::kOk);
  TailSplit split = splitForTail(r.bodyBlocks());
  // Five body blocks give a first part of 3*128+1 = 385 bytes, but only 2*128+10 = 266 bytes
  // exist, so the read returns those and the tail read returns nothing.
  EXPECT_EQ(split.firstLength, 3u * 128 + 1);
  std::string first = r.readBodyText(split.firstLength);
  EXPECT_EQ(first.size(), 2u * 128 + 10);
  EXPECT_EQ(first, m.body.substr(0, 2 * 128 + 10));
  EXPECT_EQ(r.readBodyText(split.tailLength), "");
}

TEST_F(MessageReaderTest, NeverReadsPastTheBody) {
  writeFile("MESSAGES.DAT",
            testing::qwkMessageFile({qwkMessage(1, std::string(128, 'a')), qwkMessage(1, "next")}));
  QwkMessageReader r;
  ASSERT_TRUE(r.open("MESSAGES.DAT"));
  QwkMessageHeader h;
  ASSERT_EQ(r.readHeader(2, kMaxBodyBlocks, h), HeaderRead::kOk);
  // The request is far larger than the body, and the read stops at the body's 128 bytes instead of
  // going on into the next message's header.
  std::string got = r.readBodyText(60000);
  EXPECT_EQ(got, std::string(128, 'a'));
  char buf[8];
  EXPECT_EQ(r.readBody(buf, sizeof buf), 0u);
}

TEST_F(MessageReaderTest, ReadsTheLargestBodyInOneCall) {
  std::string body = numbered(512 * 128);
  writeFile("MESSAGES.DAT", testing::qwkMessageFile({qwkMessage(1, body)}));
  QwkMessageReader r;
  ASSERT_TRUE(r.open("MESSAGES.DAT"));
  QwkMessageHeader h;
  ASSERT_EQ(r.readHeader(2, kMaxBodyBlocks, h), HeaderRead::kOk);
  // 512 body blocks make 65536 bytes, one more than a 16-bit count holds; the buffer is larger
  // than that, and the read must return exactly 65536.
  std::vector<uint8_t> buffer(65536 + 256, ' ');
  ASSERT_EQ(r.readBody(buffer.data(), 65536), 65536u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 65536), body);
}

TEST_F(MessageReaderTest, MissingFileDoesNotOpen) {
  QwkMessageReader r;
  EXPECT_FALSE(r.open("MESSAGES.DAT"));
  QwkMessageHeader h;
  // A reader whose open failed reports kShort for any header.
  EXPECT_EQ(r.readHeader(2, kMaxBodyBlocks, h), HeaderRead::kShort);
}

}  // namespace
}  // namespace carrack
