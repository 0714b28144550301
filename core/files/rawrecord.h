// core/files: the room of files: the file layer with retries, record files, file helpers.
// Fixed-size records kept as their raw bytes, with typed access by offset.
// Reading or writing a field never disturbs bytes no field names, nor the
// stale bytes behind a shortened text.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

template <size_t N>
struct RawRecord {
  static constexpr size_t kSize = N;
  std::array<uint8_t, N> bytes{};

  uint8_t* data() { return bytes.data(); }
  const uint8_t* data() const { return bytes.data(); }

  uint8_t u8(size_t off) const { return bytes[off]; }
  void setU8(size_t off, uint8_t v) { bytes[off] = v; }

  uint16_t u16(size_t off) const { return uint16_t(bytes[off] | bytes[off + 1] << 8); }
  void setU16(size_t off, uint16_t v) {
    bytes[off] = uint8_t(v);
    bytes[off + 1] = uint8_t(v >> 8);
  }

  uint32_t u32(size_t off) const {
    return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 | uint32_t(bytes[off + 2]) << 16 |
           uint32_t(bytes[off + 3]) << 24;
  }
  void setU32(size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = uint8_t(v >> (8 * i));
  }

  // A length-prefixed text string[width] at `off`: the length byte is capped
  // at `width`, so a damaged record never reads past its field.
  std::string text(size_t off, size_t width) const {
    size_t n = bytes[off];
    if (n > width) n = width;
    return std::string(reinterpret_cast<const char*>(&bytes[off + 1]), n);
  }
  // Stores the text cut to `width`; the bytes behind it stay as they were.
  void setText(size_t off, size_t width, std::string_view v) {
    size_t n = v.size() < width ? v.size() : width;
    bytes[off] = uint8_t(n);
    for (size_t i = 0; i < n; ++i) bytes[off + 1 + i] = uint8_t(v[i]);
  }

  // Fixed-width raw bytes (QWK header fields, NUL-terminated FidoNet fields).
  std::string raw(size_t off, size_t width) const {
    return std::string(reinterpret_cast<const char*>(&bytes[off]), width);
  }
  void setRaw(size_t off, std::string_view v) {
    for (size_t i = 0; i < v.size() && off + i < N; ++i) bytes[off + i] = uint8_t(v[i]);
  }
};

}  // namespace carrack
