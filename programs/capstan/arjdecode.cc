/*
 * Decodes one ARJ member's packed bytes back into its original bytes, using buffers of fixed size
 * whatever the member's sizes. BitInput draws bytes from the caller's ByteInput, capped at the
 * compressed size, and serves them most significant bit first. arjDecode reads symbols from it
 * through HuffmanDecoder for methods 1 to 3, or through fastValue for method 4. Each literal or
 * match goes into Window, which keeps the last kDicSize bytes for back-references and hands each
 * full window to the sink, trimmed so that exactly originalSize bytes leave. After every symbol
 * the loop checks for input overrun and for a refusing sink.
 */
#include "programs/capstan/arjdecode.h"

#include <algorithm>
#include <memory>

namespace carrack::capstan {
namespace {

constexpr int kDicSize = 26624;
constexpr int kThreshold = 3;
constexpr int kMaxMatch = 256;
// 255 + 256 + 2 - 3 = 510 codes: 0..255 are literals and 256..509 are match lengths 3..256.
constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold;  // literals and match lengths
constexpr int kNP = 17;                                  // position codes
constexpr int kNT = 19;                                  // code-length codes
constexpr int kNPT = 19;
constexpr int kCBit = 9;
constexpr int kPBit = 5;
constexpr int kTBit = 5;
// Tree nodes for codes longer than the direct table are numbered from the symbol count up to this
// bound, so one index space holds both leaves and nodes.
constexpr int kTreeSize = 2 * kNC - 1;

// Most significant bit first. Bits beyond the member read as zero; using
// more than a few of them means the data is damaged.
class BitInput {
 public:
  BitInput(const ByteInput& in, uint32_t limit) : in_(in), limit_(limit) {}

  // fill() leaves at least 57 unread bits, so any n up to 16 can be taken from the top of the
  // unread bits without further reads.
  unsigned peek(int n) {
    if (n == 0) return 0;
    fill();
    return unsigned((acc_ >> (bits_ - n)) & ((1u << n) - 1));
  }
  void skip(int n) {
    fill();
    bits_ -= n;
    consumed_ += uint64_t(n);
  }
  unsigned get(int n) {
    unsigned v = peek(n);
    skip(n);
    return v;
  }
  // 16 bits of slack past the real data allow for the zero padding that decodeC and decodeP may
  // consume at the very end.
  bool bad() const { return truncated_ || consumed_ > uint64_t(limit_) * 8 + 16; }

 private:
  void fill() {
    // Stopping at 57 or more bits keeps the unread bits within the 64-bit accumulator; the bits
    // shifted out at the top have already been consumed.
    while (bits_ <= 56) {
      acc_ = (acc_ << 8) | nextByte();
      bits_ += 8;
    }
  }
  unsigned nextByte() {
    if (pos_ == len_) {
      // Past the member's own bytes only zeros come, and no read ever goes beyond compressedSize,
      // so the next header stays in the file.
      if (fed_ >= limit_) return 0;
      len_ = in_(buf_, std::min<size_t>(sizeof buf_, limit_ - fed_));
      pos_ = 0;
      // A zero-byte read means the file ended inside the member; bad() then reports it.
      if (len_ == 0) {
        truncated_ = true;
        fed_ = limit_;
        return 0;
      }
      fed_ += len_;
    }
    return buf_[pos_++];
  }

