#pragma once

// The demo played in the running game (the demo's scenario and layouts, the real adventure view and
// player, input only through the HID queue, sounds on the capture device): the game is started at
// the title and sent into play, and each frame hands the adventure view 1000 engine ticks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/menus/advmenupage.h"
#include "game/menus/ingamepages.h"
#include "game/menus/ingamescreens.h"
#include "game/tests/menus_title_fixture.h"
#include "game/player/adv_player.h"
#include "qel_build_paths.h"
#include "game/script/scenario_command.h"
#include "game/views/advview.h"

namespace brisk::game::testing {

class InPlay : public GameOnLayouts {
protected:
  // The game on a window of the size, in play at the demo's first message (without `atFirstMessage`
  // as soon as play began).
  void startPlay(int width = 1280, int height = 720, bool atFirstMessage = true) {
    namespace fs = std::filesystem;
    realAdventure = true;
    startGame(width, height, "boot_view: title\n", [](const fs::path& root) {
      const fs::path assets = fs::path(DEMO_DATA_DIR) / "root" / "assets";
      fs::copy(assets / "data_spec" / "adv", root / "data_spec" / "adv",
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      fs::copy(assets / "data" / "adv", root / "data" / "adv",
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      fs::copy_file(assets / "data_spec" / "config.json", root / "data_spec" / "config.json",
                    fs::copy_options::overwrite_existing);
    });
    // A build of the test mode starts in the adventure at once; otherwise the title waits.
    ASSERT_TRUE(frameUntil([&] { return view() != nullptr && (view()->kind() == 2 || view()->kind() == 4); }));
    if (view()->kind() == 2) game->viewManager()->requestView(4);
    ASSERT_TRUE(frameUntil([&] { return adventure() != nullptr; }));
    adventure()->setTickSource([] { return int64_t(1000); });
    ASSERT_TRUE(frameUntil([&] { return adventure()->state() == 11 && (waitingForReader() || !atFirstMessage); }, 3000));
    ASSERT_EQ(page().state(), AdvMenuPage::kIdle);
    ASSERT_NE(page().mainScreen(), nullptr);
    ASSERT_NE(page().controlScreen(), nullptr);
    ASSERT_NE(page().backlogScreen(), nullptr);
  }
  AdventureView* adventure() const { return dynamic_cast<AdventureView*>(view()); }
  AdvMenuPage& page() const { return *adventure()->menuPage(); }
  AdvPlayer* player() const { return adventure()->player(); }
  bool waitingForReader() const { return player() != nullptr && player()->isWaitingForReader(); }
  int currentLine() const {
    return player() != nullptr && player()->currentMessage != nullptr ? int(player()->currentMessage->line) : -1;
  }
  SystemMenuPanel& systemMenu() const { return page().mainScreen()->systemMenu(); }
  PlaybackPanel& playback() const { return page().controlScreen()->playback(); }
  BacklogPanel& backlog() const { return page().backlogScreen()->backlog(); }
  size_t pagesOpen() const { return adventure()->pages().size(); }
  MenuPage* top() const { return adventure()->pages().top(); }
  // A key pressed in one frame and released in the next.
  void press(int32_t code) {
    hid->pushKeyDown(code, 0);
    frame();
    hid->pushKeyUp(code, 0);
    frame();
  }
  // Frames until the panel settled open (or closed).
  bool settles(const UiSlidePanel& panel, bool open) {
    return frameUntil([&] { return open ? panel.isShownIdle() : panel.isHidden(); }, 120);
  }
  // One finger from the point by the step, over `steps` frames, then lifted a tenth of the way
  // further on (a flick).
  void drag(int32_t x, int32_t y, int32_t dx, int32_t dy, int steps = 4) {
    hid->pushMouseMove(x, y);
    hid->pushLeftButtonDown(x, y);
    frame();
    for (int i = 1; i <= steps; ++i) {
      hid->pushMouseMove(x + dx * i / steps, y + dy * i / steps);
      frame();
    }
    hid->pushLeftButtonUp(x + dx + dx / 10, y + dy + dy / 10);
    frame();
  }
};

}  // namespace brisk::game::testing
