// Settings across a restart with the storefront's cloud copy, through the real program in this process
// (a fresh start: no data root or brisk.config of the user's; an offscreen 320 x 180 window; the
// runtime on fixed frame time), with clicks and drags through the HID queue. The cloud holds a copy
// of the save data an earlier session uploaded (music 30, voices 60) and this machine has none: the
// first start restores it. There the options' music slider is dragged to its end and left with
// "back", which saves the settings and uploads nothing. The next start keeps them: music 100,
// voices 60, though the cloud copy still holds 30.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/tester/tests/program_copy.h"
#include "game/app/cloudsavefile.h"
#include "brisk/game/applicationinfo.h"
#include "game/app/gameapplication.h"
#include "game/app/gamesystem.h"
#include "game/app/savejob.h"
#include "game/tests/fresh_start_support.h"
#include "game/menus/optionscreen.h"
#include "game/menus/titlepage.h"
#include "mkmedia/soundmanager.h"
#include "platform/os/file.h"
#include "platform/steam/steam_api.h"
#include "game/tests/program_run_support.h"
#include "game/views/titleview.h"

namespace brisk::game {
namespace {

using testing::clickOnNode;
using testing::currentView;
using testing::shownNode;

constexpr int kRestartWidth = kUnseenWindowWidth, kRestartHeight = kUnseenWindowHeight;
constexpr int kOptionsRestartSettleFrames = 6;
constexpr size_t kOptionItem = 3;  // the title menu's options item


// What a run found in the options as they opened.
struct Settings {
  std::string musicPercent;  // the music row's read-out
  float music = 0.0f;        // sound category 4
  float voices = 0.0f;       // the voice category
};

// Steers one run: through the boot cards to the title's options; the first run drags the music
// slider to its end and leaves with "back", then waits for the settings to be saved.
class OptionsRestartDirector {
public:
  explicit OptionsRestartDirector(bool drag) : drag_(drag) {}

  void late() {
    if (done_.load()) return;
    if (++frames_ > 12000) return fail("the run took more than 12000 frames");
    AppView* view = currentView();
    if (view == nullptr || boot_.step(view)) return;
    auto* title = dynamic_cast<TitleView*>(view);
    if (title == nullptr) return fail("the title went away");
    OptionScreen* options = title->page().optionPage().screen();
    switch (step_) {
      case kTitle: {
        TitleScreen* screen = title->page().screen();
        if (title->state() != 4 || screen == nullptr || screen->lockMask() != 0 || ++rested_ < kOptionsRestartSettleFrames) return;
        if (!clickOnNode(shownNode(screen->titleMenu().item(kOptionItem), screen))) return fail("no options item");
        next(kOptionsShown);
        return;
      }
      case kOptionsShown: {
        if (options == nullptr || !options->isShown() || ++rested_ < kOptionsRestartSettleFrames) return;
        found_ = {testing::sliderPercent(*options, 0), volume(mk::sound::kSoundCategory4),
                  volume(mk::sound::kSoundCategoryVoice)};
        if (!drag_) return finish();
        if (!sliderDrag_.start(shownNode(options->soundPanel().slider(0), options))) return fail("no music slider");
        next(kDrag);
        return;
      }
      case kDrag:
        if (sliderDrag_.step()) next(kLeave);
        return;
      case kLeave:
        if (++rested_ < kOptionsRestartSettleFrames) return;
        if (options == nullptr) return fail("the options went away");
        dragged_ = testing::sliderPercent(*options, 0);
        if (!clickOnNode(shownNode(options->findNodesByName("back"), options))) return fail("no back button");
        next(kSaved);
        return;
      case kSaved:  // back at the title once the settings are saved
        if (title->pages().size() != 1 || GameSystem::get()->systemData()->isBusy() || ++rested_ < kOptionsRestartSettleFrames) return;
        return finish();
      default:
        return;
    }
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const Settings& found() const { return found_; }
  const std::string& dragged() const { return dragged_; }
  std::string progress() const { return "step " + std::to_string(int(step_)) + " at frame " + std::to_string(frames_); }

private:
  enum Step { kTitle, kOptionsShown, kDrag, kLeave, kSaved };
  void next(Step step) {
    step_ = step;
    rested_ = 0;
  }
  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
    done_.store(true);
  }
  void finish() { done_.store(true); }
  static float volume(mk::sound::SoundCategory category) {
    return mk::sound::SoundManager::getInstance()->getCategoryVolume(category);
  }

