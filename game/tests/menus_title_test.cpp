// The title menu, the options page and their controllers in the running game (the demo's layouts,
// input through the HID queue, the menu sounds on the capture device): the keys that move the title
// menu's selection by the window's orientation, each item's action and sound, the suspended page
// after "start", the official page's address, the achievement mark; the sound sliders and the scroll
// switch, the reset, and each way out of the options saving the system data.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/app/savejob.h"
#include "brisk/hiscore/hiscore.h"
#include "gui/menu/guimenu.h"
#include "gui/menu/guitransitionmanager.h"
#include "game/menus/gamescreen.h"
#include "game/menus/loadpage.h"
#include "game/menus/optionscreen.h"
#include "game/menus/titlepage.h"
#include "game/tests/menus_title_fixture.h"
#include "gui/nodes/numericalnode.h"
#include "platform/os/open_url.h"
#include "game/views/galleryview.h"
#include "game/views/titleview.h"
#include "gui/widgets/buttoncomponentnode.h"

namespace brisk::game {
namespace {

using Names = std::vector<std::string>;
using nutmeg::NmQID;

class TitleMenus : public testing::GameOnLayouts {
protected:
  // The game on a window of the size, the title shown and its menu hearing input.
  void startTitle(int width = 1280, int height = 720, const std::string& qel = "boot_view: title\n") {
    startGame(width, height, qel);
    ASSERT_TRUE(frameUntil([&] { return title() != nullptr && title()->state() == 4; }));
    frames(5);
    ASSERT_NE(page().screen(), nullptr);
    ASSERT_EQ(page().screen()->lockMask(), 0u);
  }
  TitleView* title() const { return dynamic_cast<TitleView*>(view()); }
  TitlePage& page() const { return title()->page(); }
  UiTitleMenu& menu() const { return page().screen()->titleMenu(); }
  mk::gui::GuiNode* itemNode(size_t index) const { return shownOf(menu().item(index), page().screen()); }
  // Which item holds Enter as its hot key (-1 none), checking that no other does.
  int hotItem() const {
    int hot = -1;
    for (size_t i = 0; i < UiTitleMenu::kItemCount; ++i) {
      if (menu().item(i).hotKey == UiTitleMenu::kKeyEnter) {
        EXPECT_EQ(hot, -1) << "two items hold Enter";
        hot = int(i);
      }
    }
    return hot;
  }
};

// Before a key the menu selects nothing and Enter does nothing; on an upright window Down walks the
// five items and wraps, Up wraps back; on a wide one Up and Down do nothing and Right and Left move.
TEST_F(TitleMenus, KeysMoveTheSelectionByTheOrientation) {
  const struct {
    const char* name;
    int width, height;
    int32_t next, previous, ignored;
  } rows[] = {
      {"upright", 720, 1280, UiTitleMenu::kKeyDown, UiTitleMenu::kKeyUp, UiTitleMenu::kKeyRight},
      {"wide", 1280, 720, UiTitleMenu::kKeyRight, UiTitleMenu::kKeyLeft, UiTitleMenu::kKeyDown},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    startTitle(row.width, row.height);
    EXPECT_EQ(menu().selectedIndex(), -1);
    EXPECT_EQ(hotItem(), -1);
    key(UiTitleMenu::kKeyEnter);
    frames(3);
    EXPECT_EQ(title()->pages().size(), 1u);
    EXPECT_FALSE(page().isSuspended());
    key(row.ignored);
    key(row.ignored == UiTitleMenu::kKeyRight ? UiTitleMenu::kKeyLeft : UiTitleMenu::kKeyUp);
    EXPECT_EQ(menu().selectedIndex(), -1) << "keys of the other orientation";
    std::vector<int> walked;
    for (int i = 0; i < 6; ++i) {
      key(row.next);
      walked.push_back(menu().selectedIndex());
      EXPECT_EQ(hotItem(), menu().selectedIndex());
      EXPECT_TRUE(menu().item(size_t(menu().selectedIndex())).isSelected());
    }
    EXPECT_EQ(walked, (std::vector<int>{0, 1, 2, 3, 4, 0}));
    key(row.previous);
    EXPECT_EQ(menu().selectedIndex(), 4);
    EXPECT_FALSE(menu().item(0).isSelected());
    TearDown();
  }
}

// The pointer over an item selects it, so its Enter follows.
TEST_F(TitleMenus, ThePointerOverAnItemSelectsIt) {
  startTitle();
  const std::array<float, 4>& box = *itemNode(2)->getBounds();
  hid->pushMouseMove(int32_t(box[0] + 5), int32_t(box[1] + 5));
  frames(2);
  EXPECT_EQ(menu().selectedIndex(), 2);
  EXPECT_EQ(hotItem(), 2);
}

// Two items report a click before the menu's update: the first in item order is the frame's, the
// other's waits for the next update after the page took the first. A click the page has not taken
// stays through further updates (the GUI updates once for each input event of a frame).
TEST_F(TitleMenus, OfTwoClicksInOneFrameTheFirstItemsComesFirst) {
  startTitle();
  const NmQID official("official"), load("load");
  menu().item(4).onClicked(0, &official, 0, 0);
  menu().item(1).onClicked(0, &load, 0, 0);
  menu().update(0.0);
  EXPECT_EQ(menu().clickedId(), load);
  menu().update(0.0);
  EXPECT_EQ(menu().clickedId(), load) << "not taken yet";
  menu().clearClickedId();
  menu().update(0.0);
  EXPECT_EQ(menu().clickedId(), official);
  menu().clearClickedId();
  menu().update(0.0);
  EXPECT_TRUE(menu().clickedId().isEmpty());
}

// Choosing "new" with keys whose events all come in one frame (the GUI then updates once for each):
// the page still hears the click and the title leads to play.
TEST_F(TitleMenus, KeysOfOneFrameStillChooseTheItem) {
  startTitle();
  for (int32_t code : {UiTitleMenu::kKeyRight, UiTitleMenu::kKeyEnter}) {
    hid->pushKeyDown(code, 0);
    hid->pushKeyUp(code, 0);
  }
  frames(3);
  EXPECT_TRUE(page().isSuspended());
  EXPECT_EQ(page().chosenViewId, TitlePage::kPlayView);
}

// Each item clicked: its sound and what follows. "option" and "load" push their pages over the title
// (the title's load page asks for no confirmation); "official" hands the configured address to the
// browser; "gallery" and "start" suspend the page and the view goes on to the gallery or to play.
TEST_F(TitleMenus, EachItemActsWithItsSound) {
  std::vector<std::string> opened;
  platform::os::setOpenUrlHook([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  const struct {
    size_t item;
    const char* sound;
    size_t pagesAfter;  // on the stack right after the click (0: not looked at)
    int chosen;
    const char* qel;
    std::vector<std::string> urls;
  } rows[] = {
      {3, "enter01.kwd", 2, 0, "", {}},
      {1, "enter01.kwd", 0, 0, "", {}},
      {4, "enter01.kwd", 1, 0, "official_url: https://example.org/qel/\n", {"https://example.org/qel/"}},
      {4, "enter01.kwd", 1, 0, "", {}},
      {2, "enter01.kwd", 1, TitlePage::kGalleryView, "", {}},
      {0, "enter02.kwd", 1, TitlePage::kPlayView, "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(UiTitleMenu::kItemNames[row.item] + std::string(" ") + row.qel);
    opened.clear();
    startTitle(1280, 720, std::string("boot_view: title\n") + row.qel);
    EXPECT_FALSE(page().loadPage().asksConfirmation());
    const Names sounds = started([&] {
      clickOn(itemNode(row.item));
      frames(2);
    });
    EXPECT_EQ(sounds, Names{row.sound});
    if (row.pagesAfter != 0) {
      EXPECT_EQ(title()->pages().size(), row.pagesAfter);
    }
    EXPECT_EQ(page().chosenViewId, row.chosen);
    EXPECT_EQ(page().isSuspended(), row.chosen != 0);
    EXPECT_EQ(opened, row.urls);
    if (row.item == 1) {
      // The load page shows the load screen; Escape leaves it and the title is in front again.
      ASSERT_EQ(title()->pages().size(), 2u);
      ASSERT_TRUE(frameUntil([&] { return page().loadPage().loadScreen() != nullptr && page().loadPage().loadScreen()->isShown(); }));
      key(256);
      ASSERT_TRUE(frameUntil([&] { return title()->pages().size() == 1; }));
      EXPECT_TRUE(page().isActive());
    }
    if (row.chosen != 0) {
      ASSERT_TRUE(frameUntil([&] { return requested != 0 || dynamic_cast<TitleView*>(view()) == nullptr; }));
      if (row.chosen == TitlePage::kPlayView) {
        EXPECT_EQ(requested, TitlePage::kPlayView);
      } else {
        EXPECT_NE(dynamic_cast<GalleryView*>(view()), nullptr);
      }
    }
    TearDown();
    requested = 0;
  }
  platform::os::setOpenUrlHook({});
}

// After "start" the suspended title is deaf: the options item neither sounds nor opens its page.
TEST_F(TitleMenus, AfterStartFurtherItemsDoNothing) {
  startTitle();
  key(UiTitleMenu::kKeyRight);
  EXPECT_EQ(started([&] {
              key(UiTitleMenu::kKeyEnter);
              frames(2);
            }),
            Names{"enter02.kwd"});
  ASSERT_TRUE(page().isSuspended());
  EXPECT_EQ(started([&] {
              clickOn(itemNode(3));
              key(UiTitleMenu::kKeyLeft);
              key(UiTitleMenu::kKeyEnter);
              frames(2);
            }),
            Names{});
  EXPECT_EQ(page().chosenViewId, TitlePage::kPlayView);
}

// The achievement mark, once shown, asks the hi-score service to show the achievements (the whole
// list: the mark names none).
TEST_F(TitleMenus, TheAchievementMarkShowsTheAchievements) {
  struct Shown final : hiscore::IHiScore {
    int initialize(bool) override { return 1; }
    int finalize() override { return 1; }
    void setLogEnabled(bool) override {}
    bool isLogEnabled() const override { return false; }
    int signIn() override { return 1; }
    int unlockAchievement(const char*) override { return 1; }
    int submitScore(const char*, int32_t) override { return 1; }
    void platformHook(const char*) override {}
    void showAchievements(const char* name) override { names().push_back(name); }
    std::string getPlayerId() const override { return "1"; }
    const char* getPlatformName() const override { return "shown"; }
    bool saveToCloud(const char*, const void*, int32_t) override { return true; }
    int32_t loadFromCloud(const char*, void*, int32_t) override { return 0; }
    int64_t getCloudSize() override { return 0; }
    static std::vector<std::string>& names() {
      static std::vector<std::string> all;
      return all;
    }
  };
  Shown::names().clear();
  hiscore::setBackEndFactory([](uint32_t) { return std::make_unique<Shown>(); });
  hiscore::InitializeRecord record;
  record.configText = "achievement {\n  ACH_DEMO01: ACH_DEMO_01\n}\n";
  while (hiscore::initialize(false, record) == 0) {
  }
  startTitle();
  UiTitleButton& mark = page().screen()->achievement();
  ASSERT_NE(shownOf(mark, page().screen()), nullptr);
  EXPECT_FALSE(shownOf(mark, page().screen())->isVisible()) << "hidden once bound";
  mark.show();
  frames(2);
  clickOn(shownOf(mark.button(), page().screen()));
  frames(2);
  EXPECT_EQ(Shown::names(), Names{""});
  while (hiscore::finalize() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hiscore::setBackEndFactory(nullptr);
}

// ---- the options ----

class Options : public TitleMenus {
protected:
  // The title, a bgm volume of 0.756 when the options bind, and the options page open.
  void openOptions() {
    startGame();
    bench->sound.manager->setCategoryVolume(mk::sound::kSoundCategory4, 0.756f);
    ASSERT_TRUE(frameUntil([&] { return title() != nullptr && title()->state() == 4; }));
    frames(5);
    clickOn(itemNode(3));
    ASSERT_TRUE(frameUntil([&] { return options().screen() != nullptr && options().screen()->isShown(); }));
    frames(5);
  }
  OptionPage& options() const { return page().optionPage(); }
  SoundOptionPanel& panel() const { return options().screen()->soundPanel(); }
  // The percent a row shows.
  std::string shown(size_t row) const {
    mk::gui::GuiNode* number = shownOf(panel().slider(row), options().screen())->findByName(NmQID("pstg_num"));
    return number != nullptr && number->asNumericalNode() != nullptr ? number->asNumericalNode()->text() : "?";
  }
  // The width of a row's filled bar (the gauge's front) and of its track.
  std::pair<float, float> filled(size_t row) const {
    mk::gui::GuiNode* slider = shownOf(panel().slider(row), options().screen())->findByName(NmQID("pstg_slider"));
    mk::gui::GuiNode* bar = slider != nullptr ? slider->findByName(NmQID("bar")) : nullptr;
    mk::gui::GuiNode* track = slider != nullptr ? slider->findByName(NmQID("track")) : nullptr;
    float w = -1.0f, h = 0.0f, full = -1.0f;
    if (bar != nullptr) bar->getSize(w, h);
    if (track != nullptr) track->getSize(full, h);
    return {w, full};
  }
  mk::gui::GuiNode* button(const char* name) const {
    return shownOf(options().screen()->findNodesByName(name), options().screen());
  }
  bool switchOn() const {
    return uiCheckPart(shownOf(panel().scrollSwitch(), options().screen()))->isToggleDown();
  }
  // The system data's volume for bgm as saved: loaded back over a volume of 1.
  float savedBgm() {
    bench->sound.manager->setCategoryVolume(mk::sound::kSoundCategory4, 1.0f);
    SystemDataJob load;
    EXPECT_TRUE(load.queueLoad(*game->jobList(), SystemDataJob::kSlot));
    for (int i = 0; i < 2000 && load.isBusy(); ++i) {
      game->jobList()->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return volume(4);
  }
  // Waits for the system data's save to be written.
  void settleSaves() {
    for (int i = 0; i < 2000 && game->systemData()->isBusy(); ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(game->systemData()->isBusy());
  }
};

// At the bind each slider shows its category's volume and sets it back in hundredths: 0.756 shows 76
// and becomes 0.76, for music's second category too. The switch shows the inverse of scroll.
TEST_F(Options, TheSlidersShowTheVolumesInPercent) {
  openOptions();
  EXPECT_EQ(shown(0), "76");
  EXPECT_FLOAT_EQ(volume(4), 0.76f);
  EXPECT_FLOAT_EQ(volume(3), 0.76f);
  // Start-up applied the system data's defaults to the others.
  EXPECT_EQ(shown(1), "80");
  EXPECT_EQ(shown(2), "30");
  EXPECT_EQ(shown(3), "50");
  EXPECT_EQ(switchOn(), !game->scroll);
  // Each bar fills its share of the track: its borders (4 a side) and the share of the rest.
  const float shares[] = {0.76f, 0.8f, 0.3f, 0.5f};
  for (size_t row = 0; row < 4; ++row) {
    const auto [bar, track] = filled(row);
    EXPECT_NEAR(bar, 8.0f + (track - 8.0f) * shares[row], 0.5f) << "row " << row << " of a track of " << track;
  }
}

// Dragging the voice slider's knob to the right end sets the scenario voices and the replayed ones.
TEST_F(Options, MovingVoiceSetsBothVoiceCategories) {
  openOptions();
  mk::gui::GuiNode* row = shownOf(panel().slider(1), options().screen());
  mk::gui::GuiNode* knob = row->findByName(NmQID("knob"));
  mk::gui::GuiNode* track = row->findByName(NmQID("pstg_slider"));
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(track, nullptr);
  const std::array<float, 4> k = *knob->getBounds(), t = *track->getBounds();
  const int32_t y = int32_t((k[1] + k[3]) / 2);
  int32_t x = int32_t((k[0] + k[2]) / 2);
  hid->pushMouseMove(x, y);
  hid->pushLeftButtonDown(x, y);
  frame();
  for (; x < int32_t(t[2]) + 20; x += 40) {
    hid->pushMouseMove(x, y);
    frame();
  }
  hid->pushLeftButtonUp(x, y);
  frames(3);
  EXPECT_EQ(shown(1), "100");
  EXPECT_FLOAT_EQ(volume(5), 1.0f);
  EXPECT_FLOAT_EQ(volume(7), 1.0f);
  EXPECT_FLOAT_EQ(volume(6), 0.3f) << "the other rows stay";
}

// "Do not scroll the screen": each click on the switch flips it; after each, the scroll setting is
// its inverse and the drawn check mark shows its state.
TEST_F(Options, EachClickOnTheScrollSwitchFlipsItsMarkAndTheSetting) {
  openOptions();
  mk::gui::GuiNode* node = shownOf(panel().scrollSwitch(), options().screen());
  ASSERT_NE(node, nullptr);
  mk::gui::GuiNode* mark = node->findByName(NmQID("on"));
  ASSERT_NE(mark, nullptr);
  const bool first = switchOn();
  for (int click = 1; click <= 3; ++click) {
    SCOPED_TRACE(click);
    clickOn(node);
    frames(3);
    EXPECT_EQ(switchOn(), click % 2 == 1 ? !first : first);
    EXPECT_EQ(game->scroll, !switchOn());
    EXPECT_EQ(mark->isVisible(), switchOn()) << "the drawn mark";
  }
}

// "reset": the defaults shown and applied, the switch on and so scroll off, with the decide sound.
TEST_F(Options, ResetRestoresTheDefaults) {
  openOptions();
  game->scroll = true;
  panel().scrollSwitch().setCheckState(false);
  EXPECT_EQ(started([&] {
              clickOn(button("reset"));
              frames(2);
            }),
            Names{"enter01.kwd"});
  EXPECT_EQ((std::vector<std::string>{shown(0), shown(1), shown(2), shown(3)}),
            (std::vector<std::string>{"30", "80", "30", "50"}));
  const float expected[][2] = {{4, 0.3f}, {3, 0.3f}, {5, 0.8f}, {7, 0.8f}, {6, 0.3f}, {1, 0.5f}};
  for (const auto& [category, level] : expected) EXPECT_FLOAT_EQ(volume(int(category)), level) << category;
  EXPECT_TRUE(switchOn());
  EXPECT_FALSE(game->scroll);
}

// Each way out closes the page with the cancel sound and saves the system data with the volume set
// on the page: "back", a two-finger tap, and Escape, which the volumes are applied live for.
TEST_F(Options, EachWayOutSavesTheSystemData) {
  enum Way { kBack, kTwoFingers, kEscape };
  for (Way way : {kBack, kTwoFingers, kEscape}) {
    SCOPED_TRACE(way);
    openOptions();
    EXPECT_EQ(started([&] {
                if (way == kBack) clickOn(button("back"));
                if (way == kTwoFingers) twoFingerTap(640, 100);
                if (way == kEscape) key(OptionPage::kKeyEscape);
                frames(2);
              }),
              Names{"cancel.kwd"});
    ASSERT_TRUE(frameUntil([&] { return title()->pages().size() == 1; }));
    settleSaves();
    EXPECT_FLOAT_EQ(savedBgm(), 0.76f);
    TearDown();
  }
}

// A two-finger tap while the manual lies over the options reaches the options too: they save at once
// and close once the manual has closed (here as its "back" closes it).
TEST_F(Options, ATwoFingerTapUnderTheManualClosesTheOptionsAfterIt) {
  openOptions();
  clickOn(button("manual"));
  ASSERT_TRUE(frameUntil([&] { return title()->pages().size() == 3; }));
  frames(10);
  twoFingerTap(640, 100);
  frames(5);
  EXPECT_EQ(options().closeState(), MenuPage::kCloseRequested);
  settleSaves();
  EXPECT_FLOAT_EQ(savedBgm(), 0.76f);
  EXPECT_EQ(title()->pages().size(), 3u) << "the manual is in front";
  EXPECT_EQ(title()->pages().top(), &options().manualPage());
  options().manualPage().requestClose();
  ASSERT_TRUE(frameUntil([&] { return title()->pages().size() == 1; }));
  EXPECT_TRUE(page().isActive());
}

}  // namespace
}  // namespace brisk::game
