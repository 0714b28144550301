// DRYDOCK: a host's QWK packet into the FidoNet message areas of its
// conferences.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// The text a stored message gets from a QWK body: the first part (0xE3 to
// CR, NUL to space) and the tail (the last 255 bytes, or the one block),
// with a closing tear line neutralised.
std::string drydockFirstPart(std::string_view raw);
std::string drydockTail(std::string_view raw, int bodyBlocks);

// The whole program after the program name; returns the exit code.
int runDrydock(std::vector<std::string> args);

}  // namespace carrack
