// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
// The converters' progress line: one text per converted message on row 7 of
// the converter screen; never logged, and not shown in console mode.
#pragma once
#include <string>
#include <string_view>

namespace carrack {

// The message line: from, to and subject padded to 25, 25 and 26 characters,
// then the status letter.
std::string messageProgressText(std::string_view from, std::string_view to, std::string_view subject,
                                char statusLetter);

// Shows the text at column 2 of row 7 (78 characters, padded) when the
// screen is drawn.
void showProgress(std::string_view text);

}  // namespace carrack
