// Fixtures that attack: archives that unpack to far more than they hold.
#pragma once
#include <cstdint>
#include <string>

namespace carrack::testing {

// An ARJ archive (method 1) whose one member, `name`, unpacks to `size`
// zero bytes from a few hundred bytes: each Huffman block has a one-symbol
// table, so every 256-byte match costs no bit at all. A size of 1 GiB takes
// 551 bytes. Its CRC is right with `rightCrc` (computing it takes a while
// for a large size); else 0, for an archive that is refused unread.
std::string arjZeroBomb(uint32_t size, const std::string& name = "MESSAGES.DAT", bool rightCrc = true);

}  // namespace carrack::testing
