// core/files: the room of files: the file layer with retries, record files, file helpers.
// The file layer: shared opens with retries, reads and writes that report
// every failure as one console line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/frame/memoryblock.h"

namespace carrack {

// kDosReadOutside reads a file that came from outside (a packet, a message
// file): only a regular file, never through a symbolic link, and the open
// itself never waits (a FIFO would); anything else fails at once, unreported.
enum DosOpenMode { kDosRead = 0, kDosWrite = 1, kDosReadWrite = 2, kDosReadOutside = 3 };
enum DosSeekOrigin { kDosFromStart = 0, kDosFromCurrent = 1, kDosFromEnd = 2 };

// Reads RETRY_COUNT: 0, empty, unset or not a number gives 5; negative
// values mean opens and reads are not tried at all.
void initFileLayer();
int fileLayerAttempts();

// Handle or -1. Missing files (error 2) are not reported; a missing
// directory (3) is reported once and not retried; other errors are reported
// and retried up to the attempts.
int dosOpen(std::string_view name, int mode);
// Creates or truncates; one try; a failure is reported. Handle or -1.
int dosCreate(std::string_view name);
// Bytes read (0 at end of file), or -1. Access-denied reads are retried.
int dosRead(int handle, void* buffer, uint16_t count);
// Bytes written or -1; sets the short-write flag.
int dosWrite(int handle, const void* buffer, uint16_t count);
// New position (also kept for dosPosition), -1 after a failure.
int64_t dosSeek(int handle, int32_t offset, int origin);
int64_t dosSeekRecord(int handle, uint32_t record, uint32_t recordSize, int origin);
int64_t dosPosition();
void dosClose(int handle);
void dosDelete(std::string_view name);
bool shortWrite();
void setShortWrite(bool on);
// The error number of the last failed call (DOS numbering).
int dosLastError();

// Names a handle opened elsewhere (a file written aside) for the report
// lines; forgetDosHandle when it is closed.
void nameDosHandle(int handle, std::string_view name);
void forgetDosHandle(int handle);

// The report line " DOS error [...] on file [...] during [...]".
std::string dosErrorLine(int error, std::string_view file, std::string_view operation);

// Tests shorten the 3-second pause after a report.
void setReportPauseMs(int ms);


}  // namespace carrack
