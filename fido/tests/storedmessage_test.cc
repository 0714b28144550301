/*
 * Checks the 190-byte stored message header, and the reading and marking of stored message files.
 * Header tests set fields through accessors, compare the raw bytes with a fixture's layout, and
 * then read the fields back. File tests write fixture bytes into a temporary directory and read
 * them with readStoredMessage into a caller's buffer. For export, only the header is rewritten.
 * Text fields end at a NUL within fixed widths, numbers sit at fixed offsets, and short or empty
 * files give a zeroed header with no text.
 */
#include "fido/storedmessage.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/files/dosfile.h"
#include "testing/runcapture.h"
#include "testing/fidofixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace std::string_literals;
using testing::readFile;
using testing::StoredMessageFixture;
using testing::TempDir;
using testing::writeFile;

TEST(StoredMessageHeader, FieldsLandAtTheirOffsets) {
  StoredMessageHeader h;
  h.setFromUserName("Joe Sysop");
  h.setToUserName("All");
  h.setSubject("Hello there");
  h.setDateTime(fidoDateText("03-07-93", "14:05"));
  h.setOrigNode(0x1234);
  h.setCost(0x5678);
  h.setDateWritten({0x1A67, 0x70A5});
  h.setDateArrived({0x1A68, 0x0001});
  h.setReplyTo(77);
  // 0x0109 sets bits 0, 3 and 8, which the checks below name Private, Sent and Local; bit 1,
  // Crash, stays clear.
  h.setAttribute(0x0109);

  StoredMessageFixture f;
  f.from = "Joe Sysop";
  f.to = "All";
  f.subject = "Hello there";
  f.dateTime = "07 Mar 93  14:05:01";
  f.origNode = 0x1234;
  f.cost = 0x5678;
  f.dateWrittenDate = 0x1A67;
  f.dateWrittenTime = 0x70A5;
  f.dateArrivedDate = 0x1A68;
  f.dateArrivedTime = 0x0001;
  f.replyTo = 77;
  f.attribute = 0x0109;
  std::string expected = testing::storedHeaderBytes(f);
  ASSERT_EQ(expected.size(), 190u);
  // The buffer must match the fixture byte for byte, which puts every field at its offset.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 190), expected);

  EXPECT_EQ(h.fromUserName(), "Joe Sysop");
  EXPECT_EQ(h.dateTime(), "07 Mar 93  14:05:01");
  EXPECT_EQ(h.dateWritten().date, 0x1A67);
  EXPECT_EQ(h.dateArrived().time, 0x0001);
  EXPECT_TRUE(h.hasAttribute(kAttrPrivate));
  EXPECT_TRUE(h.hasAttribute(kAttrSent));
  EXPECT_TRUE(h.hasAttribute(kAttrLocal));
  EXPECT_FALSE(h.hasAttribute(kAttrCrash));
}

TEST(StoredMessageHeader, TextsEndAtNulOrFillTheirField) {
  StoredMessageHeader h;
  std::string longName(40, 'N');
  h.setFromUserName(longName);  // cut to 35 and a NUL
  EXPECT_EQ(h.fromUserName(), std::string(35, 'N'));
  // Offset 35 is the last byte of the 36-byte from field and holds the terminator.
  EXPECT_EQ(h.u8(35), 0);
  h.setToUserName("Ann\0Bob"s);  // a NUL inside ends the text
  EXPECT_EQ(h.toUserName(), "Ann");
  // Nothing after the embedded NUL is stored: the to field at offset 36 holds "Ann" followed by
  // zeros.
  EXPECT_EQ(h.raw(36, 8), "Ann\0\0\0\0\0"s);
  // A field written by someone else without any NUL reads as its width.
  h.setRaw(StoredMessageHeader::kSubjectAt, std::string(72, 'S'));
  h.setRaw(StoredMessageHeader::kDateTimeAt, std::string(20, 'D'));
  EXPECT_EQ(h.subject(), std::string(72, 'S'));
  EXPECT_EQ(h.dateTime(), std::string(20, 'D'));
  // A shorter text clears what a longer one left behind.
  h.setFromUserName("Al");
  // Setting a text zeroes its whole field first, so no N from the 40-character name remains in the
  // 36 bytes.
  EXPECT_EQ(h.raw(0, 36), "Al" + std::string(34, '\0'));
}

TEST(StoredMessageHeader, AttributeNamesAndBits) {
  const std::vector<std::string> names = {"Private",
                                          "Crash",
                                          "Received",
                                          "Sent",
                                          "File attached",
                                          "In transit",
                                          "Orphan",
                                          "Kill after sent",
                                          "Local",
                                          "Hold for pickup",
                                          "<not used>",
                                          "File request",
                                          "Return receipt requested",
                                          "Is a return receipt",
                                          "Audit trail requested",
                                          "File update request"};
  // Names follow bit order, with bit 10 listed as unused; any bit outside 0 to 15 has an empty
  // name.
  for (int bit = 0; bit < 16; ++bit) EXPECT_EQ(attributeName(bit), names[size_t(bit)]) << bit;
  EXPECT_EQ(attributeName(16), "");
  EXPECT_EQ(attributeName(-1), "");

  StoredMessageHeader h;
  h.setAttributeBit(kAttrHold, true);
  h.setAttributeBit(16, true);  // no such bit: nothing happens
  // Hold for pickup is bit 9, which gives 0x0200.
  EXPECT_EQ(h.attribute(), 0x0200);
  EXPECT_FALSE(h.hasAttribute(16));
  h.setAttributeBit(kAttrHold, false);
  EXPECT_EQ(h.attribute(), 0);
}

