#include "brisk/fw/platform/tov/programentry.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/platform/tov/windowlayer.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmdwapi.h"
#include "brisk/tests/engine_block_counter.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "zu/tov/tov.h"
#include "zu/tov/instance.h"

namespace brisk::fw {
namespace {

// A main frame that records what the run calls and acts at set frames: the clear colour, a
// screenshot, a close posted from another thread, or a failure.
class ScriptedMainFrame final : public frame::IRunnableMainFrame {
public:
  int initializePolls = 2;      // polls answering 0 before the frame is ready
  int failAtUpdate = 0;         // update number answering this failure (0: none)
  int failure = -5;
  int finalizePolls = 2;        // finalise polls answering 0 before done
  int colourAtUpdate = 3;
  int screenshotAtUpdate = 6;
  int runSettingsAtUpdate = 4;
  int namedStatus = 0;  // the status a quit request named
  std::string runSettings;  // what the engine holds after the run settings were applied
  std::string screenshotPath;

  int onInitialize(float) override {
    initializeCalls.fetch_add(1);
    record("initialize");
    return initializePolls-- > 0 ? 0 : 1;
  }
  int onUpdate(float frameTime) override {
    const int update = ++updates;
    if (frameTime < 0.0f) record("negative frame time");
    if (update == 1) record("update");
    if (update == colourAtUpdate) tovwrap::setClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    if (update == runSettingsAtUpdate) {
      tovwrap::applyRunSettings();
      tov::Instance* engine = tovwrap::itov();
      std::lock_guard<std::mutex> hold(mutex_);
      runSettings = std::string("fixed ") + (engine->isDeltaTickFixed() ? "1" : "0") + " rate " +
                    std::to_string(engine->getTargetFramerate()) + " debug text " +
                    (engine->isDisplayDebugText() ? "1" : "0");
    }
    if (!screenshotPath.empty() && update == screenshotAtUpdate) tovSaveScreenShot(tovwrap::instance(), screenshotPath.c_str());
    if (failAtUpdate && update == failAtUpdate) return failure;
    if (quit.load()) {
      record("quit seen");
      return frame::kQuitResult;
    }
    return 0;
  }
  void onDraw() override { draws.fetch_add(1); }
  void onPostDraw() override {}
  int onFinalize(float) override {
    record("finalize");
    if (platform::window::Window* window = tovwrap::window()) windowEnabledAtFinalize.store(window->isEnabled() ? 1 : 0);
    return finalizePolls-- > 0 ? 0 : 1;
  }
  void onResolutionUpdated(int width, int height) override {
    record("resolution " + std::to_string(width) + "x" + std::to_string(height));
  }
  void requestQuit() override {
    if (!quit.exchange(true)) record("quit requested");
  }
  int exitStatus() const override { return namedStatus; }
  void setFrameStartStamp(int64_t) override {}
  void measureFrameTime() override {}
  void setCursorInside(bool) override {}
  void setKeyInjectionHook(KeyInjection hook) override { record(hook ? "key hook" : "no key hook"); }
  void setCommandLine(int argc, char**) override { record("command line " + std::to_string(argc)); }

  // Calls in order, each kind of repeated poll once per run of equal entries.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

  std::atomic<int> initializeCalls{0};
  std::atomic<int> updates{0};
  std::atomic<int> draws{0};
  std::atomic<bool> quit{false};
  std::atomic<int> windowEnabledAtFinalize{-1};  // -1: no window at the finalise

private:
  void record(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (calls_.empty() || calls_.back() != call) calls_.push_back(call);
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// A program folder of its own for each run (work folder = program folder), the scripted frame
// installed as the main frame, and the run's process-wide settings put back afterwards.
class ProgramRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    ProgramFolders chosen = chooseProgramFolders(folder_.path(), "jp.pvto.qel03", folder_.path() + "/local");
    ASSERT_TRUE(useProgramFolders(chosen));
    setMainFrameMaker({[this](int width, int height, int flags) {
                         made_ = std::to_string(width) + "x" + std::to_string(height) + " flags " + std::to_string(flags);
                         return frame_;
                       },
                       [this] { released_ = true; }});
  }
  void TearDown() override {
    setMainFrameMaker({});
    // The run switches the GUI memory space's tracking on for the rest of the process.
    nutmeg::NmOsMemorySpace::instance()->setTracking(false);
    setWindowlessMode(false);
    setWindowless(false);
  }

