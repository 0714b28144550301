#include "programs/capstan/unpack.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_map>
#include <unordered_set>

#include "core/host/hostpath.h"
#include "core/text/text.h"
#include "programs/capstan/memberreader.h"
#include "core/text/text.h"
#include "programs/capstan/membername.h"
#include "programs/capstan/replacefile.h"

namespace carrack::capstan {
namespace {

void say(std::ostream& out, const std::string& line) { out << escapeControls(line) << '\n' << std::flush; }

std::string withoutTrailingSeparators(std::string p) {
  while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  return p;
}

// The host path of the destination directory, created when it is missing.
Outcome prepareDestination(const std::string& dosDir, std::string& hostDir) {
  std::string bare = withoutTrailingSeparators(dosDir);
  struct stat st;
  if (auto found = resolveExisting(bare)) {
    if (stat(found->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return failure(kExitFile, "Destination is not a directory: " + dosDir);
    }
    hostDir = *found;
    return {};
  }
  std::string created = resolveForCreate(bare);
  if (mkdir(created.c_str(), 0777) != 0) {
    return failure(kExitFile, "Cannot create directory " + dosDir + ": " + strerror(errno));
  }
  hostDir = created;
  return {};
}

// The files of the destination by upper-cased name, first match in
// directory order, so each member finds its file in constant time.
class DestinationNames {
 public:
  explicit DestinationNames(std::string dir) : dir_(std::move(dir)) {}

  // Where a member called `name` goes: the existing entry when one matches
  // (the exact spelling first), otherwise `name` itself.
  std::string target(const std::string& name) {
    std::string exact = join(name);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) return exact;
    load();
    auto it = names_.find(foldName(name));
    if (it != names_.end()) return join(it->second);
    names_.emplace(foldName(name), name);
    return exact;
  }

  // The name a member is kept under: `name`, unless a member unpacked before
  // in this run has it in any case; then the first numbered name free in
  // the directory and in the run.
  std::string claim(const std::string& name) {
    std::string chosen = name;
    for (unsigned n = 1; taken_.count(foldName(chosen)) || (n > 1 && exists(chosen)); ++n) {
      chosen = numberedName(name, n);
    }
    taken_.insert(foldName(chosen));
    return chosen;
  }

  // Forgets a name claimed by a member that did not get its file.
  void release(const std::string& name) { taken_.erase(foldName(name)); }

 private:
  std::string join(const std::string& name) const {
    if (dir_.empty()) return name;
    return dir_.back() == '/' ? dir_ + name : dir_ + "/" + name;
  }
  bool exists(const std::string& name) {
    struct stat st;
    if (lstat(join(name).c_str(), &st) == 0) return true;
    load();
    return names_.count(foldName(name)) != 0;
  }
  void load() {
    if (loaded_) return;
    loaded_ = true;
    DIR* d = opendir(dir_.empty() ? "." : dir_.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) names_.emplace(foldName(e->d_name), e->d_name);
    closedir(d);
  }

  std::string dir_;
  std::unordered_map<std::string, std::string> names_;
  std::unordered_set<std::string> taken_;
  bool loaded_ = false;
};

// True when some pattern selects the member; marks each one that does.
bool selected(const std::vector<std::string>& patterns, const std::string& path,
              std::vector<bool>& used) {
  if (patterns.empty()) return true;
  bool any = false;
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (memberMatches(patterns[i], path)) {
      used[i] = true;
      any = true;
    }
  }
  return any;
}

}  // namespace

