/*
 * Tests QwkMessageWriter by writing message files in a temporary directory and comparing the bytes
 * with the qwkfixtures builders. A test opens the writer (open, or writeBehind then openStaged),
 * writes headers built by headerFor, and ends with close, commitStaged or the writer's destruction
 * before it reads the file back. The cases cover new and existing files, both BlockOneMode
 * choices, a cut file, a 512-block body and a failing open.
 */
#include "qwk/messagewriter.h"

#include <gtest/gtest.h>

#include "core/files/dosfile.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using testing::QwkTestMessage;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

class MessageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { setReportPauseMs(0); }
  TempDir dir_;
};

// The block count is set to 99 so that a header the writer leaves untouched fails the check in
// write.
QwkMessageHeader headerFor(const QwkTestMessage& m) {
  QwkHeaderFields f;
  f.status = uint8_t(m.status);
  f.date = m.date;
  f.time = m.time;
  f.toName = m.to;
  f.fromName = m.from;
  f.subject = m.subject;
  f.conferenceNumber = m.conference;
  f.logicalNumber = m.logicalNumber;
  f.blockCount = 99;  // the writer sets it
  return encodeQwkHeader(f);
}

// writeMessage must rewrite the caller's header with one header block plus the body in 128-byte
// blocks, so 256 bytes give 3 and an empty body gives 1.
void write(QwkMessageWriter& w, const QwkTestMessage& m) {
  QwkMessageHeader h = headerFor(m);
  ASSERT_TRUE(w.writeMessage(h, m.body));
  EXPECT_EQ(h.blockCount(), (m.body.size() + 127) / 128 + 1);
}

QwkTestMessage message(uint16_t conference, std::string body) {
  QwkTestMessage m;
  m.conference = conference;
  m.to = "All";
  m.from = "Sysop";
  m.subject = "Test " + std::to_string(body.size());
  m.body = std::move(body);
  return m;
}

TEST_F(MessageWriterTest, CreatesFileWithBlockOneAndPaddedBodies) {
  std::vector<QwkTestMessage> messages = {
      message(1, testing::qwkBody({"Hello", "world"})),  // padded to 128
      message(2, std::string(256, 'z')),                   // a multiple: no padding, count 3
      message(3, ""),                                      // header only, count 1
  };
  QwkMessageWriter w;
  ASSERT_TRUE(w.open("MESSAGES.DAT", "Carrack test packet", BlockOneMode::kRewrite));
  EXPECT_TRUE(w.created());
  for (const auto& m : messages) write(w, m);
  w.close();
  EXPECT_EQ(readFile("MESSAGES.DAT"), testing::qwkMessageFile(messages, "Carrack test packet"));
  // Block one plus the first message's two blocks put the second header at 384; its block count
  // starts 116 bytes in and reads 3.
  EXPECT_EQ(readFile("MESSAGES.DAT").substr(128 * 3 + 116, 6), "3     ");
}

TEST_F(MessageWriterTest, AppendingKeepsMessagesAndRewritesBlockOne) {
  std::vector<QwkTestMessage> old = {message(5, "first"), message(6, std::string(300, 'q'))};
  writeFile("MESSAGES.DAT", testing::qwkMessageFile(old, "OLD IDENTIFICATION"));
  QwkMessageWriter w;
  // The lower-case name finds the existing file, so created() is false.
  ASSERT_TRUE(w.open("messages.dat", "NEW", BlockOneMode::kRewrite));
  EXPECT_FALSE(w.created());
  QwkTestMessage added = message(7, "third");
  write(w, added);
  w.close();
  std::vector<QwkTestMessage> all = old;
  all.push_back(added);
  EXPECT_EQ(readFile("MESSAGES.DAT"), testing::qwkMessageFile(all, "NEW"));
}

