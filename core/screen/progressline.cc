// core/screen: the room of the screen: the cell grid, its terminal, boxes, the converter screen.
#include "core/screen/progressline.h"

#include "core/screen/screen.h"

namespace carrack {
namespace {
std::string padded(std::string_view text, size_t width) {
  std::string s(text);
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
}  // namespace

std::string messageProgressText(std::string_view from, std::string_view to, std::string_view subject,
                                char statusLetter) {
  return padded(from, 25) + padded(to, 25) + padded(subject, 26) + statusLetter;
}

void showProgress(std::string_view text) {
  if (!screenShown()) return;
  uint8_t saved = currentAttr;
  currentAttr = 31;
  writeAt(2, 7, padded(text.substr(0, 78), 78));
  currentAttr = saved;
  presentScreen();
}

}  // namespace carrack
