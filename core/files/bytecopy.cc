// core/files: the room of files: the file layer with retries, record files, file helpers.
#include "core/files/bytecopy.h"

#include <errno.h>
#include <unistd.h>

namespace carrack {

// Each write continues where the last one stopped, so a 10-byte call taking 4 bytes and then 6
// ends with `written` at 10. An EINTR retries with nothing moved. A zero return is given ENOSPC so
// that callers still see an errno.
bool writeAllBytes(int fd, const void* bytes, size_t size, uint64_t* written) {
  const char* p = static_cast<const char*>(bytes);
  const char* const start = p;
  bool ok = true;
  while (size > 0) {
    ssize_t w = write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    p += w;
    size -= size_t(w);
  }
  if (written) *written = uint64_t(p - start);
  return ok;
}

bool copyFileBytes(int from, int to, uint64_t* copied) {
  char buffer[1 << 16];
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // Only chunks written whole add to the total, so the bytes that went out from a chunk whose
    // write failed partway are not counted in `copied`.
    if (!writeAllBytes(to, buffer, size_t(n))) {
      ok = false;
      break;
    }
    total += uint64_t(n);
  }
  if (copied) *copied = total;
  return ok;
}

}  // namespace carrack
