// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
#include "core/frame/memoryblock.h"

#include <sys/sysinfo.h>

#include <cstdlib>
#include <string>

#include "core/frame/console.h"
#include "core/frame/runframe.h"

namespace carrack {
namespace {

bool failAlloc = false;

}  // namespace

void setAllocFailureForTesting(bool fail) { failAlloc = fail; }

void* allocBlock(uint16_t size) {
  size_t rounded = (size_t(size) + 15) / 16 * 16;
  void* p = failAlloc ? nullptr : calloc(1, rounded == 0 ? 16 : rounded);
  if (!p) {
    struct sysinfo si;
    unsigned long long largest = 0;
    if (!failAlloc && sysinfo(&si) == 0) largest = (unsigned long long)si.freeram * si.mem_unit;
    consoleErrorWrite("\r\ndos_getmem: Can't allocate " + std::to_string(size) +
                 " bytes.\r\nLargest available block is " + std::to_string(largest) + " bytes.");
    consoleFlush();
    endRun(99);
  }
  return p;
}

void freeBlock(void*& block) {
  if (block) free(block);
  block = nullptr;
}

}  // namespace carrack
