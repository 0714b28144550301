/*
 * Checks the duplicate keys and the DupeBase ring. dupeKey and qwkDupeKey show which parts of a
 * message make it the same message, and qwkTextMsgid shows where a MSGID is looked for. load,
 * seenOrAdd and bytes show how keys carry from one run to the next through HOST.DUP.
 */
#include "gate/dupebase.h"

#include <gtest/gtest.h>

#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// With a MSGID only the area and the MSGID count, so sender, subject, date and text make no
// difference to a. Without one, every field and the text count.
TEST(DupeBase, KeysByMsgidElseByFields) {
  const uint64_t a = dupeKey("AREA:ONE", "1:2/3 1", "Ann", "All", "Hi", "07 Mar 93", "text");
  EXPECT_EQ(a, dupeKey("AREA:ONE", "1:2/3 1", "Bob", "All", "Other", "08 Mar 93", "other text"));
  EXPECT_NE(a, dupeKey("AREA:TWO", "1:2/3 1", "Ann", "All", "Hi", "07 Mar 93", "text"));
  EXPECT_NE(a, dupeKey("AREA:ONE", "1:2/3 2", "Ann", "All", "Hi", "07 Mar 93", "text"));
  const uint64_t b = dupeKey("AREA:ONE", "", "Ann", "All", "Hi", "07 Mar 93", "text");
  EXPECT_EQ(b, dupeKey("AREA:ONE", "", "Ann", "All", "Hi", "07 Mar 93", "text"));
  EXPECT_NE(b, dupeKey("AREA:ONE", "", "Ann", "All", "Hi", "07 Mar 93", "text!"));
  // Fields do not run into each other.
  EXPECT_NE(dupeKey("A", "", "Ann", "All", "", "", ""), dupeKey("A", "", "An", "nAll", "", "", ""));
}

TEST(DupeBase, QwkMessagesKeyByTheirMsgidLineElseByHeaderAndText) {
  struct Case {
    const char* name;
    std::string body;
    std::string msgid;
  };
  // The MSGID is looked for among the kludge lines at the text's start, past the To: and 0xFF
  // header lines, in both the 0xE3 and CR forms, with the blanks around its value taken off. Once
  // the text has begun, none counts.
  const Case cases[] = {
      {"kludge line first", "@MSGID: 1:2/4 0000abcd\xE3Hello\xE3", "1:2/4 0000abcd"},
      {"after the header lines", "To: Maximilian Bartholomew Featherstone\xE3\xFF@SUBJECT:x\xE3@MSGID: 1:2/4 1\xE3Hi\xE3",
       "1:2/4 1"},
      {"control-A form, CR line ends", "\x01MSGID: 2:250/30.0 1e90dd00\rHi\r", "2:250/30.0 1e90dd00"},
      {"after other kludges", "@PID: Reader 1\xE3@MSGID:   1:2/4 2   \xE3Text\xE3", "1:2/4 2"},
      {"in the text: none", "Hello\xE3@MSGID: 1:2/4 3\xE3", ""},
      {"none at all", "Just text\xE3", ""},
      {"empty value", "@MSGID:\xE3Text\xE3", ""},
  };
  // The case's name labels a failing expectation.
  for (const Case& c : cases) EXPECT_EQ(qwkTextMsgid(c.body), c.msgid) << c.name;

  QwkMessageHeader h;
  h.setFromName("SENDER");
  h.setToName("ALL");
  h.setSubject("Subject");
  h.setDate("03-07-93");
  h.setTime("14:05");
  const std::string text = "Hello\xE3";
  const uint64_t key = qwkDupeKey("GENERAL", h, text);
  // The padding of the last block is no part of the message.
  EXPECT_EQ(key, qwkDupeKey("GENERAL", h, text + std::string(121, ' ')));
  EXPECT_EQ(key, qwkDupeKey("GENERAL", h, text + std::string(3, '\0')));
  EXPECT_NE(key, qwkDupeKey("CHAT", h, text));
  EXPECT_NE(key, qwkDupeKey("GENERAL", h, "Hello!\xE3"));
  QwkMessageHeader later = h;
  later.setTime("14:06");
  // A message a minute later is another message.
  EXPECT_NE(key, qwkDupeKey("GENERAL", later, text));
  // With a MSGID the rest does not count; the area does.
  const std::string withId = "@MSGID: 1:2/4 7\xE3" + text;
  EXPECT_EQ(qwkDupeKey("GENERAL", h, withId), qwkDupeKey("GENERAL", later, "@MSGID: 1:2/4 7\xE3Other\xE3"));
  EXPECT_NE(qwkDupeKey("GENERAL", h, withId), qwkDupeKey("CHAT", h, withId));
  // Texts long enough to take every path of the hash differ by one byte.
  std::string a(1000, 'x');
  for (size_t at : {size_t(0), size_t(7), size_t(31), size_t(32), size_t(995)}) {
    std::string b = a;
    b[at] = 'y';
    EXPECT_NE(qwkDupeKey("GENERAL", h, a), qwkDupeKey("GENERAL", h, b)) << at;
  }
  // The sender appears with only its first letter upper-case.
  EXPECT_EQ(qwkDuplicateLine("GENERAL", h), "! Duplicate message skipped: GENERAL, from Sender, Subject");
}

TEST(DupeBase, RemembersAcrossRunsAndForgetsTheOldestWhenFull) {
  TempDir dir;
  DupeBase first;
  // A ring of three keys.
  ASSERT_TRUE(first.load("HOST.DUP", 3));
  EXPECT_FALSE(first.seenOrAdd(1));
  EXPECT_TRUE(first.seenOrAdd(1));  // twice in one run
  EXPECT_FALSE(first.seenOrAdd(2));
  EXPECT_EQ(first.added(), 2u);
  // bytes() is what the next run loads back.
  writeFile("HOST.DUP", first.bytes());

  DupeBase second;
  ASSERT_TRUE(second.load("HOST.DUP", 3));
  EXPECT_TRUE(second.seenOrAdd(1));
  EXPECT_TRUE(second.seenOrAdd(2));
  EXPECT_FALSE(second.seenOrAdd(3));
  EXPECT_FALSE(second.seenOrAdd(4));  // full: 1 goes
  writeFile("HOST.DUP", second.bytes());

  DupeBase third;
  ASSERT_TRUE(third.load("HOST.DUP", 3));
  // 1 was forgotten, so it is new again and pushes out 2; the file then holds 3, 4 and 1, oldest
  // first.
  EXPECT_FALSE(third.seenOrAdd(1));
  writeFile("HOST.DUP", third.bytes());
  // A smaller ring keeps the newest keys.
  DupeBase smaller;
  // Loading those three into a ring of two keeps 4 and 1, so only 3 is new.
  ASSERT_TRUE(smaller.load("HOST.DUP", 2));
  EXPECT_TRUE(smaller.seenOrAdd(1));
  EXPECT_TRUE(smaller.seenOrAdd(4));
  EXPECT_FALSE(smaller.seenOrAdd(3));
  // Missing and foreign files are empty bases.
  DupeBase none;
  EXPECT_TRUE(none.load("NONE.DUP", 0));
  writeFile("JUNK.DUP", "not a dupe base");
  EXPECT_TRUE(none.load("JUNK.DUP", 0));
  // Nothing from the junk file or from the earlier load is seen.
  EXPECT_FALSE(none.seenOrAdd(1));
}

}  // namespace
}  // namespace carrack
