// A host that sends the same messages again in a new packet (a resend after
// a failed upload, an overlapping scan): each converter that reads QWK or
// REP packets remembers what it converted in the host's dupe base and
// leaves a message it remembers out, with its line and in its total.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "fido/storedmessage.h"
#include "testing/carrackhome.h"
#include "testing/packetcontents.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack {
namespace {

using namespace carrack::testing;
namespace fs = std::filesystem;

std::string unpadded(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// What a run made, as subjects in order; the output is then taken away as
// a mailer or the host would take it.
using TakeOutput = std::function<std::vector<std::string>(const std::string& home)>;

std::vector<std::string> takeBundles(const std::string& home) {
  std::vector<std::string> subjects;
  for (const auto& bundle : bundledSubjects(home + "/INBOUND")) subjects.insert(subjects.end(), bundle.begin(), bundle.end());
  for (const std::string& name : listDir(home + "/INBOUND")) fs::remove(home + "/INBOUND/" + name);
  return subjects;
}

std::vector<std::string> takeStored(const std::string& home) {
  const std::string dir = home + "/areas/general/";
  std::vector<std::pair<int, std::string>> numbered;
  for (const std::string& name : listDir(dir)) {
    // The area's high-water mark stays.
    if (name == "1.msg") continue;
    std::string bytes = readFile(dir + name);
    numbered.push_back({std::stoi(name), unpadded(bytes.substr(72, bytes.find('\0', 72) - 72))});
  }
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> subjects;
  for (const auto& [number, subject] : numbered) {
    subjects.push_back(subject);
    fs::remove(dir + std::to_string(number) + ".msg");
  }
  return subjects;
}

std::vector<std::string> takeRep(const std::string& home) {
  // Nothing to send: no REP packet.
  if (!pathExists(home + "/REP/LOCAL.REP")) return {};
  const std::string out = home + "/.unpacked";
  makeDirs(out);
  RunResult r = runProgram("/usr/bin/unzip", {"-o", "-q", home + "/REP/LOCAL.REP", "-d", out}, home);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const std::string file = readFile(out + "/LOCAL.MSG");
  fs::remove_all(out);
  fs::remove(home + "/REP/LOCAL.REP");
  std::vector<std::string> subjects;
  for (size_t at = 128; at + 128 <= file.size();) {
    const std::string header = file.substr(at, 128);
    subjects.push_back(unpadded(header.substr(71, 25)));
    at += std::max<size_t>(std::stoul(header.substr(116, 6)), 1) * 128;
  }
  return subjects;
}

void sendQwk(const std::string& home, const std::vector<QwkTestMessage>& messages) {
  ASSERT_TRUE(zipQwkPacket(home, "HOST.QWK", qwkMessageFile(messages)));
}

void sendRep(const std::string& home, const std::vector<QwkTestMessage>& messages) {
  const std::string src = home + "/src";
  makeDirs(src);
  writeFile(src + "/HOST.MSG", qwkMessageFile(messages, "HOST"));
  fs::remove(home + "/REP/HOST.REP");
  ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", home + "/REP/HOST.REP", src + "/HOST.MSG"}, home).exitCode, 0);
  fs::remove_all(src);
}

struct Converter {
  const char* program;
  std::vector<std::string> args;
  uint8_t method;
  const char* areaPath;
  std::function<void(const std::string&, const std::vector<QwkTestMessage>&)> send;
  TakeOutput take;
};

QwkTestMessage message(const std::string& subject, const std::string& body) {
  return qwkMessage(1, body, "ALL", "SENDER", subject);
}

TEST(Resend, AResentMessageIsConvertedOnceByEveryConverter) {
  const Converter converters[] = {
      {"drydock", {"HOST"}, 1, "areas/general/", sendQwk, takeStored},
      {"corsair", {"HOST", "/IN"}, 3, "", sendQwk, takeBundles},
      {"trawler", {"HOST", "/IN"}, 3, "", sendRep, takeBundles},
      {"galleon", {"HOST", "/IN"}, 2, "12", sendQwk, takeRep},
  };
  const QwkTestMessage withId = message("Has MSGID", qwkBody({"@MSGID: 1:2/4 00000001", "Hello"}));
  const QwkTestMessage without = message("No MSGID", qwkBody({"Hello there"}));
  const QwkTestMessage other = message("Stays", qwkBody({"Third"}));
  // The same MSGID is the same message, whatever became of its text.
  const QwkTestMessage withIdAgain = message("Has MSGID", qwkBody({"@MSGID: 1:2/4 00000001", "Hello, again"}));
  const QwkTestMessage fresh = message("New one", qwkBody({"Fresh"}));
  // Text of its own, the rest as the message without a MSGID.
  const QwkTestMessage edited = message("No MSGID", qwkBody({"Hello there!"}));
  for (const Converter& c : converters) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    HomeSetup setup;
    setup.method = c.method;
    setup.areas = {{1, "GENERAL", c.areaPath}};
    writeHome(dir.path(), setup);

    c.send(dir.path(), {withId, without, other});
    RunResult first = runProgram(c.program, c.args, dir.path());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(c.take(dir.path()), (std::vector<std::string>{"Has MSGID", "No MSGID", "Stays"}));
    EXPECT_TRUE(pathExists(dir / "HOST.DUP"));

    // Another packet (other bytes: the ledger does not know it) with two
    // of them again, a new one twice, and one whose text differs.
    c.send(dir.path(), {without, withIdAgain, fresh, fresh, edited});
    RunResult second = runProgram(c.program, c.args, dir.path());
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(c.take(dir.path()), (std::vector<std::string>{"New one", "No MSGID"}));
    const std::vector<std::string> log = logTexts(dir.path());
    for (const char* subject : {"No MSGID", "Has MSGID", "New one"}) {
      EXPECT_TRUE(hasLine(log, std::string("! Duplicate message skipped: GENERAL, from Sender, ") + subject))
          << subject << "\n"
          << second.output;
    }
    EXPECT_TRUE(hasLine(log, "= Duplicates skipped: 3")) << second.output;
    EXPECT_FALSE(hasLine(log, "= Duplicates skipped: 0"));

    // The base holds what the second run took too.
    c.send(dir.path(), {edited, fresh, other});
    RunResult third = runProgram(c.program, c.args, dir.path());
    EXPECT_EQ(c.take(dir.path()), std::vector<std::string>{});
    const std::vector<std::string> after = logTexts(dir.path());
    EXPECT_EQ(std::count(after.begin(), after.end(), "= Duplicates skipped: 3"), 2) << third.output;
  }
}

}  // namespace
}  // namespace carrack
