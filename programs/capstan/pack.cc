/*
 * Writes an archive in the requested format from host files, carrying over the members of an
 * existing archive at that path. packArchive resolves the archive, has collect gather the files
 * into NewMembers keyed by case-folded stored name, then writes through an ArchiveWriter into a
 * ReplacementFile. The order is fixed: the old members are copied first (keepOldMembers marks the
 * new files that replace one), then addMember writes each new file. Commit is reached only after
 * every step and archive_write_close succeed, so an early return never places the new file.
 */
#include "programs/capstan/pack.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <unordered_map>

#include "core/host/dirsearch.h"
#include "core/host/hostpath.h"
#include "core/host/wildcard.h"
#include "programs/capstan/memberreader.h"
#include "programs/capstan/membername.h"
#include "programs/capstan/replacefile.h"

namespace carrack::capstan {
namespace {

struct PackFormat {
  const char* name;
  int format;
  int filter;
};

// The order of this table is the order packFormatNames lists. "tgz" and "tar.gz" map to the same
// pair, and findFormat compares names case-blind, so "TAR.GZ" is accepted.
constexpr PackFormat kFormats[] = {
    {"zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE},
    {"7zip", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE},
    {"tar", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE},
    {"ustar", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_NONE},
    {"pax", ARCHIVE_FORMAT_TAR_PAX_INTERCHANGE, ARCHIVE_FILTER_NONE},
    {"gnutar", ARCHIVE_FORMAT_TAR_GNUTAR, ARCHIVE_FILTER_NONE},
    {"cpio", ARCHIVE_FORMAT_CPIO_SVR4_NOCRC, ARCHIVE_FILTER_NONE},
    {"tgz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP},
    {"tar.gz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP},
    {"tar.bz2", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_BZIP2},
    {"tar.xz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_XZ},
};

const PackFormat* findFormat(std::string_view name) {
  std::string folded = foldName(name);
  for (const PackFormat& f : kFormats) {
    if (foldName(f.name) == folded) return &f;
  }
  return nullptr;
}

void say(std::ostream& out, const std::string& line) { out << line << '\n' << std::flush; }

struct NewMember {
  std::string name;  // stored name
  std::string path;  // host path of the file
  bool replaces = false;
};

// The files to add, one per stored name (a later file of the same name wins).
class NewMembers {
 public:
  void add(const std::string& name, const std::string& path) {
    // `index_` maps the folded name to its position in `list_`. A repeat overwrites in place,
    // keeping the first position but the later spelling and path: adding "a.txt" from x/ and then
    // "A.TXT" from y/ leaves one entry, "A.TXT" from y/.
    auto [it, fresh] = index_.emplace(foldName(name), list_.size());
    if (fresh) {
      list_.push_back({name, path});
    } else {
      list_[it->second] = {name, path};
    }
  }
  // The pointer is into `list_`, so it is invalidated by an add that grows the vector.
  NewMember* find(const std::string& name) {
    auto it = index_.find(foldName(name));
    return it == index_.end() ? nullptr : &list_[it->second];
  }
  std::vector<NewMember>& list() { return list_; }

 private:
  std::vector<NewMember> list_;
  std::unordered_map<std::string, size_t> index_;
};

struct ArchiveWriter {
  // The destructor frees the handle, so every early return in packArchive releases it.
  archive* a = archive_write_new();
  ~ArchiveWriter() { archive_write_free(a); }
  std::string error() const {
    const char* s = archive_error_string(a);
    return s && *s ? s : "write failed";
  }
};

// Equal device and inode mean the same file, even under another name or through a link.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Collects the files named by the arguments.
Outcome collect(const std::vector<std::string>& args, const struct stat* archiveStat,
                NewMembers& members) {
  for (const std::string& arg : args) {
    std::string dir, leaf;
    splitPattern(arg, dir, leaf);
    if (leaf.empty()) return failure(kExitFile, "No file name in " + arg);
    if (hasWildcards(leaf)) {
      forEachMatching(arg, [&](const DirEntry& e) {
        struct stat st;
        // Wildcard matches quietly skip directories, hidden entries, non-regular files and the
        // archive itself, while a literal name that fails the same tests is an error.
        if (e.directory || e.hidden || stat(e.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
          return true;
        }
        // Stored under the entry's name alone, so members carry no directory part.
        if (!archiveStat || !sameFile(st, *archiveStat)) members.add(e.name, e.path);
        return true;
      });
      continue;
    }
    auto found = resolveExisting(arg);
    struct stat st;
    if (!found || stat(found->c_str(), &st) != 0) return failure(kExitFile, "File not found: " + arg);
    if (!S_ISREG(st.st_mode)) return failure(kExitFile, "Not a regular file: " + arg);
    if (archiveStat && sameFile(st, *archiveStat)) {
      return failure(kExitFile, "Cannot add the archive to itself: " + arg);
    }
    members.add(leaf, *found);
  }
  // A wildcard that matches nothing is an error only when no argument yielded a file.
  if (members.list().empty()) return failure(kExitFile, "No files to add");
  return {};
}

// Copies the members of the old archive that are not being replaced.
Outcome keepOldMembers(const std::string& archiveName, const std::string& path, NewMembers& members,
                       ArchiveWriter& w, std::ostream& out) {
  std::string error;
  auto reader = openMemberReader(path, error);
  if (!reader) return failure(kExitArchive, "Cannot read archive " + archiveName + ": " + error);
  MemberInfo info;
  while (reader->next(info)) {
    // Old directories are dropped silently; links and special members are dropped with a message.
    if (info.kind == MemberKind::directory) continue;  // members are stored without directories
    if (info.kind != MemberKind::file) {
      say(out, "Dropping " + info.path + ": not a regular file");
      continue;
    }
    // The match is case-blind: an old "readme.txt" is skipped here, and the new "README.TXT" is
    // written later and reported as "Replacing".
    if (NewMember* m = members.find(info.path)) {
      m->replaces = true;
      continue;
    }
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(),
                                                                   archive_entry_free);
    archive_entry_set_pathname(e.get(), info.path.c_str());
    archive_entry_set_filetype(e.get(), AE_IFREG);
    // The reader gives no mode, so kept members get 0644.
    archive_entry_set_perm(e.get(), 0644);
    // An unknown size (-1) is left unset in the header.
    if (info.size >= 0) archive_entry_set_size(e.get(), info.size);
    if (info.hasMtime) archive_entry_set_mtime(e.get(), info.mtime, 0);
    if (archive_write_header(w.a, e.get()) < ARCHIVE_WARN) {
      return failure(kExitFile, "Cannot write archive " + archiveName + ": " + w.error());
    }
    bool ok = reader->readData([&](const char* data, size_t size) {
      // A short write stops the reading with `error()` still empty, which is how the branch below
      // tells a write failure (kExitFile) from damaged data (kExitArchive).
      return archive_write_data(w.a, data, size) == la_ssize_t(size);
    });
    if (!ok) {
      if (!reader->error().empty()) {
        return failure(kExitArchive,
                       "Damaged archive " + archiveName + ": " + info.path + ": " + reader->error());
      }
      return failure(kExitFile, "Cannot write archive " + archiveName + ": " + w.error());
    }
    if (archive_write_finish_entry(w.a) < ARCHIVE_WARN) {
      return failure(kExitFile, "Cannot write archive " + archiveName + ": " + w.error());
    }
  }
  // next() returned false; a non-empty error means damage rather than the end of the archive.
  if (!reader->error().empty()) {
    return failure(kExitArchive, "Damaged archive " + archiveName + ": " + reader->error());
  }
  return {};
}

Outcome addMember(const std::string& archiveName, const NewMember& m, ArchiveWriter& w) {
  int fd = open(m.path.c_str(), O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::string why = strerror(errno);
    if (fd >= 0) close(fd);
    return failure(kExitFile, "Cannot read " + m.path + ": " + why);
  }
  std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(),
                                                                 archive_entry_free);
  archive_entry_set_pathname(e.get(), m.name.c_str());
  archive_entry_set_filetype(e.get(), AE_IFREG);
  // Only the permission bits are stored; set-id and sticky bits are not.
  archive_entry_set_perm(e.get(), st.st_mode & 0777);
  // The header takes the size fstat gave, so the loop writes exactly that many bytes: growth after
  // fstat is not stored, and a file that shrinks is an error.
  archive_entry_set_size(e.get(), st.st_size);
  archive_entry_set_mtime(e.get(), st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  Outcome result;
  if (archive_write_header(w.a, e.get()) < ARCHIVE_WARN) {
    result = failure(kExitFile, "Cannot write archive " + archiveName + ": " + w.error());
  } else {
    static char buf[65536];
    off_t left = st.st_size;
    while (left > 0) {
      ssize_t n = read(fd, buf, size_t(std::min<off_t>(left, off_t(sizeof buf))));
      // A read interrupted by a signal is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = failure(kExitFile, "Cannot read " + m.path + ": " + strerror(errno));
        break;
      }
      if (n == 0) {
        result = failure(kExitFile, m.path + " shrank while it was packed");
        break;
      }
      if (archive_write_data(w.a, buf, size_t(n)) != n) {
        result = failure(kExitFile, "Cannot write archive " + archiveName + ": " + w.error());
        break;
      }
      left -= n;
    }
    if (result.exitCode == kExitOk && archive_write_finish_entry(w.a) < ARCHIVE_WARN) {
      result = failure(kExitFile, "Cannot write archive " + archiveName + ": " + w.error());
    }
  }
  // Reached on every path once open succeeded.
  close(fd);
  return result;
}

}  // namespace

bool isPackFormat(std::string_view name) { return findFormat(name) != nullptr; }

std::string packFormatNames() {
  std::string out;
  for (const PackFormat& f : kFormats) {
    if (!out.empty()) out += ' ';
    out += f.name;
  }
  return out;
}

Outcome packArchive(const PackRequest& request, std::ostream& out) {
  const PackFormat* format = findFormat(request.format);
  if (!format) return failure(kExitUsage, "Unknown archive format: " + request.format);

  std::optional<std::string> existing = resolveExisting(request.archive);
  struct stat archiveStat;
  // `haveOld` needs both the resolved name and a successful stat; a directory of that name is
  // refused.
  bool haveOld = existing && stat(existing->c_str(), &archiveStat) == 0;
  if (haveOld && !S_ISREG(archiveStat.st_mode)) {
    return failure(kExitArchive, "Not an archive: " + request.archive);
  }
  std::string target = haveOld ? *existing : resolveForCreate(request.archive);

  NewMembers members;
  // The archive's stat is passed only when it exists, so collect can keep the archive out of
  // itself.
  Outcome collected = collect(request.files, haveOld ? &archiveStat : nullptr, members);
  if (collected.exitCode != kExitOk) return collected;

  size_t slash = target.find_last_of('/');
  // The replacement is created in the target's directory: "dir/a.zip" gives "dir/", and "a.zip"
  // gives "".
  std::string targetDir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  ReplacementFile file;
  std::string error;
  if (!file.create(targetDir, error)) {
    return failure(kExitFile, "Cannot create archive " + request.archive + ": " + error);
  }
  ArchiveWriter w;
  // A filter is added only for the tar.gz, tar.bz2 and tar.xz entries; `||` stops at the first
  // failing step.
  if (archive_write_set_format(w.a, format->format) != ARCHIVE_OK ||
      (format->filter != ARCHIVE_FILTER_NONE &&
       archive_write_add_filter(w.a, format->filter) != ARCHIVE_OK) ||
      archive_write_open_fd(w.a, file.fd()) != ARCHIVE_OK) {
    return failure(kExitFile, "Cannot create archive " + request.archive + ": " + w.error());
  }
  // Kept members therefore come before the added ones, and the `replaces` flags are set before the
  // messages below use them.
  if (haveOld) {
    Outcome kept = keepOldMembers(request.archive, *existing, members, w, out);
    if (kept.exitCode != kExitOk) return kept;
  }
  for (const NewMember& m : members.list()) {
    say(out, (m.replaces ? "Replacing " : "Adding ") + m.name);
    Outcome added = addMember(request.archive, m, w);
    if (added.exitCode != kExitOk) return added;
  }
  // Closing writes out the remaining data and the archive's end; a failure here returns before
  // commit.
  if (archive_write_close(w.a) != ARCHIVE_OK) {
    return failure(kExitFile, "Cannot write archive " + request.archive + ": " + w.error());
  }
  // An existing archive keeps its mode, including set-id and sticky bits (07777); a new one gets
  // newFileMode().
  mode_t mode = haveOld ? (archiveStat.st_mode & 07777) : newFileMode();
  if (!file.commit(target, mode, nullptr, error)) {
    return failure(kExitFile, "Cannot write archive " + request.archive + ": " + error);
  }
  return {};
}

}  // namespace carrack::capstan
