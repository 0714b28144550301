// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
#include "core/frame/stopsignals.h"

#include <signal.h>

#include <string>

#include "core/frame/runframe.h"

namespace carrack {
namespace {

volatile sig_atomic_t gStop = 0;
bool gIgnored[65] = {};
bool gChecked[65] = {};

void noteStop(int sig) { gStop = sig; }

bool ignoredNow(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT (Ctrl-C)";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
  }
}

}  // namespace

bool ignoredByCaller(int sig) {
  if (sig <= 0 || sig > 64) return false;
  if (!gChecked[sig]) {
    gChecked[sig] = true;
    gIgnored[sig] = ignoredNow(sig);
  }
  return gIgnored[sig];
}

void installStopSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ignoredByCaller(sig);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (ignoredByCaller(sig)) continue;
    struct sigaction sa {};
    sa.sa_handler = noteStop;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a wait for a child comes back and can pass the stop on.
    sigaction(sig, &sa, nullptr);
  }
  signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return gStop; }

void checkForStop() {
  int sig = gStop;
  if (sig == 0) return;
  gStop = 0;
  statusLine(std::string("! Stopped by ") + signalName(sig) + ", work not done is left for the next run");
  const RunState& state = runState();
  if (!state.closingText.empty()) {
    closeRunLog(state.closingText);
  } else {
    closeRunLog("* Carrack halted processing: " + state.bbsId);
  }
  endRun(1);
}

void resetStopSignal() { gStop = 0; }
void requestStopForTesting(int sig) { gStop = sig; }

}  // namespace carrack
