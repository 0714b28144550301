// Draws the converter screen and works through its arguments, so that tests
// can look at the result in a real terminal. Steps: "draw", "log",
// "status:TEXT", "console:TEXT", "usage", "switches:TEXT" (as one switch
// argument), "run:PREFIX" (runs the command, shows "! failed N" when it
// fails), "fetch:PREFIX|PACKET|FILES|DEST", "row23", "exit:N".
#include <string>
#include <vector>

#include "core/run/programmain.h"
#include "core/run/childrunner.h"
#include "core/frame/console.h"
#include "core/screen/converterscreen.h"
#include "core/run/packetfetch.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"

namespace {

bool starts(const std::string& s, const char* p, std::string& rest) {
  std::string prefix(p);
  if (s.compare(0, prefix.size(), prefix) != 0) return false;
  rest = s.substr(prefix.size());
  return true;
}

std::vector<std::string> splitAt(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace carrack;
  return runMain("SCREENDEMO", argc, argv, [](const std::vector<std::string>& args) {
    initWindows();
    initChildRunner();
    for (const std::string& a : args) {
      std::string rest;
      if (a == "draw") {
        drawConverterScreen("Carrack 1.20 (SCREENDEMO)", "Shows the converter screen");
      } else if (a == "log") {
        openRunLog("* SCREENDEMO started processing: DEMO");
      } else if (starts(a, "status:", rest)) {
        statusLine(rest);
      } else if (starts(a, "console:", rest)) {
        consoleLine(rest);
      } else if (a == "usage") {
        showUsage({"Usage: SCREENDEMO <BBS_ID> [switches]", "  /FS  run the archiver full screen"});
      } else if (starts(a, "switches:", rest)) {
        scanSwitches({rest});
      } else if (starts(a, "run:", rest)) {
        uint16_t r = runCompressor("SCREENDEMO.$W$", rest, {});
        if (r != 0) statusLine("! failed " + std::to_string(r));
      } else if (starts(a, "fetch:", rest)) {
        std::vector<std::string> f = splitAt(rest, '|');
        if (f.size() == 4) fetchPacket("SCREENDEMO.$W$", f[0], f[1], f[2], f[3]);
      } else if (a == "row23") {
        moveCursor(1, 23);
      } else if (starts(a, "exit:", rest)) {
        return std::stoi(rest);
      }
    }
    return 0;
  });
}
