#include "qwk/messagereader.h"

#include "core/dosfile.h"

namespace carrack {

namespace {
constexpr uint32_t kBlock = 128;
constexpr uint32_t kReadChunk = 65024;
}  // namespace

TailSplit splitForTail(int32_t bodyBlocks) {
  if (bodyBlocks >= 2) return {uint32_t(bodyBlocks - 2) * kBlock + 1, 255};
  if (bodyBlocks == 1) return {0, kBlock};
  return {0, 0};
}

QwkMessageReader::~QwkMessageReader() { close(); }

bool QwkMessageReader::open(std::string_view path) {
  close();
  handle_ = dosOpen(path, kDosRead);
  if (handle_ < 0) return false;
  int64_t end = dosSeek(handle_, 0, kDosFromEnd);
  // Block numbers are 32-bit offsets away from the start; a larger file is
  // addressed only as far as that reaches.
  int64_t blocks = end < 0 ? 0 : end / kBlock;
  fileBlocks_ = blocks > int64_t(UINT32_MAX / kBlock) ? UINT32_MAX / kBlock : uint32_t(blocks);
  return true;
}

void QwkMessageReader::close() {
  if (handle_ >= 0) dosClose(handle_);
  handle_ = -1;
  fileBlocks_ = 0;
  bodyBlocks_ = 0;
  remaining_ = 0;
}

HeaderRead QwkMessageReader::readHeader(int64_t blockNumber, int32_t maxBodyBlocks,
                                        QwkMessageHeader& header) {
  remaining_ = 0;
  bodyBlocks_ = 0;
  if (handle_ < 0 || blockNumber < 1 || blockNumber > int64_t(fileBlocks_)) return HeaderRead::kShort;
  if (dosSeekRecord(handle_, uint32_t(blockNumber - 1), kBlock, kDosFromStart) < 0)
    return HeaderRead::kShort;
  QwkMessageHeader got;
  if (dosRead(handle_, got.data(), kBlock) != int(kBlock)) return HeaderRead::kShort;
  header = got;
  bodyBlocks_ = header.bodyBlocks();
  if (bodyBlocks_ < 0 || bodyBlocks_ > maxBodyBlocks) return HeaderRead::kOutOfLimit;
  remaining_ = uint32_t(bodyBlocks_) * kBlock;
  return HeaderRead::kOk;
}

uint32_t QwkMessageReader::readBody(void* buffer, uint32_t count) {
  if (handle_ < 0) return 0;
  if (count > remaining_) count = remaining_;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    uint32_t want = count - done < kReadChunk ? count - done : kReadChunk;
    int got = dosRead(handle_, out + done, uint16_t(want));
    if (got <= 0) break;
    done += uint32_t(got);
    if (uint32_t(got) < want) break;
  }
  remaining_ -= done;
  return done;
}

std::string QwkMessageReader::readBodyText(uint32_t count) {
  if (count > remaining_) count = remaining_;
  std::string text(count, '\0');
  text.resize(readBody(text.data(), count));
  return text;
}

}  // namespace carrack
