#pragma once

// The real program run in this process from a fresh start, as a user starts the demo: the main
// frame's update hooks put the runtime on fixed frame time, tap the boot cards once each rests, choose
// "new" on the title (Right, then Enter) and then hand every frame of play in the adventure view to
// the caller. A save there is made as the save page makes it, from the in-game page's picture of the
// frame shown.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brisk/tests/program_screen.h"
#include "game/app/gamesystem.h"
#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/frame/runnablemainframe.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/platform/tov/programentry.h"
#include "game/menus/advmenupage.h"
#include "game/player/adv_player.h"
#include "game/tests/program_run_support.h"
#include "game/save/saveslotwriter.h"
#include "game/script/adv_script_engine.h"
#include "game/script/scenario_command.h"
#include "game/views/advview.h"
#include "game/views/bootview.h"
#include "game/views/titleview.h"

namespace brisk::game::testing {

class DemoStartDirector {
public:
  // `inPlay` is called at the end of every update while the adventure view plays (its state 11).
  DemoStartDirector(int width, int height, std::function<void(AdventureView&)> inPlay)
      : width_(width), height_(height), inPlay_(std::move(inPlay)) {}

  // Runs the program under this director until it ends, or until `done` says so (asked from another
  // thread every few milliseconds); its status.
  int run(const char* finalizeFailure, const char* timeoutFailure, std::function<bool()> done = {}) {
    fw::setMainFrameMaker({[this](int width, int height, int flags) {
                             std::shared_ptr<fw::frame::IRunnableMainFrame> made =
                                 fw::frame::createRunnableMainFrame(width, height, flags);
                             std::shared_ptr<fw::frame::MainFrame> main = fw::frame::MainFrame::getInstance();
                             // Fixed frame time: the main frame hands its tick mode to the runtime
                             // every frame, so a setting made on the runtime alone lasts one frame.
                             main->input().setTickMode(1);
                             using fw::frame::CallbackList;
                             main->input().callbacks().add<CallbackList::kUpdate>(1000, true,
                                                                                  [this](float) { late(); });
                             return made;
                           },
                           &fw::frame::MainFrame::releaseInstance});
    const int status = fw::testing::runMainUntil([&done] { return done && done(); }, finalizeFailure, timeoutFailure);
    fw::setMainFrameMaker({});
    return status;
  }

  // The sources of a slot save of the view's play, dated by `clockMs`.
  static SaveSlotSources slotSources(AdventureView& view, int64_t clockMs) {
    SaveSlotSources sources = view.saveSources();
    sources.clockMs = [clockMs] { return clockMs; };
    return sources;
  }

private:
  static constexpr int kSettleFrames = 6;
  static constexpr int32_t kEnterKey = 257;
  // The title menu's next item on a landscape window: the first press selects "new".
  static constexpr int32_t kRightKey = 262;

  void late() {
    GameSystem* system = GameSystem::get();
    AppView* view = system != nullptr && system->viewManager() != nullptr ? system->viewManager()->currentView() : nullptr;
    if (view == nullptr) return;
    if (auto* boot = dynamic_cast<BootView*>(view)) {
      const int state = boot->state();
      if ((state == 4 || state == 7 || state == 10) && state != tapped_ && ++rested_ >= kSettleFrames) {
        fw::io::hid::HidSys* hid = fw::io::hid::HidSys::instance();
        hid->pushMouseMove(width_ / 2, height_ / 2);
        hid->pushLeftButtonDown(width_ / 2, height_ / 2);
        hid->pushLeftButtonUp(width_ / 2, height_ / 2);
        tapped_ = state;
        rested_ = 0;
      }
      return;
    }
    if (auto* title = dynamic_cast<TitleView*>(view)) {
      if (title->state() == 4 && !entered_ && ++rested_ >= kSettleFrames) {
        for (int32_t key : {kRightKey, kEnterKey}) {
          fw::io::hid::HidSys::instance()->pushKeyDown(key, 0);
          fw::io::hid::HidSys::instance()->pushKeyUp(key, 0);
        }
        entered_ = true;
      }
      return;
    }
    auto* adventure = dynamic_cast<AdventureView*>(view);
    if (adventure != nullptr && adventure->state() == 11 && adventure->player() != nullptr) inPlay_(*adventure);
  }

  const int width_;
  const int height_;
  std::function<void(AdventureView&)> inPlay_;
  bool entered_ = false;
  int tapped_ = 0;
  int rested_ = 0;
};

// demo01 skipped through (skip mode on, the first answer taken) until a line of demo02 shows, then
// demo02 read on as a reader reads it.
class Demo02Reader {
public:
  // Whether demo02 has shown a line; until it has, skip mode stays on and the first answer is taken.
  bool inDemo02(AdvPlayer& player) {
    if (reached_) return true;
    for (const AdvMessageLine& line : player.getMessageLines()) {
      if (line.message != nullptr && line.message->script != nullptr &&
          line.message->script->name == "demo/scr/demo02.xml")
        reached_ = true;
    }
    if (!reached_) {
      if (!player.isSkipMode()) player.setSkipMode(true);
      if (player.isBranchChosen()) player.setSelectedBranch(0);
      return false;
    }
    player.setSkipMode(false);
    return true;
  }
  bool reached() const { return reached_; }
  // A click on the box every 20 frames that the player waits for the reader.
  void clickEachPage(const AdvPlayer& player, int width, int height) {
    if (player.isWaitingForReader() && ++idle_ % 20 == 0) clickAt(width / 2, height - 20);
  }

private:
  bool reached_ = false;
  int idle_ = 0;
};

}  // namespace brisk::game::testing
