// core/files: the room of files: the file layer with retries, record files, file helpers.
#include "core/files/recordfile.h"

#include <cstring>

#include "core/files/dosfile.h"

namespace carrack {
namespace {
bool gStatus = false;
constexpr uint32_t kLastRecord = 0xFFFF;

void fill(RecordFile& f) {
  int got = dosRead(f.handle, f.buffer, f.bufferBytes);
  f.count = got < 0 ? 0 : uint16_t(uint32_t(got) / f.recordSize);
}
}  // namespace

bool rfStatus() { return gStatus; }

void rfCreateEmpty(std::string_view name) {
  int h = dosCreate(name);
  if (h >= 0) dosClose(h);
}

void rfOpen(RecordFile& f, std::string_view name, uint16_t capacity, uint16_t recordSize) {
  f = RecordFile{};
  f.name = std::string(name.substr(0, 64));
  f.recordSize = recordSize == 0 ? 1 : recordSize;
  f.handle = dosOpen(name, kDosReadWrite);
  uint16_t cap = uint16_t(65024 / f.recordSize);
  f.capacity = capacity < cap ? capacity : cap;
  if (f.capacity == 0) f.capacity = 1;
  f.bufferBytes = uint16_t(f.capacity * f.recordSize);
  gStatus = f.handle == -1;
  if (f.handle != -1) f.buffer = static_cast<uint8_t*>(allocBlock(f.bufferBytes));
}

void rfFlush(RecordFile& f) {
  if (f.dirty) {
    dosSeekRecord(f.handle, f.first, f.recordSize, kDosFromStart);
    dosWrite(f.handle, f.buffer, uint16_t(f.count * f.recordSize));
    gStatus = shortWrite();
    // Records that did not reach the file stay in the buffer, and the
    // position stays with them.
    if (gStatus) return;
    f.dirty = false;
  } else {
    gStatus = false;
  }
  uint32_t next = uint32_t(f.first) + f.index;
  if (next > kLastRecord) {
    f.beyond = true;
    next = kLastRecord;
  }
  f.first = uint16_t(next);
  f.index = 0;
  f.count = 0;
  dosSeekRecord(f.handle, f.first, f.recordSize, kDosFromStart);
}

void rfSeek(RecordFile& f, uint16_t n) {
  if (f.beyond) {
    f.beyond = false;
    f.first = 0;
    f.index = 0;
    f.count = 0;
  }
  if (n < f.first || n > f.first + f.count) {
    if (f.dirty) rfFlush(f);
    f.backward = n < f.first;
    f.first = n;
    f.index = 0;
    f.count = 0;
    if (f.handle != -1) dosSeekRecord(f.handle, n, f.recordSize, kDosFromStart);
  } else {
    f.index = uint16_t(n - f.first);
  }
}

void rfSeekEnd(RecordFile& f) {
  if (f.handle == -1) return;
  if (f.dirty) rfFlush(f);
  int64_t end = dosSeek(f.handle, 0, kDosFromEnd);
  uint64_t records = end < 0 ? 0 : uint64_t(end) / f.recordSize;
  f.beyond = records > kLastRecord;
  f.first = uint16_t(f.beyond ? kLastRecord : records);
  f.index = 0;
  f.count = 0;
}

uint32_t rfPosition(const RecordFile& f) { return f.beyond ? kLastRecord + 1 : uint32_t(f.first) + f.index; }

bool rfEof(RecordFile& f) {
  if (f.beyond) return true;
  if (f.index < f.count) return false;
  if (f.handle == -1 || !f.buffer) return true;
  if (f.backward && f.count == 0) {
    uint16_t b = f.first;
    uint16_t back = uint16_t(f.capacity / 4);
    rfSeek(f, b > back ? uint16_t(b - back) : 0);
    // A quarter buffer before b, so stepping back costs a read only rarely.
    dosSeekRecord(f.handle, f.first, f.recordSize, kDosFromStart);
    fill(f);
    rfSeek(f, b);
  } else {
    // Record numbers are 16-bit: the file ends for us at record 65535
    // rather than wrapping round to its start for ever.
    if (uint32_t(f.first) + f.count > 0xFFFF) return true;
    if (f.dirty) {
      rfFlush(f);
      if (gStatus || f.beyond) return true;
    }
    f.first = uint16_t(f.first + f.count);
    f.index = 0;
    dosSeekRecord(f.handle, f.first, f.recordSize, kDosFromStart);
    fill(f);
  }
  return f.index >= f.count;
}

void rfRead(RecordFile& f, void* record) {
  gStatus = rfEof(f);
  if (gStatus) return;
  memcpy(record, f.buffer + size_t(f.index) * f.recordSize, f.recordSize);
  ++f.index;
}

void rfWrite(RecordFile& f, const void* record) {
  if (f.readOnly || f.handle == -1 || !f.buffer) {
    setShortWrite(true);
    gStatus = true;
    return;
  }
  setShortWrite(false);
  if (f.beyond || uint32_t(f.first) + f.index > kLastRecord) {
    setShortWrite(true);
    gStatus = true;
    return;
  }
  if (f.dirty && f.index < f.capacity) {
    gStatus = false;
  } else {
    rfFlush(f);
    if (gStatus) return;
    if (f.beyond) {
      setShortWrite(true);
      gStatus = true;
      return;
    }
  }
  memcpy(f.buffer + size_t(f.index) * f.recordSize, record, f.recordSize);
  ++f.index;
  if (f.count < f.index) f.count = f.index;
  f.dirty = true;
}

void rfClose(RecordFile& f) {
  if (!f.buffer) return;
  if (f.handle != -1) {
    rfFlush(f);
    dosClose(f.handle);
  }
  void* b = f.buffer;
  freeBlock(b);
  f.buffer = nullptr;
  f.handle = -1;
}

}  // namespace carrack
