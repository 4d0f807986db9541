// The text entry on the real main frame: the program run in this process on an offscreen window and
// the software GPU; a caller on the render thread opens the entry, the desktop sends the input
// method's composition and then its committed Japanese text and Enter, and the caller receives the text.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "brisk/tests/bounded_run.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/subframes.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "gui/core/guitextinput.h"
#include "gui/core/guitextinput_testing.h"
#include "gui/nutmeg/nmmemory.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "brisk/tests/sdl_event_pusher.h"

namespace brisk::fw {
namespace {

constexpr int kTextEntryRunWidth = 640, kTextEntryRunHeight = 360;
// How long a step waits, in the frames' own time, for what it sent to arrive. The desktop's events are
// routed by the window's pump on the main thread, apart from the frames, and handed to the dialog once a
// frame: on a loaded machine a single slow frame can use up a short wait before they are through.
constexpr float kPatience = 10.0f;

class TextEntryRunDirector : public testing::DirectorSteps {
public:
  void early() {
    if (std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance()) main->config().dispDebugString = false;
    if (!capturePending_) return;
    capturePending_ = false;
    if (!testing::readBackBuffer(composing)) fail("no back buffer to read");
  }

  void late(float frameTime) {
    std::shared_ptr<frame::MainFrame> main = frame::MainFrame::getInstance();
    if (!main || done_.load()) return;
    testing::SdlEventPusher desktop(tovwrap::window());
    clock_ += frameTime;
    switch (step_) {
      case 0:
        if (main->currentKind() == int32_t(frame::SubFrameKind::Application) && main->child && main->runStep == 2) {
          host_ = std::make_unique<mk::gui::GuiTextInputHost>();
          if (!host_->open("", "名前", 16, [this](int32_t result, const std::string& text) {
                ++calls;
                answer = result;
                received = text;
              }))
            return fail("the entry did not open");
          desktop.editing("にほんご", 4);
          next(1);
        }
        return;
      case 1:
        // The composition is in the dialog once the window's pump has routed it and this thread's
        // pump has handed it over; a composition that never arrives is left empty for the check.
        composition = host_->dialog()->composition();
        if (!composition.empty() || clock_ > kPatience) {
          capturePending_ = true;
          desktop.editing("", 0);
          desktop.text("日本語");
          desktop.key(SDL_SCANCODE_RETURN, true);
          desktop.key(SDL_SCANCODE_RETURN, false);
          next(2);
        }
        return;
      default:
        if (calls > 0 || clock_ > kPatience) {
          host_.reset();
          done_.store(true);
        }
        return;
    }
  }

  int calls = 0;
  int32_t answer = -1;
  std::string received, composition;
  testing::ScreenFrame composing;

private:
  std::unique_ptr<mk::gui::GuiTextInputHost> host_;
  bool capturePending_ = false;
};

TEST(TextEntryEndToEnd, TheCallerReceivesTypedJapaneseText) {
  testing::PackFolder folder;
  const ProgramFolders folders = chooseProgramFolders(folder.path(), "jp.pvto.qel03", folder.path() + "/local");
  ASSERT_TRUE(useProgramFolders(folders));
  const std::string dataRoot = programFolders().workDirectory + "/data";
  std::filesystem::create_directories(dataRoot);
  testing::writeDevScreenData(folders, dataRoot, kTextEntryRunWidth, kTextEntryRunHeight);
  if (HasFatalFailure()) return;
  mk::gui::testing::setTextInputDpi(96.0f, 96.0f);

  TextEntryRunDirector director;
  testing::runDirected([] { return std::make_unique<testing::PlainSubFrame>(); }, director);
  mk::gui::testing::setTextInputDpi(0.0f, 0.0f);
  if (HasFatalFailure()) return;
  EXPECT_EQ(director.composition, "にほんご") << "the composition reached the open dialog";
  EXPECT_EQ(director.calls, 1);
  EXPECT_EQ(director.answer, 1);
  EXPECT_EQ(director.received, "日本語");
  // The dialog (300 x 100, centred) is drawn over the game: its light face at the centre, the grey
  // clear colour outside it.
  ASSERT_EQ(director.composing.width, uint32_t(kTextEntryRunWidth));
  const std::array<int, 3> face = testing::screenPixel(director.composing, kTextEntryRunWidth / 2, kTextEntryRunHeight / 2 + 45);
  for (int channel : face) EXPECT_NEAR(channel, 0xF0, 3);
  const std::array<int, 3> outside = testing::screenPixel(director.composing, 20, 20);
  EXPECT_NEAR(outside[0], 128, 16);
}

}  // namespace
}  // namespace brisk::fw
