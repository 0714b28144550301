#include "programs/capstan/memberreader.h"

#include <archive.h>
#include <archive_entry.h>
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "programs/capstan/arjreader.h"

namespace carrack::capstan {
namespace {

// Every format libarchive reads from the archive's own bytes. mtree is left
// out on purpose: it names files on this machine, and "unpacking" it would
// copy them. So are the filters that run outside programs.
void enableFormats(archive* a) {
  archive_read_support_format_7zip(a);
  archive_read_support_format_ar(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_cpio(a);
  archive_read_support_format_iso9660(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_warc(a);
  archive_read_support_format_xar(a);
  archive_read_support_format_zip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_compress(a);
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_lz4(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_zstd(a);
}

std::string errorText(archive* a) {
  const char* s = archive_error_string(a);
  return s && *s ? s : "unknown error";
}

class LibarchiveReader : public MemberReader {
 public:
  LibarchiveReader() : a_(archive_read_new()) {}
  ~LibarchiveReader() override { archive_read_free(a_); }

  bool open(const std::string& path) {
    enableFormats(a_);
    if (archive_read_open_filename(a_, path.c_str(), 65536) != ARCHIVE_OK) {
      error_ = errorText(a_);
      return false;
    }
    return true;
  }

  bool next(MemberInfo& info) override {
    if (!error_.empty()) return false;
    archive_entry* e = nullptr;
    int r = archive_read_next_header(a_, &e);
    if (r == ARCHIVE_EOF) return false;
    if (r < ARCHIVE_WARN) {
      error_ = errorText(a_);
      return false;
    }
    // The UTF-8 form first: with a UTF-8 locale it reads names the archive
    // flags as UTF-8 and converts those in a code page; the plain form is
    // the archive's own bytes when no conversion applies.
    const char* name = archive_entry_pathname_utf8(e);
    if (!name) name = archive_entry_pathname(e);
    info.path = name ? name : "";
    if (archive_entry_hardlink(e)) {
      info.kind = MemberKind::hardlink;
    } else {
      switch (archive_entry_filetype(e)) {
        case 0:
        case AE_IFREG:
          info.kind = MemberKind::file;
          break;
        case AE_IFDIR:
          info.kind = MemberKind::directory;
          break;
        case AE_IFLNK:
          info.kind = MemberKind::symlink;
          break;
        default:
          info.kind = MemberKind::special;
      }
    }
    info.size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    size_ = info.size;
    info.hasMtime = archive_entry_mtime_is_set(e);
    info.mtime = info.hasMtime ? archive_entry_mtime(e) : 0;
    return true;
  }

  bool readData(const DataSink& sink) override {
    if (!error_.empty()) return false;
    int64_t written = 0;
    for (;;) {
      const void* buf = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int r = archive_read_data_block(a_, &buf, &size, &offset);
      // A sparse member may end in a hole: its size says how long it is.
      if (r == ARCHIVE_EOF) return fillZeros(size_, written, sink);
      // A warning here is a checksum mismatch: the data is not to be trusted.
      if (r != ARCHIVE_OK) {
        error_ = errorText(a_);
        return false;
      }
      // Holes of sparse members come as gaps between the blocks.
      if (!fillZeros(offset, written, sink)) return false;
      if (size > 0 && !sink(static_cast<const char*>(buf), size)) return false;
      written += int64_t(size);
    }
  }

  const std::string& error() const override { return error_; }

 private:
  // Zeros from `written` up to `end`.
  static bool fillZeros(int64_t end, int64_t& written, const DataSink& sink) {
    static const char zeros[4096] = {};
    while (written < end) {
      size_t n = size_t(std::min<int64_t>(end - written, int64_t(sizeof zeros)));
      if (!sink(zeros, n)) return false;
      written += int64_t(n);
    }
    return true;
  }

  archive* a_;
  int64_t size_ = -1;
  std::string error_;
};

}  // namespace

std::unique_ptr<MemberReader> openMemberReader(const std::string& path, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = strerror(errno);
    return nullptr;
  }
  unsigned char head[2];
  size_t got = std::fread(head, 1, sizeof head, f);
  if (looksLikeArj(head, got)) {
    std::rewind(f);
    return openArjReader(f, error);
  }
  std::fclose(f);
  auto reader = std::make_unique<LibarchiveReader>();
  if (!reader->open(path)) {
    error = reader->error();
    return nullptr;
  }
  return reader;
}

}  // namespace carrack::capstan
