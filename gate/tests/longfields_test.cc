/*
 * Tests how QWK header fields pass to and from extended header lines. qwkeLines writes a "To:",
 * "From:" or "Subject:" line only for a value longer than the 25-character header field.
 * takeLongFields reads such lines from the start of a body and reports each full value and how
 * many body bytes the lines take. headerOf cuts each value to 25 characters, so a line in the body
 * is taken only where it fits what the header holds.
 */
#include "gate/longfields.h"

#include <gtest/gtest.h>

namespace carrack {
namespace {

QwkMessageHeader headerOf(std::string to, std::string from, std::string subject) {
  QwkMessageHeader h;
  // Blanks fill the whole header first, so any bytes the setters leave alone are spaces, not
  // zeros.
  h.bytes.fill(' ');
  h.setToName(to.substr(0, 25));
  h.setFromName(from.substr(0, 25));
  h.setSubject(subject.substr(0, 25));
  return h;
}

TEST(LongFields, QwkeLinesOnlyForValuesLongerThanTheirField) {
  const std::string n25(25, 'n'), n26(26, 'n');
  EXPECT_EQ(qwkeLines(n25, n25, n25), "");
  // A 26-character value is one over its field, so only the To line appears, ended by 0xE3; at
  // exactly 25 nothing is written at all.
  EXPECT_EQ(qwkeLines(n26, "Joe", "Hi"), "To: " + n26 + "\xE3");
  EXPECT_EQ(qwkeLines("All", n26, n26), "From: " + n26 + "\xE3" + "Subject: " + n26 + "\xE3");
}

TEST(LongFields, HeaderLinesAtTheStartOfABody) {
  const std::string longName = "Maximilian Bartholomew Featherst";
  const std::string longSubject = "A subject that is longer than twenty-five chars";
  const QwkMessageHeader h = headerOf("Maximilian Bartholomew Featherst", "John Doe", longSubject);
  // The extended subject form is an optional 0xFF, then "@SUBJECT:", then the subject padded with
  // blanks to 60 characters, then "N" and a line end.
  const std::string extended = "\xFF@SUBJECT:" + longSubject + std::string(60 - longSubject.size(), ' ') + "N\xE3";
  struct Case {
    const char* name;
    std::string body;
    std::string to, from, subject;
    // Body bytes the header lines take: for "To: " plus the 32-character name plus its line end
    // that is 4 + 32 + 1 = 37, and 0 when nothing is taken.
    size_t length;
  } cases[] = {
      {"none", "Hello\xE3", "", "", "", 0},
      {"to", "To: " + longName + "\xE3Hello\xE3", longName, "", "", 4 + longName.size() + 1},
      {"lower case, then subject",
       "to: " + longName + "\xE3subject: " + longSubject + "\xE3Hello\xE3", longName, "", longSubject,
       4 + longName.size() + 1 + 9 + longSubject.size() + 1},
      // A reader's blank line after its header lines goes with them.
      {"blank after", "To: " + longName + "\xE3\xE3Hello\xE3", longName, "", "", 4 + longName.size() + 2},
      {"extended subject", extended + "Hello\xE3", "", "", longSubject, extended.size()},
      {"extended without 0xFF", extended.substr(1) + "Hello\xE3", "", "", longSubject, extended.size() - 1},
      // Text that only looks like a header line stays text.
      {"not the field's name", "To: everyone who reads this\xE3Hello\xE3", "", "", "", 0},
      {"from that is not the sender", "From: the editor\xE3", "", "", "", 0},
      {"no line end", "To: " + longName, "", "", "", 0},
      {"first line is text", "Hello\xE3To: " + longName + "\xE3", "", "", "", 0},
  };
  for (const Case& c : cases) {
    // Every case gets the same header, so only the body decides what is taken.
    LongFields f = takeLongFields(c.body, h);
    EXPECT_EQ(f.to, c.to) << c.name;
    EXPECT_EQ(f.from, c.from) << c.name;
    EXPECT_EQ(f.subject, c.subject) << c.name;
    EXPECT_EQ(f.length, c.length) << c.name;
  }
}

}  // namespace
}  // namespace carrack
