// The demo played from a fresh start, as a new user plays it, through the real program in this
// process: a fresh work folder (no data root, saves or brisk.config of the user's), the build's
// boot.dat beside the program, an offscreen 640 x 360 window on the software GPU, the runtime on fixed
// frame time (1/60 s a frame), and input only as a user gives it: clicks and keys through the HID
// queue. The boot cards pass (tapped), the title shows, Enter starts the configured script, and its
// first line reveals up to its key-wait stop (the frame matches its reference); clicks page on, the
// second choice is clicked (the chosen branch's page matches its reference), and the scenario plays
// to its end, saves and returns to the title. QEL_UPDATE_GOLDEN=1 writes the references.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../../brisk/tests/pack_fixture.h"
#include "../../brisk/tests/program_screen.h"
#include "app/cloudsavefile.h"
#include "app/gameapplication.h"
#include "app/gamesystem.h"
#include "app/savejob.h"
#include "brisk/fw/frame/logoutput.h"
#include "crypto/md5.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "brisk/fw/platform/tov/programfolders.h"
#include "brisk/fw/platform/tov/tovwrap.h"
#include "menus/gamescreen.h"
#include "mkmedia/soundmanager.h"
#include "nodes/guinode.h"
#include "nutmeg/nmmemory.h"
#include "player/adv_player.h"
#include "qel_build_paths.h"
#include "scene/message/adv_message_window.h"
#include "script/scenario_command.h"
#include "views/advview.h"
#include "views/bootview.h"
#include "views/titleview.h"

namespace brisk::game {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 360;
constexpr int kSettleFrames = 6;
constexpr int32_t kEnterKey = 257;

std::mutex logMutex;
std::vector<std::pair<int, std::string>>& loggedLines() {
  static std::vector<std::pair<int, std::string>> lines;
  return lines;
}

AppView* currentView() {
  GameSystem* system = GameSystem::get();
  return system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
}

// Steers the run from the main frame's update hooks, one step at a time.
class Director {
public:
  void early() {
    // The runtime on fixed frame time from the first frame the engine exists in (a release run reads
    // no setting for it).
    if (!fixedTime_) {
      if (tovInstanceData* instance = fw::tovwrap::instance()) {
        fw::tovwrap::setDeltaTickFixed(instance, true);
        fixedTime_ = true;
      }
    }
    if (pending_ == nullptr) return;
    if (!fw::testing::readBackBuffer(*pending_)) fail("no back buffer to read");
    pending_ = nullptr;
  }

  void late() {
    if (done_.load() || pending_ != nullptr) return;
    ++frames_;
    if (frames_ > 20000) return fail("the run took more than 20000 frames");
    AppView* view = currentView();
    if (view == nullptr) return;
    auto* adventure = dynamic_cast<AdventureView*>(view);
    switch (step_) {
      case 0:  // the boot cards: each tapped once it rests
        if (auto* boot = dynamic_cast<BootView*>(view)) {
          const int state = boot->state();
          if ((state == 4 || state == 7 || state == 10) && state != tappedCard_ && ++rested_ >= kSettleFrames) {
            click(kWidth / 2, kHeight / 2);
            tappedCard_ = state;
            rested_ = 0;
          }
          return;
        }
        if (auto* title = dynamic_cast<TitleView*>(view); title != nullptr && title->state() == 4) {
          if (++rested_ < kSettleFrames) return;
          key(kEnterKey);
          rested_ = 0;
          step_ = 1;
        }
        return;
      case 1:  // the first line at its key-wait stop; its voice plays from the frame after it began
        if (adventure != nullptr && adventure->player() != nullptr && currentLine(*adventure) == 13) {
          if (messageFrame_ < 0) messageFrame_ = frames_;
          AdvSoundEntry* voice = voiceEntry(*adventure, "mio001");
          if (frames_ == messageFrame_ + 1) voiceStarted_ = voice != nullptr && adventure->player()->isSoundEntryPlaying(*voice, false);
          voicePlaying_ = voicePlaying_ || (voice != nullptr && voice->sound && voice->sound->isPlaying());
        }
        if (adventure == nullptr || adventure->state() != 11 || !atKeyWait(*adventure)) return;
        if (++rested_ < kSettleFrames) return;
        firstLine_ = currentLine(*adventure);
        pending_ = &firstPage_;
        rested_ = 0;
        step_ = 2;
        return;
      case 2:  // click on until the choices show, then the second
        if (adventure == nullptr) return fail("the adventure ended before its choices");
        if (choicesShown(*adventure)) {
          if (++rested_ < kSettleFrames) return;
          const mk::gui::GuiNode* button = choiceButton(*adventure, 1);
          if (button == nullptr) return fail("no second choice button");
          const std::array<float, 4>& box = *button->getBounds();
          click(int32_t((box[0] + box[2]) / 2), int32_t((box[1] + box[3]) / 2));
          rested_ = 0;
          step_ = 3;
          return;
        }
        clickToPageOn(*adventure);
        return;
      case 3:  // the chosen branch's page, revealed whole
        if (adventure == nullptr) return fail("the adventure ended before the chosen branch");
        if (!adventure->player()->isWaitingForReader() || atKeyWait(*adventure)) {
          clickToPageOn(*adventure);
          return;
        }
        if (currentLine(*adventure) != 29) return clickToPageOn(*adventure);
        // Taken once the last click's tap mark has gone.
        if (frames_ - lastClick_ < 60) return;
        branchLine_ = currentLine(*adventure);
        pending_ = &branchPage_;
        rested_ = 0;
        step_ = 4;
        return;
      case 4:  // on to the end and back to the title
        if (adventure != nullptr) {
          clickToPageOn(*adventure);
          return;
        }
        if (auto* title = dynamic_cast<TitleView*>(view); title != nullptr && title->state() == 4) {
          titleAgain_ = true;
          saveFile_ = CloudSaveFile::saveDataFilePath();
          if (GameSystem::get()->systemData() != nullptr) achievements_ = GameSystem::get()->systemData()->achievements();
          done_.store(true);
        }
        return;
      default:
        return;
    }
  }

