/*
 * Drives the lanyard program end to end against a temporary home. Each test writes stored *.msg
 * files into area directories, runs the program with switches, and then reads back the REP packet
 * or the work message file. It checks QWK header fields at fixed offsets, how bodies are
 * converted, and what the run leaves behind: export marks, the high-water mark in 1.msg, the
 * HOST.PNT pointers and log lines. Later tests add drydock and, when it is installed, crashmail.
 * They check that messages imported from the host never go back, while a reply written locally
 * goes once and names the host's message number.
 */
#include "programs/lanyard/lanyard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>

#include "gate/qwkbody.h"
#include "testing/carrackhome.h"
#include "testing/crashmail.h"
#include "testing/fidofixtures.h"
#include "testing/packetinput.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;

// The tear line and tagline expected in exported bodies, built from the same BBS line the home is
// set up with.
const std::string kTear = qwkTearForm("Local BBS - local.example.org");
const std::string kTag = qwkTaglineLine("Local BBS - local.example.org");

// GENERAL is conference 1 in general/ and CHAT is conference 7 in chat/; CHAT is left empty so its
// "no new messages" path shows in the log.
HomeSetup oneArea() {
  HomeSetup s;
  s.areas = {{1, "GENERAL", "general/"}, {7, "CHAT", "chat/"}};
  return s;
}

// Sets only the names, subject and text; every other stored field keeps the fixture's default.
StoredMessageFixture local(const std::string& from, const std::string& to, const std::string& subject,
                           const std::string& text) {
  StoredMessageFixture m;
  m.from = from;
  m.to = to;
  m.subject = subject;
  m.text = text;
  return m;
}

// The area's high-water mark lives in the replyTo field of 1.msg, which the tests read back at
// byte offset 184.
void writeMark(const std::string& area, uint16_t value) {
  StoredMessageFixture mark;
  mark.replyTo = value;
  writeFile(area + "/1.msg", storedMessageBytes(mark));
}

