#pragma once

// What the runtime tests share: a renderer that records its calls, a clock whose sleeps advance its
// own time, and a fixture that puts back the process-wide settings an instance changes.

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/zvk/zvk.h"
#include "zu/gfw/rendererwithoutpass.h"   // TOV_RODUVA: the fake follows the build's interface

namespace tovtest {

// Calls the frame makes, in order, as short texts ("beginFrame", "clear 10,20,30,255", "flip 1" ...).
class CallLog {
public:
  void add(std::string call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }
  std::vector<std::string> snapshot() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class RecordingRenderer final : public zu::gfw::zuRendererWithoutPass {
public:
  RecordingRenderer(CallLog* log, int32_t initResult) : log_(log), initResult_(initResult) {}
  ~RecordingRenderer() override { log_->add("delete"); }

  int32_t initialize(const zu::gfw::zuRendererInitArgs& a) override {
    log_->add("initialize " + std::to_string(a.renderWidth) + "x" + std::to_string(a.renderHeight) + " client " +
              std::to_string(a.clientWidth) + "x" + std::to_string(a.clientHeight));
    return initResult_;
  }
  void terminate() override { log_->add("terminate"); }
  void beginFrame() override { log_->add("beginFrame"); }
  void endFrame() override { log_->add("endFrame"); }
  void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    log_->add("clear " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "," +
              std::to_string(a));
  }
  void drawDebug2D(bool draw) override { log_->add(std::string("drawDebug2D ") + (draw ? "1" : "0")); }
#ifndef TOV_RODUVA
  void flushDrawQueue2D(int32_t) override { log_->add("flushDrawQueue2D"); }
#endif
  void flip(bool hidden) override { log_->add(std::string("flip ") + (hidden ? "1" : "0")); }
  bool saveScreenShot(const char* path) override {
    log_->add(std::string("saveScreenShot ") + path);
    return std::string(path).find("fail") == std::string::npos;
  }
  void resize(uint32_t w, uint32_t h, int32_t, uint64_t) override {
    log_->add("resize " + std::to_string(w) + "x" + std::to_string(h));
  }
  void drawEffectPreGui() override { log_->add("drawEffectPreGui"); }
  void drawEffectPostGui() override { log_->add("drawEffectPostGui"); }
  void resetDrawStatus() override { log_->add("resetDrawStatus"); }

private:
  CallLog* log_;
  int32_t initResult_;
};

// Time moves only by sleeping (plus `work` nanoseconds on each reading, when set); every sleep is
// recorded and overshoots by `overshootUs`; so are the frames' deadlines, as nanoseconds from the call.
class FakeClock final : public zuFrameClock {
public:
  int64_t now() override { return time_.fetch_add(work.load()) ; }
  void sleepMicroseconds(int64_t us) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      sleeps_.push_back(us);
    }
    time_.fetch_add((us + overshootUs.load()) * 1000);
  }
  // Records how far past the call the frame's deadline lies, then sleeps as any clock does.
  void sleepForFrame(int64_t us, int64_t deadline) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      deadlines_.push_back(deadline - time_.load());
    }
    zuFrameClock::sleepForFrame(us, deadline);
  }
  void advance(int64_t ns) { time_.fetch_add(ns); }
  std::vector<int64_t> sleeps() {
    std::lock_guard<std::mutex> hold(mutex_);
    return sleeps_;
  }
  std::vector<int64_t> deadlines() {
    std::lock_guard<std::mutex> hold(mutex_);
    return deadlines_;
  }
  std::atomic<int64_t> overshootUs{0};
  std::atomic<int64_t> work{0};

private:
  std::atomic<int64_t> time_{1000000000};
  std::mutex mutex_;
  std::vector<int64_t> sleeps_;
  std::vector<int64_t> deadlines_;
};

