// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#include "core/run/converterstart.h"

#include "core/run/childrunner.h"
#include "core/config/config.h"
#include "core/screen/converterscreen.h"
#include "core/frame/helpswitches.h"
#include "core/commit/hostlock.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"

namespace carrack {

int startConverter(const std::vector<std::string>& args, const ConverterStart& start) {
  if (answerHelpSwitch(args, start.title, *start.usage)) return 0;
  initWindows();
  initChildRunner();
  drawConverterScreen(start.title, start.description);
  if (args.size() < start.leastArguments) {
    showUsage(*start.usage);
    return start.usageExitCode;
  }
  RunState& state = runState();
  state.bbsId = takeBbsId(args[0]);
  openRunLog("* " + std::string(start.program) + " started processing: " + state.bbsId);
  state.closingText = "* " + std::string(start.program) + " stopped processing: " + state.bbsId;
  lockHost(state.bbsId);
  loadConfig();
  findHost(state.bbsId, start.method);
  lockWorkDirectory();
  return -1;
}

}  // namespace carrack