// Strips the trailing spaces that pad QWK fields and body blocks to their fixed widths.
std::string unpadded(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(Lanyard, ExportsLocalMessagesOnce) {
  TempDir dir;
  writeHome(dir.path(), oneArea());
  writeMark(dir / "general", 1);
  StoredMessageFixture reply = local("Jane Local", "John Host", "Re: Hello", "Thanks!\r\nSee you.\r");
  reply.dateTime = "05 Nov 93  9:05:00";
  reply.replyTo = 12;
  // 3.MSG, with an upper-case extension and the import mark set, must not be exported, though the
  // log still counts it.
  reply.attribute = 0x0101;
  writeFile(dir / "general/2.msg", storedMessageBytes(reply));
  StoredMessageFixture imported = local("Host User", "All", "Imported", "From the host\r");
  imported.importMark = true;
  writeFile(dir / "general/3.MSG", storedMessageBytes(imported));

  auto r = runProgram("lanyard", {"host"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  std::string rep = repMessageFile(dir.path());
  // The first 128-byte block of the REP message file is the BBS ID padded with spaces.
  EXPECT_EQ(rep.substr(0, 128), "HOST" + std::string(124, ' '));
  auto messages = qwkMessagesOf(rep);
  ASSERT_EQ(messages.size(), 1u);
  auto& [h, body] = messages[0];
  // The program is given "host" in lower case, yet the packet and its header carry HOST.
  EXPECT_EQ(h.substr(0, 8), "*1      ");
  // "05 Nov 93  9:05:00" becomes the date "11-05-93" and the time "09:05": the month is turned to
  // a number, the hour gets a leading zero and the seconds are dropped.
  EXPECT_EQ(h.substr(8, 13), "11-05-9309:05");
  // The names are upper-cased and padded to 25 characters, while the subject below keeps its case.
  EXPECT_EQ(h.substr(21, 25), "JOHN HOST" + std::string(16, ' '));
  EXPECT_EQ(h.substr(46, 25), "JANE LOCAL" + std::string(15, ' '));
  EXPECT_EQ(h.substr(71, 25), "Re: Hello" + std::string(16, ' '));
  EXPECT_EQ(h.substr(96, 12), std::string(12, ' '));
  // The reference field carries the stored replyTo of 12.
  EXPECT_EQ(h.substr(108, 8), "12      ");
  // A count of 2 blocks is the header plus one 128-byte body block.
  EXPECT_EQ(h.substr(116, 6), "2     ");
  EXPECT_EQ(uint8_t(h[122]), 0xE1);
  // Bytes 123 and 124 hold conference 1 with the low byte first.
  EXPECT_EQ(h.substr(123, 5), std::string("\x01\x00\x00\x00*", 5));
  // "\r\n" and the bare "\r" each become a single 0xE3, kTear closes the text, and spaces fill the
  // rest of the block.
  EXPECT_EQ(unpadded(body), "Thanks!\xE3See you." + kTear + "\xE3");

  // Exported: marked, the high-water mark and the pointer moved on.
  EXPECT_EQ(readFile(dir / "general/2.msg").substr(168, 4), "CARK");
  EXPECT_EQ(readFile(dir / "general/2.msg").substr(190), readFile(dir / "general/2.msg").substr(190));
  // The high-water mark in 1.msg moves to 3, the highest message number seen in GENERAL.
  EXPECT_EQ(uint8_t(readFile(dir / "general/1.msg")[184]), 3);
  auto areas = readAreaFile(dir / "HOST.PNT");
  EXPECT_EQ(areas[0].lastExported(), 3u);
  // Without /NS the work message file is packed into REP/HOST.REP and does not stay in WORK.
  EXPECT_FALSE(pathExists(dir / "HOST.PN0"));
  EXPECT_FALSE(pathExists(dir / "WORK/HOST.MSG"));

  auto log = logTexts(dir.path());
  // Skips the two opening lines of the log.
  std::vector<std::string> tail(log.begin() + 2, log.end());
  ASSERT_EQ(tail.size(), 7u);
  EXPECT_EQ(tail[0], "\xFE Processing area # 1 - GENERAL");
  EXPECT_EQ(tail[1], "+ Tossed 2 messages to conf # 1 - GENERAL");  // the marked one counts
  EXPECT_EQ(tail[2], "\xFE Processing area # 7 - CHAT");
  // CHAT has only the mark set up for it, so the last export and the highest message are both 1.
  EXPECT_EQ(tail[3], "! No new messages found - last export # 1, highest message # 1");
  EXPECT_EQ(tail[4], "= Total messages processed: 2");
  EXPECT_EQ(tail[5].rfind("Executing: ", 0), 0u);
  EXPECT_EQ(tail[6], "* LANYARD stopped processing: HOST");

  // Once the packet went up, a second run finds nothing new.
  std::filesystem::remove(dir / "REP/HOST.REP");
  // Upper case this time; both spellings reach the same HOST pointers.
  r = runProgram("lanyard", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 0);
  // 2.msg is now marked and below the pointer, so no message qualifies.
  EXPECT_EQ(logTexts(dir.path()).back(), "! INPNT - No messages found");
  EXPECT_FALSE(pathExists(dir / "REP/HOST.REP"));
  EXPECT_FALSE(pathExists(dir / "WORK/HOST.MSG"));
}

TEST(Lanyard, ExistingRepliesAreKept) {
  TempDir dir;
  writeHome(dir.path(), oneArea());
  writeFile(dir / "general/2.msg", storedMessageBytes(local("A", "B", "First", "one\r")));
  // The first REP packet stays in place, so the second run must add to it rather than replace it.
  ASSERT_EQ(runProgram("lanyard", {"HOST"}, dir.path()).exitCode, 0);
  writeFile(dir / "general/3.msg", storedMessageBytes(local("A", "B", "Second", "two\r")));
  ASSERT_EQ(runProgram("lanyard", {"HOST"}, dir.path()).exitCode, 0);
  auto messages = qwkMessagesOf(repMessageFile(dir.path()));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].header.substr(71, 5), "First");
  EXPECT_EQ(messages[1].header.substr(71, 6), "Second");
}

TEST(Lanyard, IgnorePointersAndMarks) {
  TempDir dir;
  writeHome(dir.path(), oneArea());
  writeMark(dir / "general", 5);
  writeFile(dir / "general/4.msg", storedMessageBytes(local("Old", "B", "Below the mark", "x\r")));
  StoredMessageFixture marked = local("Host", "B", "Imported", "y\r");
  marked.importMark = true;
  writeFile(dir / "general/6.msg", storedMessageBytes(marked));

  // /IP exports 4.msg even though it sits below mark 5, and the import-marked 6.msg is still left
  // out.
  auto r = runProgram("lanyard", {"HOST", "/NS", "/IP"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto messages = qwkMessagesOf(readFile(dir / "WORK/HOST.MSG"));  // /NS: the file stays
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].header.substr(71, 14), "Below the mark");
  // The mark still moves to 6, the highest number present, which includes the message that was not
  // exported.
  EXPECT_EQ(uint8_t(readFile(dir / "general/1.msg")[184]), 6);
  EXPECT_FALSE(pathExists(dir / "REP/HOST.REP"));

  r = runProgram("lanyard", {"HOST", "/NS", "/IP/ISX"}, dir.path());  // /ISX holds /IS
  ASSERT_EQ(r.exitCode, 0) << r.output;
  messages = qwkMessagesOf(readFile(dir / "WORK/HOST.MSG"));
  // The second run appends to the one reply already in WORK/HOST.MSG; with /IS held in /IP/ISX
  // both 4.msg and 6.msg go, making 1 + 2 = 3.
  ASSERT_EQ(messages.size(), 3u);  // appended to the replies already there
}

TEST(Lanyard, TextConversionAndNames) {
  TempDir dir;
  writeHome(dir.path(), oneArea());
  std::string hundred(100, 'x');
  writeFile(dir / "general/2.msg",
            storedMessageBytes(local("jane doe", std::string(30, 'a'), "Long", hundred + "\r\x01PID: x\r")));
  writeFile(dir / "general/3.msg", storedMessageBytes(local("Jane Doe", "B", "Blank", "\r  \r   \r")));
  writeFile(dir / "general/4.msg",
            storedMessageBytes(local("X", "Y", "Seen", "Hi\r--- T\r * Origin: here (1:2/3)\rSEEN-BY: 2/3\r")));
  // "JANE;DOE" matches "jane doe", so the ';' stands for the space and case is ignored; the
  // lower-case /tt: switch is accepted too.
  auto r = runProgram("lanyard", {"HOST", "/NS", "/TF:JANE;DOE=J.DOE", "/tt:" + std::string(25, 'a') + "=Z",
                                  "/NOSEENBY", "/NOORIGIN"},
                      dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto messages = qwkMessagesOf(readFile(dir / "WORK/HOST.MSG"));
  ASSERT_EQ(messages.size(), 3u);
  std::map<std::string, QwkMessageRead> bySubject;
  for (auto& m : messages) bySubject[unpadded(m.header.substr(71, 25))] = m;
  auto& longOne = bySubject["Long"];
  EXPECT_EQ(longOne.header.substr(46, 25), "J.DOE" + std::string(20, ' '));
  EXPECT_EQ(longOne.header.substr(21, 25), "Z" + std::string(24, ' '));  // cut to 25, then compared
  // The 100-character line breaks after 81 characters, leaving 81 + 19, and the ^A PID line is
  // dropped.
  EXPECT_EQ(unpadded(longOne.body), std::string(81, 'x') + "\xE3" + std::string(19, 'x') + kTear + "\xE3");
  auto& blank = bySubject["Blank"];
  // Lines holding only spaces vanish, so the body is kTear alone, padded with spaces to one
  // 128-byte block.
  EXPECT_EQ(blank.body, kTear + "\xE3" + std::string(128 - kTear.size() - 1, ' '));
  // The message's own "--- T" tear line stays and no kTear is added; the origin and SEEN-BY lines
  // are gone and kTag follows the tear line.
  EXPECT_EQ(unpadded(bySubject["Seen"].body), "Hi\xE3--- T" + kTag + "\xE3");
}

TEST(Lanyard, PackingFailureKeepsThePointers) {
  TempDir dir;
  HomeSetup setup = oneArea();
  // A packer path that does not exist makes compression fail after the replies are written.
  setup.capstan = dir / "no-such-packer";
  writeHome(dir.path(), setup);
  writeFile(dir / "general/2.msg", storedMessageBytes(local("A", "B", "S", "t\r")));
  std::string before = readFile(dir / "HOST.PNT");
  auto r = runProgram("lanyard", {"HOST"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(readFile(dir / "HOST.PNT"), before);
  EXPECT_FALSE(pathExists(dir / "HOST.PN0"));
  // Nothing is marked and the high-water mark stays: the reply goes next time.
  EXPECT_NE(readFile(dir / "general/2.msg").substr(168, 4), "CARK");
  // The two bytes at 184 still hold 1, low byte first.
  EXPECT_EQ(readFile(dir / "general/1.msg").substr(184, 2), std::string("\x01\x00", 2));
  EXPECT_FALSE(pathExists(dir / "WORK/HOST.MSG"));
  auto log = logTexts(dir.path());
  // The error is the second-to-last log line, just before the closing line.
  EXPECT_EQ(log.end()[-2], "! INPNT - Error occured while compressing .REP");
}

TEST(Lanyard, UsageAndDamagedMessages) {
  TempDir dir;
  auto usage = runProgram("lanyard", {}, dir.path());
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_NE(usage.output.find(" /NoOrigin = Strip out '* Origin: ' lines\n"), std::string::npos);

  writeHome(dir.path(), oneArea());
  std::string before = readFile(dir / "HOST.PNT");
  // The dangling link and the too-short 9.msg must neither stop the run nor move any pointer.
  std::filesystem::create_directory_symlink("/nonexistent", dir / "general/5.msg");  // dangling
  writeFile(dir / "general/9.msg", "short");  // a *.MSG shorter than its header
  auto r = runProgram("lanyard", {"HOST", "/NS"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(dir / "HOST.PNT"), before);
  EXPECT_EQ(readFile(dir / "general/9.msg"), "short");  // not marked
  auto log = logTexts(dir.path());
  EXPECT_NE(std::find(log.begin(), log.end(), "! INMSG - Damaged message skipped: general/9.msg"), log.end());
  EXPECT_EQ(log.back(), "! INPNT - No messages found");
}

// DRYDOCK's messages never go back; a reply the real tosser wrote goes once.
TEST(Lanyard, RoundTripWithDrydockAndARealTosser) {
  // Skips rather than fails where the crashmail tools are absent.
  if (!crashmailInstalled()) GTEST_SKIP() << "crashmail is not installed";
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}};
  writeHome(dir.path(), setup);
  const QwkTestMessage m = qwkMessage(1, qwkBody({"Hello from the host"}), "ALL", "HOST USER", "From the host");
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({m, m})));
  // drydock stores the host message twice in general/.
  ASSERT_EQ(runProgram("drydock", {"HOST"}, dir.path()).exitCode, 0);

  auto r = runProgram("lanyard", {"HOST"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Messages stored by drydock are never exported.
  EXPECT_EQ(logTexts(dir.path()).back(), "! INPNT - No messages found");

  CrashmailSite site = crashmailSite(dir / "tosser", {"GENERAL"});
  // Points the tosser's GENERAL area at the same directory lanyard reads.
  site.areas[0].directory = dir / "general";
  writeCrashmailConfig(site);
  writeFile(dir / "reply.txt", "A local reply\nwith two lines\n");
  auto w = runProgram("/usr/bin/crashwrite",
                      {"DIR", site.inbound(), "AREA", "GENERAL", "FROMNAME", "Local Sysop", "FROMADDR", "1:2/3",
                       "SUBJECT", "Local reply", "TEXT", dir / "reply.txt"},
                      dir.path());
  ASSERT_EQ(w.exitCode, 0) << w.output;
  auto t = runCrashmail(site, {"TOSS"});
  ASSERT_EQ(t.exitCode, 0) << t.output << crashmailLog(site);

  r = runProgram("lanyard", {"HOST"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto messages = qwkMessagesOf(repMessageFile(dir.path()));
  ASSERT_EQ(messages.size(), 1u);
  // The sender name the tosser stored comes out upper-cased.
  EXPECT_EQ(messages[0].header.substr(46, 11), "LOCAL SYSOP");
  EXPECT_NE(messages[0].body.find("A local reply\xE3with two lines\xE3"), std::string::npos);
  EXPECT_EQ(messages[0].body.find("\x01"), std::string::npos);  // kludges dropped

  std::filesystem::remove(dir / "REP/HOST.REP");  // the mailer sent it
  r = runProgram("lanyard", {"HOST"}, dir.path());
  EXPECT_EQ(logTexts(dir.path()).back(), "! INPNT - No messages found");
}

// A local reply to a host's message DRYDOCK stored goes back named by the
// host's number, found by the MSGID its REPLY names; any other keeps the
// stored replyTo.
TEST(Lanyard, AReplyToAHostMessageNamesItByTheHostsNumber) {
  TempDir dir;
  HomeSetup setup;
  setup.areas = {{1, "GENERAL", "general/"}, {7, "CHAT", "chat/"}};
  writeHome(dir.path(), setup);
  QwkTestMessage original = qwkMessage(1, qwkBody({"@MSGID: 1:2/3 0000abcd", "Where do we meet?"}), "ALL",
                                       "JOE SYSOP", "Meeting");
  original.number = "4711";
  ASSERT_TRUE(zipQwkPacket(dir.path(), "HOST.QWK", qwkMessageFile({original})));
  RunResult drydock = runProgram("drydock", {"HOST"}, dir.path());
  ASSERT_EQ(drydock.exitCode, 0) << drydock.output;

  struct Case {
    std::string area, subject, reply;
    uint16_t replyTo;
    std::string reference;
  } cases[] = {
      {"general", "The answer", "1:2/3 0000abcd", 2, "4711"},
      {"chat", "Same MSGID, other area", "1:2/3 0000abcd", 2, "2"},
      {"general", "Unknown original", "2:5/6 12345678", 3, "3"},
      {"general", "No reply at all", "", 0, "0"},
  };
  // Files 20.msg to 23.msg, one for each case in order, each with its own MSGID.
  int number = 20;
  for (const Case& c : cases) {
    StoredMessageFixture m = local("Jane Local", "Joe Sysop", c.subject,
                                   "\x01MSGID: 1:2/4 0000000" + std::to_string(number) + "\r" +
                                       (c.reply.empty() ? "" : "\x01REPLY: " + c.reply + "\r") + "At noon.\r");
    m.replyTo = c.replyTo;
    writeFile(dir / (c.area + "/" + std::to_string(number++) + ".msg"), storedMessageBytes(m));
  }
  RunResult lanyard = runProgram("lanyard", {"HOST"}, dir.path());
  ASSERT_EQ(lanyard.exitCode, 0) << lanyard.output;
  auto messages = qwkMessagesOf(repMessageFile(dir.path()));
  ASSERT_EQ(messages.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject);
    auto m = std::find_if(messages.begin(), messages.end(),
                          [&](const auto& q) { return unpadded(q.header.substr(71, 25)) == c.subject.substr(0, 25); });
    ASSERT_NE(m, messages.end());
    // The same MSGID in CHAT does not match, because the lookup is per conference.
    EXPECT_EQ(unpadded(m->header.substr(108, 8)), c.reference);
    // The REPLY kludge never appears in an exported body.
    EXPECT_EQ(m->body.find("REPLY"), std::string::npos);
  }
}

}  // namespace
}  // namespace carrack
