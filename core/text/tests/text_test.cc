/*
 * Unit tests of the text helpers: case changes, trimming, the capped replaceAll, number and hex
 * texts, DOS and Linux path parts, QWK and Fido dates and packed dates, time-zone offsets, soundex
 * codes, bit helpers and byte searches. Clock texts run under a PinnedClock so their output is
 * fixed. TZ-dependent results run under EnvTz.
 */
#include "core/text/text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "core/host/clock.h"
#include "testing/pinnedclock.h"

namespace carrack {
namespace {

// Sets TZ for one scope, or removes it when given null. The destructor always removes TZ rather
// than restoring an earlier value.
struct EnvTz {
  explicit EnvTz(const char* v) {
    if (v) setenv("TZ", v, 1); else unsetenv("TZ");
  }
  ~EnvTz() { unsetenv("TZ"); }
};

TEST(Text, CaseChangesTouchOnlyAsciiLetters) {
  std::string s = "mcDONALD o'neil \x84";
  properCase(s);
  // An apostrophe is not a space, so the n after it stays lower case; byte 0x84 is untouched.
  EXPECT_EQ(s, "Mcdonald O'neil \x84");
  std::string j = "JOHN  DOE";
  properCase(j);
  EXPECT_EQ(j, "John  Doe");
  std::string u = "abz\x81{";
  upperCase(u);
  EXPECT_EQ(u, "ABZ\x81{");
}

TEST(Text, Trimming) {
  std::string s = " \t x y \t\r\n";
  trimRight(s);
  EXPECT_EQ(s, " \t x y");
  trimLeft(s);
  EXPECT_EQ(s, "x y");
}

TEST(Text, ReplaceAllStopsAfterTen) {
  std::string s(12, ';');
  // Only ten of the twelve semicolons are replaced.
  replaceAll(s, ";", " ");
  EXPECT_EQ(s, std::string(10, ' ') + ";;");
  std::string again = "aXb";
  replaceAll(again, "X", "XX");  // searched again from the start
  // Each pass finds the first X again and turns it into two, adding one X per pass: 1 + 10 = 11.
  EXPECT_EQ(again, std::string("a").append(11, 'X').append("b"));
  std::string longer(250, 'a');
  longer += "X";
  replaceAll(longer, "X", "0123456789");
  // 250 + 10 = 260 characters, cut to 255.
  EXPECT_EQ(longer.size(), 255u);
}

TEST(Text, CutAtNul) {
  EXPECT_EQ(cutAtNul(std::string("AB\0CD", 5), 6), "AB    ");
  EXPECT_EQ(cutAtNul("ABC", 10), "ABC");
}

TEST(Text, Numbers) {
  // Nine digits are cut to their first eight.
  EXPECT_EQ(decimalText(123456789), "12345678");
  EXPECT_EQ(decimalText(-5), "-5");
  EXPECT_EQ(decimalText(65535), "65535");
  EXPECT_EQ(twoDigits(7), "07");
  EXPECT_EQ(twoDigits(1993), "93");
  EXPECT_EQ(hexText(255), "00ff");
  EXPECT_EQ(hexText32(0xDEADBEEF), "deadbeef");
  EXPECT_EQ(hex3(2), "002");
  const struct {
    const char* in;
    uint32_t out;
  } digits[] = {{"1,234", 1234}, {"12-05", 1205}, {"", 0}, {"abc", 0}, {"0012.MSG", 12}};
  // Non-digits are skipped rather than ending the number: "12-05" reads 1205 and "0012.MSG" reads
  // 12.
  for (auto& d : digits) EXPECT_EQ(digitsValue(d.in), d.out) << d.in;
}

TEST(Text, Paths) {
  EXPECT_EQ(directoryOf("C:\\QWK\\A.QWK"), "C:\\QWK");
  EXPECT_EQ(directoryOf("C:\\A.QWK"), "C:");
  EXPECT_EQ(baseNameOf("C:\\QWK\\HOST.QWK"), "HOST");
  EXPECT_EQ(baseNameOf("HOST"), "HOST");
  EXPECT_EQ(baseNameOf("/SRV/BBS/HOST.PNT"), "HOST");
  EXPECT_EQ(directoryOf("/srv/qwk/A.QWK"), "/srv/qwk");
  std::string deep = "/srv/bbs.d/" + std::string(60, 'x') + "/HOST.PNT";  // longer than a DOS path
  EXPECT_EQ(stripExtension(deep), deep.substr(0, deep.size() - 4));
  EXPECT_EQ(directoryOf(deep), deep.substr(0, deep.size() - 9));
  EXPECT_EQ(baseNameOf(deep), "HOST");
  // The last dot anywhere counts, even one in a directory name.
  EXPECT_EQ(stripExtension("C:\\BBS.DIR\\HOST"), "C:\\BBS");
  EXPECT_EQ(stripExtension("HOST.PNT"), "HOST");
  EXPECT_EQ(stripExtension("HOST"), "HOST");
}

TEST(Text, Dates) {
  std::string f = fidoDateText("11-30-93", "09:05");
  // The text always ends in ":01" seconds and a byte 0, 20 bytes in all.
  EXPECT_EQ(f, std::string("30 Nov 93  09:05:01\0", 20));
  EXPECT_EQ(fidoDateText("03-07-93", "14:05").substr(0, 19), "07 Mar 93  14:05:01");
  const struct {
    const char* date;
    int year;
  } years[] = {{"01-01-91", 2091}, {"01-01-92", 1992}, {"01-01-99", 1999}, {"01-01-00", 2000}};
  for (auto& y : years) {
    // Two-digit years below 92 fall in 2000..2091, the rest in 1992..1999. 1 January adds 1*32 + 1
    // to (year - 1980) * 512.
    EXPECT_EQ(packedFromQwk(y.date, "00:00").date, uint16_t((y.year - 1980) * 512 + 32 + 1)) << y.date;
  }
  PackedDateTime p = packedFromQwk("03-07-93", "14:05");
  // The seconds field is fixed at 5, that is ten seconds halved.
  EXPECT_EQ(p.time, 14 * 2048 + 5 * 32 + 5);
  EXPECT_EQ(daysInMonth(2, 1900), 28);
  EXPECT_EQ(daysInMonth(2, 2000), 29);
  // A month outside 1..12 falls to the default of 30 days.
  EXPECT_EQ(daysInMonth(13, 2000), 30);
  EXPECT_EQ(daysInYear(1996), 366);
}

TEST(Text, ClockTexts) {
  testing::PinnedClock clock(testing::march7th1993(9, 42));
  EXPECT_EQ(dateText(), "03-07-93");
  EXPECT_EQ(timeText(), "14:05");
  EXPECT_EQ(longDateText(), "03-07-1993");
  EXPECT_EQ(longTimeText(), "14:05:09");
  PackedDateTime n = packedNow();
  // 13 is 1993 - 1980; the seconds field 4 is the pinned 9 seconds halved.
  EXPECT_EQ(n.date, (13 << 9) | (3 << 5) | 7);
  EXPECT_EQ(n.time, (14 << 11) | (5 << 5) | 4);
}

TEST(Text, TimeZoneTable) {
  const struct {
    const char* tz;
    int offset;
  } cases[] = {{nullptr, 5}, {"GM", 5}, {"EST5EDT", 5}, {"EDT", 4}, {"CST6", 6},
               {"MST", 7},   {"PST8PDT", 8}, {"GMT0", 0}, {"TYO", -14}, {"UTC", 5}};
  // TZ unset, of two characters or fewer, or naming no listed zone gives 5. The first listed name
  // found in TZ wins, so EST5EDT gives 5 even though it also holds EDT.
  for (auto& c : cases) {
    EnvTz tz(c.tz);
    EXPECT_EQ(tzOffset(), c.offset) << (c.tz ? c.tz : "unset");
  }
  {
    EnvTz tz(nullptr);
    // Under the default offset, local midnight on 1 January 1970 is 5 hours after the epoch.
    EXPECT_EQ(epochSeconds(1970, 1, 1, 0, 0, 0), 5u * 3600u);
  }
  EnvTz gmt("GMT0");
  EXPECT_EQ(epochSeconds(1970, 1, 1, 0, 0, 0), 0u);
  EXPECT_EQ(epochSeconds(1993, 3, 7, 14, 5, 0), 731513100u);
}

TEST(Text, Soundex) {
  const struct {
    const char* name;
    const char* code;
  } cases[] = {{"PFISTER", "P1236"}, {"LEE", "L0000"}, {"", "00000"}, {"O'BRIEN", "O1650"},
               {"robert", "R1630"},  {"Tymczak", "T5220"}};
  // P is kept as a letter, and the F after it still codes 1. In LEE both Es only reset the last
  // digit, so L is padded with zeros. In Tymczak the Z repeats C's 2 and is dropped, but the A
  // between resets, so K adds 2 again.
  for (auto& c : cases) EXPECT_EQ(soundexCode(c.name), c.code) << c.name;
}

TEST(Text, BitsAndSearches) {
  EXPECT_TRUE(bitTest(0x8000, 15));
  EXPECT_FALSE(bitTest(0xFFFF, 16));
  EXPECT_EQ(bitSet(0, 3, true), 8);
  EXPECT_EQ(bitSet(8, 3, false), 0);
  EXPECT_EQ(bitSet(5, 16, true), 5);
  const uint8_t buf[] = {'a', 0xE3, 'b', '-', '-', '-', ' '};
  // A count of 0 returns 0, whatever the buffer holds.
  EXPECT_EQ(scanByte(buf, 0, 'a'), 0u);
  // Positions are 1-based: 0xE3 at index 1 gives 2, so 0 can only mean not found.
  EXPECT_EQ(scanByte(buf, sizeof buf, 0xE3), 2u);
  EXPECT_EQ(scanByte(buf, sizeof buf, 'z'), 0u);
  EXPECT_EQ(findText(buf, sizeof buf, "---"), 4u);
  EXPECT_EQ(findText(buf, 2, "abc"), 0u);
  EXPECT_EQ(findText(buf, sizeof buf, ""), 0u);
}

}  // namespace
}  // namespace carrack
