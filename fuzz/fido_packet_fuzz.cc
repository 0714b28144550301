// Arbitrary bytes as a type-2 packet: the header, every message head and
// its text read as the converters read them (whole, skipped, or partly
// read and left), the area tag and the date of each message.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/frame/runframe.h"
#include "fido/fidodate.h"
#include "fido/packetreader.h"

namespace {

using namespace carrack;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

void readPacket(size_t size) {
  PacketReader reader;
  openPacket(reader, "fuzz.pkt");
  PacketHeader header;
  check(readPacketHeader(reader, header) == (size >= PacketHeader::kSize));
  PackedMessage message;
  std::string areaLine;
  size_t messages = 0, bytes = 0;
  while (readMessageHead(reader, message, areaLine)) {
    check(message.dateTime.size() <= kReadDateTimeChars);
    check(message.toUserName.size() <= kReadNameChars);
    check(message.fromUserName.size() <= kReadNameChars);
    check(message.subject.size() <= kReadSubjectChars);
    check(areaLine.size() <= kReadAreaLineChars);
    if (auto tag = areaTagOf(areaLine)) check(tag->size() <= 25);
    QwkDateTime when = qwkDateTimeOf(message.dateTime);
    check(when.date.size() <= 8 && when.time.size() <= 5);
    switch (messages++ % 3) {
      case 0:  // the whole text
        for (int c = nextTextChar(reader); c != 0 && c != kEndOfPacket; c = nextTextChar(reader)) ++bytes;
        break;
      case 1:
        skipText(reader);
        break;
      default:  // a few bytes, the rest left to the next head
        for (int i = 0; i < 3; ++i) nextTextChar(reader);
        break;
    }
    check(bytes <= size);
    check(messages <= size);
  }
  check(reader.exhausted);
  finishPacket(reader);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fido-packet-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) abort();
  setReportPauseMs(0);
  setConsoleSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FILE* f = fopen("fuzz.pkt", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  try {
    readPacket(size);
  } catch (const RunStop&) {
    __builtin_trap();  // the packet exists: nothing may stop the run
  }
  check(access("fuzz.pkt", F_OK) != 0);  // consumed
  return 0;
}