  const bool drag_;
  std::atomic<bool> done_{false};
  std::string failure_;
  Settings found_;
  std::string dragged_;
  Step step_ = kTitle;
  int rested_ = 0;
  int64_t frames_ = 0;
  testing::BootCardTapper boot_{kRestartWidth, kRestartHeight, kOptionsRestartSettleFrames};
  testing::SliderDrag sliderDrag_;
};

// What a run found, and the music's read-out after the drag (first run).
struct Outcome {
  Settings found;
  std::string dragged;
};

Outcome runOnce(bool drag) {
  OptionsRestartDirector director(drag);
  const int status = testing::runProgramSteered([] {}, [&](float) { director.late(); },
                                                [&] { return director.done(); },
                                                "the run was steered; the main frame's finalise never finished",
                                                "the run was never steered to its end", std::chrono::seconds(150));
  EXPECT_EQ(status, fw::kExitOk);
  EXPECT_EQ(director.failure(), "");
  EXPECT_TRUE(director.done()) << director.progress();
  return {director.found(), director.dragged()};
}

TEST(OptionsRestartProgram, SettingsLeftWithBackStayAtTheNextStartThoughTheCloudCopyIsOlder) {
  FreshStart start;
  start.prepare(kRestartWidth, kRestartHeight);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(fw::getApplication(), &Application::instance());

  // The copy an earlier session uploaded: the system data with the music at 30 and the voices at 60.
  std::string copy;
  testing::withSaveService(start.dataRoot + "/../earlier", [&](fw::db::Database& database) {
    database.setInteger(fw::db::Database::kSlotArea, "bgm_volume", 30);
    database.setInteger(fw::db::Database::kSlotArea, "voice_volume", 60);
    const int request = database.requestSave(fw::db::Database::kSlotArea, SystemDataJob::kSlot, {});
    while (database.result(request) == fw::db::Database::kResultPending)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(database.result(request), fw::db::Database::kResultDone);
    copy = platform::os::readFile(database.containerPath()).value_or("");
  });
  ASSERT_FALSE(copy.empty());
  const std::string cloud = platform::steam::standInFolder(getApplicationNumber()) + "/cloud/";
  ASSERT_TRUE(platform::os::createDirectories(cloud));
  ASSERT_TRUE(platform::os::replaceFile(cloud + CloudSaveFile::kDataName, copy.data(), copy.size()));
  ASSERT_TRUE(platform::os::replaceFile(cloud + CloudSaveFile::kVersionName, "1.0.0", 5));

  Outcome first, second;
  {
    testing::RunLog log;
    first = runOnce(true);
    second = runOnce(false);
    EXPECT_EQ(log.errors(), std::vector<std::string>{});
  }

  // A fresh machine takes the cloud copy.
  EXPECT_EQ(first.found.musicPercent, "30");
  EXPECT_FLOAT_EQ(first.found.voices, 0.6f);
  EXPECT_EQ(first.dragged, "100");
  // The next start keeps what was left with "back", and the cloud copy is as it was.
  EXPECT_EQ(second.found.musicPercent, "100");
  EXPECT_FLOAT_EQ(second.found.music, 1.0f);
  EXPECT_FLOAT_EQ(second.found.voices, 0.6f);
  EXPECT_EQ(platform::os::readFile(cloud + CloudSaveFile::kDataName).value_or(""), copy);
}

}  // namespace
}  // namespace brisk::game