  bool done() const { return done_.load(); }
  const std::string& failure() const { return failure_; }
  const fw::testing::ScreenFrame& firstPage() const { return firstPage_; }
  const fw::testing::ScreenFrame& branchPage() const { return branchPage_; }
  int firstLine() const { return firstLine_; }
  int branchLine() const { return branchLine_; }
  bool titleAgain() const { return titleAgain_; }
  bool voiceStarted() const { return voiceStarted_; }
  bool voicePlaying() const { return voicePlaying_; }
  const std::string& saveFile() const { return saveFile_; }
  const std::set<std::string>& achievements() const { return achievements_; }

private:
  void fail(const std::string& what) {
    if (failure_.empty()) failure_ = what;
    done_.store(true);
  }
  static bool atKeyWait(AdventureView& view) {
    AdvMessageWindow* window = view.messageWindow();
    return window != nullptr && window->presenter && window->presenter->isAtKeyWait() &&
           view.player()->isWaitingForReader();
  }
  static AdvSoundEntry* voiceEntry(AdventureView& view, const std::string& name) {
    const auto voice = view.player()->voiceSounds.find(name);
    return voice == view.player()->voiceSounds.end() || !voice->second.sound ? nullptr : &voice->second;
  }
  static int currentLine(AdventureView& view) {
    AdvPlayer* player = view.player();
    return player != nullptr && player->currentMessage != nullptr ? player->currentMessage->line : -1;
  }
  static bool choicesShown(AdventureView& view) {
    AdvPlayer* player = view.player();
    const mk::gui::GuiNode* button = choiceButton(view, 1);
    return player != nullptr && !player->getBranchRecords().empty() && button != nullptr && button->isVisible();
  }
  static const mk::gui::GuiNode* choiceButton(AdventureView& view, size_t index) {
    AdvMessageWindow* window = view.messageWindow();
    if (window == nullptr) return nullptr;
    const size_t set = size_t(window->isLandscape());
    if (set >= window->layoutSets.size() || index >= window->layoutSets[set].branches.size()) return nullptr;
    return window->layoutSets[set].branches[index];
  }
  // A click low on the message box once the reader is waited for, every twentieth frame at most.
  void clickToPageOn(AdventureView& view) {
    if (view.player() == nullptr || !view.player()->isWaitingForReader()) return;
    if (frames_ - lastClick_ < 20) return;
    click(kWidth / 2, kHeight - 20);
  }
  void click(int32_t x, int32_t y) {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    hid->pushLeftButtonUp(x, y);
    lastClick_ = frames_;
  }
  void key(int32_t code) {
    fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
    hid->pushKeyDown(code, 0);
    hid->pushKeyUp(code, 0);
  }

