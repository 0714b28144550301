// core/files: the room of files: the file layer with retries, record files, file helpers.
// Buffered file of fixed-size records with one read/write position.
// Records are numbered from 0 to 65535; there is nothing past the last one:
// reads there find no record and writes fail. One status flag is shared by every record
// file: set after a failed open, a read that found no record, or a failed
// write or flush; cleared after a successful read, write or flush.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace carrack {

struct RecordFile {
  std::string name;
  int handle = -1;
  uint16_t capacity = 0;    // records the buffer holds
  uint16_t recordSize = 0;
  uint16_t bufferBytes = 0;
  uint8_t* buffer = nullptr;
  uint16_t first = 0;       // record number in slot 0
  uint16_t index = 0;       // current slot
  uint16_t count = 0;       // valid records in the buffer
  bool dirty = false;
  bool backward = true;
  bool readOnly = false;
  bool beyond = false;      // positioned past record 65535, where nothing is addressed
};

// The shared status flag.
bool rfStatus();

// Creates the file empty (truncating it) and closes it.
void rfCreateEmpty(std::string_view name);
// Opens read/write in shared mode; capacity is capped at 65024 div size.
void rfOpen(RecordFile& file, std::string_view name, uint16_t capacity, uint16_t recordSize);
// Copies the next record into `record` (recordSize bytes) and advances; at the
// end sets the status flag and leaves `record` unchanged.
void rfRead(RecordFile& file, void* record);
void rfWrite(RecordFile& file, const void* record);
void rfSeek(RecordFile& file, uint16_t recordNumber);
void rfSeekEnd(RecordFile& file);
uint32_t rfPosition(const RecordFile& file);
bool rfEof(RecordFile& file);
void rfFlush(RecordFile& file);
void rfClose(RecordFile& file);

}  // namespace carrack