TEST_F(MessageWriterTest, WriteWhenCreatedLeavesExistingBlockOne) {
  std::vector<QwkTestMessage> old = {message(1, "reply")};
  writeFile("HOST.MSG", testing::qwkMessageFile(old, "HOST"));
  {
    QwkMessageWriter w;
    ASSERT_TRUE(w.open("HOST.MSG", "OTHER", BlockOneMode::kWriteWhenCreated));
    write(w, message(2, "more"));
  }
  EXPECT_EQ(readFile("HOST.MSG"), testing::qwkMessageFile({old[0], message(2, "more")}, "HOST"));

  QwkMessageWriter fresh;
  ASSERT_TRUE(fresh.open("NEW.MSG", "NEW", BlockOneMode::kWriteWhenCreated));
  EXPECT_TRUE(fresh.created());
  fresh.close();
  EXPECT_EQ(readFile("NEW.MSG"), "NEW" + std::string(125, ' '));
}

TEST_F(MessageWriterTest, PartialTrailingBlockIsPaddedBeforeAppending) {
  // Block one and one two-block message make 384 bytes, and "cut" brings them to 387. The writer
  // pads this to 512 before appending, so the new message starts at 128 * 4.
  std::string damaged = testing::qwkMessageFile({message(1, "one")}, "ID") + "cut";
  writeFile("MESSAGES.DAT", damaged);
  QwkMessageWriter w;
  ASSERT_TRUE(w.open("MESSAGES.DAT", "ID", BlockOneMode::kRewrite));
  write(w, message(2, "two"));
  w.close();
  std::string got = readFile("MESSAGES.DAT");
  ASSERT_EQ(got.size() % 128, 0u);
  EXPECT_EQ(got.substr(0, damaged.size()), damaged);
  EXPECT_EQ(got.substr(128 * 4), testing::qwkMessageBytes(message(2, "two")));
}

TEST_F(MessageWriterTest, LongBodyIsWrittenWhole) {
  std::string body(65520, 'L');
  body[65519] = 'E';
  QwkMessageWriter w;
  ASSERT_TRUE(w.open("MESSAGES.DAT", "ID", BlockOneMode::kRewrite));
  QwkMessageHeader h = headerFor(message(1, ""));
  ASSERT_TRUE(w.writeMessage(h, body));
  w.close();
  // 65520 bytes are 511 full blocks and 112 bytes, so 512 body blocks plus the header give 513.
  // Block one makes 514, and the last block ends in 16 spaces.
  EXPECT_EQ(h.blockCount(), 513u);
  std::string got = readFile("MESSAGES.DAT");
  ASSERT_EQ(got.size(), 128u * 514);
  EXPECT_EQ(got.substr(256, 65520), body);
  EXPECT_EQ(got.substr(256 + 65520), std::string(16, ' '));
}

// Writeback is started every few megabytes from where it last stopped: a
// staged copy of some 20 MB, after an existing file's messages, is whole.
TEST_F(MessageWriterTest, StagedCopyWrittenBehindIsWhole) {
  std::vector<QwkTestMessage> all = {message(1, "kept")};
  writeFile("MESSAGES.DAT", testing::qwkMessageFile(all, "OLD"));
  QwkMessageWriter w;
  w.writeBehind();
  ASSERT_TRUE(w.openStaged("MESSAGES.DAT", "NEW", BlockOneMode::kRewrite));
  for (int i = 0; i < 2600; ++i) {
    // Sizes run from 1000 to 9999 bytes, as i * 7 % 9000 stays below 9000.
    all.push_back(message(uint16_t(i % 7), std::string(size_t(1000 + i * 7 % 9000), char('a' + i % 26))));
    write(w, all.back());
  }
  ASSERT_TRUE(w.commitStaged());
  std::string got = readFile("MESSAGES.DAT");
  EXPECT_GT(got.size(), size_t(12) << 20);
  // EXPECT_TRUE keeps a failure from printing the two multi-megabyte strings.
  EXPECT_TRUE(got == testing::qwkMessageFile(all, "NEW"));
}

TEST_F(MessageWriterTest, FailsWhenDirectoryIsMissing) {
  QwkMessageWriter w;
  EXPECT_FALSE(w.open("NODIR/MESSAGES.DAT", "ID", BlockOneMode::kRewrite));
  EXPECT_FALSE(w.isOpen());
  QwkMessageHeader h = QwkMessageHeader::blank();
  EXPECT_FALSE(w.writeMessage(h, "text"));
}

}  // namespace
}  // namespace carrack
