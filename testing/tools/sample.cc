// Sample data for the demonstration exchange: the messages of a host's QWK
// packet, a reply written locally, and a readable dump of a REP message
// file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/text/cp437.h"
#include "core/text/text.h"
#include "fido/area.h"
#include "fido/storedmessage.h"
#include "testing/carrackhome.h"
#include "testing/qwkfixtures.h"
#include "testing/tempdir.h"

using namespace carrack;
using namespace carrack::testing;

namespace {

// The host's messages as MESSAGES.DAT in `dir`.
int makePacket(const std::string& dir) {
  // Three messages in conferences 1 and 3, all with the same date and time; only the second
  // carries status '*'.
  std::vector<QwkTestMessage> messages;
  auto add = [&](uint16_t conf, const char* from, const char* to, const char* subject,
                 std::vector<std::string> lines, char status = ' ') {
    QwkTestMessage m;
    m.conference = conf;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.body = qwkBody(lines);
    m.status = status;
    m.date = "12-12-26";
    m.time = "09:30";
    messages.push_back(m);
  };
  add(1, "ALICE HOST", "ALL", "Welcome to the host", {"Hello everybody,", "", "this conference now reaches FidoNet too.", "", "Alice", "--- QWKeditor 2.0", " * Demo Host BBS"});
  add(3, "BOB HOST", "PAT SYSOP", "Kernel question", {"Pat, which kernel runs your BBS?", "", "Bob"}, '*');
  add(1, "CAROL HOST", "ALICE HOST", "Re: Welcome to the host", {"Thanks Alice!"});
  // makeDirs creates dir and its parents, so any new path works; the return value becomes the
  // tool's exit status.
  makeDirs(dir);
  writeFile(dir + "/MESSAGES.DAT", qwkMessageFile(messages, "Demo Host BBS"));
  return 0;
}

int writeReply(const std::string& areaPath) {
  // The reply takes the next number after the area's highest, so it follows every message already
  // there.
  uint32_t number = lastMessageNumber(areaPath) + 1;
  StoredMessageHeader h;
  h.setFromUserName("Pat Sysop");
  h.setToUserName("Alice Host");
  h.setSubject("Re: Welcome to the host");
  h.setDateTime(fidoDateText(dateText(), timeText()));
  h.setAttributeBit(kAttrLocal, true);
  // Paragraphs are separated by bare CRs; the appended NUL ends the text that follows the header's
  // fixed kSize bytes.
  std::string text = "Hi Alice,\r\rglad to be connected.  Greetings from FidoNet!\r\rPat\r";
  text += '\0';
  std::string path = storedMessagePath(areaPath, number);
  writeFile(path, std::string(reinterpret_cast<const char*>(h.data()), StoredMessageHeader::kSize) + text);
  std::printf("Local reply written as %s\n", path.c_str());
  return 0;
}

std::string trimmed(std::string s) {
  trimRight(s);
  return s;
}

int showRep(const std::string& path) {
  std::string file = readFile(path);
  // The first 128-byte block is printed as a header text; a file shorter than that is refused with
  // exit code 1.
  if (file.size() < 128) {
    std::fprintf(stderr, "%s: not a REP message file\n", path.c_str());
    return 1;
  }
  std::printf("Block 1: %s\n", trimmed(file.substr(0, 128)).c_str());
  size_t at = 128;
  while (at + 128 <= file.size()) {
    std::string h = file.substr(at, 128);
    // The six characters at offset 116 count this message's blocks, header included; a zero ends
    // the walk.
    uint32_t blocks = digitsValue(h.substr(116, 6));
    if (blocks == 0) break;
    // The conference number is read little-endian from bytes 123 and 124.
    unsigned conf = uint8_t(h[123]) | uint8_t(h[124]) << 8;
    std::printf("\nConference %u  %s %s  status '%c'\n", conf, h.substr(8, 8).c_str(), h.substr(16, 5).c_str(), h[0]);
    std::printf("  From: %s\n  To:   %s\n  Subj: %s\n", trimmed(h.substr(46, 25)).c_str(),
                trimmed(h.substr(21, 25)).c_str(), trimmed(h.substr(71, 25)).c_str());
    // blocks 3 gives a 256-byte body and moves the next header to at + 384; the min keeps a short
    // last message within the file.
    std::string body = file.substr(at + 128, std::min<size_t>((blocks - 1) * 128, file.size() - at - 128));
    for (char& c : body) {
      // Each 0xE3 byte becomes a line end before the text is trimmed and converted from CP437 to
      // UTF-8.
      if (c == '\xE3') c = '\n';
    }
    trimRight(body);
    std::printf("%s\n", cp437ToUtf8(body).c_str());
    at += size_t(blocks) * 128;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  // Exactly one command word and one path are accepted; anything else prints the usage and exits
  // 1.
  if (a.size() == 2 && a[0] == "packet") return makePacket(a[1]);
  if (a.size() == 2 && a[0] == "reply") return writeReply(a[1]);
  if (a.size() == 2 && a[0] == "show-rep") return showRep(a[1]);
  std::fprintf(stderr,
               "usage: carrack_sample packet DIR | reply AREA_DIR/ | show-rep REP_MESSAGE_FILE\n");
  return 1;
}
