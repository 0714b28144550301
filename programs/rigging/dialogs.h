// The message box and the question box of the setup program.
#pragma once
#include <string_view>

namespace carrack {

// The text in a box over rows 17..23 until a key or 2 seconds; the key is
// consumed and the screen comes back as it was.
void showMessage(std::string_view text);

// Title and prompt in a box over rows 17..23, "Y" offered as the default.
// Keys are read until Enter or PgDn ("Y"), Esc ("N") or a letter of
// `allowed` (its upper case); other keys are ignored.
void askChoice(std::string_view title, std::string_view prompt, std::string_view allowed, char& answer);

}  // namespace carrack
