/*
 * Tests for the DRYDOCK importer. Most tests build a temporary home with writeHome, place a QWK
 * packet in QWK/ (zipped or made by arj) or a loose MESSAGES.DAT in WORK/ for /NS, and run the
 * drydock program with runProgram. They then check the stored .msg files byte by byte, the
 * pointers in HOST.PNT and the log lines. Two tests call drydockFirstPart and drydockTail directly
 * instead of going through the program. The helpers at the top build packets and split a stored
 * message into its fixed-size header and its text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <unistd.h>

#include "core/config/config.h"
#include "core/text/text.h"
#include "fido/storedmessage.h"
#include "programs/drydock/drydock.h"
#include "testing/carrackhome.h"
#include "testing/fidofixtures.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// A single NUL byte, built by length because a "\0" literal would end the string; stored texts and
// name fields are checked for it as their terminator.
const std::string kNul(1, '\0');

// A home with two areas: GENERAL (conference 1, high-water 40, messages up
// to 57) and CHAT (conference 2).
HomeSetup twoAreas() {
  HomeSetup s;
  // The trailing 0x0100 on GENERAL comes back as the attribute of each message stored there (see
  // the attribute checks below), and CHAT takes the defaults of the short form.
  s.areas = {{1, "GENERAL", "areas/general/", 1, 1, 0, 0x0100}, {2, "CHAT", "areas/chat/"}};
  return s;
}

// 1.msg carries the high-water mark of 40, but the upper-case 57.MSG makes 57 the highest number,
// so the next message goes to 58: numbering follows the files present, in either case, and not the
// mark.
void seedGeneral(const std::string& home) {
  StoredMessageFixture mark;
  mark.replyTo = 40;
  writeFile(home + "/areas/general/1.msg", storedMessageBytes(mark));
  writeFile(home + "/areas/general/57.MSG", storedMessageBytes(StoredMessageFixture{}));
}

// MESSAGES.DAT (and index files) zipped by Info-ZIP as QWK/<name>.
void zipPacket(const std::string& home, const std::string& name, const std::vector<QwkTestMessage>& messages,
               const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  // An ASSERT in a void helper returns only from the helper, so a failed zip does not stop the
  // calling test before it runs drydock.
  ASSERT_TRUE(zipQwkPacket(home, name, qwkMessageFile(messages), extra));
}

// qwkMessage takes the body, then to, then from; this wrapper reorders them so the tests read from
// before to.
QwkTestMessage msg(uint16_t conf, std::string from, std::string to, std::string subject, std::string body,
                   char status = ' ') {
  return qwkMessage(conf, std::move(body), std::move(to), std::move(from), std::move(subject), status);
}

// substr throws std::out_of_range when the file is shorter than the header.
std::string textOf(const std::string& stored) { return stored.substr(StoredMessageHeader::kSize); }

StoredMessageHeader headerOf(const std::string& stored) {
  StoredMessageHeader h;
  // Copies at most kSize bytes; for a short file the rest of the header stays as the
  // default-constructed one holds it.
  for (size_t i = 0; i < StoredMessageHeader::kSize && i < stored.size(); ++i) h.bytes[i] = uint8_t(stored[i]);
  return h;
}

// Forty numbered lines plus a tear line and an origin give a body of more than one block.
std::string longBody() {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i) lines.push_back("Line " + std::to_string(100 + i));
  lines.push_back("--- Tear");
  lines.push_back(" * Origin: Far away (1:1/1)");
  return qwkBody(lines);
}

// The stored form of longBody: lines end in \r, the tear line "---" is kept as "\-\", and the last
// line has no \r, because the tests append the closing "\r" and NUL themselves.
std::string longText() {
  std::string t;
  for (int i = 1; i <= 40; ++i) t += "Line " + std::to_string(100 + i) + "\r";
  return t + "\\-\\ Tear\r * Origin: Far away (1:1/1)";
}

TEST(Drydock, TossesAPacketIntoItsAreas) {
  TempDir dir;
  HomeSetup setup = twoAreas();
  writeHome(dir.path(), setup);
  seedGeneral(dir.path());
  zipPacket(dir.path(), "HOST.QWK",
            {msg(1, "JOHN SMITH", "ALL", "Short one", "OK" + std::string(126, ' ')),
             msg(1, "mary jones  ", "JOHN SMITH", "Empty", ""),
             msg(1, "ANN LEE", "BOB", "Long one with a subject!", longBody(), '*')});
  // The id is given in lower case, yet the log and the pointer file use HOST, so the id is
  // upper-cased.
  auto r = runProgram("drydock", {"host"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;

  std::string area = dir / "areas/general/";
  EXPECT_EQ(listDir(area), (std::vector<std::string>{"1.msg", "57.MSG", "58.msg", "59.msg", "60.msg"}));
  std::string first = readFile(area + "58.msg");
  StoredMessageHeader h = headerOf(first);
  // "OK" plus 126 blanks fills exactly one 128-byte block; the trailing blanks are dropped and the
  // text closes with \r and a NUL.
  EXPECT_EQ(textOf(first), "OK\r" + kNul);
  // "JOHN SMITH" is stored with its case changed, and "mary jones  " below also loses its trailing
  // blanks.
  EXPECT_EQ(h.fromUserName(), "John Smith");
  EXPECT_EQ(h.toUserName(), "All");
  // The subject field at offset 72 keeps the packet's 25-character subject with its padding
  // blanks, followed by a NUL.
  EXPECT_EQ(first.substr(72, 26), "Short one" + std::string(16, ' ') + kNul);
  EXPECT_EQ(first.substr(144, 20), "07 Mar 93  14:05:01" + kNul);
  EXPECT_EQ(first.substr(168, 4), "CARK");
  // The DOS packed date: (13 << 9) is year 1980 + 13 = 1993, (3 << 5) is March and 7 the day,
  // which matches the "07 Mar 93" date string.
  EXPECT_EQ(h.dateWritten().date, (13 << 9) | (3 << 5) | 7);
  EXPECT_EQ(h.dateWritten().time, (14 << 11) | (5 << 5) | 5);
  // The arrival date is the day of the run, not the packet's date.
  EXPECT_EQ(h.dateArrived().date, packedNow().date);
  EXPECT_EQ(h.attribute(), 0x0100);
  // Every byte the importer does not set stays zero.
  for (size_t at : {164, 165, 166, 167, 172, 173, 174, 175, 184, 185, 188, 189}) EXPECT_EQ(first[at], 0) << at;

  std::string empty = readFile(area + "59.msg");
  // A message with no body blocks is still stored with the closing \r and NUL.
  EXPECT_EQ(textOf(empty), "\r" + kNul);
  EXPECT_EQ(headerOf(empty).fromUserName(), "Mary Jones");

  std::string three = readFile(area + "60.msg");
  EXPECT_EQ(textOf(three), longText() + "\r" + kNul);
  // Status '*' adds bit 0x0001 to the area's 0x0100.
  EXPECT_EQ(headerOf(three).attribute(), 0x0101);  // private added to the area's bits

  auto areas = readAreaFile(dir / "HOST.PNT");
  ASSERT_EQ(areas.size(), 2u);
  // GENERAL points at 60, the last message stored; CHAT got no messages and stays at 1.
  EXPECT_EQ(areas[0].lastImported(), 60u);
  EXPECT_EQ(areas[1].lastImported(), 1u);
  EXPECT_FALSE(pathExists(dir / "HOST.PN0"));
  EXPECT_TRUE(listDir(dir / "WORK").empty());        // MESSAGES.DAT and indexes cleaned up
  EXPECT_TRUE(listDir(dir / "areas/chat").empty());  // no high-water mark without messages

  auto log = logTexts(dir.path());
  ASSERT_GE(log.size(), 5u);
  // The first log line of each run is a single blank.
  EXPECT_EQ(log[0], " ");
  EXPECT_EQ(log[1], "* DRYDOCK started processing: HOST");
  EXPECT_EQ(log[2], "\xFE Checking for existence of QWK/HOST.QWK.");
  EXPECT_EQ(log[3], "\xFE QWK/HOST.QWK found.");
  EXPECT_EQ(log[4].rfind("Executing: ", 0), 0u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.end()),
            (std::vector<std::string>{"\xFE Processing area # 1 - GENERAL",
                                      "+ Tossed 3 messages to area # 1 - GENERAL",
                                      "\xFE Processing area # 2 - CHAT", "! No messages in area # 2 - CHAT",
                                      "= Total messages processed: 3", "* DRYDOCK stopped processing: HOST"}));
}

TEST(Drydock, TagAndNameTranslation) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{5, "TECH", "tech/", 1, 1, 0, 0}};
  writeHome(dir.path(), setup);
  // A packet whose index files came with it.
  std::vector<QwkTestMessage> messages = {msg(5, "JOE SMITH", "SYSOP", "Hi", "OK" + std::string(126, ' ')),
                                          msg(5, "A\x01\x07" "B", "C\x1b[2J", std::string("S\0ub\x1a", 6), "")};
  zipPacket(dir.path(), "HOST.QWK", messages,
            {{"005.NDX", qwkIndexRecord(2, 5) + qwkIndexRecord(4, 5)}});
  writeFile(dir / "CARRACK.SER", std::string("\x00\x00\x00\xf0", 4));  // serials from f0000000
  // "JOE SMITH" matches "joe;SMITH", so the semicolons stand where the name has a blank and the
  // match ignores case; "the;boss" is stored as "The Boss", and "/tt:Sysop" matches "SYSOP".
  auto r = runProgram("drydock", {"HOST", "/tag", "/TF:joe;SMITH=the;boss", "/tt:Sysop=Carl"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The first message goes to 2 because this run has to create the high-water mark as 1.msg first.
  std::string stored = readFile(dir / "tech/2.msg");
  EXPECT_EQ(headerOf(stored).fromUserName(), "The Boss");
  EXPECT_EQ(headerOf(stored).toUserName(), "Carl");
  // /TAG makes the messages echomail for export: each has a MSGID.
  EXPECT_EQ(textOf(stored), "\x01MSGID: 1:2/3 f0000000\rOK\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r"
                            "SEEN-BY: 1:2/3\r" + kNul + "\r" + kNul);
  // The created mark records 1 as its reply-to value.
  EXPECT_EQ(headerOf(readFile(dir / "tech/1.msg")).replyTo(), 1);  // created by the first look

  // No body blocks, with /TAG. Control bytes in names stay bytes inside
  // their NUL-terminated fields; a NUL in the subject ends it.
  std::string empty = readFile(dir / "tech/3.msg");
  // The second message takes the next serial, f0000001, so the serials are consecutive within a
  // run.
  EXPECT_EQ(textOf(empty), "\x01MSGID: 1:2/3 f0000001\r\r--- Carrack 1.20 \r * Origin: The Host BBS - host.example.org (1:2/3)\r"
                           "SEEN-BY: 1:2/3\r" + kNul + "\r" + kNul);
  // Name capitalising treats "A\x01\x07B" as one word, so only its first letter stays upper case.
  EXPECT_EQ(empty.substr(0, 5), "A\x01\x07" "b" + kNul);
  EXPECT_EQ(empty.substr(36, 6), "C\x1b[2j" + kNul);
  // Everything after the NUL in the subject is zero across the whole 72-byte field from offset 72,
  // including "ub" and the \x1A.
  EXPECT_EQ(empty.substr(72, 72), "S" + std::string(71, '\0'));
}

// Header lines at the start of a body give the stored message the whole
// names and subject (QWKE lines, the extended subject line), and leave
// the text; a first line that only looks like one stays text. Bodies of
// one, two and many blocks: the lines may reach into the last 255 bytes.
TEST(Drydock, LongNamesAndSubjectsFromTheHeaderLines) {
  const std::string name = "Maximilian Bartholomew Featherst";
  const std::string subject = "A subject that is longer than twenty-five chars";
  // The extended subject line pads the subject with blanks to 60 characters and ends with "N" and
  // the \xE3 line end.
  const std::string extended = "\xFF@SUBJECT:" + subject + std::string(60 - subject.size(), ' ') + "N\xE3";
  std::string many;
  for (int i = 0; i < 40; ++i) many += "Line " + std::to_string(i) + " of a long message\xE3";
  struct Case {
    const char* name;
    std::string body;
    std::string from, subject, text;
  } cases[] = {
      {"QWKE from and subject", "From: " + name + "\xE3Subject: " + subject + "\xE3\xE3Hello\xE3", name, subject,
       "Hello"},
      {"extended subject line", extended + "Hello\xE3", "Maximilian Bartholomew Fe", subject, "Hello"},
      {"two blocks", "From: " + name + "\xE3" + std::string(200, 'x') + "\xE3", name,
       subject.substr(0, 25), std::string(200, 'x')},
      {"many blocks", "From: " + name + "\xE3" + many, name, subject.substr(0, 25),
       many.substr(0, many.size() - 1)},
      {"only looks like one", "From: the editor\xE3Hello\xE3", "Maximilian Bartholomew Fe", subject.substr(0, 25),
       "From: the editor\rHello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HomeSetup setup;
    setup.areas = {{5, "TECH", "tech/", 1, 1, 0, 0}};
    writeHome(dir.path(), setup);
    // The packet's own From and subject fields are cut to 25 characters; the header lines inside
    // the body carry the whole values.
    zipPacket(dir.path(), "HOST.QWK", {msg(5, name.substr(0, 25), "ALL", subject.substr(0, 25), c.body)}, {});
    auto r = runProgram("drydock", {"HOST"}, dir.path());
    // In each case the message is stored as 2.msg, after the 1.msg mark this run creates.
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string stored = readFile(dir / "tech/2.msg");
    EXPECT_EQ(headerOf(stored).fromUserName(), c.from);
    EXPECT_EQ(headerOf(stored).subject(), c.subject);
    std::string text = textOf(stored);
    // The header lines are taken out of the text once they have been used, in every case.
    EXPECT_EQ(text.find("From: " + name), std::string::npos);
    EXPECT_EQ(text.find("@SUBJECT"), std::string::npos);
    std::string expected = c.text;
    // Expected texts are written with QWK line ends; the stored text uses \r.
    for (char& ch : expected) if (ch == '\xE3') ch = '\r';
    // Only the start is compared, because the stored text goes on with its closing bytes.
    EXPECT_EQ(text.substr(0, expected.size()), expected);
  }
}

TEST(Drydock, ArjPacketsAndMultiplePackets) {
  TempDir dir;
  HomeSetup setup;
  setup.compressor = 3;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(dir.path(), setup);
  std::string src = dir / "src";
  makeDirs(src);
  writeFile(src + "/MESSAGES.DAT", qwkMessageFile({msg(1, "A", "B", "From arj", qwkBody({"arj body"}))}));
  ASSERT_EQ(runProgram("/usr/bin/arj", {"a", "-e", "-y", dir / "QWK/HOST.QWK", src + "/MESSAGES.DAT"}, dir.path())
                .exitCode,
            0);
  zipPacket(dir.path(), "HOST.QW1", {msg(1, "C", "D", "From zip", qwkBody({"zip body"}))});
  // With /MULTI one run imports both HOST.QWK, made by arj, and HOST.QW1, made by zip.
  auto r = runProgram("drydock", {"HOST", "/MULTI"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(listDir(dir / "general"), (std::vector<std::string>{"1.msg", "2.msg", "3.msg"}));
  // The two subjects are joined so the check does not depend on which packet was stored first.
  std::string subjects = headerOf(readFile(dir / "general/2.msg")).subject() + "|" +
                         headerOf(readFile(dir / "general/3.msg")).subject();
  EXPECT_NE(subjects.find("From arj"), std::string::npos);
  EXPECT_NE(subjects.find("From zip"), std::string::npos);
  EXPECT_EQ(logTexts(dir.path()).end()[-2], "= Total messages processed: 2");
}

TEST(Drydock, NoUnpackWithMultiTakesTheWorkDirectoryOnce) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(dir.path(), setup);
  writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({msg(1, "A", "B", "S", qwkBody({"x"}))}));
  writeFile(dir / "QWK/HOST.QW1", "not even an archive");
  // /NS takes the messages already in WORK; with /MULTI as well, that happens once, and HOST.QW1,
  // which is not an archive, is never unpacked: no "Executing" line appears and only one message
  // is stored.
  auto r = runProgram("drydock", {"HOST", "/NS", "/MULTI"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(listDir(dir / "general"), (std::vector<std::string>{"1.msg", "2.msg"}));
  for (const std::string& line : logTexts(dir.path())) EXPECT_EQ(line.find("Executing"), std::string::npos);
}

TEST(Drydock, UsageAndMissingFiles) {
  TempDir dir;
  auto usage = runProgram("drydock", {}, dir.path());
  // With no arguments the program prints usage, exits with 99 and writes no log.
  EXPECT_EQ(usage.exitCode, 99);
  EXPECT_NE(usage.output.find("  DRYDOCK BBS_ID [/SWAP/NS/EMS/FS]\n"), std::string::npos);
  EXPECT_NE(usage.output.find(" /TAG   = Append Origin & Seen-By line to messages\n"), std::string::npos);
  EXPECT_FALSE(pathExists(dir / "CARRACK.LOG"));

  auto noConfig = runProgram("drydock", {"host"}, dir.path());
  // A home without CARRACK.CFG ends with exit code 1 and two log lines: the missing-configuration
  // message, then where it looked.
  EXPECT_EQ(noConfig.exitCode, 1);
  auto noConfigLog = logTexts(dir.path());
  ASSERT_GE(noConfigLog.size(), 2u);
  EXPECT_EQ(noConfigLog[noConfigLog.size() - 2], "CARRACK.CFG not found!  Run RIGGING to create it.");
  EXPECT_EQ(noConfigLog.back().rfind("! HOME - Looked in ", 0), 0u);

  HomeSetup setup;
  writeHome(dir.path(), setup);
  auto noPacket = runProgram("drydock", {"host"}, dir.path());
  // A configured home without a packet also exits with 1, and the log ends with the halted line.
  EXPECT_EQ(noPacket.exitCode, 1);
  auto log = logTexts(dir.path());
  EXPECT_EQ(log.end()[-2], "! HAWSER - Mail packet not found: QWK/HOST.QWK");
  EXPECT_EQ(log.back(), "* CARRACK halted!");
}

// Damaged messages: each is left out with its line and its place, the rest
// of the packet is imported, the pointers move on, and the exit code says
// that not everything came in.
TEST(Drydock, DamagedMessagesAreSkippedAndTheRestImported) {
  struct Case {
    const char* name;
    std::string messages;
    std::string index;
    std::string reason;  // the line before the skip line; empty: none
    std::string skipped;
    size_t imported;
  };
  QwkTestMessage good = msg(1, "A", "B", "Good", qwkBody({"fine"}));
  // Another message of the same size (the same one twice would be a dupe).
  QwkTestMessage good2 = msg(1, "A", "B", "Good too", qwkBody({"fine"}));
  // "600" as the block count goes past the 513-block limit named in the first case.
  QwkTestMessage huge = msg(1, "A", "B", "S", "");
  huge.blockCountText = "600";
  QwkTestMessage cut = msg(1, "A", "B", "S", longBody());
  std::string goodBytes = qwkMessageBytes(good);
  std::string cutFile = qwkMessageFile({good, cut});
  // The first message starts at block 2, so the second starts goodBytes.size() / 128 blocks later.
  const int64_t cutAt = 2 + int64_t(goodBytes.size() / 128);
  const Case cases[] = {
      {"block count above 513", qwkMessageFile({good, huge, good2}),
       qwkIndexRecord(2, 1) + qwkIndexRecord(cutAt, 1) + qwkIndexRecord(cutAt + 1, 1), "",
       "! Message skipped: area # 1 - GENERAL, message 2 (block " + std::to_string(cutAt) + ")", 2},
      {"body cut inside its last 255 bytes", cutFile.substr(0, cutFile.size() - 100),
       qwkIndexRecord(2, 1) + qwkIndexRecord(cutAt, 1), "! PMSGS2A - Unexpected end of MESSAGES.DAT!",
       "! Message skipped: area # 1 - GENERAL, message 2 (block " + std::to_string(cutAt) + ")", 1},
      {"body cut inside its first part", cutFile.substr(0, size_t(cutAt) * 128 + 10),
       qwkIndexRecord(2, 1) + qwkIndexRecord(cutAt, 1), "! PMSGS - Unexpected end of MESSAGES.DAT!",
       "! Message skipped: area # 1 - GENERAL, message 2 (block " + std::to_string(cutAt) + ")", 1},
      {"index past the end", qwkMessageFile({good}), qwkIndexRecord(40, 1) + qwkIndexRecord(2, 1),
       "! PMSGS - Unexpected end of MESSAGES.DAT!", "! Message skipped: area # 1 - GENERAL, message 1 (block 40)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HomeSetup setup = twoAreas();
    writeHome(dir.path(), setup);
    writeFile(dir / "WORK/MESSAGES.DAT", c.messages);
    writeFile(dir / "WORK/001.NDX", c.index);
    auto r = runProgram("drydock", {"HOST", "/NS"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    auto log = logTexts(dir.path());
    auto skip = std::find(log.begin(), log.end(), c.skipped);
    ASSERT_NE(skip, log.end()) << r.output;
    if (!c.reason.empty()) {
      // The block-count case gives no reason line before the skip line, so the check is left out
      // there.
      EXPECT_EQ(skip[-1], c.reason);
    }
    EXPECT_EQ(log.end()[-2], "! 1 damaged messages were not imported");
    EXPECT_EQ(log.back(), "* DRYDOCK stopped processing: HOST");
    // One more than the imported count, for the 1.msg high-water mark.
    EXPECT_EQ(listDir(dir / "areas/general").size(), 1 + c.imported);
    // The pointer moves past the skipped message as well.
    EXPECT_EQ(readAreaFile(dir / "HOST.PNT")[0].lastImported(), 1 + c.imported);
    // The packet counts as imported: a rerun does not bring the good ones twice.
    writeFile(dir / "WORK/MESSAGES.DAT", c.messages);
    writeFile(dir / "WORK/001.NDX", c.index);
    // The same MESSAGES.DAT and index again: the run exits with 0, stores nothing new, and logs
    // the "already imported" line.
    EXPECT_EQ(runProgram("drydock", {"HOST", "/NS"}, dir.path()).exitCode, 0);
    EXPECT_EQ(listDir(dir / "areas/general").size(), 1 + c.imported);
    EXPECT_EQ(logTexts(dir.path()).end()[-3], "! Packet already imported: WORK/MESSAGES.DAT");
  }
}

TEST(Drydock, MissingAreaDirectoryIsReported) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GONE", "nowhere/"}};
  writeHome(dir.path(), setup);
  // writeHome is expected to create the area directory, so it is removed after the home is
  // written.
  std::filesystem::remove_all(dir / "nowhere");
  writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({msg(1, "A", "B", "S", qwkBody({"x"}))}));
  std::string before = readFile(dir / "HOST.PNT");
  auto r = runProgram("drydock", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // When the mark cannot be created, HOST.PNT is left byte for byte as it was.
  EXPECT_EQ(readFile(dir / "HOST.PNT"), before);
  auto log = logTexts(dir.path());
  EXPECT_EQ(log.back(), "Unable to create echomail high-water: nowhere/1.msg");
}

TEST(Drydock, ANumberTakenByAnythingIsPassedOver) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(dir.path(), setup);
  // Neither is listed as a message, so both numbers look free: a directory
  // where the next message would go, and a link of the number after it in
  // upper case.
  makeDirs(dir / "general/2.msg");
  // A link pointing at a missing target, so the number is taken by a name that leads nowhere.
  ASSERT_EQ(symlink("nowhere", (dir / "general/3.MSG").c_str()), 0);
  writeFile(dir / "WORK/MESSAGES.DAT", qwkMessageFile({msg(1, "A", "B", "S", qwkBody({"x"}))}));
  auto r = runProgram("drydock", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Numbers 2 and 3 are passed over and the message is stored as 4.msg; the pointer follows it to
  // 4.
  EXPECT_EQ(listDir(dir / "general"), (std::vector<std::string>{"1.msg", "2.msg", "3.MSG", "4.msg"}));
  EXPECT_EQ(readAreaFile(dir / "HOST.PNT")[0].lastImported(), 4u);
}

TEST(Drydock, FirstPartLineEndsAndNuls) {
  const struct {
    std::string raw;
    std::string text;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\xE3" "b\xE3", "a\rb\r"},
      {std::string("\0\xE3\0", 3), " \r "},
      {std::string("\xE3\xE3\0\0x", 5), "\r\r  x"},
      {std::string(300, '\xE3') + std::string(300, '\0'), std::string(300, '\r') + std::string(300, ' ')},
      {"\xE2\xE4\r", "\xE2\xE4\r"},  // neighbours of the line end stay
  };
  for (auto& c : cases) EXPECT_EQ(drydockFirstPart(c.raw), c.text) << c.raw;
}

TEST(Drydock, TailRules) {
  const struct {
    std::string raw;
    int blocks;
    std::string tail;
  } cases[] = {
      {"OK" + std::string(126, ' '), 1, "OK"},
      {"Hi \xE3" + std::string(1, '\0') + "rest", 1, "Hi "},  // cut at the NUL; the blank stays
      {"A \xE3\xE3   ", 1, "A "},                            // the blank before the line end stays
      {"x\xE3---\xE3tag\xE3  ", 3, "x\r\\-\\\rtag"},
      {std::string("a\0b\xE3", 4), 3, "a b"},
  };
  for (auto& c : cases) EXPECT_EQ(drydockTail(c.raw, c.blocks), c.tail) << c.raw;
}

}  // namespace
}  // namespace carrack
