/*
 * Reads messages by 1-based block number through one read-ahead buffer. open records how many
 * whole 128-byte blocks the file holds, and readHeader then moves to (block - 1) * 128, copies the
 * header and sets remaining_ to its body size. readBody and readBodyText hand out exactly that
 * many bytes, in order. All bytes pass through copyOut, which calls fill whenever position_ leaves
 * the buffered range. A body can only be read after readHeader has accepted a header, because
 * remaining_ is 0 until then.
 */
#include "qwk/messagereader.h"

#include <cstring>

#include "core/files/dosfile.h"

namespace carrack {

namespace {
constexpr uint32_t kBlock = 128;
// 65024 bytes is 508 whole blocks, and it fits the 16-bit count that dosRead takes.
constexpr uint32_t kReadChunk = 65024;
}  // namespace

TailSplit splitForTail(int32_t bodyBlocks) {
  // Example: b = 3 gives a first part of 1 * 128 + 1 = 129 bytes and a tail of 255, which together
  // make 384 = 3 * 128.
  if (bodyBlocks >= 2) return {uint32_t(bodyBlocks - 2) * kBlock + 1, 255};
  if (bodyBlocks == 1) return {0, kBlock};
  return {0, 0};
}

QwkMessageReader::~QwkMessageReader() { close(); }

bool QwkMessageReader::open(std::string_view path) {
  close();
  handle_ = dosOpen(path, kDosReadOutside);
  if (handle_ < 0) return false;
  int64_t end = dosSeek(handle_, 0, kDosFromEnd);
  // Block numbers are 32-bit offsets away from the start; a larger file is
  // addressed only as far as that reaches.
  int64_t blocks = end < 0 ? 0 : end / kBlock;
  // The cap of UINT32_MAX / 128 = 33554431 blocks keeps every block offset within 32 bits.
  fileBlocks_ = blocks > int64_t(UINT32_MAX / kBlock) ? UINT32_MAX / kBlock : uint32_t(blocks);
  // The buffer is allocated on the first open and kept when the reader is reopened.
  if (!buffer_) buffer_.reset(new uint8_t[kReadChunk]);
  return true;
}

void QwkMessageReader::close() {
  if (handle_ >= 0) dosClose(handle_);
  handle_ = -1;
  fileBlocks_ = 0;
  bodyBlocks_ = 0;
  remaining_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
  position_ = 0;
}

bool QwkMessageReader::fill(uint64_t offset) {
  // Refills start on a block boundary, so the seek is by whole records.
  uint64_t record = offset / kBlock;
  bufferLength_ = 0;
  if (record > UINT32_MAX || dosSeekRecord(handle_, uint32_t(record), kBlock, kDosFromStart) < 0) return false;
  bufferStart_ = record * kBlock;
  int got = dosRead(handle_, buffer_.get(), uint16_t(kReadChunk));
  bufferLength_ = got > 0 ? uint32_t(got) : 0;
  // Returns false when the offset lies at or beyond what was read, so at end of file copyOut stops
  // with a short count.
  return offset < bufferStart_ + bufferLength_;
}

uint32_t QwkMessageReader::copyOut(uint8_t* out, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    bool inside = position_ >= bufferStart_ && position_ < bufferStart_ + bufferLength_;
    if (!inside && !fill(position_)) break;
    uint32_t available = uint32_t(bufferStart_ + bufferLength_ - position_);
    uint32_t n = count - done < available ? count - done : available;
    memcpy(out + done, buffer_.get() + (position_ - bufferStart_), n);
    done += n;
    position_ += n;
  }
  return done;
}

HeaderRead QwkMessageReader::readHeader(int64_t blockNumber, int32_t maxBodyBlocks,
                                        QwkMessageHeader& header) {
  remaining_ = 0;
  bodyBlocks_ = 0;
  // Block 0, a negative block or one past fileBlocks_ returns kShort before anything is read.
  if (handle_ < 0 || blockNumber < 1 || blockNumber > int64_t(fileBlocks_)) return HeaderRead::kShort;
  position_ = uint64_t(blockNumber - 1) * kBlock;
  QwkMessageHeader got;
  // The header is read into a local first, so a short read leaves the caller's header untouched.
  if (copyOut(got.data(), kBlock) != kBlock) return HeaderRead::kShort;
  header = got;
  bodyBlocks_ = header.bodyBlocks();
  // A blockCount of 0 gives -1 body blocks and returns kOutOfLimit; remaining_ stays 0, so no body
  // can be read.
  if (bodyBlocks_ < 0 || bodyBlocks_ > maxBodyBlocks) return HeaderRead::kOutOfLimit;
  // Example: blockCount 4 gives 3 body blocks, which is 384 bytes to read.
  remaining_ = uint32_t(bodyBlocks_) * kBlock;
  return HeaderRead::kOk;
}

uint32_t QwkMessageReader::readBody(void* buffer, uint32_t count) {
  if (handle_ < 0) return 0;
  if (count > remaining_) count = remaining_;
  uint32_t done = copyOut(static_cast<uint8_t*>(buffer), count);
  remaining_ -= done;
  return done;
}

std::string QwkMessageReader::readBodyText(uint32_t count) {
  if (count > remaining_) count = remaining_;
  // The string is sized for the full count and then shrunk to the bytes actually got.
  std::string text(count, '\0');
  text.resize(readBody(text.data(), count));
  return text;
}

}  // namespace carrack
