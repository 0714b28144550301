// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/programsearch.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace carrack {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ownDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string self(buffer, size_t(n));
  return self.substr(0, self.rfind('/') + 1);
}

std::optional<std::string> findProgram(const std::string& name, std::string_view searchPath) {
  if (name.empty()) return std::nullopt;
  std::string own = ownDirectory();
  if (!own.empty() && isExecutableFile(own + name)) return own + name;
  std::string_view rest = searchPath;
  while (true) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty entry means the current directory, as for the shell.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::string> siblingProgram(const std::string& name) {
  const char* path = getenv("PATH");
  return findProgram(name, path ? path : "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace carrack
