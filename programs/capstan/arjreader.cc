/*
 * Reads an ARJ archive member by member for the MemberReader interface. openArjReader hands the
 * FILE to an ArjReader, whose destructor closes it even when the main header is refused. Each
 * next() seeks past the previous member's data, parses the following file header into header_ and
 * records where the data starts and ends. readData seeks back to that start, copies stored data or
 * runs arjDecode, and checks the CRC of the bytes delivered. Once error_ is set, next and readData
 * return false.
 */
#include "programs/capstan/arjreader.h"

#include <sys/types.h>

#include <ctime>

#include "core/files/rawrecord.h"
#include "programs/capstan/arjdecode.h"

namespace carrack::capstan {
namespace {

constexpr size_t kMaxHeader = 2600;

// The basic header of an ARJ main or file header.
struct ArjHeader {
  // Holds the bytes of the basic header as read; size counts them, and the accessors read fixed
  // offsets within its first part.
  RawRecord<kMaxHeader> raw;
  size_t size = 0;

  uint8_t firstHeaderSize() const { return raw.u8(0); }
  uint8_t hostOs() const { return raw.u8(3); }
  uint8_t flags() const { return raw.u8(4); }
  uint8_t method() const { return raw.u8(5); }
  uint8_t fileType() const { return raw.u8(6); }
  uint32_t timeStamp() const { return raw.u32(8); }
  uint32_t compressedSize() const { return raw.u32(12); }
  uint32_t originalSize() const { return raw.u32(16); }
  uint32_t fileCrc() const { return raw.u32(20); }
  // The NUL-terminated name behind the fixed part; false when it has no end.
  bool name(std::string& out) const {
    // The name search stays within the bytes actually read; readHeader has already checked that
    // the first part fits inside them.
    for (size_t i = firstHeaderSize(); i < size; ++i) {
      if (raw.u8(i) == 0) {
        out = raw.raw(firstHeaderSize(), i - firstHeaderSize());
        return true;
      }
    }
    return false;
  }
};

constexpr uint8_t kFlagGarbled = 0x01;
constexpr uint8_t kFlagVolume = 0x04;
constexpr uint8_t kFlagExtFile = 0x08;
constexpr uint8_t kTypeBinary = 0;
constexpr uint8_t kTypeText = 1;
constexpr uint8_t kTypeMain = 2;
constexpr uint8_t kTypeDirectory = 3;
constexpr uint8_t kHostUnix = 2;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Unix hosts store Unix time; the others the DOS date and time, local time.
std::time_t memberTime(uint8_t hostOs, uint32_t stamp) {
  if (hostOs == kHostUnix) return std::time_t(stamp);
  std::tm tm{};
  tm.tm_year = int((stamp >> 25) & 0x7F) + 80;
  tm.tm_mon = int((stamp >> 21) & 0x0F) - 1;
  tm.tm_mday = int((stamp >> 16) & 0x1F);
  tm.tm_hour = int((stamp >> 11) & 0x1F);
  tm.tm_min = int((stamp >> 5) & 0x3F);
  tm.tm_sec = int(stamp & 0x1F) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class ArjReader : public MemberReader {
 public:
  explicit ArjReader(FILE* f) : f_(f) {}
  ~ArjReader() override { std::fclose(f_); }

  // The first header must be of the main type and must not mark the archive as spanning volumes.
  bool openMain() {
    if (readHeader() != Result::ok) {
      if (error_.empty()) error_ = "no ARJ main header";
      return false;
    }
    if (header_.fileType() != kTypeMain) {
      error_ = "no ARJ main header";
      return false;
    }
    if (header_.flags() & (kFlagVolume | kFlagExtFile)) {
      error_ = "multiple-volume ARJ archives are not supported";
      return false;
    }
    return true;
  }

  bool next(MemberInfo& info) override {
    if (ended_ || !error_.empty()) return false;
    // The seek to the data's end is made whether or not readData ran, since decoding can stop
    // anywhere inside the data.
    if (dataPending_ && fseeko(f_, dataEnd_, SEEK_SET) != 0) return fail("seek failed");
    dataPending_ = false;
    Result r = readHeader();
    // A header of size 0 marks the end of the archive; after it next keeps returning false with no
    // error.
    if (r == Result::end) {
      ended_ = true;
      return false;
    }
    if (r != Result::ok) return false;
    if (!header_.name(info.path)) return fail("damaged member header");
    uint8_t flags = header_.flags();
    if (flags & kFlagGarbled) return fail("encrypted member " + info.path + " is not supported");
    if (flags & (kFlagVolume | kFlagExtFile)) {
      return fail("member " + info.path + " continues in another volume");
    }
    switch (header_.fileType()) {
      case kTypeBinary:
      case kTypeText:
        info.kind = MemberKind::file;
        break;
      case kTypeDirectory:
        info.kind = MemberKind::directory;
        break;
      default:
        info.kind = MemberKind::special;
    }
    info.size = header_.originalSize();
    info.mtime = memberTime(header_.hostOs(), header_.timeStamp());
    info.hasMtime = true;
    // readHeader has skipped the extended headers, so the file now stands at the member's data.
    dataStart_ = ftello(f_);
    dataEnd_ = dataStart_ + off_t(header_.compressedSize());
    dataPending_ = true;
    return true;
  }

  bool readData(const DataSink& sink) override {
    if (!dataPending_ || !error_.empty()) return false;
    // Seeking back to the data's start makes readData repeatable for the current member.
    if (fseeko(f_, dataStart_, SEEK_SET) != 0) return fail("seek failed");
    uint32_t packed = header_.compressedSize();
    uint32_t size = header_.originalSize();
    uint32_t crc = 0;
    // The CRC covers exactly the bytes passed on, which arjDecode caps at originalSize.
    DataSink checked = [&](const char* data, size_t n) {
      crc = arjCrc32(crc, reinterpret_cast<const unsigned char*>(data), n);
      return sink(data, n);
    };
    int method = header_.method();
    if (method == 0) {
      if (packed != size) return fail("damaged stored member");
      unsigned char buf[65536];
      uint32_t left = size;
      while (left > 0) {
        size_t want = left < sizeof buf ? left : sizeof buf;
        size_t got = std::fread(buf, 1, want, f_);
        if (got == 0) return fail("unexpected end of archive");
        left -= uint32_t(got);
        if (!checked(reinterpret_cast<const char*>(buf), got)) return false;
      }
    } else if (method <= 4) {
      ByteInput input = [this](unsigned char* buf, size_t max) {
        return std::fread(buf, 1, max, f_);
      };
      ArjDecodeStatus s = arjDecode(method, packed, size, input, checked);
      // A refusing sink returns false without setting error_, so later calls to next still work.
      if (s == ArjDecodeStatus::stopped) return false;
      if (s == ArjDecodeStatus::corrupt) return fail("damaged data");
    } else {
      return fail("unknown packing method " + std::to_string(method));
    }
    if (crc != header_.fileCrc()) return fail("CRC error");
    return true;
  }

  const std::string& error() const override { return error_; }

 private:
  enum class Result { ok, end, bad };

  bool fail(const std::string& why) {
    error_ = why;
    return false;
  }

  // Reads a header id, the basic header with its CRC and any extended
  // headers, leaving the file at the member's data.
  Result readHeader() {
    unsigned char head[4];
    if (std::fread(head, 1, 4, f_) != 4) return failed("unexpected end of archive");
    if (head[0] != 0x60 || head[1] != 0xEA) return failed("damaged header");
    // After the two id bytes comes a little-endian 16-bit size of the basic header.
    size_t size = le16(head + 2);
    if (size == 0) return Result::end;
    if (size > kMaxHeader || size < 30) return failed("damaged header");
    unsigned char crcBytes[4];
    if (std::fread(header_.raw.data(), 1, size, f_) != size || std::fread(crcBytes, 1, 4, f_) != 4) {
      return failed("unexpected end of archive");
    }
    header_.size = size;
    // The CRC covers only the basic header; the extended headers below are skipped unchecked.
    if (arjCrc32(0, header_.raw.data(), size) != le32(crcBytes)) return failed("header CRC error");
    if (header_.firstHeaderSize() < 30 || header_.firstHeaderSize() > size) {
      return failed("damaged header");
    }
    for (;;) {
      unsigned char ext[2];
      if (std::fread(ext, 1, 2, f_) != 2) return failed("unexpected end of archive");
      uint16_t extSize = le16(ext);
      if (extSize == 0) break;
      // Each extended header is its size, that many bytes and 4 CRC bytes; a size of 0 ends the
      // list.
      if (fseeko(f_, off_t(extSize) + 4, SEEK_CUR) != 0) return failed("damaged header");
    }
    return Result::ok;
  }

  Result failed(const std::string& why) {
    error_ = why;
    return Result::bad;
  }

  FILE* f_;
  ArjHeader header_;
  off_t dataStart_ = 0, dataEnd_ = 0;
  bool dataPending_ = false;
  bool ended_ = false;
  std::string error_;
};

}  // namespace

bool looksLikeArj(const unsigned char* head, size_t size) {
  // Only the two id bytes are checked; openMain does the real validation.
  return size >= 2 && head[0] == 0x60 && head[1] == 0xEA;
}

std::unique_ptr<MemberReader> openArjReader(FILE* file, std::string& error) {
  auto reader = std::make_unique<ArjReader>(file);
  if (!reader->openMain()) {
    error = reader->error();
    return nullptr;
  }
  return reader;
}

uint32_t arjCrc32(uint32_t crc, const unsigned char* data, size_t size) {
  // Builds the reflected CRC-32 table once, on the first call.
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The inversion in and out lets calls chain: feeding a and then b gives the CRC of a followed by
  // b.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace carrack::capstan
