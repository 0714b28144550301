/*
 * Reads back what a converter wrote: readPacketBytes splits the bytes of a type-2 packet into its
 * 58-byte header and its packed messages, bundleMembers unpacks a zip bundle with unzip into a
 * scratch directory, and bundledSubjects ties the two together, listing each bundle of a directory
 * by the trimmed subjects of the packets inside it. A bundle whose members cannot be unpacked, or
 * whose packet does not end exactly at its two zero bytes, shows as one "<damaged>" entry instead
 * of its subjects.
 */
#include "testing/packetcontents.h"

#include <filesystem>

#include "testing/tempdir.h"

namespace carrack::testing {
namespace {

// Little-endian 16-bit read; the caller checks that at + 1 is in range, e.g. the bytes 0x02 0x00
// give 2.
uint16_t le16At(const std::string& b, size_t at) {
  return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

// Returns the text from `at` up to the next NUL and moves `at` past that NUL; with no NUL the text
// runs to the end of the data.
std::string cText(const std::string& b, size_t& at) {
  size_t nul = b.find('\0', at);
  if (nul == std::string::npos) nul = b.size();
  std::string t = b.substr(at, nul - at);
  at = nul + 1;
  return t;
}

}  // namespace

PacketRead readPacketBytes(const std::string& bytes) {
  PacketRead p;
  p.header = bytes.substr(0, 58);
  size_t at = 58;
  // A zero message type ends the messages; terminated is set only when those two zero bytes are
  // the last of the data, so any trailing bytes leave it false.
  while (at + 2 <= bytes.size()) {
    if (le16At(bytes, at) == 0) {
      p.terminated = at + 2 == bytes.size();
      break;
    }
    // The fixed part of a message header is seven 16-bit fields (14 bytes); fewer left ends the
    // loop with terminated still false.
    if (at + 14 > bytes.size()) break;
    PackedMessageRead m;
    m.messageType = le16At(bytes, at);
    m.origNode = le16At(bytes, at + 2);
    m.destNode = le16At(bytes, at + 4);
    m.origNet = le16At(bytes, at + 6);
    m.destNet = le16At(bytes, at + 8);
    m.attribute = le16At(bytes, at + 10);
    m.cost = le16At(bytes, at + 12);
    at += 14;
    m.dateTime = cText(bytes, at);
    m.toName = cText(bytes, at);
    m.fromName = cText(bytes, at);
    m.subject = cText(bytes, at);
    m.rawText = cText(bytes, at);
    m.text = m.rawText;
    // The first MSGID and the first REPLY kludge line (0x01-prefixed) are each cut out of text
    // whole, up to and including their CR, and only their values are kept.
    for (auto [name, value] : {std::pair{std::string("\x01MSGID: "), &m.msgid}, std::pair{std::string("\x01REPLY: "), &m.reply}}) {
      size_t line = m.text.find(name);
      if (line == std::string::npos) continue;
      size_t end = m.text.find('\r', line);
      if (end == std::string::npos) end = m.text.size() - 1;
      *value = m.text.substr(line + name.size(), end - line - name.size());
      m.text.erase(line, end + 1 - line);
    }
    p.messages.push_back(std::move(m));
  }
  return p;
}

std::vector<BundleMember> bundleMembers(const std::string& bundlePath) {
  TempDir scratch(false);
  std::vector<BundleMember> out;
  RunResult r = runProgram("/usr/bin/unzip", {"-qq", "-o", bundlePath, "-d", scratch.path()}, scratch.path());
  if (r.exitCode != 0) return out;
  for (const std::string& name : listDir(scratch.path())) out.push_back({name, readFile(scratch / name)});
  return out;
}

}  // namespace carrack::testing

namespace carrack::testing {

std::vector<std::vector<std::string>> bundledSubjects(const std::string& dir) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& name : listDir(dir)) {
    if (name[0] == '.') {
      out.push_back({"<temporary>"});
      continue;
    }
    if (name.size() > 4 && name.substr(name.size() - 4) == ".CLO") continue;
    std::vector<BundleMember> members = bundleMembers(dir + "/" + name);
    std::vector<std::string> subjects;
    // A bundle that fails to unzip has no members, so whole starts false and the bundle is listed
    // as "<damaged>"; otherwise every member's packet must be terminated.
    bool whole = !members.empty();
    for (const BundleMember& m : members) {
      PacketRead p = readPacketBytes(m.bytes);
      whole = whole && p.terminated;
      for (const PackedMessageRead& msg : p.messages) {
        std::string s = msg.subject;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        subjects.push_back(s);
      }
    }
    out.push_back(whole ? subjects : std::vector<std::string>{"<damaged>"});
  }
  return out;
}

}  // namespace carrack::testing
