// Arbitrary bytes as an ARJ archive: every member header and every byte of
// member data the reader and the decoder give back, with bounded sinks.
#include <cstdint>
#include <cstdio>
#include <string>

#include "programs/capstan/arjreader.h"
#include "programs/capstan/memberreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  std::string error;
  auto reader = carrack::capstan::openArjReader(file, error);
  if (reader) {
    carrack::capstan::MemberInfo info;
    for (int members = 0; members < 64 && reader->next(info); ++members) {
      size_t total = 0;
      reader->readData([&](const char*, size_t n) {
        total += n;
        return total < (size_t(1) << 24);  // a bomb stops here, not in memory
      });
    }
  }
  return 0;  // the reader took the file over and closed it
}