// Puts back what creating an instance changes process-wide, and gives each test a workspace folder.
class RuntimeTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedSink_ = zuGetLogSink();
    savedThreshold_ = zuLogLevelThreshold();
    workspace_ = std::filesystem::path(::testing::TempDir()) /
                 ("tov_ws_" + std::to_string(getpid()) + "_" + std::to_string(counter_++)) / "ws";
    std::filesystem::create_directories(workspace_);
  }
  void TearDown() override {
    tovSetRendererFactoryForTesting({});
    zuFrameClock::setForTesting(nullptr);
    zuSetLogSink(savedSink_);
    zuLogSetLevelThreshold(savedThreshold_);
    zuLogSetFileOutput(false);
    // A debug instance opened the log file in this test's workspace: closed here, not left for the
    // next test's lines to go to a removed folder.
    zuLogClearFiles();
    zuLogSetUdpOutput(false);
    zuLogSetConsoleOutput(0);
    zuSetAssertionHook({});
    ::testing::internal::CaptureStderr();   // the heap's leak report
    tovReleaseMemoryProviderForTesting();
    ::testing::internal::GetCapturedStderr();
    std::error_code ec;
    std::filesystem::remove_all(workspace_.parent_path(), ec);
  }

  // The renderer of the next instances is a recording fake (initialize answers `initResult`).
  void useRecordingRenderer(int32_t initResult = 0) {
    tovSetRendererFactoryForTesting([this, initResult]() -> zu::gfw::zuIRenderer* {
      return new RecordingRenderer(&calls_, initResult);
    });
  }

  // A 1013 record for a windowless, non-debug instance in the test's workspace.
  tovCreateInstanceArgs args(uint16_t w = 64, uint16_t h = 64) {
    tovCreateInstanceArgs a{};
    a.version = 1013;
    workspaceText_ = workspace_.string();
    a.workspaceDir = workspaceText_.c_str();
    a.width = w;
    a.height = h;
    a.asyncLoaderWorkers = 0;
    a.asyncLoaderQueueCapacity = 16;
    return a;
  }

  CallLog calls_;
  std::filesystem::path workspace_;
  std::string workspaceText_;

private:
  zuLogSink savedSink_;
  int savedThreshold_ = 0;
  static inline int counter_ = 0;
};

// A running windowless instance whose renderer records its calls (no GPU).
class RunningInstanceTest : public RuntimeTest {
protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    useRecordingRenderer();
    tovCreateInstanceArgs a = args();
    ASSERT_EQ(tovCreateInstance(&a, &in_), tovSUCCESS);
  }
  void TearDown() override {
    tovDestroyInstance(in_);
    RuntimeTest::TearDown();
  }
  tovInstanceData* in_ = nullptr;
};

// An RGBA picture, top row first.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

inline Picture readPng(const std::string& path) {
  Picture out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) out.rgba.clear();
  out.width = image.width;
  out.height = image.height;
  return out;
}

// The back buffer as the render thread left it, converted to RGBA; empty when it cannot be read.
// Other threads read it between frames, under the frame lock.
inline Picture readBackBuffer(tovInstanceData* in) {
  Picture out;
  tovFrameLockGuard frame(in);
  zvkInstanceData* zvk = in->m.renderer ? in->m.renderer->getZvkInstance() : nullptr;
  zvkTextureData* back = zvk ? zvkGetSwapchainTexture(zvk) : nullptr;
  const zvkTextureDesc* desc = back ? zvkGetTextureDesc(back) : nullptr;
  if (!desc) return out;
  out.width = desc->extent.width;
  out.height = desc->extent.height;
  out.rgba.resize(size_t(out.width) * out.height * 4);
  const zvkTextureSubresource sub{0, 0, 1};
  const zvkOffset3D offset{0, 0, 0};
  const zvkExtent3D extent{out.width, out.height, 1};
  if (zvkReadTexture(back, &sub, &offset, &extent, uint32_t(out.rgba.size()), out.rgba.data()) != zvkSUCCESS) {
    out.rgba.clear();
    return out;
  }
  if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB)
    for (size_t i = 0; i < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
  return out;
}

// Polls until `done` answers true (true) or the limit passes (false). Only a failing wait reaches the
// limit, so it is generous: on a crowded machine a software-rendered frame can take over a second.
template <class F>
bool waitFor(F&& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Called once the caller holds the frame lock: long enough for the render thread to leave its pacing
// sleep (in which it runs a job handed to it at once) and wait for the lock at its next frame start.
inline void letTheFrameReachTheLock() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Runs `call` on this thread while a watchdog waits: a call still running after `limit` ends the test
// binary with a failure, since a wait that never returns can be neither unwound nor reported later.
// The limit is generous, as waitFor's is: only a wait that hangs reaches it.
template <class F>
void returnsWithin(const char* what, F&& call, std::chrono::seconds limit = std::chrono::seconds(60)) {
  std::mutex mutex;
  std::condition_variable done;
  bool returned = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(mutex);
    if (done.wait_for(hold, limit, [&] { return returned; })) return;
    std::fprintf(stderr, "%s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  });
  call();
  {
    std::lock_guard<std::mutex> hold(mutex);
    returned = true;
  }
  done.notify_all();
  watchdog.join();
}

}  // namespace tovtest
