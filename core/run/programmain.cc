// core/run: the room of runs: child programs, packet fetch, the programs' start and main.
#include "core/run/programmain.h"

#include <new>

#include "core/files/dosfile.h"
#include "core/frame/console.h"
#include "core/frame/runframe.h"
#include "core/frame/stopsignals.h"

namespace carrack {

int runMain(std::string_view programName, int argc, char** argv,
            const std::function<int(const std::vector<std::string>&)>& body) {
  beginRun(programName);
  initFileLayer();
  installStopSignals();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  int code;
  try {
    code = body(args);
  } catch (const RunStop& stop) {
    code = stop.exitCode;
  } catch (const std::bad_alloc&) {
    consoleErrorWrite("\r\nOut of memory.");
    code = 99;
  }
  return finishRun(code);
}

}  // namespace carrack
