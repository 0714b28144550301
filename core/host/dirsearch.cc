// core/host: the room of the operating system: paths found whatever their case, directory search, clock.
#include "core/host/dirsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include "core/host/hostpath.h"
#include "core/host/wildcard.h"

namespace carrack {

// Converts to host form before splitting, so "AREA\*.NDX" gives dir "AREA/" and leaf "*.NDX"; a
// pattern ending in a slash leaves the leaf empty.
void splitPattern(std::string_view dosPattern, std::string& dir, std::string& leaf) {
  std::string p = hostPath(dosPattern);
  size_t slash = p.find_last_of('/');
  if (slash == std::string::npos) {
    dir.clear();
    leaf = p;
  } else {
    dir = p.substr(0, slash + 1);
    leaf = p.substr(slash + 1);
  }
}

bool forEachMatching(std::string_view dosPattern, const std::function<bool(const DirEntry&)>& visit) {
  std::string dir, leaf;
  splitPattern(dosPattern, dir, leaf);
  // An empty leaf cannot name anything, so it is reported as a failed search rather than an empty
  // one.
  if (leaf.empty()) return false;
  std::string realDir;
  if (!dir.empty()) {
    auto r = resolveExisting(dir);
    if (!r) return false;
    realDir = *r;
    // Entry paths are built by plain concatenation below, so the resolved directory must end in
    // '/'.
    if (realDir.back() != '/') realDir += '/';
  }
  DIR* d = opendir(realDir.empty() ? "." : realDir.c_str());
  if (!d) return false;
  // Closed on every way out: a visitor may end the run.
  struct Closer {
    DIR* dir;
    ~Closer() { closedir(dir); }
  } closer{d};
  bool wild = hasWildcards(leaf);
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!dosWildcardMatch(leaf, name)) continue;
    DirEntry entry;
    entry.name = e->d_name;
    entry.path = realDir + entry.name;
    entry.hidden = name[0] == '.';
    entry.inode = uint64_t(e->d_ino);
    struct stat st;
    // Some file systems leave d_type as DT_UNKNOWN, and only then is lstat paid for to learn
    // whether the entry is a link.
    if (e->d_type == DT_LNK) {
      entry.link = true;
    } else if (e->d_type == DT_UNKNOWN && lstat(entry.path.c_str(), &st) == 0) {
      entry.link = S_ISLNK(st.st_mode);
    }
    // stat follows links, so a link to a directory is reported as a directory; a dangling link
    // fails stat but passes lstat and is still reported, with directory, regular and size left at
    // their defaults.
    if (stat(entry.path.c_str(), &st) == 0) {
      entry.directory = S_ISDIR(st.st_mode);
      entry.regular = S_ISREG(st.st_mode);
      entry.size = uint64_t(st.st_size);
    } else if (lstat(entry.path.c_str(), &st) != 0) {
      continue;  // vanished meanwhile
    }
    if (!visit(entry)) break;
    // A pattern without wildcards is done once the exact spelling is seen; case variants read
    // before it have already been visited.
    if (!wild && entry.name == leaf) break;
  }
  // True also when nothing matched; false only for a missing or unreadable directory.
  return true;
}

std::vector<DirEntry> findMatching(std::string_view dosPattern) {
  std::vector<DirEntry> out;
  forEachMatching(dosPattern, [&](const DirEntry& e) {
    out.push_back(e);
    return true;
  });
  return out;
}

}  // namespace carrack
