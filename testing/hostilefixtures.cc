#include "testing/hostilefixtures.h"

#include <array>
#include <vector>

#include "testing/tempdir.h"

namespace carrack::testing {
namespace {

uint32_t crc32Of(const std::string& bytes, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// CRC-32 of `size` zero bytes.
uint32_t zerosCrc(uint32_t size) {
  const std::string block(1 << 16, '\0');
  uint32_t crc = 0;
  for (uint32_t left = size; left > 0;) {
    uint32_t n = left < block.size() ? left : uint32_t(block.size());
    crc = crc32Of(n == block.size() ? block : block.substr(0, n), crc);
    left -= n;
  }
  return crc;
}

// A basic header: 30 fixed bytes, the name, an empty comment, its CRC and
// no extended header.
std::string arjHeader(uint8_t fileType, const std::string& name, uint8_t method, uint32_t packed, uint32_t size,
                      uint32_t crc) {
  std::string fixed(30, '\0');
  fixed[0] = 30;     // first header size
  fixed[1] = 11;     // archiver version
  fixed[2] = 1;      // version needed
  fixed[3] = 2;      // host: Unix
  fixed[5] = char(method);
  fixed[6] = char(fileType);
  std::string body = fixed.substr(0, 8) + le32(0x5A000000) + le32(packed) + le32(size) + le32(crc) +
                     fixed.substr(24) + name + std::string(2, '\0');
  return "\x60\xEA" + le16(uint16_t(body.size())) + body + le32(crc32Of(body)) + std::string(2, '\0');
}

// Bits most significant first.
class BitWriter {
 public:
  void put(uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      acc_ = uint8_t(acc_ << 1 | ((value >> i) & 1));
      if (++bits_ == 8) {
        out_.push_back(char(acc_));
        acc_ = 0;
        bits_ = 0;
      }
    }
  }
  std::string finish() {
    while (bits_ != 0) put(0, 1);
    return out_;
  }

 private:
  std::string out_;
  uint8_t acc_ = 0;
  int bits_ = 0;
};

}  // namespace

std::string arjZeroBomb(uint32_t size, const std::string& name, bool rightCrc) {
  constexpr uint32_t kPerBlock = 65535u * 256u;
  BitWriter bits;
  for (uint32_t done = 0; done < size; done += kPerBlock) {
    bits.put(65535, 16);  // symbols in the block
    bits.put(0, 5);       // code-length table: one symbol,
    bits.put(0, 5);       //   0
    bits.put(0, 9);       // literal/length table: one symbol,
    bits.put(509, 9);     //   the longest match (256 bytes)
    bits.put(0, 5);       // position table: one symbol,
    bits.put(0, 5);       //   distance 1
  }
  std::string data = bits.finish() + std::string(4, '\0');
  return arjHeader(2, "BOMB.ARJ", 0, 0, 0, 0) + arjHeader(0, name, 1, uint32_t(data.size()), size, rightCrc ? zerosCrc(size) : 0) +
         data + std::string("\x60\xEA\0\0", 4);
}

}  // namespace carrack::testing