  std::atomic<bool> done_{false};
  std::string failure_;
  fw::testing::ScreenFrame firstPage_, branchPage_;
  fw::testing::ScreenFrame* pending_ = nullptr;
  int step_ = 0;
  int rested_ = 0;
  int tappedCard_ = 0;
  int64_t frames_ = 0, lastClick_ = -100;
  int firstLine_ = -1, branchLine_ = -1;
  bool titleAgain_ = false;
  bool fixedTime_ = false;
  int64_t messageFrame_ = -1;
  bool voiceStarted_ = false;
  bool voicePlaying_ = false;
  std::string saveFile_;
  std::set<std::string> achievements_;
};

TEST(AdventureProgram, ANewUserPlaysTheDemoFromTheTitleToItsEndAndBack) {
  fw::testing::PackFolder folder;
  std::string dataRoot;
  fw::testing::prepareGuiMenuRun(folder.path(), kWidth, kHeight, dataRoot);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  // The release environment: no inf.dat, and nothing of the user's in the data root.
  fs::remove(fs::path(fw::programFolders().programDirectory) / "inf.dat");
  fs::remove(fs::path(dataRoot) / "brisk.config");
  // The build's boot.dat beside the program: the start-up unpacks the demo into the fresh data root.
  ASSERT_FALSE(fs::exists(fs::path(dataRoot) / "root" / "assets" / "data_spec"));
  fs::copy_file(DEMO_BOOT_DAT, fs::path(fw::programFolders().programDirectory) / "boot.dat");
  Application& app = Application::instance();
  ASSERT_EQ(fw::getApplication(), &app);

  loggedLines().clear();
  fw::setLogOutput(+[](int level, const char* text) {
    std::lock_guard<std::mutex> lock(logMutex);
    loggedLines().emplace_back(level, text ? text : "");
  });
  Director director;
  fw::setMainFrameMaker({[&](int width, int height, int flags) {
                           std::shared_ptr<fw::frame::IRunnableMainFrame> made =
                               fw::frame::createRunnableMainFrame(width, height, flags);
                           std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance();
                           using fw::frame::CallbackList;
                           main->input().callbacks().add<CallbackList::kUpdate>(-1000, true,
                                                                                [&](float) { director.early(); });
                           main->input().callbacks().add<CallbackList::kUpdate>(1000, true,
                                                                                [&](float) { director.late(); });
                           return made;
                         },
                         &fw::frame::MainFrame::releaseInstance});
  const int status = fw::testing::runMainUntil([&] { return director.done(); },
                                               "the demo was played; the main frame's finalise never finished",
                                               "the demo was never played to its end");
  fw::setMainFrameMaker({});
  fw::setLogOutput(nullptr);
  nutmeg::NmOsMemorySpace::instance()->setTracking(false);

  EXPECT_EQ(status, fw::kExitOk);
  ASSERT_EQ(director.failure(), "");
  ASSERT_TRUE(director.done());
  // The data root holds the unpacked demo and its digest.
  EXPECT_TRUE(fs::exists(fs::path(dataRoot) / "root" / "assets" / "data_spec" / "adv" / "demo" / "scr" / "demo01.xml"));
  {
    // Its digest is the boot.dat's MD5, so a second start unpacks nothing.
    std::ifstream in(fs::path(dataRoot) / ".hash_bootdat_app.dat", std::ios::binary);
    std::string digest((std::istreambuf_iterator<char>(in)), {});
    std::ifstream boot(DEMO_BOOT_DAT, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(boot)), {});
    uint8_t expected[16];
    qel::crypto::md5Digest(bytes.data(), bytes.size(), expected);
    EXPECT_EQ(digest, std::string(reinterpret_cast<const char*>(expected), 16));
  }
  // The first line of the scene, at its key-wait stop; the chosen branch's voiced line.
  EXPECT_EQ(director.firstLine(), 13);
  EXPECT_EQ(director.branchLine(), 29);
  EXPECT_TRUE(director.titleAgain());
  // The jump out of the first script unlocked its achievement.
  EXPECT_EQ(director.achievements(), (std::set<std::string>{"ACH_DEMO01"}));
  // The first line's voice is started in the frame after the line began (the library's thread then
  // takes a moment) and is heard playing while the line shows.
  EXPECT_TRUE(director.voiceStarted());
  EXPECT_TRUE(director.voicePlaying());
  const double offShare = 0.01;
  fw::testing::ScreenFrame first = director.firstPage(), branch = director.branchPage();
  ASSERT_EQ(first.width, uint32_t(kWidth));
  ASSERT_EQ(branch.width, uint32_t(kWidth));
  nutmeg::testing::expectMatchesReference(first.rgba, first.width, first.height,
                                          QEL_SOURCE_ROOT "/game/tests/data/views/adventure_first_line.png", offShare);
  nutmeg::testing::expectMatchesReference(branch.rgba, branch.width, branch.height,
                                          QEL_SOURCE_ROOT "/game/tests/data/views/adventure_branch.png", offShare);
  std::lock_guard<std::mutex> lock(logMutex);
  for (const auto& [level, line] : loggedLines()) EXPECT_LT(level, 400) << line;
  // The saves of the way out reached the save data file.
  ASSERT_FALSE(director.saveFile().empty());
  EXPECT_GT(fs::file_size(director.saveFile()), 0u);
}

}  // namespace
}  // namespace brisk::game
