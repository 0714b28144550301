// RIGGING's main menu: the four items and the bar between them.
#pragma once
#include <functional>

namespace carrack {

// The host editor behind item C (the program sets it; item C does nothing
// without one).
void setHostEditor(std::function<void()> editor);

// Runs until Esc; the bar comes back on the item last opened from it.
void mainMenu();

}  // namespace carrack
