// core/frame: the room of the run frame: run state, status line and log, the one way a run ends.
// Ctrl-C, SIGTERM and SIGHUP during a run: noted when they come, acted on
// at the next safe point, where the run ends as an early stop.
#pragma once

namespace carrack {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, each unless the
// caller ignored it (nohup): an ignored signal stays ignored, for the
// children too. SIGXFSZ is ignored, so that a file-size limit shows as a
// failed write instead of killing the program.
void installStopSignals();

// True when the caller had `sig` ignored when the program started.
bool ignoredByCaller(int sig);

// The signal that asked for a stop, or 0.
int stopSignal();

// At a safe point: when a stop was asked for, logs "! Stopped by " and the
// signal's name, writes the run's closing line and ends with exit code 1.
void checkForStop();

// Tests.
void resetStopSignal();
void requestStopForTesting(int sig);

}  // namespace carrack
