/*
 * These tests cover the high-water mark, the message 1.msg or 1.MSG in an area directory.
 * readHighWater returns the mark's replyTo field, first creating a mark holding 1 as "1.msg" when
 * none exists. writeHighWater rewrites the whole mark with the low 16 bits of the value and keeps
 * the case of an existing name. A mark that cannot be created ends the run with a status line.
 */
#include "fido/highwater.h"

#include <gtest/gtest.h>

#include "core/host/clock.h"
#include "testing/runcapture.h"
#include "testing/fidofixtures.h"
#include "testing/pinnedclock.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace std::string_literals;
using testing::listDir;
using testing::readFile;
using testing::StatusCapture;
using testing::TempDir;
using testing::writeFile;

class HighWater : public ::testing::Test {
 protected:
  testing::PinnedClock clock_{testing::march7th1993(30)};

  // The mark as the suite writes it, built from the layout alone.
  static std::string expectedMark(uint16_t value) {
    testing::StoredMessageFixture f;
    f.from = "Carrack v1.20";
    f.to = "Carrack v1.20";
    f.subject = "EchoMail high-water mark";
    f.dateTime = "07 Mar 93  14:05:01";
    f.replyTo = value;
    f.attribute = 0x0009;
    f.text =
        "\rThe EchoMail message pointer is stored here.  Don't delete this message"
        "\r\r\rCheck the \"Reply To\" field for the number of the last exported message."
        "\r\r\r";
    f.ending = "\0"s;
    return testing::storedMessageBytes(f);
  }

  TempDir dir_;
  StatusCapture status_;
};

TEST_F(HighWater, MissingMarkIsCreatedWithOneAsLowerCaseName) {
  testing::makeDirs("area");
  EXPECT_EQ(readHighWater("area/"), 1);
  EXPECT_EQ(listDir("area"), std::vector<std::string>{"1.msg"});
  EXPECT_EQ(readFile("area/1.msg"), expectedMark(1));
}

TEST_F(HighWater, WriteKeepsTheExistingNameAndStoresLow16Bits) {
  testing::makeDirs("AREA");
  writeFile("AREA/1.MSG", expectedMark(40));
  // A backslash separator and a lower-case directory name still find AREA/1.MSG.
  EXPECT_EQ(readHighWater("area\\"), 40);  // DOS separators, any case
  writeHighWater("area\\", 70000);
  EXPECT_EQ(listDir("AREA"), std::vector<std::string>{"1.MSG"});
  // Only the low 16 bits of 70000 are stored: 70000 − 65536 = 4464. The file keeps its upper-case
  // name.
  EXPECT_EQ(readFile("AREA/1.MSG"), expectedMark(4464));
  EXPECT_EQ(readHighWater("AREA/"), 4464);
}

TEST_F(HighWater, OnlyReplyToIsReadBack) {
  testing::makeDirs("a");
  testing::StoredMessageFixture f;  // any message serves as a mark
  f.replyTo = 1234;
  writeFile("a/1.MSG", testing::storedMessageBytes(f));
  EXPECT_EQ(readHighWater("a/"), 1234);
  // A mark cut inside its header gives 0 for the bytes it lacks.
  writeFile("a/1.MSG", testing::storedMessageBytes(f).substr(0, 185));
  EXPECT_EQ(readHighWater("a/"), 1234 & 0xFF);
  writeFile("a/1.MSG", "short");
  // A file far shorter than a header gives 0.
  EXPECT_EQ(readHighWater("a/"), 0);
}

TEST_F(HighWater, CannotCreateEndsTheRun) {
  EXPECT_EQ(testing::stopCode([] { writeHighWater("missing/", 5); }), 1);
  ASSERT_FALSE(status_.lines.empty());
  EXPECT_EQ(status_.lines.back(), "Unable to create echomail high-water: missing/1.msg");
  // Reading a mark in a directory that is not there tries to create it.
  status_.lines.clear();
  EXPECT_EQ(testing::stopCode([] { readHighWater("nowhere/"); }), 1);
  EXPECT_EQ(status_.lines.back(), "Unable to create echomail high-water: nowhere/1.msg");
}

}  // namespace
}  // namespace carrack
