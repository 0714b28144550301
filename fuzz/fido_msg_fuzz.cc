// Arbitrary bytes as a stored message and as the high-water mark of its
// area: the header and text read into a bounded buffer, the date read back,
// the numbering of the area and the choice of messages to export.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/frame/runframe.h"
#include "fido/area.h"
#include "fido/exportselection.h"
#include "fido/fidodate.h"
#include "fido/highwater.h"
#include "fido/storedmessage.h"

namespace {

using namespace carrack;

// Traps on a failed condition so that the fuzzer reports it as a crash.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

void put(const char* name, const uint8_t* data, size_t size) {
  if (FILE* f = fopen(name, "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
}

// One buffer of kStoredTextLimit bytes, allocated on first use and shared by readOne and the
// export handler.
std::vector<uint8_t>& textBuffer() {
  static std::vector<uint8_t> buffer(kStoredTextLimit);
  return buffer;
}

void checkHeader(const StoredMessageHeader& h) {
  // The bounds are the field widths, 36, 36, 72 and 20, because a field with no NUL reads as its
  // whole width.
  check(h.fromUserName().size() <= 36);
  check(h.toUserName().size() <= 36);
  check(h.subject().size() <= 72);
  check(h.dateTime().size() <= 20);
  QwkDateTime when = qwkDateTimeOf(h.dateTime());
  check(when.date.size() <= 8 && when.time.size() <= 5);
  // Asks for each of the 16 bits only to exercise the lookup; the results are discarded.
  for (int bit = 0; bit < 16; ++bit) (void)h.hasAttribute(bit);
}

void readOne(size_t size) {
  int handle = dosOpen("area/2.MSG", kDosReadWrite);
  check(handle >= 0);
  StoredMessageHeader h;
  StoredMessageRead r = readStoredMessage(handle, h, textBuffer().data(), textBuffer().size());
  dosClose(handle);
  // Example: a 300-byte input gives a complete header and 110 text bytes, and a 150-byte input
  // gives neither.
  check(r.headerComplete == (size >= 190));
  check(r.textLength == (size > 190 ? std::min<size_t>(size - 190, kStoredTextLimit) : 0));
  checkHeader(h);
}

void exportArea(size_t size) {
  AreaRecord area = AreaRecord::fresh(0);
  area.setAreaPath("area/");
  ExportOptions options;
  // The input size picks the two flags, and sizes 0 to 5 already cover all four combinations.
  options.ignorePointers = size % 2 == 1;
  options.ignoreMark = size % 3 == 1;
  ExportHandlers handlers;
  handlers.exportMessage = [](ExportCandidate& c) {
    checkHeader(c.header);
    check(readStoredText(c.handle, textBuffer().data(), textBuffer().size()) <= kStoredTextLimit);
    return true;
  };
  ExportScan scan = chooseMessagesToExport(area, options, handlers);
  check(scan.highest >= scan.startingPoint);
  // Message files 1, 2 and 7 exist, no more than two may be candidates, and the exported and
  // mark-skipped ones must come from those.
  check(scan.candidates <= 2);
  check(scan.exported + scan.markedSkipped <= scan.candidates);
  // The scan must leave the area record at the highest number it saw.
  check(area.lastExported() == scan.highest);
  // 2.MSG and 7.msg exist, so the last message number is at least 2.
  check(lastMessageNumber("area/") >= 2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/fido-msg-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  // Each fuzzing process works in its own fresh temporary directory, which holds the area
  // directory.
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0 || mkdir("area", 0755) != 0) abort();
  // No pause and a console sink that drops all text keep reports from slowing or printing during
  // fuzzing.
  setReportPauseMs(0);
  setConsoleSink([](std::string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A lowercase 1.msg is not removed at the end of an iteration, so it is removed here before the
  // new files are written.
  unlink("area/1.msg");
  put("area/1.MSG", data, size);
  put("area/2.MSG", data, size);
  // 7.msg is cut to 200 bytes: a full 190-byte header and at most 10 text bytes.
  put("area/7.msg", data, size < 200 ? size : 200);
  try {
    readOne(size);
    exportArea(size);
  } catch (const RunStop&) {
    __builtin_trap();  // the area exists and is writable: nothing may stop the run
  }
  unlink("area/1.MSG");
  unlink("area/2.MSG");
  unlink("area/7.msg");
  return 0;
}