  const ByteInput& in_;
  uint32_t limit_;
  uint64_t fed_ = 0;
  uint64_t consumed_ = 0;
  uint64_t acc_ = 0;
  int bits_ = 0;
  unsigned char buf_[16384];
  size_t pos_ = 0, len_ = 0;
  bool truncated_ = false;
};

// The sliding window; passes on exactly `remaining` bytes.
class Window {
 public:
  Window(const DataSink& sink, uint32_t size) : sink_(sink), remaining_(size) {}
  void put(uint8_t c) {
    text_[r_++] = char(c);
    // A full window is flushed and r_ wraps to 0, while text_ keeps the old bytes for later
    // back-references.
    if (r_ == kDicSize) flush();
  }
  // Copies `len` bytes from `distance` + 1 bytes back.
  bool copy(unsigned distance, int len) {
    if (distance >= unsigned(kDicSize)) return false;
    // For example, with r_ = 5 and distance 9 the start is -5, which wraps to 26619.
    int i = r_ - int(distance) - 1;
    if (i < 0) i += kDicSize;
    // Bytes are copied one at a time, so an overlapping copy repeats a pattern: distance 0 with
    // len 4 writes the last byte four more times.
    while (len-- > 0) {
      put(uint8_t(text_[i]));
      if (++i == kDicSize) i = 0;
    }
    return true;
  }
  void flush() {
    // The cap on remaining_ drops any bytes that the last match writes beyond originalSize. After
    // a refusal, later data is counted off but never sent.
    size_t n = std::min<uint64_t>(size_t(r_), remaining_);
    if (n > 0 && !failed_ && !sink_(text_, n)) failed_ = true;
    remaining_ -= n;
    r_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  const DataSink& sink_;
  uint64_t remaining_;
  char text_[kDicSize] = {};
  int r_ = 0;
  bool failed_ = false;
};

// Static Huffman decoding of methods 1 to 3.
class HuffmanDecoder {
 public:
  explicit HuffmanDecoder(BitInput& bits) : bits_(bits) {}

  // The next literal (0..255) or match length code (256..509); -1 if damaged.
  int decodeC() {
    // Each block starts with its symbol count and three length tables: the code-length code (zero
    // run after index 3), the literal/length code, then the position code.
    if (blockSize_ == 0) {
      blockSize_ = uint16_t(bits_.get(16));
      if (!readPtLen(kNT, kTBit, 3) || !readCLen() || !readPtLen(kNP, kPBit, -1)) return -1;
    }
    --blockSize_;
    // The top 12 bits index cTable_. An entry of kNC or more is a tree node, walked with the bits
    // below those 12 before the code's full length is skipped.
    int j = cTable_[bits_.peek(16) >> 4];
    if (j >= kNC && !walk(j, kNC, 1u << 3)) return -1;
    bits_.skip(cLen_[j]);
    return j;
  }

  // The next match distance less one; -1 if damaged.
  int decodeP() {
    // The symbol j gives a bit count. 0 means distance 0; otherwise j-1 extra bits follow, so j =
    // 3 yields 4 + two bits, which is 4..7.
    int j = ptTable_[bits_.peek(16) >> 8];
    if (j >= kNP && !walk(j, kNP, 1u << 7)) return -1;
    bits_.skip(ptLen_[j]);
    if (j != 0) {
      --j;
      j = (1 << j) + int(bits_.get(j));
    }
    return j;
  }

 private:
  // Follows the tree below a table entry using the bits under `mask`.
  bool walk(int& j, int leaves, unsigned mask) {
    unsigned window = bits_.peek(16);
    while (j >= leaves) {
      // Running out of mask means a path longer than 16 bits. The index check keeps lookups inside
      // left_ and right_.
      if (mask == 0 || j >= kTreeSize) return false;
      j = (window & mask) ? right_[j] : left_[j];
      mask >>= 1;
    }
    return true;
  }

