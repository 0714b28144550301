/*
 * Appends messages to a QWK message file, either in place (open) or on a copy kept in an
 * OutputFile (openStaged). That copy is later committed, handed out through finishStaged, or
 * discarded. Both opens finish in prepare, which writes block 1 when the mode asks for it or the
 * file is new, then pads a partial last block. writeMessage queues each header, body and padding
 * in pending_, and writeAll writes the queue once it reaches kWriteChunk, or when flush or close
 * is called. Committing flushes first, and a failed flush discards the copy.
 */
#include "qwk/messagewriter.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/dosfile.h"
#include "core/host/hostpath.h"
#include "core/text/text.h"

namespace carrack {

namespace {
constexpr uint32_t kBlock = 128;
constexpr size_t kWriteChunk = 65024;
}  // namespace

std::string blockOneBytes(std::string_view text) {
  std::string block(text.substr(0, kBlock));
  block.resize(kBlock, ' ');
  return block;
}

QwkMessageWriter::~QwkMessageWriter() { close(); }

bool QwkMessageWriter::open(std::string_view path, std::string_view blockOneText,
                            BlockOneMode mode) {
  close();
  created_ = false;
  handle_ = dosOpen(path, kDosReadWrite);
  if (handle_ < 0) {
    // Only error 2 leads on to creating the file; any other failure to open returns false.
    if (dosLastError() != 2) return false;
    handle_ = dosCreate(path);
    if (handle_ < 0) return false;
    created_ = true;
  }
  return prepare(blockOneText, mode);
}

bool QwkMessageWriter::openStaged(std::string_view path, std::string_view blockOneText, BlockOneMode mode) {
  close();
  // A copy left over from an earlier openStaged is dropped before a new one is made.
  staged_.discard();
  created_ = false;
  if (!staged_.create(path)) return false;
  if (writeBehind_) staged_.writeBehind();
  // The existing file is copied whole into the staged copy, so new messages follow its contents;
  // when there is no file, the copy counts as created.
  if (auto existing = resolveExisting(path)) {
    int in = ::open(existing->c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      staged_.discard();
      return false;
    }
    char buffer[kWriteChunk];
    bool ok = true;
    for (;;) {
      ssize_t n = read(in, buffer, sizeof buffer);
      // An interrupted read is retried, and a read of 0 bytes ends the copy at end of file.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      if (!staged_.write(buffer, size_t(n))) {
        ok = false;
        break;
      }
    }
    ::close(in);
    if (!ok) {
      staged_.discard();
      return false;
    }
  } else {
    created_ = true;
  }
  handle_ = staged_.fd();
  // Errors on the copy name the file it stands for.
  nameDosHandle(handle_, path);
  return prepare(blockOneText, mode);
}

bool QwkMessageWriter::prepare(std::string_view blockOneText, BlockOneMode mode) {
  if (mode == BlockOneMode::kRewrite || created_) {
    // With kRewrite, the first 128 bytes of an existing file are overwritten in place.
    if (dosSeek(handle_, 0, kDosFromStart) < 0 || !writeAll(blockOneBytes(blockOneText))) {
      close();
      return false;
    }
  }
  int64_t end = dosSeek(handle_, 0, kDosFromEnd);
  if (end < 0) {
    close();
    return false;
  }
  // Example: a file of 300 bytes has 300 % 128 = 44 bytes in its last block, so 84 spaces bring it
  // to 384.
  if (end % kBlock != 0 && !writeAll(spaces(int(kBlock - end % kBlock)))) {
    close();
    return false;
  }
  return true;
}

bool QwkMessageWriter::commitStaged() {
  bool flushed = flush();
  // The handle is forgotten here, not closed, because the OutputFile owns it and commits or
  // discards it.
  forgetDosHandle(handle_);
  handle_ = -1;
  if (!flushed) {
    staged_.discard();
    return false;
  }
  return staged_.commitReplacing();
}

OutputFile* QwkMessageWriter::finishStaged() {
  bool flushed = flush();
  forgetDosHandle(handle_);
  handle_ = -1;
  if (!flushed) {
    staged_.discard();
    return nullptr;
  }
  return &staged_;
}

void QwkMessageWriter::discardStaged() {
  forgetDosHandle(handle_);
  pending_.clear();
  handle_ = -1;
  staged_.discard();
}

uint64_t QwkMessageWriter::size() const {
  struct stat st;
  if (handle_ < 0 || fstat(handle_, &st) != 0) return 0;
  return uint64_t(st.st_size) + pending_.size();
}

bool QwkMessageWriter::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    // Each write is at most kWriteChunk bytes so its length fits the 16-bit count.
    uint16_t n = uint16_t(bytes.size() < kWriteChunk ? bytes.size() : kWriteChunk);
    if (dosWrite(handle_, bytes.data(), n) != n) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

bool QwkMessageWriter::writeMessage(QwkMessageHeader& header, std::string_view body) {
  if (handle_ < 0) return false;
  // Example: a body of 200 bytes gets 56 bytes of padding, making 256 bytes, so blockCount is 3;
  // an empty body gets blockCount 1.
  size_t padding = (kBlock - body.size() % kBlock) % kBlock;
  header.setBlockCount(uint32_t((body.size() + padding) / kBlock + 1));
  pending_.append(reinterpret_cast<const char*>(header.data()), kBlock);
  pending_.append(body);
  pending_.append(padding, ' ');
  // A run of messages costs one write, not two a message.
  return pending_.size() < kWriteChunk || flush();
}

bool QwkMessageWriter::flush() {
  if (pending_.empty()) return true;
  if (handle_ < 0) return false;
  bool ok = writeAll(pending_);
  // Only the staged copy's OutputFile is told how many bytes it received.
  if (ok && handle_ == staged_.fd()) staged_.wrote(pending_.size());
  // The queue is emptied whether or not the write succeeded.
  pending_.clear();
  return ok;
}

void QwkMessageWriter::close() {
  flush();
  // A staged copy stays open with its OutputFile until it is committed.
  if (handle_ >= 0 && handle_ != staged_.fd()) dosClose(handle_);
  // A staged handle is only forgotten here; the OutputFile keeps it open.
  if (handle_ >= 0 && handle_ == staged_.fd()) forgetDosHandle(handle_);
  handle_ = -1;
}

}  // namespace carrack
