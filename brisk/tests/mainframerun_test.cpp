// The program's run with the real main frame, in this process on an offscreen window.
#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "brisk/tests/thread_names.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "brisk/fw/vfx/vfxmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "zu/tov/tov.h"

namespace brisk::fw {
namespace {

namespace fs = std::filesystem;

using brisk::fw::testing::threadsNamed;

// The application's sub-frame for the test: paints the clear colour at its third update, asks for a
// screenshot at its sixth and runs until asked to finish.
class PaintingSubFrame final : public frame::FrameBase {
public:
  // The two counters are borrowed pointers to the test's locals, so they must outlive the
  // sub-frame; the test reads them after the run has ended.
  PaintingSubFrame(std::string shot, std::atomic<int>* updates, std::atomic<int>* soundThreads)
      : shot_(std::move(shot)), updates_(updates), soundThreads_(soundThreads) {}
  // Fades in from the main frame's black start, as every sub-frame does.
  int onInitialize(float) override {
    if (vfx::VfxManager* vfx = vfx::VfxManager::instance()) vfx->fadeFromBlack(0.0f, nutmeg::NmQID());
    return 1;
  }
  int onUpdate(float) override {
    // fetch_add returns the old value, so adding 1 numbers the updates from 1.
    const int update = updates_->fetch_add(1) + 1;
    if (update == 3) {
      tovwrap::setClearColor(0.8f, 0.2f, 0.4f, 1.0f);
      // The count has to be taken while the program runs, because the test expects these threads
      // to be gone once the run is over.
      soundThreads_->store(threadsNamed("mkmedia_"));
    }
    // The request comes three updates after the colour was set, so that the picture shows the new
    // colour.
    if (update == 6) tovSaveScreenShot(tovwrap::instance(), shot_.c_str());
    return 0;
  }
  int onFinalize(float) override { return 1; }

private:
  std::string shot_;
  std::atomic<int>* updates_;
  std::atomic<int>* soundThreads_;
};

// The run blocks the test's own thread while two helpers work beside it: one sends input, the
// other waits for the screenshot and then closes the window. The checks follow once both are
// joined.
TEST(MainFrameRun, ClosedWindowEndsTheRealMainFrameWithStatusZero) {
  testing::PackFolder folder;
  // A failed ASSERT returns from the test, so this one stands before any thread starts: destroying
  // a joinable std::thread would end the process.
  ASSERT_TRUE(useProgramFolders(chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local")));
  const std::string shot = folder.path() + "/shot.png";
  std::atomic<int> updates{0};
  std::atomic<int> soundThreads{0};
  std::atomic<bool> running{true};
  std::atomic<bool> typistDone{false};
  setMainFrameMaker({[&](int width, int height, int flags) {
                       std::shared_ptr<frame::IRunnableMainFrame> made =
                           frame::createRunnableMainFrame(width, height, flags);
                       // The main frame must have been made first, since the factory is set on the
                       // instance that getInstance() returns.
                       frame::MainFrame::getInstance()->setSubFrameFactory(
                           frame::SubFrameKind::Application,
                           [&] { return std::make_unique<PaintingSubFrame>(shot, &updates, &soundThreads); });
                       return made;
                     },
                     &frame::MainFrame::releaseInstance});
  std::thread closer([&] {
    // If the screenshot never appears, the deadline still lets the window be closed, and the
    // checks below report what is missing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(updates.load() > 10 && fs::exists(shot)) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The typist lets go of the main frame before the run may release it.
    running.store(false);
    while (!typistDone.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (platform::window::Window* window = tovwrap::window()) window->postMessage(platform::window::kMsgClose);
  });
  // Window input arrives on another thread all the while.
  std::thread typist([&] {
    while (running.load()) {
      // The shared pointer lasts for one pass of the loop only, so none is held when typistDone is
      // set; it is null until the main frame exists.
      if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) {
        main->input().inputMousePosition(int(updates.load() % 100), 20);
        main->input().inputKey(1, 65, 0);
        main->input().inputKey(0, 65, 0);
        main->input().inputWheel(1.0f);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    typistDone.store(true);
  });
  const int status = runMain(0, nullptr);
  typist.join();
  closer.join();
  // The maker's lambda refers to this test's locals and must not stay registered after they are
  // gone.
  setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, kExitOk);
  EXPECT_GT(updates.load(), 10) << "the application's sub-frame ran";
  EXPECT_EQ(frame::MainFrame::getInstance(), nullptr);
  EXPECT_EQ(tovwrap::instance(), nullptr);
  EXPECT_GT(soundThreads.load(), 0) << "the sound library ran";
  EXPECT_EQ(threadsNamed("mkmedia_"), 0) << "the sound library's threads are gone";

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
  image.format = PNG_FORMAT_RGBA;
  // The buffer size depends on the format, so the format is set first; RGBA takes 4 bytes a pixel.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  // Byte index of the centre pixel: in a 4 x 2 image it is (1 * 4 + 2) * 4 = 24.
  const size_t middle = (size_t(image.height / 2) * image.width + image.width / 2) * 4;
  // The clear colour in bytes: 0.8 * 255 = 204, 0.2 * 255 = 51 and 0.4 * 255 = 102, with 1 allowed
  // for rounding.
  EXPECT_NEAR(pixels[middle], 204, 1);
  EXPECT_NEAR(pixels[middle + 1], 51, 1);
  EXPECT_NEAR(pixels[middle + 2], 102, 1);
}

}  // namespace
}  // namespace brisk::fw