TEST(StoredMessageHeader, ImportMarkIsFourBytesAt168) {
  StoredMessageHeader h;
  EXPECT_FALSE(h.hasImportMark());
  h.setRaw(168, "CARX");
  // Only the exact four bytes CARK count as the mark, so CARX, one byte off, does not.
  EXPECT_FALSE(h.hasImportMark());
  h.setImportMark();
  EXPECT_TRUE(h.hasImportMark());
  EXPECT_EQ(h.raw(166, 8), "\0\0CARK\0\0"s);
  // The mark covers the two 16-bit fields at 168 and 170, read low byte first, so setting it
  // changes origNode and cost.
  EXPECT_EQ(h.origNode(), 'C' | 'A' << 8);
  EXPECT_EQ(h.cost(), 'R' | 'K' << 8);
}

TEST(StoredMessage, ReadsHeaderThenBoundedText) {
  TempDir dir;
  StoredMessageFixture f;
  f.from = "Ann";
  f.text = "Line one\rLine two\r";
  f.ending = "\r"s + '\0';
  writeFile("5.MSG", testing::storedMessageBytes(f));

  std::vector<uint8_t> buffer(kStoredTextLimit);
  StoredMessageHeader h;
  // The file was written as 5.MSG and is opened as 5.msg; the test expects the open to succeed
  // anyway.
  int handle = dosOpen("5.msg", kDosReadWrite);
  ASSERT_GE(handle, 0);
  StoredMessageRead r = readStoredMessage(handle, h, buffer.data(), buffer.size());
  dosClose(handle);
  EXPECT_TRUE(r.headerComplete);
  EXPECT_EQ(h.fromUserName(), "Ann");
  // The text comes back with its ending, the extra CR and the NUL, all counted in textLength.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), r.textLength), "Line one\rLine two\r\r"s + '\0');

  // Text beyond 65,520 bytes is left unread, even with a bigger buffer.
  f.text = std::string(70000, 'x');
  writeFile("6.MSG", testing::storedMessageBytes(f));
  std::vector<uint8_t> big(80000, 0);
  handle = dosOpen("6.MSG", kDosRead);
  r = readStoredMessage(handle, h, big.data(), big.size());
  dosClose(handle);
  EXPECT_EQ(r.textLength, 65520u);
  // The byte just past 65,520 stays zero, so nothing was written beyond the limit.
  EXPECT_EQ(big[65520], 0);
  // A smaller buffer bounds it further.
  handle = dosOpen("6.MSG", kDosRead);
  r = readStoredMessage(handle, h, big.data(), 100);
  dosClose(handle);
  EXPECT_EQ(r.textLength, 100u);
}

TEST(StoredMessage, ShortFileGivesZeroedHeaderAndNoText) {
  TempDir dir;
  StoredMessageFixture f;
  f.from = "Previous";
  f.replyTo = 9;
  writeFile("1.MSG", testing::storedMessageBytes(f));
  std::string shortOne = testing::storedHeaderBytes(StoredMessageFixture{}).substr(0, 100);
  writeFile("2.MSG", shortOne);
  writeFile("3.MSG", "");

  std::vector<uint8_t> buffer(1000, 0xEE);
  StoredMessageHeader h;
  int handle = dosOpen("1.MSG", kDosRead);
  readStoredMessage(handle, h, buffer.data(), buffer.size());
  dosClose(handle);
  // Reading a full message first leaves replyTo at 9, so the next read can be seen to clear it.
  ASSERT_EQ(h.replyTo(), 9);

  // Nothing of the message read before survives into a short one.
  handle = dosOpen("2.MSG", kDosRead);
  buffer.assign(1000, 0xEE);
  StoredMessageRead r = readStoredMessage(handle, h, buffer.data(), buffer.size());
  dosClose(handle);
  EXPECT_FALSE(r.headerComplete);
  EXPECT_EQ(r.textLength, 0u);
  // The first 100 bytes hold the fixture's default sender, and the part that was read is kept.
  EXPECT_EQ(h.fromUserName(), "Sender");
  EXPECT_EQ(h.dateTime(), "");  // offset 144 lies beyond the 100 bytes
  // replyTo lies past byte 100 and reads zero, not the 9 from 1.MSG, because the header is zeroed
  // before a short read.
  EXPECT_EQ(h.replyTo(), 0);
  // A short header copies no text, so the buffer keeps its 0xEE fill.
  EXPECT_EQ(buffer[0], 0xEE);

  handle = dosOpen("3.MSG", kDosRead);
  r = readStoredMessage(handle, h, buffer.data(), buffer.size());
  dosClose(handle);
  EXPECT_FALSE(r.headerComplete);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 190), std::string(190, '\0'));
}

TEST(StoredMessage, MarkExportedRewritesOnlyTheHeader) {
  TempDir dir;
  StoredMessageFixture f;
  f.subject = "Reply";
  f.text = "Body text\r";
  std::string before = testing::storedMessageBytes(f);
  writeFile("12.msg", before);

  int handle = dosOpen("12.MSG", kDosReadWrite);
  StoredMessageHeader h;
  std::vector<uint8_t> buffer(100);
  readStoredMessage(handle, h, buffer.data(), buffer.size());
  // The handle is open for read and write because markExported writes the header back through it.
  ASSERT_TRUE(markExported(handle, h));
  dosClose(handle);

  std::string after = readFile("12.msg");
  std::string expected = before;
  // Only the four bytes at 168 change; the text after the header is untouched.
  expected.replace(168, 4, "CARK");
  EXPECT_EQ(after, expected);
  // The file was opened as 12.MSG but is still listed only as 12.msg, so marking rewrote the
  // existing file and created none.
  EXPECT_EQ(testing::listDir("."), std::vector<std::string>{"12.msg"});
}

}  // namespace
}  // namespace carrack
