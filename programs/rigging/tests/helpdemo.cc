// Opens the help of the area editor (argument "area") or of the host editor
// over a desktop, for the terminal tests; ends when the help is closed.
#include <string>

#include "core/run/programmain.h"
#include "core/screen/terminal.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "programs/rigging/desktop.h"
#include "programs/rigging/helpscreens.h"
#include "programs/rigging/keyboard.h"

int main(int argc, char** argv) {
  return carrack::runMain("HELPDEMO", argc, argv, [](const std::vector<std::string>& args) {
    using namespace carrack;
    initWindows();
    if (!openInteractiveTerminal()) return 1;
    TerminalKeys terminalKeys;
    setKeySource(&terminalKeys);
    addExitHook([] {
      setKeySource(nullptr);
      closeTerminal(1);
    });
    drawDesktop();
    showTitle(2, "Help under test");
    showKeyLine(" F1 [help]  ESC [exit]");
    bool area = !args.empty() && args[0] == "area";
    const HelpSet& set = area ? areaEditorHelp() : hostEditorHelp();
    const std::string first = args.size() > 1 ? args[1] : set.topics[0].title;
    for (;;) {
      KeyCode k = getKey();
      if (k == keys::esc) break;
      if (k == keys::f1) showHelp(set, first, 4, 1);
    }
    return 0;
  });
}
