// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
// The converters' full screen: banner, progress line, status bar and the
// place of the child window; or console mode when standard output is not a
// terminal of at least 80 x 25.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

// Row 3 of the banner.
extern const char* const kBannerNotice;

// Draws the layout into the grid: cleared screen in attribute 7, the banner
// box (1,1)-(80,5) with (2,2)-(79,4) in 112 and the three texts centred on
// column 40, the progress box (1,6)-(80,8) with row 7 in 31, the status box
// (1,9)-(80,11) with row 10 in 79; cursor at (2, 7), currentAttr 31.
void paintConverterScreen(std::string_view title, std::string_view description);

// paintConverterScreen, and when standard output is a terminal of at least
// 80 x 25 shows it there: status texts then go to the status bar, console
// texts to the screen at the cursor, and an exit hook leaves the screen
// visible with the cursor below it. Returns whether the screen is shown.
bool drawConverterScreen(std::string_view title, std::string_view description);

// The status bar: the first 78 characters padded to 78 at (2, 10) in
// attribute 79; the cursor does not move.
void writeStatusBar(std::string_view text);

// The usage text: on the screen as console lines in attribute 14 from row 12
// on, below the boxes; in console mode as plain lines.
void showUsage(const std::vector<std::string>& lines);

// The row where the prompt belongs when the program ends: the one below the
// lowest row that holds anything, and not above the cursor's line.
int rowBelowScreen();

// Gives the terminal back with the screen left visible and the cursor on
// rowBelowScreen(); console and status texts go to standard output again.
// Nothing when the screen is not shown.
void leaveConverterScreen();

}  // namespace carrack
