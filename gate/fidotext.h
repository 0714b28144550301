#pragma once
// QWK body bytes as FidoNet text, in place: QWK line ends (0xE3) become CR,
// NUL and 0xFF become blanks. Shared by the programs that bundle QWK and
// REP bodies.
#include <cstddef>

namespace carrack {

void qwkToFidoText(char* p, size_t n);

}  // namespace carrack
