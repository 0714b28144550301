// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
// The real terminal behind the screen grid: a renderer that brings it up to
// date from the cells (code page 437 shown as Unicode, PC attributes as the
// 16 ANSI colours, background without intensity) through terminfo.
#pragma once
#include <string>

namespace carrack {

// The size of the terminal on `fd`; false when `fd` is not a terminal.
bool terminalSize(int fd, int& width, int& height);

// True when standard output is a terminal of at least 80 x 25.
bool terminalFits();

// Takes the terminal on standard output for the grid: clears it, installs
// the renderer as the screen presenter and marks the screen shown. False,
// with nothing changed, when there is no usable terminal.
bool openTerminal();

// openTerminal for a program that reads keys (the setup program): the
// user's screen is kept aside on the terminal's alternate screen, the keypad
// sends its function-key sequences, and input comes raw: no echo, no line
// editing, Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys. closeTerminal gives the
// user's screen, modes and colours back.
bool openInteractiveTerminal();

// One byte of input from the terminal within `timeoutMs` milliseconds
// (negative: wait as long as it takes). -1 when the time ran out or a signal
// came, -2 when the terminal is gone (hang-up, end of input).
int readTerminalByte(int timeoutMs);

// The byte sequence the terminal's description gives for a key capability
// ("kf1", "khome", "kHOM5", ...); empty when it has none or no terminal is
// open.
std::string terminalKeySequence(const char* capability);

// True between openTerminal and closeTerminal.
bool terminalOpen();

// Draws what is pending, then leaves the grid on the terminal with normal
// colours, a visible cursor and the cursor at column 1 of `row` (1-based; a
// row below the last one scrolls the terminal up). The screen is no longer
// shown afterwards.
void closeTerminal(int row);

// Before a child writes to the terminal itself: draws what is pending, puts
// the cursor at the grid's cursor with normal colours and visible. The next
// presentScreen redraws every cell.
void handTerminalToChild();

// Rings the terminal's bell (the PC's tone); nothing without a terminal.
void terminalBell();

}  // namespace carrack
