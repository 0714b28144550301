// Decompression of ARJ member data (methods 1 to 4).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "programs/capstan/memberreader.h"

namespace carrack::capstan {

// Fills up to `max` bytes of compressed data; returns the count, 0 when the
// file ends.
using ByteInput = std::function<size_t(unsigned char* buf, size_t max)>;

enum class ArjDecodeStatus { ok, corrupt, stopped };

// Decodes one member packed with `method` (1, 2, 3: static Huffman blocks
// over a 26624-byte window; 4: the fast variable-length coding) from its
// `compressedSize` bytes, passing exactly `originalSize` bytes to `sink`.
// `corrupt` when the data cannot be decoded or runs past its end; `stopped`
// when the sink refused. Memory stays fixed whatever the sizes.
ArjDecodeStatus arjDecode(int method, uint32_t compressedSize, uint32_t originalSize,
                          const ByteInput& input, const DataSink& sink);

}  // namespace carrack::capstan
