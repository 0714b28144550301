// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
// The allocator for a run's large buffers: a block that cannot be had ends
// the run with exit code 99.
#pragma once
#include <cstdint>

namespace carrack {

// Zero-filled block of at least `size` bytes (at most 65520). When memory
// is short, writes the failure text to the console and ends the run with 99.
void* allocBlock(uint16_t size);
// Frees a block taken by allocBlock and clears the pointer.
void freeBlock(void*& block);
template <typename T>
void freeBlock(T*& block) {
  void* p = block;
  freeBlock(p);
  block = nullptr;
}

// Test seam: makes the next allocBlock calls fail.
void setAllocFailureForTesting(bool fail);

}  // namespace carrack
