// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
// Runs a child program (an archiver) from an argument vector, never through
// a shell, with its output in the child window of the converter screen.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace carrack {

enum class ChildMode {
  windowed,    // output into the child window (rows 13..22)
  fullScreen,  // the child has the terminal to itself; a failed start ends the run
  swapped,     // windowed, with a swap file held for the run
};

// Runs `program` with `arguments` (each one argument word) and waits.
// Result: 0 when the child ended with exit code 0; for a child that ran,
// kind * 256 + exit code (kind 1 when SIGINT ended it, 2 for any other
// signal, with the signal number as the low byte); for a child that could
// not start, its DOS error number (2 when the program is missing); in
// swapped mode 1 when no swap space could be had. The program is looked up
// in PATH when it holds no "/" or "\". Without a shown screen the child
// writes to standard output and standard error directly.
uint16_t runChild(ChildMode mode, const std::string& program, const std::vector<std::string>& arguments,
                  std::string_view swapFileName = {}, bool ems = false);

// The last line of text the last child wrote in a window or passed through
// (control sequences left out); empty for a full-screen child.
std::string lastChildLine();

// Closes and deletes the swap file when one is held.
void releaseSwap();

// Installs the exit hook that releases the swap file however the program
// ends. Every program runs it once at start.
void initChildRunner();

// "File not found!", "Path not found!", ... for the DOS error number of a
// failed start; "Unknown!" for the others.
std::string startErrorText(int error);

// The rows 12..23 box with its inside (2,13)-(79,22) blank in attribute 27,
// cursor at (1, 13).
void drawChildWindow();

}  // namespace carrack
