// Members of an ARJ archive (the format libarchive does not read).
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "programs/capstan/memberreader.h"

namespace carrack::capstan {

// True when the bytes begin like an ARJ archive (header id 0x60 0xEA).
bool looksLikeArj(const unsigned char* head, size_t size);

// Reads the ARJ archive in `file` (taken over, closed by the reader). Empty
// with `error` set when its main header is missing or damaged.
std::unique_ptr<MemberReader> openArjReader(FILE* file, std::string& error);

// CRC-32 as ARJ (and ZIP) use it: `crc` is the running value, start with 0.
uint32_t arjCrc32(uint32_t crc, const unsigned char* data, size_t size);

}  // namespace carrack::capstan
