/*
 * Handles stored message files. The header type maps fixed-width texts and 16-bit fields onto 190
 * raw bytes, and the functions here read a header and its text through the DOS file layer or put
 * the import mark into a header. readStoredMessage reads the header and then the text on the same
 * handle, so the text starts right after byte 190. openStoredMessage and markStoredMessage call
 * POSIX directly and refuse links and anything but a regular file. markStoredMessage also checks
 * the inode recorded at opening.
 */
#include "fido/storedmessage.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/files/dosfile.h"

namespace carrack {

std::string_view attributeName(int bit) {
  static constexpr std::string_view kNames[16] = {
      "Private",          "Crash",         "Received",
      "Sent",             "File attached", "In transit",
      "Orphan",           "Kill after sent", "Local",
      "Hold for pickup",  "<not used>",    "File request",
      "Return receipt requested", "Is a return receipt", "Audit trail requested",
      "File update request"};
  // Bits outside 0..15 get an empty view instead of an index past the table.
  if (bit < 0 || bit > 15) return {};
  return kNames[bit];
}

std::string StoredMessageHeader::fixedText(size_t off, size_t width) const {
  const uint8_t* field = &bytes[off];
  const void* nul = memchr(field, 0, width);
  // A field with no NUL is taken whole; a 36-byte name returns all 36 bytes with no terminator.
  size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - field) : width;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void StoredMessageHeader::setFixedText(size_t off, size_t width, std::string_view v) {
  size_t nul = v.find('\0');
  if (nul != std::string_view::npos) v = v.substr(0, nul);
  // Keeps room for a NUL: a 40-character name in a 36-byte field keeps 35, and the last byte is 0.
  if (v.size() > width - 1) v = v.substr(0, width - 1);
  // Every byte of the field is rewritten, so no tail of an older, longer value survives.
  for (size_t i = 0; i < width; ++i) bytes[off + i] = i < v.size() ? uint8_t(v[i]) : 0;
}

bool StoredMessageHeader::hasImportMark() const {
  return memcmp(&bytes[kImportMarkAt], kImportMark.data(), kImportMark.size()) == 0;
}

bool readStoredHeader(int handle, StoredMessageHeader& header) {
  header.bytes.fill(0);
  size_t got = 0;
  // dosRead may return fewer bytes than asked, so this loops until all 190 arrive or a read gives
  // nothing.
  while (got < StoredMessageHeader::kSize) {
    int r = dosRead(handle, header.data() + got, uint16_t(StoredMessageHeader::kSize - got));
    if (r <= 0) break;
    got += size_t(r);
  }
  return got == StoredMessageHeader::kSize;
}

size_t readStoredText(int handle, uint8_t* buffer, size_t capacity, uint64_t fileSize) {
  if (capacity > kStoredTextLimit) capacity = kStoredTextLimit;
  // The text ends where the file did when it was opened.
  if (fileSize > StoredMessageHeader::kSize && fileSize - StoredMessageHeader::kSize < capacity) {
    capacity = size_t(fileSize - StoredMessageHeader::kSize);
  }
  size_t got = 0;
  while (got < capacity) {
    // capacity is at most 65520 here, so the uint16_t cast holds.
    int r = dosRead(handle, buffer + got, uint16_t(capacity - got));
    if (r <= 0) break;
    got += size_t(r);
  }
  return got;
}

StoredMessageRead readStoredMessage(int handle, StoredMessageHeader& header, uint8_t* buffer,
                                    size_t capacity) {
  StoredMessageRead result;
  result.headerComplete = readStoredHeader(handle, header);
  // A file that ends inside its header has no text.
  if (result.headerComplete) result.textLength = readStoredText(handle, buffer, capacity);
  return result;
}

int openStoredMessage(const std::string& foundPath, OpenedFile* opened) {
  // O_NONBLOCK keeps open from waiting on a FIFO that carries a message name; the fstat check
  // below then rejects it.
  int fd = open(foundPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (opened) *opened = {uint64_t(st.st_ino), uint64_t(st.st_size)};
  return fd;
}

bool markStoredMessage(const std::string& foundPath, uint64_t inode) {
  int fd = open(foundPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // A different inode means the file at the path was replaced after opening, so it is left alone
  // and ESTALE is reported.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_ino) == inode;
  if (!ok) errno = ESTALE;
  StoredMessageHeader header;
  if (ok) {
    ssize_t got = pread(fd, header.data(), StoredMessageHeader::kSize, 0);
    ok = got >= 0;
  }
  if (ok) {
    header.setImportMark();
    ok = pwrite(fd, header.data(), StoredMessageHeader::kSize, 0) == ssize_t(StoredMessageHeader::kSize);
    // A short pwrite that set no errno gets ENOSPC, so the caller always sees a cause.
    if (!ok && errno == 0) errno = ENOSPC;
  }
  // errno is saved around close so that close cannot overwrite the cause of a failure.
  int err = errno;
  close(fd);
  errno = err;
  return ok;
}

bool markExported(int handle, StoredMessageHeader& header) {
  header.setImportMark();
  // The handle has been read past the header, so it is put back at offset 0 first.
  if (dosSeek(handle, 0, kDosFromStart) != 0) return false;
  return dosWrite(handle, header.data(), uint16_t(StoredMessageHeader::kSize)) ==
         int(StoredMessageHeader::kSize);
}

}  // namespace carrack