  bool readPtLen(int nn, int nbit, int special) {
    int n = int(bits_.get(nbit));
    // A count of 0 declares a single symbol. Every table entry points to it, and its length 0
    // means decoding it consumes no bits.
    if (n == 0) {
      int c = int(bits_.get(nbit));
      if (c >= nn) return false;
      std::fill(ptLen_, ptLen_ + kNPT, 0);
      std::fill(ptTable_, ptTable_ + 256, uint16_t(c));
      return true;
    }
    if (n > nn) return false;
    int i = 0;
    while (i < n) {
      unsigned window = bits_.peek(16);
      int c = int(window >> 13);
      // A value of 7 is extended by counting the following 1 bits. With bits 111 10, c becomes 8,
      // and 5 bits are skipped: the 3, one 1 and the terminating 0.
      if (c == 7) {
        unsigned mask = 1u << 12;
        while (mask & window) {
          mask >>= 1;
          ++c;
        }
        if (c > 16) return false;
      }
      bits_.skip(c < 7 ? 3 : c - 3);
      ptLen_[i++] = uint8_t(c);
      // Right after index `special` comes a 2-bit count of zero lengths. A value of -1 never
      // matches.
      if (i == special) {
        int zeros = int(bits_.get(2));
        if (i + zeros > nn) return false;
        while (zeros-- > 0) ptLen_[i++] = 0;
      }
    }
    while (i < nn) ptLen_[i++] = 0;
    return makeTable(nn, ptLen_, 8, ptTable_);
  }

  bool readCLen() {
    int n = int(bits_.get(kCBit));
    if (n == 0) {
      int c = int(bits_.get(kCBit));
      if (c >= kNC) return false;
      std::fill(cLen_, cLen_ + kNC, 0);
      std::fill(cTable_, cTable_ + 4096, uint16_t(c));
      return true;
    }
    if (n > kNC) return false;
    int i = 0;
    while (i < n) {
      int c = ptTable_[bits_.peek(16) >> 8];
      if (c >= kNT && !walk(c, kNT, 1u << 7)) return false;
      bits_.skip(ptLen_[c]);
      // Symbol 0 stands for one zero length, 1 for 3..18 zeros (4 bits) and 2 for 20..531 zeros (9
      // bits). Any other symbol is a length of c - 2.
      if (c <= 2) {
        if (c == 0) {
          c = 1;
        } else if (c == 1) {
          c = int(bits_.get(4)) + 3;
        } else {
          c = int(bits_.get(kCBit)) + 20;
        }
        if (i + c > kNC) return false;
        while (c-- > 0) cLen_[i++] = 0;
      } else {
        cLen_[i++] = uint8_t(c - 2);
      }
    }
    while (i < kNC) cLen_[i++] = 0;
    return makeTable(kNC, cLen_, 12, cTable_);
  }

  // Canonical decoding table: direct entries for codes up to `tableBits`
  // long, a tree in left_/right_ for longer ones. False unless the lengths
  // form a complete prefix code.
  bool makeTable(int nchar, const uint8_t* bitLen, int tableBits, uint16_t* table) {
    uint32_t count[17] = {}, weight[17] = {}, start[18] = {};
    for (int i = 0; i < nchar; ++i) {
      if (bitLen[i] > 16) return false;
      ++count[bitLen[i]];
    }
    // start[len] is the first code of each length, left-aligned to 16 bits. The total must reach
    // exactly 65536, as in two 1-bit codes giving 32768 + 32768.
    for (int i = 1; i <= 16; ++i) start[i + 1] = start[i] + (count[i] << (16 - i));
    if (start[17] != (1u << 16)) return false;
    int jut = 16 - tableBits;
    for (int i = 1; i <= tableBits; ++i) {
      // Short codes fill weight consecutive entries; with 12 table bits, a 10-bit code fills 4.
      start[i] >>= jut;
      weight[i] = 1u << (tableBits - i);
    }
    for (int i = tableBits + 1; i <= 16; ++i) weight[i] = 1u << (16 - i);
    // Entries after the last short code are zeroed, so 0 there means that no tree node hangs from
    // the entry yet.
    for (uint32_t i = start[tableBits + 1] >> jut; i < (1u << tableBits); ++i) table[i] = 0;
    int avail = nchar;
    // After the first tableBits bits have been used as the table index, the mask picks the next
    // bit of the code; k shifts left once per tree level.
    uint32_t mask = 1u << (15 - tableBits);
    for (int ch = 0; ch < nchar; ++ch) {
      int len = bitLen[ch];
      if (len == 0) continue;
      uint32_t k = start[len];
      uint32_t nextCode = k + weight[len];
      if (len <= tableBits) {
        if (nextCode > (1u << tableBits)) return false;
        for (uint32_t i = k; i < nextCode; ++i) table[i] = uint16_t(ch);
      } else {
        uint16_t* p = &table[k >> jut];
        for (int n = len - tableBits; n > 0; --n) {
          if (*p == 0) {
            if (avail >= kTreeSize) return false;
            right_[avail] = left_[avail] = 0;
            *p = uint16_t(avail++);
          }
          if (*p >= kTreeSize) return false;
          p = (k & mask) ? &right_[*p] : &left_[*p];
          k <<= 1;
        }
        *p = uint16_t(ch);
      }
      start[len] = nextCode;
    }
    return true;
  }

