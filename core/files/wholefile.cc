// core/files: the room of files: the file layer with retries, record files, file helpers.
#include "core/files/wholefile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/host/hostpath.h"

namespace carrack {

WholeRead readWholeFile(std::string_view dosName, std::string& bytes, int& err) {
  bytes.clear();
  auto path = resolveExisting(dosName);
  if (!path) return WholeRead::missing;
  // Non-blocking, so that a FIFO under the name does not hang the reader.
  int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    err = errno;
    return WholeRead::failed;
  }
  struct stat st;
  int statResult = fstat(fd, &st);
  if (statResult != 0 || !S_ISREG(st.st_mode)) {
    err = statResult != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return WholeRead::failed;
  }
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      close(fd);
      return WholeRead::failed;
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  close(fd);
  return WholeRead::ok;
}

}  // namespace carrack
