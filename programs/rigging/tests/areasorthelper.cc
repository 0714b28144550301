// Sorts the area file of the host ID given, as the area editor does when it
// is left after a write, in RIGGING's program frame, for the safety tests
// of the real program's code. Messages the sort shows pass by themselves.
#include <string>
#include <vector>

#include "core/run/programmain.h"
#include "core/config/config.h"
#include "core/frame/runframe.h"
#include "core/screen/screen.h"
#include "programs/rigging/areaeditor.h"
#include "programs/rigging/keyboard.h"

int main(int argc, char** argv) {
  return carrack::runMain("RIGGING", argc, argv, [](const std::vector<std::string>& args) {
    using namespace carrack;
    if (args.empty()) return 2;
    initWindows();
    ScriptedKeys keys(std::vector<int>(16, ScriptedKeys::kTimePasses));
    setKeySource(&keys);
    HostRecord host = HostRecord::fresh();
    host.setBbsId(args[0]);
    sortAreas(host);
    setKeySource(nullptr);
    return 0;
  });
}
