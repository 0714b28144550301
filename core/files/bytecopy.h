// core/files: the room of files: the file layer with retries, record files, file helpers.
// Bytes moved between open files whole: a signal that interrupts a read or
// a write, or a write that takes only part, does not cut the copy short.
#pragma once
#include <cstddef>
#include <cstdint>

namespace carrack {

// Writes every byte to `fd`; false with errno (ENOSPC for a write that
// took nothing). `written` (when given) gets the bytes that went out, all
// or, after a failure, those before it.
bool writeAllBytes(int fd, const void* bytes, size_t size, uint64_t* written = nullptr);

// Copies what is left of `from`, to its end, onto `to`; `copied` (when
// given) gets the bytes copied. False with errno.
bool copyFileBytes(int from, int to, uint64_t* copied = nullptr);

}  // namespace carrack
