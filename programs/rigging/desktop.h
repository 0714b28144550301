// The setup program's fixed frame, its colours, and the lines every screen
// writes: key line, hint line, titles.
#pragma once
#include <cstdint>
#include <string_view>

namespace carrack {

// PC text attributes of every setup screen.
namespace colours {
constexpr uint8_t frame = 9;            // desktop, message and question boxes
constexpr uint8_t clock = 3;            // clock and date on row 24
constexpr uint8_t helpLabel = 15;       // " F1 = help "
constexpr uint8_t keyLine = 31;
constexpr uint8_t hint = 111;
constexpr uint8_t title = 12;
constexpr uint8_t label = 13;           // field labels, message and question texts
constexpr uint8_t field = 11;           // field contents when shown
constexpr uint8_t editing = 79;         // field being edited, answer of a question
constexpr uint8_t button = 10;
constexpr uint8_t buttonSelected = 62;
constexpr uint8_t menuFrame = 8;
constexpr uint8_t menuCaption = 14;
constexpr uint8_t recordPosition = 14;
constexpr uint8_t scrollTrack = 112;    // also the items of pick lists
constexpr uint8_t scrollThumb = 121;    // also the ground of pick lists
constexpr uint8_t sectionLabel = 15;
}  // namespace colours

// Clears the screen and draws the double frame (1,1)-(80,24) with the date,
// the clock as " 00:00:00 " and the help label on row 24.
void drawDesktop();

// Row 25 in the key-line colour: cleared, then the text from column 1.
void showKeyLine(std::string_view text);

// Row 23 inside the frame in the hint colour, the text centred on column 40.
void showHint(std::string_view text);

// The text without trailing blanks, centred on the row in the title colour.
void showTitle(int row, std::string_view text);

// Cells from (x, y) on get the text's characters and `attr`, running on into
// the next rows; neither the cursor nor currentAttr changes.
void writeDirect(int x, int y, uint8_t attr, std::string_view text);

}  // namespace carrack
