// The one-byte key codes of the setup program: an ordinary key gives its
// character, an extended key (scan code s) gives (s + 142) mod 256.
#pragma once
#include <cstdint>

namespace carrack {

using KeyCode = uint8_t;

namespace keys {
constexpr KeyCode ctrlLeft = 1;   // scan code 115; Ctrl-A gives the same code
constexpr KeyCode ctrlRight = 2;  // scan code 116; Ctrl-B
constexpr KeyCode ctrlEnd = 3;  // Ctrl-C gives the same code
constexpr KeyCode ctrlPgDn = 4;  // Ctrl-D
constexpr KeyCode ctrlHome = 5;  // Ctrl-E
constexpr KeyCode backspace = 8;
constexpr KeyCode tab = 9;
constexpr KeyCode enter = 13;
constexpr KeyCode ctrlPgUp = 18;  // Ctrl-R
constexpr KeyCode ctrlY = 25;     // clears a field
constexpr KeyCode esc = 27;
constexpr KeyCode altR = 161;
constexpr KeyCode altI = 165;
constexpr KeyCode altD = 174;
constexpr KeyCode f1 = 201;  // F1..F10 are 201..210
constexpr KeyCode f10 = 210;
constexpr KeyCode home = 213;
constexpr KeyCode up = 214;
constexpr KeyCode pgUp = 215;
constexpr KeyCode left = 217;
constexpr KeyCode right = 219;
constexpr KeyCode end = 221;
constexpr KeyCode down = 222;
constexpr KeyCode pgDn = 223;
constexpr KeyCode ins = 224;
constexpr KeyCode del = 225;
// What waitKeyOrTimeout returns when the time ran out.
constexpr KeyCode timeout = 255;

constexpr KeyCode f(int n) { return KeyCode(f1 + n - 1); }
constexpr bool isFunctionKey(KeyCode k) { return k >= f1 && k <= f10; }
}  // namespace keys

}  // namespace carrack
