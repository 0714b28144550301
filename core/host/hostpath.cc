// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/hostpath.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <strings.h>

#include <vector>

namespace carrack {
namespace {

// lstat, so a dangling link counts as existing and is not case-searched.
bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

bool isDirectory(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Finds `name` in directory `dir` ignoring case; empty when absent.
std::optional<std::string> findInDirectory(const std::string& dir, const std::string& name) {
  // The exact spelling is probed first; only when it is absent is the directory scanned, and the
  // first ASCII case-insensitive match in readdir order wins.
  std::string probe = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
  if (exists(probe)) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Splits into components; `absolute` set for a leading '/'.
std::vector<std::string> components(const std::string& p, bool& absolute) {
  std::vector<std::string> out;
  absolute = !p.empty() && p[0] == '/';
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    // Empty components are dropped: "a//b/" gives {"a", "b"}.
    if (j > i) out.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Resolves all components but the last `keep` ones; returns the resolved
// prefix or nothing when a component is missing.
std::optional<std::string> resolvePrefix(const std::vector<std::string>& parts, size_t upto,
                                         bool absolute) {
  std::string cur = absolute ? "/" : "";
  for (size_t i = 0; i < upto; ++i) {
    const std::string& part = parts[i];
    // "." and ".." are kept as written; no directory holds them under another case.
    if (part == "." || part == "..") {
      cur = join(cur, part);
      continue;
    }
    // Each component is looked up under the spelling already resolved: "WORK/SUB" becomes "Work",
    // then "Work/Sub".
    auto found = findInDirectory(cur, part);
    if (!found) return std::nullopt;
    cur = join(cur, *found);
  }
  return cur;
}

}  // namespace

std::string hostPath(std::string_view dosPath) {
  std::string p(dosPath);
  // Only a letter and colon in the first two characters count as a drive; "C:\BBS" becomes "\BBS",
  // then "/BBS".
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
    p.erase(0, 2);
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

std::optional<std::string> resolveExisting(std::string_view dosPath) {
  std::string p = hostPath(dosPath);
  if (p.empty()) return std::nullopt;
  // The exact path is returned unchanged, trailing slash included.
  if (exists(p)) return p;
  bool absolute;
  auto parts = components(p, absolute);
  // A path of slashes only, such as "///", resolves to the root.
  if (parts.empty()) return absolute ? std::optional<std::string>("/") : std::nullopt;
  auto r = resolvePrefix(parts, parts.size(), absolute);
  // components() dropped the trailing slash, so it is put back to keep the caller's form.
  if (r && p.back() == '/') *r += "/";
  return r;
}

std::string resolveForCreate(std::string_view dosPath) {
  std::string p = hostPath(dosPath);
  if (p.empty() || exists(p)) return p;
  bool absolute;
  auto parts = components(p, absolute);
  if (parts.empty()) return p;
  auto dir = resolvePrefix(parts, parts.size() - 1, absolute);
  // A missing directory leaves the host form as given, so the create fails there.
  if (!dir) return p;
  auto found = findInDirectory(*dir, parts.back());
  // "work/sub/MESSAGES.DAT" becomes "Work/Sub/messages.dat" when that file exists.
  return join(*dir, found ? *found : parts.back());
}

DirectoryNames::DirectoryNames(std::string hostDir) : dir_(std::move(hostDir)) {
  // A trailing slash lets pathFor join by concatenation; an empty dir_ stays empty and names stay
  // relative.
  if (!dir_.empty() && dir_.back() != '/') dir_ += '/';
}

std::string DirectoryNames::pathFor(std::string_view name) {
  std::string exact = dir_ + std::string(name);
  if (exists(exact)) return exact;
  auto fold = [](std::string_view n) {
    std::string out(n);
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    return out;
  };
  // The directory is read once, on the first miss; if it cannot be opened the map stays empty and
  // names come back as given.
  if (!loaded_) {
    loaded_ = true;
    if (DIR* d = opendir(dir_.empty() ? "." : dir_.c_str())) {
      while (dirent* e = readdir(d)) names_.emplace(fold(e->d_name), e->d_name);
      closedir(d);
    }
  }
  auto it = names_.find(fold(name));
  if (it != names_.end()) return dir_ + it->second;
  // A name made after the directory was read is found next time.
  names_.emplace(fold(name), std::string(name));
  return exact;
}

int dosErrorFor(int err, std::string_view dosPath) {
  switch (err) {
    case ENOENT: {
      std::string p = hostPath(dosPath);
      size_t slash = p.find_last_of('/');
      if (slash == std::string::npos) return 2;
      // "/x" has "/" as its directory. File not found (2) when the parent is an existing
      // directory, else path not found (3): "missing.txt" gives 2, "nodir/missing.txt" gives 3.
      std::string dir = slash == 0 ? "/" : p.substr(0, slash);
      auto resolved = resolveExisting(dir);
      return (resolved && isDirectory(*resolved)) ? 2 : 3;
    }
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    default:
      // Everything else, EEXIST included, passes through as its errno.
      return err;
  }
}

}  // namespace carrack
