// Reads messages of MESSAGES.DAT or a REP message file by block number: the
// header, a check of its body size against the reader's own limit, then the
// body in as many sequential parts as the reader wants.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qwk/qwkheader.h"

namespace carrack {

// The body limit of the converters that read a whole body at once: 512
// blocks, 65,536 bytes.
constexpr int32_t kMaxBodyBlocks = 512;

enum class HeaderRead {
  kOk,          // header read, 0 <= bodyBlocks() <= the limit
  kShort,       // the block is not wholly inside the file (or is not >= 1)
  kOutOfLimit,  // header read, but bodyBlocks() < 0 or above the limit
};

// How a reader that handles the end of a text as one short string splits a
// body of b blocks: b >= 2 the first (b - 2) * 128 + 1 bytes, then the last
// 255; b = 1 no first part and one block of 128; b <= 0 nothing.
struct TailSplit {
  uint32_t firstLength = 0;
  uint32_t tailLength = 0;
};
TailSplit splitForTail(int32_t bodyBlocks);

class QwkMessageReader {
 public:
  QwkMessageReader() = default;
  ~QwkMessageReader();
  QwkMessageReader(const QwkMessageReader&) = delete;
  QwkMessageReader& operator=(const QwkMessageReader&) = delete;

  // Opens the file for reading, shared. False when it cannot be opened.
  bool open(std::string_view path);
  bool isOpen() const { return handle_ >= 0; }
  void close();

  // Whole 128-byte blocks in the file when it was opened.
  uint32_t fileBlocks() const { return fileBlocks_; }

  // Reads the header at 1-based block `blockNumber` into `header` and checks
  // its body blocks against 0..`maxBodyBlocks`. On kShort `header` is left
  // as it was and there is no body to read; on kOutOfLimit neither.
  HeaderRead readHeader(int64_t blockNumber, int32_t maxBodyBlocks, QwkMessageHeader& header);

  // Body blocks of the last header read (may lie outside the limit).
  int32_t bodyBlocks() const { return bodyBlocks_; }
  // Body bytes not yet read of the last header accepted.
  uint32_t bodyRemaining() const { return remaining_; }

  // Reads the next `count` bytes of the body, sequentially from the byte
  // after the header, into `buffer`. Never reads past the body. Returns the
  // bytes got; fewer than `count` is a short read.
  uint32_t readBody(void* buffer, uint32_t count);
  // The same into a string of at most min(count, bodyRemaining()) bytes.
  std::string readBodyText(uint32_t count);

 private:
  // Reads ahead through one buffer: messages come mostly in file order, so
  // a whole run of them costs one system read.
  bool fill(uint64_t offset);
  uint32_t copyOut(uint8_t* out, uint32_t count);

  int handle_ = -1;
  uint32_t fileBlocks_ = 0;
  int32_t bodyBlocks_ = 0;
  uint32_t remaining_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
  uint32_t bufferLength_ = 0;
  uint64_t position_ = 0;     // file offset of the next byte handed out
};

}  // namespace carrack
