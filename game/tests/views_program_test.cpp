// The boot cards and the title through the real program: the main frame with the game, run in this
// process as "dev" on an offscreen 640 x 360 window and the software GPU, over the demo data root the
// build makes from data/ (its layouts, pictures, fonts and title music). The company card, once
// faded in, and the title, once faded in, match their reference pictures (QEL_UPDATE_GOLDEN=1 writes
// them), and the title music reaches the audio device while the title shows.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/program_screen.h"
#include "mkmedia/tests/soundtest_support.h"
#include "platform/tests/test_support.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "game/menus/gamescreen.h"
#include "gui/nutmeg/nmmemory.h"
#include "qel_build_paths.h"
#include "game/views/bootview.h"
#include "game/views/titleview.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

constexpr int kViewsWidth = 640, kViewsHeight = 360;
// Frames a view rests in its waiting state before its picture is taken.
constexpr int kViewsSettleFrames = 6;

// Takes the company card and the title once each has rested after its fade-in, then listens to the
// title music for a second.
class ViewsDirector {
public:
  explicit ViewsDirector(mk_test::DeviceListener& listener) : listener_(listener) {}

  // Before everything of a frame: the debug text off, and the picture asked for in the last frame
  // read from the back buffer it was drawn into.
  void early() {
    if (std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance())
      main->config().dispDebugString = false;
    if (pending_ == nullptr) return;
    if (!fw::testing::readBackBuffer(*pending_)) failure_ = "no back buffer to read";
    pending_ = nullptr;
  }
  void late(float frameTime) {
    GameSystem* system = GameSystem::get();
    AppView* view = system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
    if (done_.load() || pending_ != nullptr || view == nullptr) return;
    if (auto* boot = dynamic_cast<BootView*>(view); boot != nullptr && boot->state() == 4 && boot_.width == 0) {
      if (++rested_ == kViewsSettleFrames) {
        pending_ = &boot_;
        rested_ = 0;
      }
      return;
    }
    auto* title = dynamic_cast<TitleView*>(view);
    if (title == nullptr || title->state() != 4) return;
    if (title_.width == 0) {
      if (++rested_ == kViewsSettleFrames) {
        pending_ = &title_;
        listener_.restart();
      }
      return;
    }
    listened_ += frameTime;
    if (listened_ < 1.0f) return;
    BgmHolder* music = system->bgm();
    musicObject_ = music != nullptr && music->object() != nullptr;
    musicPeak_ = listener_.peak.load();
    done_.store(true);
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const fw::testing::ScreenFrame& boot() const { return boot_; }
  const fw::testing::ScreenFrame& title() const { return title_; }
  bool musicObject() const { return musicObject_; }
  float musicPeak() const { return musicPeak_; }

private:
  mk_test::DeviceListener& listener_;
  std::atomic<bool> done_{false};
  std::string failure_;
  fw::testing::ScreenFrame boot_, title_;
  fw::testing::ScreenFrame* pending_ = nullptr;
  int rested_ = 0;
  float listened_ = 0.0f;
  bool musicObject_ = false;
  float musicPeak_ = 0.0f;
};

TEST(ViewsProgram, TheCompanyCardAndTheTitleShowAndTheTitleMusicPlays) {
  // The title's words follow the user's language: the reference is the Japanese title.
  platform_test::ScopedEnv allCategories{"LC_ALL", nullptr}, messages{"LC_MESSAGES", nullptr},
      language{"LANG", "ja_JP.UTF-8"};
  fw::testing::PackFolder folder;
  std::string dataRoot;
  fw::testing::prepareGuiMenuRun(folder.path(), kViewsWidth, kViewsHeight, dataRoot);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  fs::copy(fs::path(DEMO_DATA_DIR) / "root", fs::path(dataRoot) / "root", fs::copy_options::recursive);
  Application& app = Application::instance();
  ASSERT_EQ(fw::getApplication(), &app);

  mk_test::DeviceListener listener;
  ViewsDirector director(listener);
  fw::setMainFrameMaker({[&](int width, int height, int flags) {
                           std::shared_ptr<fw::frame::IRunnableMainFrame> made =
                               fw::frame::createRunnableMainFrame(width, height, flags);
                           std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance();
                           using fw::frame::CallbackList;
                           main->input().callbacks().add<CallbackList::kUpdate>(-1000, true,
                                                                                [&](float) { director.early(); });
                           main->input().callbacks().add<CallbackList::kUpdate>(
                               1000, true, [&](float frameTime) { director.late(frameTime); });
                           return made;
                         },
                         &fw::frame::MainFrame::releaseInstance});
  const int status = fw::testing::runMainUntil([&] { return director.done(); },
                                               "the title was heard; the main frame's finalise never finished",
                                               "the boot card and the title were never both taken");
  fw::setMainFrameMaker({});
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, fw::kExitOk);
  ASSERT_TRUE(director.done()) << "the run never reached the title";
  ASSERT_EQ(director.failure(), "");
  const double offShare = 0.01;
  fw::testing::ScreenFrame boot = director.boot(), title = director.title();
  ASSERT_EQ(boot.width, uint32_t(kViewsWidth));
  ASSERT_EQ(title.width, uint32_t(kViewsWidth));
  nutmeg::testing::expectMatchesReference(boot.rgba, boot.width, boot.height,
                                          QEL_SOURCE_ROOT + "/game/tests/data/views/boot_corp.png", offShare);
  nutmeg::testing::expectMatchesReference(title.rgba, title.width, title.height,
                                          QEL_SOURCE_ROOT + "/game/tests/data/views/title.png", offShare);
  EXPECT_TRUE(director.musicObject()) << "the title holds its music";
  EXPECT_GT(director.musicPeak(), 0.0f) << "the title music reached the device";
}

}  // namespace
}  // namespace brisk::game