Outcome unpackArchive(const UnpackRequest& request, std::ostream& out) {
  auto archivePath = resolveExisting(request.archive);
  struct stat st;
  if (!archivePath || stat(archivePath->c_str(), &st) != 0) {
    return failure(kExitArchive, "Archive not found: " + request.archive);
  }
  if (!S_ISREG(st.st_mode)) return failure(kExitArchive, "Not an archive: " + request.archive);
  const uint64_t archiveSize = uint64_t(st.st_size);

  std::string destDir;
  if (!request.destination.empty()) {
    Outcome prepared = prepareDestination(request.destination, destDir);
    if (prepared.exitCode != kExitOk) return prepared;
  }
  std::string shownDir = request.destination.empty() ? "the current directory" : request.destination;

  std::string error;
  auto reader = openMemberReader(*archivePath, error);
  if (!reader) return failure(kExitArchive, "Cannot read archive " + request.archive + ": " + error);

  const UnpackLimits& limits = request.limits;
  DestinationNames names(destDir);
  std::vector<bool> used(request.patterns.size());
  // Files this run made (not those it replaced): a refused archive takes
  // them away again, so that nothing of it is left to be taken for a packet.
  std::vector<std::string> made;
  auto refuse = [&](const std::string& why) {
    for (const std::string& path : made) unlink(path.c_str());
    return failure(kExitLimit, "Archive refused: " + request.archive + " " + why);
  };
  uint64_t total = 0;
  uint32_t members = 0;
  std::string pastLimit;
  // True while the bytes unpacked so far stay within the limits.
  auto withinLimits = [&](uint64_t more) {
    total += more;
    if (limits.bytes > 0 && total > limits.bytes) {
      pastLimit = "unpacks to more than " + std::to_string(limits.bytes >> 20) + " MB";
    } else if (limits.ratio > 0 && total > limits.ratioFrom && total / limits.ratio > archiveSize) {
      pastLimit = "unpacks to more than " + std::to_string(limits.ratio) + " times its size";
    }
    return pastLimit.empty();
  };
  int refused = 0;
  MemberInfo info;
  while (reader->next(info)) {
    if (limits.members > 0 && ++members > limits.members) {
      return refuse("holds more than " + std::to_string(limits.members) + " members");
    }
    if (!selected(request.patterns, info.path, used)) continue;
    switch (info.kind) {
      case MemberKind::directory:
        continue;  // members are unpacked without their directories
      case MemberKind::symlink:
      case MemberKind::hardlink:
        say(out, "Skipping " + info.path + ": links are not unpacked");
        ++refused;
        continue;
      case MemberKind::special:
        say(out, "Skipping " + info.path + ": not a regular file");
        ++refused;
        continue;
      case MemberKind::file:
        break;
    }
    SafeName safe = safeMemberName(info.path);
    if (safe.name.empty()) {
      say(out, "Skipping " + info.path + ": no usable file name");
      ++refused;
      continue;
    }
    // A size told beforehand is refused before any byte is written.
    if (info.size > 0 && limits.bytes > 0 && total + uint64_t(info.size) > limits.bytes) {
      withinLimits(uint64_t(info.size));
      return refuse(pastLimit);
    }
    std::string name = names.claim(safe.name);
    say(out, "Extracting " + safe.name + (name != safe.name ? " as " + name + " (another member has that name)" : "") +
                 (safe.unsafePath ? " (unsafe path " + info.path + " ignored)" : ""));
    ReplacementFile file;
    if (!file.create(destDir, error)) {
      return failure(kExitFile, "Cannot write in " + shownDir + ": " + error);
    }
    bool read = reader->readData([&](const char* data, size_t size) {
      return withinLimits(size) && file.write(data, size);
    });
    if (!pastLimit.empty()) return refuse(pastLimit);
    if (!read) {
      if (!reader->error().empty()) {
        return failure(kExitArchive, "Damaged archive " + request.archive + ": " + info.path + ": " +
                                         reader->error());
      }
      return failure(kExitFile, "Cannot write " + name + ": " + file.error());
    }
    std::string target = names.target(name);
    struct stat there;
    bool replacing = lstat(target.c_str(), &there) == 0;
    if (!file.commit(target, newFileMode(), info.hasMtime ? &info.mtime : nullptr, error)) {
      return failure(kExitFile, "Cannot write " + name + ": " + error);
    }
    if (!replacing) made.push_back(target);
  }
  if (!reader->error().empty()) {
    return failure(kExitArchive, "Damaged archive " + request.archive + ": " + reader->error());
  }
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) say(out, "No member matches " + request.patterns[i]);
  }
  if (refused > 0) {
    return failure(kExitRefused, std::to_string(refused) +
                                     (refused == 1 ? " member was" : " members were") +
                                     " refused in " + request.archive);
  }
  return {};
}

}  // namespace carrack::capstan
