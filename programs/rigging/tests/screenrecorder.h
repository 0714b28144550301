// Scripted keys that note the screen before each key is read, for tests on
// the cell grid.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/screen/screen.h"
#include "programs/rigging/keyboard.h"

namespace carrack::testing {

struct ScreenRecorder : KeySource {
  std::vector<int> keys;
  std::vector<ScreenImage> screens;
  // Run before the key of that number (from 0) is read: what another
  // program does meanwhile.
  std::map<size_t, std::function<void()>> meanwhile;
  size_t read = 0;
  int nextKey(int) override {
    if (keys.empty()) throw KeyScriptEnded();
    if (auto it = meanwhile.find(read++); it != meanwhile.end()) it->second();
    screens.push_back(captureScreen());
    int k = keys.front();
    keys.erase(keys.begin());
    return k;
  }
  void addText(const std::string& text) {
    for (char c : text) keys.push_back(uint8_t(c));
  }
};

inline uint8_t attrIn(const ScreenImage& s, int x, int y) { return s.cells[(y - 1) * 80 + x - 1].attr; }
inline std::string textIn(const ScreenImage& s, int y, int x1, int x2) {
  std::string out;
  for (int x = x1; x <= x2; ++x) out += char(s.cells[(y - 1) * 80 + x - 1].ch);
  return out;
}

}  // namespace carrack::testing
