// Arbitrary bytes as an archive handed to capstan x: format detection, every
// reader libarchive and capstan's ARJ reader have (ZIP, ARJ, LHA, tar, ...),
// member names, collisions and the unpacking limits. What lands in the
// destination is checked: regular files only, each within the limits.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "programs/capstan/outcome.h"
#include "programs/capstan/unpack.h"

namespace {

using namespace carrack::capstan;

constexpr uint64_t kMaxBytes = uint64_t(8) << 20;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// Removes what the destination holds; checks each entry on the way.
uint64_t emptyDestination() {
  uint64_t total = 0;
  DIR* d = opendir("out");
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    for (char c : name) check(static_cast<unsigned char>(c) >= 32 && c != 127);
    std::string path = "out/" + name;
    struct stat st;
    check(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    total += uint64_t(st.st_size);
    unlink(path.c_str());
  }
  closedir(d);
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/capstan-fuzz-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data()) || chdir(buf.data()) != 0) abort();
  mkdir("out", 0700);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (FILE* f = fopen("IN.ARC", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  UnpackRequest request;
  request.archive = "IN.ARC";
  request.destination = "out/";
  request.limits.bytes = kMaxBytes;
  request.limits.ratio = 1000;
  request.limits.members = 64;
  std::ostringstream out;
  Outcome o = unpackArchive(request, out);
  uint64_t total = emptyDestination();
  check(total <= kMaxBytes);
  // A refused archive leaves nothing behind.
  if (o.exitCode == kExitLimit) check(total == 0);
  check(out.str().find('\x1b') == std::string::npos);
  return 0;
}
