// Arbitrary bytes as a QWK or REP message file: the header decoder, the
// index generator over the file, and every message the indexes point at
// read back as the converters read them.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/frame/runframe.h"
#include "qwk/indexgenerator.h"
#include "qwk/messagereader.h"
#include "qwk/msbin.h"
#include "qwk/qwkheader.h"
#include "qwk/qwkindex.h"

namespace {

using namespace carrack;

// Names in the working directory, without dot entries; since the process works inside its own
// temporary directory, these are exactly the files the harness wrote or the generator produced.
std::vector<std::string> filesHere() {
  std::vector<std::string> names;
  if (DIR* d = opendir(".")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  return names;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Lays up to the first 128 input bytes over a blank header, so a short input keeps the blank's
// remaining bytes, then traps when any decoded field leaves its fixed width or range.
void decodeHeader(const uint8_t* data, size_t size) {
  QwkMessageHeader h = QwkMessageHeader::blank();
  memcpy(h.data(), data, size < 128 ? size : 128);
  check(h.blockCount() <= 999999);
  check(h.bodyBlocks() >= -1);
  volatile char letter = h.statusLetter();
  (void)letter;
  check(qwkPersonName(h.toName()).size() <= 25);
  check(qwkPersonName(h.fromName()).size() <= 25);
  check(h.subject().size() == 25);
  check(h.date().size() == 8 && h.time().size() == 5);
  // Each aligned four-byte group is read as an MSBIN number; only values below 2^24 in magnitude
  // are required to survive encoding and decoding unchanged.
  for (size_t i = 0; i + 4 <= size && i < 128; i += 4) {
    int32_t v = decodeMsbin(data + i);
    if (v > -(1 << 24) && v < (1 << 24)) check(decodeMsbin(encodeMsbin(v)) == v);
  }
}

// Reads every message each generated .NDX lists the way the converters do: header first, then the
// body split into a first part and a text tail.
void readThroughIndexes() {
  QwkMessageReader reader;
  if (!reader.open("MESSAGES.DAT")) return;
  std::vector<uint8_t> first(65536);
  for (const std::string& name : filesHere()) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".NDX") != 0) continue;
    ConferenceIndex index;
    check(index.openFile(name));
    int32_t block = 0;
    while (index.next(block)) {
      QwkMessageHeader h;
      // Records whose header does not read cleanly are passed over rather than failing the input.
      if (reader.readHeader(block, kMaxBodyBlocks, h) != HeaderRead::kOk) continue;
      TailSplit split = splitForTail(reader.bodyBlocks());
      // The first part must fit the 64 KiB buffer, and neither read may return more than it was
      // asked for.
      check(split.firstLength <= first.size());
      check(reader.readBody(first.data(), split.firstLength) <= split.firstLength);
      check(reader.readBodyText(split.tailLength).size() <= split.tailLength);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::string dir;
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/qwk-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  // The fresh temporary directory becomes the process's working directory, so every relative file
  // name below lands there.
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) abort();
  dir = buf.data();
  setReportPauseMs(0);
  setConsoleSink([](std::string_view) {});
  return 0;
}

// Removing every file left by the previous input first keeps one input's indexes from being walked
// with the next input's message file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& name : filesHere()) unlink(name.c_str());
  // The raw input is decoded as a header before any file exists, so this check runs even on inputs
  // the generator rejects.
  decodeHeader(data, size);
  if (FILE* f = fopen("MESSAGES.DAT", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  // A halted run surfaces as RunStop; catching it lets a halt end the input normally, while any
  // failed check still traps.
  try {
    generateIndexes("MESSAGES.DAT", "JOHN SMITH", "$$$$");
    readThroughIndexes();
  } catch (const RunStop&) {
  }
  for (const std::string& name : filesHere()) unlink(name.c_str());
  return 0;
}
