// core/files: the room of files: the file layer with retries, record files, file helpers.
#include "core/files/filehelpers.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/files/bytecopy.h"
#include "core/frame/console.h"
#include "core/host/dirsearch.h"
#include "core/host/hostpath.h"
#include "core/frame/runframe.h"
#include "core/text/text.h"

namespace carrack {

bool fileExists(std::string_view name) {
  if (name.empty()) return false;
  std::string dir, leaf;
  splitPattern(name, dir, leaf);
  if (leaf.empty()) return resolveExisting(name).has_value();
  bool found = false;
  forEachMatching(name, [&](const DirEntry&) {
    found = true;
    return false;
  });
  return found;
}

bool isRegularFile(std::string_view name) {
  auto path = resolveExisting(name);
  struct stat st;
  return path && lstat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint32_t fileSize(std::string_view name) {
  uint32_t size = 0;
  forEachMatching(name, [&](const DirEntry& e) {
    if (e.directory || e.hidden) return true;
    size = uint32_t(e.size);
    return false;
  });
  return size;
}

void deleteFile(std::string_view name) {
  std::string n(name);
  trimRight(n);
  if (n.empty()) return;
  if (auto p = resolveExisting(n)) unlink(p->c_str());
}

void deleteMatching(std::string_view pattern) {
  // Collect first: removing entries while the directory is read may skip some.
  for (const DirEntry& e : findMatching(pattern)) {
    if (!e.directory) unlink(e.path.c_str());
  }
}

bool renameFile(std::string_view oldName, std::string_view newName) {
  if (oldName.empty() || newName.empty()) {
    reportLine("Need 2 parameters to rename!");
    endRun(1);
  }
  auto from = resolveExisting(oldName);
  if (!from) return false;
  std::string to = resolveForCreate(newName);
  struct stat st;
  // DOS refused to rename onto an existing name; a case-only change of the
  // same file is still a rename.
  if (lstat(to.c_str(), &st) == 0) {
    struct stat fs;
    if (lstat(from->c_str(), &fs) != 0 || fs.st_ino != st.st_ino || fs.st_dev != st.st_dev) return false;
    to = hostPath(newName);
    if (to.find('/') == std::string::npos) {
      size_t slash = from->find_last_of('/');
      if (slash != std::string::npos) to = from->substr(0, slash + 1) + to;
    }
  }
  return rename(from->c_str(), to.c_str()) == 0;
}

void copyFile(std::string_view source, std::string_view target) {
  if (source == target) return;
  auto src = resolveExisting(source);
  int in = src ? open(src->c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (in < 0) {
    reportLine("Unable to open " + std::string(source));
    endRun(1);
  }
  std::string dst = resolveForCreate(target);
  int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    close(in);
    reportLine("Unable to open " + std::string(target));
    endRun(1);
  }
  // A source that cannot be read to its end fails the copy as a short
  // write does: a copy cut short would be taken for the whole.
  const bool copied = copyFileBytes(in, out);
  close(in);
  if (close(out) != 0 || !copied) {
    reportLine("Damned!!  Copy Failed!!");
    endRun(1);
  }
}

void makeBackup(std::string_view name) {
  std::string bak = stripExtension(name) + ".BAK";
  deleteFile(bak);
  auto from = resolveExisting(name);
  std::string to = resolveForCreate(bak);
  if (!from || rename(from->c_str(), to.c_str()) != 0) {
    int err = from ? errno : ENOENT;
    reportLine(std::string("Runtime error: ") + strerror(err) + " (" + std::string(name) + ")");
    endRun(dosErrorFor(err, name));
  }
}

bool nextFreeName(std::string& path) {
  static constexpr std::string_view kSequence = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 35 && !path.empty() && fileExists(path); ++i) {
    char& last = path.back();
    size_t p = kSequence.find(last);
    if (p == std::string_view::npos) {
      last = '1';
    } else if (p + 1 < kSequence.size()) {
      last = kSequence[p + 1];
    } else {
      break;  // "Z" has no successor: the caller overwrites it
    }
  }
  return !path.empty() && fileExists(path);
}

}  // namespace carrack
