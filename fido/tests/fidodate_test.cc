/*
 * These tests convert dates between the MM-DD-YY and HH:MM form and the "DD Mon YY  HH:MM:SS"
 * text. fidoDateText always builds 20 bytes, fixing the seconds at 01 and ending with a NUL.
 * qwkDateTimeOf reads the text by position: it pads a one-digit hour, reads the month name in any
 * case, and gives "00" for an unknown month. packedDateTimeOf also accepts the layout that begins
 * with a weekday.
 */
#include "fido/fidodate.h"

#include <gtest/gtest.h>

namespace carrack {
namespace {

using namespace std::string_literals;

TEST(FidoDate, BuiltFromQwkDateAndTime) {
  struct Case {
    const char* date;
    const char* time;
    std::string text;
  } cases[] = {
      {"03-07-93", "14:05", "07 Mar 93  14:05:01\0"s},
      {"12-31-99", "23:59", "31 Dec 99  23:59:01\0"s},
      {"01-01-00", "00:00", "01 Jan 00  00:00:01\0"s},
  };
  for (const Case& c : cases) {
    std::string built = fidoDateText(c.date, c.time);
    EXPECT_EQ(built, c.text) << c.date;
    EXPECT_EQ(built.size(), 20u);
  }
}

TEST(FidoDate, ReadBackIntoQwkForm) {
  struct Case {
    std::string dateTime;
    const char* date;
    const char* time;
  } cases[] = {
      {"07 Mar 93  14:05:01", "03-07-93", "14:05"},
      {"07 Mar 93  9:05:00", "03-07-93", "09:05"},  // one-digit hour
      {"15 aug 93  09:30:00", "08-15-93", "09:30"},  // month name in any case
      {"01 Dec 99  23:59:59", "12-01-99", "23:59"},
      {"01 Xyz 99  23:59:59", "00-01-99", "23:59"},  // unknown month
      {"07 Mar 93", "03-07-93", ""},                 // no time at all
      {"07", "00-07-", ""},                          // a stub of a text
      {"", "00--", ""},
  };
  for (const Case& c : cases) {
    QwkDateTime q = qwkDateTimeOf(c.dateTime);
    EXPECT_EQ(q.date, c.date) << c.dateTime;
    EXPECT_EQ(q.time, c.time) << c.dateTime;
  }
}

TEST(FidoDate, PackedMessagesInEitherLayoutGiveTheirOwnTime) {
  struct Case {
    std::string dateTime;
    const char* date;
    const char* time;
  } cases[] = {
      {"15 AUG 93  09:30:00", "08-15-93", "09:30"},
      {"SUN 15 AUG 93 09:30", "08-15-93", "09:30"},  // characters 12 to 16 would give "93 09"
      {"SUN 15 AUG 93  9:30", "08-15-93", "09:30"},  // one-digit hour after the weekday
      {"15 AUG 93  9:30:00", "08-15-93", "09:30"},   // one-digit hour, plain layout
      {" 5 AUG 93  23:59:00", "08- 5-93", "23:59"},  // day with a blank
      {"MON 01 JAN 01 00:00", "01-01-01", "00:00"},
      {"SUN 15 AUG 93", "08-15-93", "93"},             // no time: characters 12 to 16 stand
      {"15 AUG 93  XX:YY:00", "08-15-93", "XX:YY"},
      {"", "00--", ""},
      {"SUN", "00--", ""},
  };
  for (const Case& c : cases) {
    QwkDateTime q = packedDateTimeOf(c.dateTime);
    EXPECT_EQ(q.date, c.date) << c.dateTime;
    EXPECT_EQ(q.time, c.time) << c.dateTime;
  }
}

// Each month survives the round trip, for example "04-15-94" at "08:30". substr(0, 19) drops the
// NUL before the text is read back.
TEST(FidoDate, RoundTripOfEveryMonth) {
  for (int m = 1; m <= 12; ++m) {
    std::string date = m < 10 ? "0" : "";
    date += std::to_string(m) + "-15-94";
    std::string text = fidoDateText(date, "08:30");
    EXPECT_EQ(qwkDateOf(text.substr(0, 19)), date);
    EXPECT_EQ(qwkTimeOf(text.substr(0, 19)), "08:30");
  }
}

}  // namespace
}  // namespace carrack
