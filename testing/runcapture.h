// Status lines and console output of a run caught in
// memory, and the exit code of a stopped run.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame/console.h"
#include "core/files/dosfile.h"
#include "core/frame/runframe.h"

namespace carrack::testing {

class StatusCapture {
 public:
  StatusCapture() {
    resetRunState();
    setReportPauseMs(0);
    setStatusBarSink([this](std::string_view t) { lines.emplace_back(t); });
    setConsoleSink([this](std::string_view t) { console += t; });
  }
  ~StatusCapture() {
    setStatusBarSink({});
    setConsoleSink({});
    resetRunState();
  }
  std::vector<std::string> lines;
  std::string console;
};

// The exit code the call ended the run with, or -1 when it returned.
inline int stopCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const RunStop& stop) {
    return stop.exitCode;
  }
  return -1;
}

}  // namespace carrack::testing