  // Posts WM_CLOSE from another thread once the condition holds (or after a minute).
  std::thread closeWhen(std::function<bool()> ready) {
    return std::thread([ready] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (platform::window::Window* window = tovwrap::window()) window->postMessage(platform::window::kMsgClose);
    });
  }

  testing::PackFolder folder_;
  std::shared_ptr<ScriptedMainFrame> frame_ = std::make_shared<ScriptedMainFrame>();
  std::string made_;
  bool released_ = false;
};

struct Rgba {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

Rgba readPng(const std::string& path) {
  Rgba out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  image.format = PNG_FORMAT_RGBA;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) out.pixels.clear();
  out.width = image.width;
  out.height = image.height;
  return out;
}

TEST_F(ProgramRunTest, WindowClosedFromAnotherThreadEndsThroughTheMainFramesQuit) {
  frame_->screenshotPath = folder_.path() + "/shot.png";
  const std::string shot = frame_->screenshotPath;
  // The screenshot is written during the frame after the one that asked for it.
  std::thread closer = closeWhen([this, shot] { return frame_->updates.load() > 10 && std::filesystem::exists(shot); });
  // A WM_QUIT on the way does not end the loop.
  std::thread quitter([this] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (frame_->updates.load() < 2 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (platform::window::Window* window = tovwrap::window()) window->postMessage(platform::window::kMsgQuit);
  });
  char name[] = "qel";
  char* argv[] = {name, nullptr};
  const int status = runMain(1, argv);
  quitter.join();
  closer.join();

  EXPECT_EQ(status, kExitOk);
  EXPECT_EQ(made_, "1280x750 flags 0");
  EXPECT_TRUE(released_);
  EXPECT_EQ(tovwrap::instance(), nullptr);
  EXPECT_EQ(tovwrap::window(), nullptr);
  EXPECT_FALSE(windowReady());
  EXPECT_GT(frame_->draws.load(), 0);
  const std::vector<std::string> expected = {
      "command line 1", "initialize",  "resolution 1280x750", "key hook",   "update",
      "quit requested", "quit seen",   "command line 0",      "finalize",
  };
  EXPECT_EQ(frame_->calls(), expected);
  // Once the main frame has finished nothing is presented any more: the finalise and the engine's
  // teardown wait for no present.
  EXPECT_EQ(frame_->windowEnabledAtFinalize.load(), 0);
  // A release build (no inf.dat): no debug text, and the run settings' defaults.
  EXPECT_EQ(frame_->runSettings, "fixed 0 rate 120 debug text 0");

  const Rgba picture = readPng(shot);
  ASSERT_EQ(picture.width, 1280u);
  ASSERT_EQ(picture.height, 750u);
  for (size_t i : {size_t(0), picture.pixels.size() / 2, picture.pixels.size() - 4}) {
    EXPECT_NEAR(picture.pixels[i], 51, 1);
    EXPECT_NEAR(picture.pixels[i + 1], 102, 1);
    EXPECT_NEAR(picture.pixels[i + 2], 153, 1);
    EXPECT_EQ(picture.pixels[i + 3], 255);
  }
}

TEST_F(ProgramRunTest, CloseDuringInitialisationWaitsForTheMainFrameToFinish) {
  // Many frames' worth of polls (a frame polls the initialise up to 64 times).
  frame_->initializePolls = 2000;
  std::thread closer = closeWhen([this] { return frame_->initializeCalls.load() > 0; });
  const int status = runMain(0, nullptr);
  closer.join();
  EXPECT_EQ(status, kExitOk);
  const std::vector<std::string> calls = frame_->calls();
  const auto at = [&calls](const char* call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  EXPECT_LT(at("quit requested"), at("resolution 1280x750")) << "asked while initialising";
  EXPECT_LT(at("resolution 1280x750"), at("quit seen")) << "initialisation still completed first";
  EXPECT_LT(at("quit seen"), at("finalize"));
  EXPECT_EQ(calls.back(), "finalize");
}

TEST_F(ProgramRunTest, FailuresEndWithStatusOneAndTheirLineOnStandardError) {
  const struct {
    const char* name;
    bool dataIsAFile;  // the engine's workspace cannot be made
    bool noDrawQueue;  // the GUI drawing layer gets no queue on the engine
    int failAtUpdate;
    int finalizeFailure;
    const char* line;
  } cases[] = {
      {"engine refuses", true, false, 0, 0, "tovの初期化に失敗(error: "},
      {"drawing layer refuses", false, true, 0, 0, "NmDwApi初期化"},
      {"main frame fails", false, false, 4, 0, "main frame ended in failure (error: -5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.noDrawQueue) nutmeg::NmDwApi::setQueueFactory([](zvk::Instance*) { return nullptr; });
    struct RestoreQueue {
      ~RestoreQueue() { nutmeg::NmDwApi::setQueueFactory({}); }
    } restoreQueue;
    testing::PackFolder folder;
    if (c.dataIsAFile) folder.write("data", "not a folder");
    folder.write("prog.png", "no picture");
    ASSERT_TRUE(useProgramFolders(chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local")));
    frame_ = std::make_shared<ScriptedMainFrame>();
    frame_->failAtUpdate = c.failAtUpdate;
    made_.clear();
    testing::CapturedLog log;
    ::testing::internal::CaptureStderr();
    const int status = runMain(0, nullptr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kExitFailed);
    // A broken icon file only costs the icon.
    EXPECT_TRUE(log.contains("prog.png is no PNG image"));
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    EXPECT_EQ(tovwrap::instance(), nullptr);
    EXPECT_EQ(tovwrap::window(), nullptr);
    if (c.dataIsAFile || c.noDrawQueue) {
      EXPECT_EQ(made_, "") << "no main frame without an engine and its drawing layer";
    } else {
      EXPECT_EQ(frame_->calls().back(), "finalize") << "a failed frame is still finalised";
    }
  }
}

TEST_F(ProgramRunTest, WindowlessRunStepsTheMainFrameUntilItFinishes) {
  const struct {
    const char* name;
    int result;  // what the main frame's update answers at its 30th call
    int named;   // the status its quit request named
    int status;
  } cases[] = {
      {"quit", frame::kQuitResult, 0, kExitOk},
      {"quit naming its status", frame::kQuitResult, 3, 3},
      {"remote reboot code", 7, 0, kExitOk},
      {"failure", -3, 0, kExitFailed},
      {"failure after a quit naming 3", -3, 3, kExitFailed},
  };
  setWindowlessMode(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame_ = std::make_shared<ScriptedMainFrame>();
    frame_->failAtUpdate = 30;
    frame_->failure = c.result;
    frame_->namedStatus = c.named;
    ::testing::internal::CaptureStderr();
    const int status = runMain(0, nullptr);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(made_, "1280x750 flags 4");
    EXPECT_EQ(frame_->updates.load(), 30);
    EXPECT_EQ(frame_->draws.load(), 0);
    EXPECT_EQ(frame_->calls().back(), "finalize");
    EXPECT_EQ(tovwrap::window(), nullptr);
    EXPECT_EQ(tovwrap::instance(), nullptr);
  }
}

TEST_F(ProgramRunTest, ALaterRunInTheProcessReleasesEveryBlockItTook) {
  // The first run makes the engine's heap and what lives as long as the process; every block a later
  // run takes is released by its end (what it kept would be reported as leaked at the process's exit).
  const std::shared_ptr<ScriptedMainFrame> first = frame_;
  std::thread closer = closeWhen([&first] { return first->updates.load() > 3; });
  ASSERT_EQ(runMain(0, nullptr), kExitOk);
  closer.join();
  testing::EngineBlockCounter blocks;
  {
    frame_ = std::make_shared<ScriptedMainFrame>();
    closer = closeWhen([this] { return frame_->updates.load() > 3; });
    const int status = runMain(0, nullptr);
    closer.join();
    EXPECT_EQ(status, kExitOk);
    // What the second run's frame and maker recorded, released.
    frame_ = first;
    std::string().swap(made_);
  }
  EXPECT_GT(blocks.allocations(), 0);
  EXPECT_EQ(blocks.liveHeapCount(), 0u);
}

}  // namespace
}  // namespace brisk::fw
