#pragma once

// Shared set-up of the FL runtime tests.

#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/engine_block_counter.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/src/fl/fl_trace.h"
#include "brisk/src/flcore/fl_ctor_dtor.h"
#include "zu/foundation/memory.h"

namespace brisk::fltest {

// The names of this process's threads that start with "fl_".
inline std::vector<std::string> flThreads() {
  std::vector<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return names;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("fl_", 0) == 0) names.push_back(name);
  }
  closedir(tasks);
  return names;
}

// The "fl_" threads once at least one has started and named itself (a new thread names itself when it
// first runs, which a loaded machine can delay), or none after about five seconds.
inline std::vector<std::string> startedFlThreads() {
  for (int wait = 0; wait < 500; ++wait) {
    std::vector<std::string> names = flThreads();
    if (!names.empty()) return names;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// What the FL manager's creation and disposal do around the instance: install the pending-self
// registry and run the ctor/dtor list, then run the destruct functions and release the registry.
class FlRuntimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    flcore::sUseNmAllocator = false;
    flcore::fl_pending_self_reset();
    fl::fl_trace_create();
    flcore::fl_ctor_dtor_run_construct();
  }
  void TearDown() override {
    flcore::fl_ctor_dtor_run_destruct();
    fl::fl_trace_destroy();
    flcore::fl_pending_self_release();
  }
};

using fw::testing::EngineBlockCounter;

// The assertion reports written while it lives (the debug switch on, standard error captured).
class CapturedReports {
public:
  CapturedReports() : debug_(fw::frame::debugSwitch()) {
    fw::frame::setDebugSwitch(true);
    ::testing::internal::CaptureStderr();
  }
  ~CapturedReports() {
    text();
    fw::frame::setDebugSwitch(debug_);
  }
  std::string text() {
    if (!taken_) {
      text_ = ::testing::internal::GetCapturedStderr();
      taken_ = true;
    }
    return text_;
  }

private:
  bool debug_;
  bool taken_ = false;
  std::string text_;
};

// The texts of the framework log lines written while it lives.
class CapturedFlLog {
public:
  std::vector<std::string> lines() const {
    std::vector<std::string> texts;
    for (const auto& line : log_.lines()) texts.push_back(line.text);
    return texts;
  }

private:
  fw::testing::CapturedLog log_;
};

}  // namespace brisk::fltest