  BitInput& bits_;
  uint16_t blockSize_ = 0;
  uint16_t left_[kTreeSize] = {};
  uint16_t right_[kTreeSize] = {};
  uint16_t cTable_[4096] = {};
  uint16_t ptTable_[256] = {};
  uint8_t cLen_[kNC] = {};
  uint8_t ptLen_[kNPT] = {};
};

// A value coded as a run of 1-bits choosing the width, then that many bits.
unsigned fastValue(BitInput& bits, int firstWidth, int lastWidth) {
  unsigned plus = 0, power = 1u << firstWidth;
  int width = firstWidth;
  for (; width < lastWidth; ++width) {
    if (bits.get(1) == 0) break;
    plus += power;
    power <<= 1;
  }
  return bits.get(width) + plus;
}

}  // namespace

ArjDecodeStatus arjDecode(int method, uint32_t compressedSize, uint32_t originalSize,
                          const ByteInput& input, const DataSink& sink) {
  // These objects are allocated on the heap, so their large buffers (16 KiB input, the window and
  // the tables) stay off the stack.
  auto bits = std::make_unique<BitInput>(input, compressedSize);
  auto window = std::make_unique<Window>(sink, originalSize);
  uint64_t count = 0;
  if (method >= 1 && method <= 3) {
    auto huffman = std::make_unique<HuffmanDecoder>(*bits);
    while (count < originalSize) {
      int c = huffman->decodeC();
      if (c < 0) return ArjDecodeStatus::corrupt;
      if (c <= 255) {
        window->put(uint8_t(c));
        ++count;
      } else {
        // For example, c = 256 gives a match of 3 bytes.
        int len = c - (256 - kThreshold);
        int distance = huffman->decodeP();
        if (distance < 0 || !window->copy(unsigned(distance), len)) return ArjDecodeStatus::corrupt;
        // count may pass originalSize on the final match; Window's flush trims the surplus.
        count += uint64_t(len);
      }
      if (bits->bad()) return ArjDecodeStatus::corrupt;
      if (window->failed()) return ArjDecodeStatus::stopped;
    }
  } else if (method == 4) {
    while (count < originalSize) {
      unsigned c = fastValue(*bits, 0, 7);
      if (c == 0) {
        window->put(uint8_t(bits->get(8)));
        ++count;
      } else {
        int len = int(c) - 1 + kThreshold;
        if (!window->copy(fastValue(*bits, 9, 13), len)) return ArjDecodeStatus::corrupt;
        count += uint64_t(len);
      }
      if (bits->bad()) return ArjDecodeStatus::corrupt;
      if (window->failed()) return ArjDecodeStatus::stopped;
    }
  } else {
    return ArjDecodeStatus::corrupt;
  }
  // Hands over the last, partly filled window.
  window->flush();
  return window->failed() ? ArjDecodeStatus::stopped : ArjDecodeStatus::ok;
}

}  // namespace carrack::capstan
