// F1 help of every screen: framed topics over the dimmed screen, with
// buttons that open further topics in nested windows.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/rigging/keycode.h"

namespace carrack {

struct HelpTopic {
  std::string title;             // up to 30 characters
  uint8_t width = 0;             // longest line
  uint8_t height = 0;            // number of lines
  std::array<uint8_t, 7> links;  // topic numbers of buttons 1..7, 0 = none
  std::vector<std::string> lines;
};

struct HelpSet {
  std::vector<HelpTopic> topics;  // topic n is topics[n - 1]
};

const HelpSet& areaEditorHelp();
const HelpSet& hostEditorHelp();
// The help of the main menu and the three editors of CARRACK.CFG: the menu,
// FidoNet addresses, message types, directories, compressors, taglines,
// the gateway's settings.
// The host editor opens its addresses and message types topics on those
// fields.
const HelpSet& setupHelp();
inline constexpr const char* kMainMenuTopic = "RIGGING MAIN MENU";
inline constexpr const char* kAddressesTopic = "ADDRESSES";
inline constexpr const char* kMethodsTopic = "METHODS";
inline constexpr const char* kDirectoriesTopic = "DIRECTORIES";
inline constexpr const char* kCompressorsTopic = "COMPRESSORS";
inline constexpr const char* kTaglinesTopic = "TAGLINES";
inline constexpr const char* kAttributesTopic = "ATTRIBUTES";
inline constexpr const char* kGatewayTopic = "GATEWAY";

// Opens the topic of that title (topic 1 when none has it) at level 1 with
// its corner near (x, y); returns when the user closes it, the screen as
// before.
void showHelp(const HelpSet& set, const std::string& title, int x, int y);

// One window at `level`; returns the key that closed it (Esc or F1).
KeyCode helpWindow(const HelpSet& set, int level, int x, int y, int topic);

}  // namespace carrack
