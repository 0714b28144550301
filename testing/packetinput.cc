/*
 * Sets up inbound mail for the converters that read packets and reads back what they produce.
 * Packets come from packetBytes, bundles from Info-ZIP through zipBundle, and a real crashmail run
 * can scan locally written messages into outbound packets or bundles. Results are read back as
 * REP/QWK message files split into 128-byte blocks, or as single archive members and sorted member
 * names. The many-message helpers number each subject through manySubject, which lets
 * expectManyOnce count every message after a kill test.
 */
#include "testing/packetinput.h"

#include <gtest/gtest.h>
#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "testing/crashmail.h"
#include "testing/killtest.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

namespace carrack::testing {

HomeSetup packetHome() {
  HomeSetup s;
  s.method = 3;
  s.lostMsgsConf = 7;
  s.netmailConf = 9;
  s.areas = {{3, "FIDO.ONE", "ONE/"}, {5, "FIDO.TWO", "TWO/"}};
  return s;
}

PackedMessageFixture echoMessage(const std::string& area, const std::string& subject, const std::string& body) {
  PackedMessageFixture m;
  m.subject = subject;
  // Netmail starts with a plain greeting line where echomail has its AREA line; lines end in CR as
  // they do in a packet.
  m.text = (area.empty() ? std::string("Dear sysop,\r") : "AREA:" + area + "\r") + body;
  return m;
}

void writePacketFile(const std::string& path, const std::vector<PackedMessageFixture>& messages) {
  writeFile(path, packetBytes({1, 2, 4}, {1, 2, 3}, messages));
}

std::string manySubject(int i) { return numberedSubject("Msg", i); }

void writeManyPackets(const std::string& home, int count) {
  std::vector<PackedMessageFixture> parts[3];
  for (int i = 0; i < count; ++i) {
    std::string body;
    // Bodies vary in length: message i has (i * 7) % 30 lines, e.g. message 4 has 28 and message 5
    // has 5.
    for (int l = 0; l < (i * 7) % 30; ++l) body += "Line of message " + std::to_string(i) + "\r";
    // Message i goes to part i % 3, which is the .mo0 bundle, the .tu0 bundle or the loose
    // three.pkt; odd i go to FIDO.TWO and even i to FIDO.ONE.
    parts[i % 3].push_back(echoMessage(i % 2 ? "FIDO.TWO" : "FIDO.ONE", manySubject(i), body));
  }
  // ASSERT_TRUE returns from this function on failure, so a failed zip leaves the later packets
  // unwritten.
  ASSERT_TRUE(zipBundle(home + "/INBOUND/0000ffff.mo0", {{"one.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, parts[0])}}));
  ASSERT_TRUE(zipBundle(home + "/INBOUND/0000ffff.tu0", {{"two.pkt", packetBytes({1, 2, 4}, {1, 2, 3}, parts[1])}}));
  writePacketFile(home + "/INBOUND/three.pkt", parts[2]);
}

std::string manyPacketsHome(const std::string& scratch, int count) {
  const std::string home = pristineHome(scratch, packetHome());
  writeManyPackets(home, count);
  return home;
}

void expectManyOnce(const std::map<std::string, int>& seen, int count) {
  int missing = 0, doubled = 0;
  for (int i = 0; i < count; ++i) {
    auto found = seen.find(manySubject(i));
    int n = found == seen.end() ? 0 : found->second;
    // Subjects seen zero times count as missing and those seen more than once as doubled; subjects
    // outside 0..count-1 are ignored.
    missing += n == 0;
    doubled += n > 1;
  }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(doubled, 0);
}

void killOnManyPackets(const std::string& program, const std::vector<std::string>& args, int count,
                       const std::function<void(const std::string& home)>& verify) {
  TempDir scratch(false);
  const std::string pristine = manyPacketsHome(scratch.path(), count);
  KillReport report = killAtRandomInstants(program, args, pristine, scratch.path(), verify);
  std::cout << "kills that hit a run in progress: " << report.killedMidway << " in " << report.rounds << " rounds\n";
}

bool zipBundle(const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& members) {
  namespace fs = std::filesystem;
  // The members are written into a side directory that is cleared first, and -j stores them
  // without that path, so the archive holds bare member names.
  std::string scratch = bundle + ".members";
  fs::remove_all(scratch);
  makeDirs(scratch);
  std::vector<std::string> args = {"-q", "-j", bundle};
  for (const auto& [name, bytes] : members) {
    writeFile(scratch + "/" + name, bytes);
    args.push_back(scratch + "/" + name);
  }
  // zip adds ".zip" to a name without one: made aside, then renamed.
  std::string made = bundle + ".zip";
  // args[2] is the archive name, the position just after "-q" and "-j".
  args[2] = made;
  bool ok = runProgram("/usr/bin/zip", args, ".").exitCode == 0;
  fs::remove_all(scratch);
  // The bundle takes its real name only after zip succeeded.
  if (ok) fs::rename(made, bundle);
  return ok;
}

std::string unzipMember(const std::string& archive, const std::string& member) {
  // unzip -p writes the member's bytes to standard output; the split run keeps its messages out of
  // those bytes.
  SplitRunResult r = runProgramSplit("/usr/bin/unzip", {"-p", archive, member}, ".");
  return r.exitCode == 0 ? r.output : std::string();
}

std::vector<std::string> archiveNames(const std::string& archive) {
  RunResult r = runProgram("/usr/bin/zipinfo", {"-1", archive}, ".");
  std::vector<std::string> names;
  std::string line;
  // Every newline ends one name of zipinfo -1's listing.
  for (char c : r.output) {
    if (c == '\n') {
      names.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string repMessageFile(const std::string& home) {
  SplitRunResult r = runProgramSplit("/usr/bin/unzip", {"-p", home + "/REP/HOST.REP", "HOST.MSG"}, ".");
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return r.exitCode == 0 ? r.output : std::string();
}

std::vector<std::string> crashmailScannedMail(const std::string& root, int perArea, bool bundled,
                                              const std::string& destination, std::string& log,
                                              const std::string& password) {
  namespace fs = std::filesystem;
  CrashmailSite site = crashmailSite(root, {"FIDO.ONE", "FIDO.TWO"});
  // With the ZIP packer the scan leaves zipped bundles in the outbound instead of loose packets.
  if (bundled) site.packer = "ZIP";
  site.password = password;
  writeCrashmailConfig(site);
  for (const CrashmailArea& area : site.areas) {
    // 1.msg is the high-water mark; the messages start at 2.
    StoredMessageFixture mark;
    writeFile(area.directory + "/1.msg", storedMessageBytes(mark));
    for (int i = 0; i < perArea; ++i) {
      StoredMessageFixture m;
      m.from = "Tosser User";
      m.to = "All";
      m.subject = area.tag + " " + std::to_string(i);
      m.attribute = 0x0100;  // local: to be exported
      m.text = "Text of " + m.subject + "\r\r";
      writeFile(area.directory + "/" + std::to_string(i + 2) + ".msg", storedMessageBytes(m));
    }
  }
  RunResult run = crashmailScan(site);
  log = run.output + crashmailLog(site);
  std::vector<std::string> names;
  if (run.exitCode != 0) return names;
  // Every regular file under the outbound is copied except the tosser's index and its flow and
  // busy control files; the extension is lowercased first, so .FLO matches as .flo does.
  for (const auto& entry : fs::recursive_directory_iterator(site.outbound())) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename();
    std::string ext = entry.path().extension();
    for (char& c : ext) c = char(tolower(c));
    if (name == "cmindex") continue;  // the tosser's own index of its outbound
    if (ext == ".flo" || ext == ".clo" || ext == ".hlo" || ext == ".dlo" || ext == ".bsy") continue;
    fs::copy_file(entry.path(), destination + "/" + name, fs::copy_options::overwrite_existing);
    names.push_back(name);
  }
  return names;
}

// Trailing spaces are removed, e.g. the 25-byte subject field at offset 71.
std::string QwkMessageRead::field(size_t offset, size_t width) const {
  std::string s = header.substr(offset, width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Bytes 123 and 124 hold the conference little-endian, where qwkHeaderBytes puts it.
uint16_t QwkMessageRead::conference() const { return uint16_t(uint8_t(header[123]) | uint8_t(header[124]) << 8); }

uint16_t QwkMessageRead::logicalNumber() const {
  return uint16_t(uint8_t(header[125]) | uint8_t(header[126]) << 8);
}

std::vector<QwkMessageRead> qwkMessagesOf(const std::string& file) {
  std::vector<QwkMessageRead> messages;
  // Block 1 is skipped; each header's 6-character field at 116 gives the message's block count
  // including the header, e.g. "3" takes 256 body bytes and moves on 384 bytes. A count that does
  // not parse, or is zero, is taken as 1, so the loop always advances.
  for (size_t at = 128; at + 128 <= file.size();) {
    std::string header = file.substr(at, 128);
    size_t blocks = 1;
    try {
      blocks = std::max<size_t>(std::stoul(header.substr(116, 6)), 1);
    } catch (...) {
    }
    messages.push_back({header, file.substr(at + 128, (blocks - 1) * 128)});
    at += blocks * 128;
  }
  return messages;
}

std::vector<std::string> subjectsOf(const std::vector<QwkMessageRead>& messages) {
  std::vector<std::string> out;
  for (const QwkMessageRead& m : messages) out.push_back(m.field(71, 25));
  return out;
}

}  // namespace carrack::testing
