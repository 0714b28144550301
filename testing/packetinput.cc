#include "testing/packetinput.h"

#include <algorithm>
#include <filesystem>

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
  m.text = (area.empty() ? std::string("Dear sysop,\r") : "AREA:" + area + "\r") + body;
  return m;
}

void writePacketFile(const std::string& path, const std::vector<PackedMessageFixture>& messages) {
  writeFile(path, packetBytes({1, 2, 4}, {1, 2, 3}, messages));
}

bool zipBundle(const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& members) {
  namespace fs = std::filesystem;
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
  args[2] = made;
  bool ok = runProgram("/usr/bin/zip", args, ".").exitCode == 0;
  fs::remove_all(scratch);
  if (ok) fs::rename(made, bundle);
  return ok;
}

std::string unzipMember(const std::string& archive, const std::string& member) {
  SplitRunResult r = runProgramSplit("/usr/bin/unzip", {"-p", archive, member}, ".");
  return r.exitCode == 0 ? r.output : std::string();
}

std::string QwkMessageRead::field(size_t offset, size_t width) const {
  std::string s = header.substr(offset, width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

uint16_t QwkMessageRead::conference() const { return uint16_t(uint8_t(header[123]) | uint8_t(header[124]) << 8); }

uint16_t QwkMessageRead::logicalNumber() const {
  return uint16_t(uint8_t(header[125]) | uint8_t(header[126]) << 8);
}

std::vector<QwkMessageRead> qwkMessagesOf(const std::string& file) {
  std::vector<QwkMessageRead> messages;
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

}  // namespace carrack::testing
