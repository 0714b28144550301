#include "gate/fidotext.h"

#include <gtest/gtest.h>

#include <string>

namespace carrack {
namespace {

// Every length around the sixteen-byte steps, with the special bytes at
// every place: the same result as converting byte by byte.
TEST(FidoText, EveryLengthAndPlaceAsByteByByte) {
  const std::string special = std::string("\xE3", 1) + std::string(1, '\0') + "\xFF" + "a\r-";
  for (size_t n = 0; n <= 40; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (char c : special) {
        std::string text(n, 'x');
        text[at] = c;
        if (at + 1 < n) text[at + 1] = '\xE3';
        std::string expected = text;
        for (char& e : expected) {
          if (e == '\xE3') e = '\r';
          else if (e == '\0' || e == '\xFF') e = ' ';
        }
        qwkToFidoText(text.data(), text.size());
        ASSERT_EQ(text, expected) << "length " << n << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace carrack
