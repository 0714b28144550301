// Arbitrary bytes as a message file with an index of the packet's own: the
// index generator's walk over damaged headers, the converters' reading of
// supplied index records with duplicates and overlaps, and the completion
// of a supplied index with the messages it leaves out.
//
// Input: byte 0 = n, then n 3-byte block numbers (little-endian) as the
// records of 001.NDX, then MESSAGES.DAT.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/files/dosfile.h"
#include "core/frame/console.h"
#include "core/frame/runframe.h"
#include "qwk/indexgenerator.h"
#include "qwk/messageclaims.h"
#include "qwk/messagereader.h"
#include "qwk/qwkindex.h"

namespace {

using namespace carrack;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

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

void writeBytes(const char* name, const uint8_t* data, size_t size) {
  if (FILE* f = fopen(name, "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
}

// Reads the messages of an index as the converters do: each message once,
// whatever the records repeat; never a body past the file or the limit.
void readOnce(QwkMessageReader& reader, const std::string& index, MessageClaims& claims) {
  ConferenceIndex records;
  if (!records.openFile(index)) return;
  int32_t block = 0;
  std::vector<uint8_t> body(65536);
  while (records.next(block)) {
    QwkMessageHeader h;
    if (claims.holds(block)) continue;
    if (reader.readHeader(block, kMaxBodyBlocks, h) != HeaderRead::kOk) continue;
    if (!claims.claim(block, int64_t(reader.bodyBlocks()) + 1)) continue;
    check(claims.holds(block));
    TailSplit split = splitForTail(reader.bodyBlocks());
    check(reader.readBody(body.data(), split.firstLength) <= split.firstLength);
    check(reader.readBodyText(split.tailLength).size() <= split.tailLength);
  }
}

bool isConferenceIndex(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".NDX") == 0 &&
         name.find_first_not_of("0123456789") == name.size() - 4;
}

// Every record of the conference indexes here.
std::set<int32_t> conferenceRecords() {
  std::set<int32_t> blocks;
  for (const std::string& name : filesHere()) {
    if (!isConferenceIndex(name)) continue;
    ConferenceIndex index;
    check(index.openFile(name));
    int32_t block = 0;
    while (index.next(block)) blocks.insert(block);
  }
  return blocks;
}

std::map<std::string, std::string> indexFiles() {
  std::map<std::string, std::string> files;
  for (const std::string& name : filesHere()) {
    if (!isConferenceIndex(name)) continue;
    std::string bytes;
    if (FILE* f = fopen(name.c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
      fclose(f);
    }
    files[name] = bytes;
  }
  return files;
}

void removeIndexes() {
  for (const std::string& name : filesHere()) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".NDX") == 0) unlink(name.c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/index-walk-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) abort();
  setReportPauseMs(0);
  setConsoleSink([](std::string_view) {});
  setStatusBarSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::string& name : filesHere()) unlink(name.c_str());
  if (size < 1) return 0;
  size_t records = data[0];
  if (size < 1 + records * 3) return 0;
  std::string ndx;
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* p = data + 1 + i * 3;
    QwkIndexRecord r;
    r.setBlockNumber(int32_t(p[0] | p[1] << 8 | p[2] << 16));
    ndx.append(reinterpret_cast<const char*>(r.data()), 5);
  }
  const uint8_t* messages = data + 1 + records * 3;
  size_t messagesSize = size - 1 - records * 3;
  writeBytes("MESSAGES.DAT", messages, messagesSize);
  try {
    // The packet's own index, read with repeats and overlaps.
    writeBytes("SUPPLIED.NDX", reinterpret_cast<const uint8_t*>(ndx.data()), ndx.size());
    QwkMessageReader reader;
    if (reader.open("MESSAGES.DAT")) {
      MessageClaims claims;
      readOnce(reader, "SUPPLIED.NDX", claims);
    }
    unlink("SUPPLIED.NDX");
    // The same index as the packet's 001.NDX, completed: every message the
    // generator finds is then listed by a conference index, every record
    // added is a whole one, and a second walk adds nothing.
    writeBytes("001.NDX", reinterpret_cast<const uint8_t*>(ndx.data()), ndx.size());
    completeIndexes("MESSAGES.DAT");
    const std::map<std::string, std::string> completed = indexFiles();
    for (const auto& [name, bytes] : completed) check(bytes.size() % 5 == 0);
    completeIndexes("MESSAGES.DAT");
    check(indexFiles() == completed);
    const std::set<int32_t> listed = conferenceRecords();
    removeIndexes();
    // The generated indexes: every record a header inside the file, each
    // file in ascending order.
    generateIndexes("MESSAGES.DAT", "JOHN SMITH", "$$$$");
    for (int32_t block : conferenceRecords()) check(listed.count(block) == 1);
    const int64_t fileBlocks = int64_t(messagesSize / 128);
    for (const std::string& name : filesHere()) {
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".NDX") != 0) continue;
      ConferenceIndex index;
      check(index.openFile(name));
      int32_t block = 0, previous = 1;
      while (index.next(block)) {
        check(block > previous && block <= fileBlocks);
        previous = block;
      }
    }
  } catch (const RunStop&) {
  }
  for (const std::string& name : filesHere()) unlink(name.c_str());
  return 0;
}
