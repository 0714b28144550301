// The kludge lines a host's QWK text carries at its start: lines beginning
// with 0x01 as in FidoNet, or with "@", an upper-case word and ":", the
// printable form hosts give them in QWK ("@MSGID: 1:2/3 1e90dd00").
#pragma once
#include <cstddef>
#include <string>

namespace carrack {

struct QwkKludges {
  std::string msgid;  // the MSGID's value; empty: none, or none usable
  std::string reply;  // the REPLY's value, the same way
};

// Reads the kludge lines at the very start of `text` (raw QWK bytes with
// 0xE3 line ends, the header lines already taken off), up to the first
// line that is not one; a line counts only with its line end. The
// printable MSGID and REPLY lines become FidoNet kludge lines in place
// (their "@" becomes 0x01): tossers read only that form, and a reply's
// REPLY must name a MSGID that FidoNet has seen. A value counts when it is
// printable ASCII, its blanks around it taken off.
QwkKludges readQwkKludges(char* text, size_t n);

}  // namespace carrack
