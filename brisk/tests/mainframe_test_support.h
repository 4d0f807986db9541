#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/tests/test_support.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/tests/mainframe_standins.h"
#include "brisk/fw/db/database.h"
#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/startupdata.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/platformapi.h"
#include "brisk/fw/io/gamepadmanager.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/movie/movieplayer.h"
#include "brisk/fw/net/servicelibraries.h"
#include "brisk/fw/util/fileutil.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw::testing {

// A sub-frame that answers from scripts (the last answer repeats) and writes what it is asked into
// a shared log as "<name>.<operation>".
struct FrameScript {
  std::vector<int> initialize{1};
  std::vector<int> update{0};
  std::vector<int> finalize{1};
  std::vector<int> changing{1};
  std::vector<int> changed{1};
};

class ScriptedFrame : public frame::FrameBase {
public:
  ScriptedFrame(std::string name, FrameScript script, std::vector<std::string>& log)
      : name_(std::move(name)), script_(std::move(script)), log_(log) {}
  ~ScriptedFrame() override { note("delete"); }

  int onInitialize(float) override { return answer("initialize", script_.initialize, initialized_); }
  void onStart() override { note("start"); }
  int onUpdate(float) override { return answer(paused ? "update(paused)" : "update", script_.update, updated_); }
  void onLeave() override { note("leave"); }
  void onStop() override { note("stop"); }
  int onFinalize(float frameTime) override {
    if (finalizeTimes) finalizeTimes->push_back(frameTime);
    return answer("finalize", script_.finalize, finalized_);
  }
  // Where set, every finalise's frame time is added.
  static inline std::vector<float>* finalizeTimes = nullptr;
  int onResolutionChanging(int w, int h) override {
    return answer("changing " + std::to_string(w) + "x" + std::to_string(h), script_.changing, changing_);
  }
  int onResolutionChanged(int w, int h) override {
    return answer("changed " + std::to_string(w) + "x" + std::to_string(h), script_.changed, changed_);
  }
  void onDraw() override { note("draw"); }
  void onDrawBackground() override { note("drawBackground"); }
  void onSuspend() override { note("suspend"); }
  void onResume() override { note("resume"); }

private:
  void note(const std::string& what) { log_.push_back(name_ + "." + what); }
  int answer(const std::string& what, const std::vector<int>& answers, size_t& turn) {
    const int value = answers[std::min(turn, answers.size() - 1)];
    ++turn;
    note(what + "=" + std::to_string(value));
    return value;
  }

  std::string name_;
  FrameScript script_;
  std::vector<std::string>& log_;
  size_t initialized_ = 0, updated_ = 0, finalized_ = 0, changing_ = 0, changed_ = 0;
};

// A program folder whose inf.dat names the build by its label ("relsteam": the store build; "dev"),
// for as long as the object lives.
class ProgramFolderWithLabel {
public:
  explicit ProgramFolderWithLabel(const char* label) : saved_(programFolders()) {
    uint8_t digest[16];
    frame::environmentDigest("jp.pvto.qel03", label, digest);
    std::ofstream(folder_ / "inf.dat", std::ios::binary) << std::string(reinterpret_cast<const char*>(digest), 16);
    EXPECT_TRUE(useProgramFolders(chooseProgramFolders(folder_.path(), "jp.pvto.qel03", folder_ / "local")));
  }
  ~ProgramFolderWithLabel() { useProgramFolders(saved_); }

private:
  platform_test::TempFolder folder_;
  ProgramFolders saved_;
};

// A main frame over stand-in services in a fresh working folder, built without the singleton.
class MainFrameFixture {
public:
  // `singleton`: the frame is the process-wide one (MainFrame::getInstance) while the fixture lives.
  explicit MainFrameFixture(frame::MainFrameServices services = frame::programServices(), int flags = 0,
                            bool singleton = false)
      : previousFolder_(frame::workingFolder()), singleton_(singleton) {
    frame::setWorkingFolder(folder_.path());
    if (singleton) {
      frame::MainFrame::createInstance(640, 360, flags, std::move(services));
      frame_ = frame::MainFrame::getInstance();
    } else {
      frame_ = std::make_shared<frame::MainFrame>(640, 360, flags, std::move(services));
    }
  }
  ~MainFrameFixture() {
    // A content client the standby started on this frame, when the frame did not finalise.
    client::stopClient();
    if (singleton_) frame::MainFrame::releaseInstance();
    frame_.reset();
    // What a main frame that did not finalise leaves behind.
    MoviePlayer::releaseInstance();
    mk::sound::SoundManager::releaseInstance();
    db::Database::destroy();
    net::ServiceLibraries::finalize();  // does nothing after a finalise
    io::GamePadManager::release();
    io::hid::HidSys::destroy();
    frame::setWorkingFolder(previousFolder_);
    // The main frame routes the sound library's files and the file layer's root; other tests expect
    // neither.
    using mk::sound::SoundManager;
    SoundManager::setCallback_open_l(nullptr);
    SoundManager::setCallback_read_l(nullptr);
    SoundManager::setCallback_close_l(nullptr);
    SoundManager::setCallback_lseek64_l(nullptr);
    util::FileUtil::setUserRoot(nullptr);
    util::FileUtil::setPackRoot(nullptr);
    setResolutionHold(false);
    frame::setDebugSwitch(false);
    setLogSinkEnabled(false);
  }
  MainFrameFixture(const MainFrameFixture&) = delete;
  MainFrameFixture& operator=(const MainFrameFixture&) = delete;

  frame::MainFrame& frame() { return *frame_; }
  // Polls a step of the main frame (initialise or finalise) as the program does, with time between
  // the frames for the services' own threads (a worker asked to stop, the sound library's threads),
  // until it answers or ten seconds pass: its answer, 0 when it never came.
  template <class Step>
  static int stepUntilDone(Step step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int result = 0;
    while ((result = step()) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
  }
  int initialise() { return stepUntilDone([this] { return frame_->onInitialize(0.016f); }); }
  int finalise() { return stepUntilDone([this] { return frame_->onFinalize(0.016f); }); }
  // The main frame goes as it would without a finalise; the rest of the fixture stays.
  void destroyFrame() { frame_.reset(); }
  const platform_test::TempFolder& folder() const { return folder_; }

  // Every kind's sub-frame is a scripted frame named after its kind number ("k4" ...).
  void script(frame::SubFrameKind kind, FrameScript script) {
    const std::string name = "k" + std::to_string(int(kind));
    frame_->setSubFrameFactory(kind, [this, name, script] {
      return std::unique_ptr<frame::FrameBase>(new ScriptedFrame(name, script, log));
    });
  }

  std::vector<std::string> log;

private:
  platform_test::TempFolder folder_;
  std::string previousFolder_;
  bool singleton_;
  std::shared_ptr<frame::MainFrame> frame_;
};

}  // namespace brisk::fw::testing
