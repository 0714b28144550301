/*
 * Tests readQwkKludges, which scans the kludge lines at the start of QWK text. It takes the first
 * MSGID and REPLY values and rewrites those two lines in place from the printable "@" form to the
 * hidden 0x01 form. Other kludges stay as they are, and the first line of ordinary text ends the
 * scan.
 */
#include "gate/qwkkludges.h"

#include <gtest/gtest.h>

#include <string>

namespace carrack {
namespace {

struct Case {
  const char* name;
  std::string text;      // raw QWK bytes
  // Trimmed values, or empty when the line is absent or not taken.
  std::string msgid, reply;
  std::string after;     // the text once read
};

TEST(QwkKludges, ReadsTheLinesAtTheStartOfTheText) {
  // The QWK line end: a kludge line is taken only when it ends in it.
  const std::string e = "\xE3";
  const Case cases[] = {
      {"none", "Hello" + e, "", "", "Hello" + e},
      {"hidden lines", "\x01MSGID: 1:2/3 0000abcd" + e + "\x01REPLY: 2:5/6 12345678" + e + "Hi" + e,
       "1:2/3 0000abcd", "2:5/6 12345678",
       "\x01MSGID: 1:2/3 0000abcd" + e + "\x01REPLY: 2:5/6 12345678" + e + "Hi" + e},
      {"printable lines become hidden ones", "@MSGID: 1:2/3 0000abcd" + e + "@REPLY: 2:5/6 12345678" + e + "Hi" + e,
       "1:2/3 0000abcd", "2:5/6 12345678",
       "\x01MSGID: 1:2/3 0000abcd" + e + "\x01REPLY: 2:5/6 12345678" + e + "Hi" + e},
      {"other kludges before and between stay as they are",
       "@TZUTC: 0100" + e + "\x01PID: Door 1" + e + "@MSGID: 1:2/3 0000abcd" + e + "Hi" + e, "1:2/3 0000abcd", "",
       "@TZUTC: 0100" + e + "\x01PID: Door 1" + e + "\x01MSGID: 1:2/3 0000abcd" + e + "Hi" + e},
      {"blanks around the value", "@MSGID:   1:2/3 0000abcd  " + e, "1:2/3 0000abcd", "",
       "\x01MSGID:   1:2/3 0000abcd  " + e},
      {"only at the start: a line of text ends them", "Hi" + e + "@MSGID: 1:2/3 0000abcd" + e, "", "",
       "Hi" + e + "@MSGID: 1:2/3 0000abcd" + e},
      {"a line without its end is not taken", "@MSGID: 1:2/3 0000abcd", "", "", "@MSGID: 1:2/3 0000abcd"},
      {"an empty value is none", "@MSGID:" + e + "Hi" + e, "", "", "@MSGID:" + e + "Hi" + e},
      {"a value with control bytes is none", "@MSGID: 1:2/3\x02x" + e, "", "", "@MSGID: 1:2/3\x02x" + e},
      {"lower case is text", "@msgid: 1:2/3 0000abcd" + e, "", "", "@msgid: 1:2/3 0000abcd" + e},
      {"a second MSGID stays text", "@MSGID: 1:2/3 00000001" + e + "@MSGID: 1:2/3 00000002" + e,
       "1:2/3 00000001", "", "\x01MSGID: 1:2/3 00000001" + e + "@MSGID: 1:2/3 00000002" + e},
      {"an at sign without a word is text", "@ home" + e + "@MSGID: 1:2/3 0000abcd" + e, "", "",
       "@ home" + e + "@MSGID: 1:2/3 0000abcd" + e},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    // The buffer itself is passed and changed in place, which is why text is compared with after
    // below.
    QwkKludges k = readQwkKludges(text.data(), text.size());
    EXPECT_EQ(k.msgid, c.msgid);
    EXPECT_EQ(k.reply, c.reply);
    // "@" and 0x01 are one byte each, so the rewrite keeps the text's length.
    EXPECT_EQ(text, c.after);
  }
}

}  // namespace
}  // namespace carrack
