#pragma once

// The in-game screens of the three sliding panels: "main" (the system menu), "control" (the playback
// controls) and "backlog". Each has a drawer at its edge ("drawer_wid"), the panel itself, and a tab
// ("_tab_wid") that the drawer reveals while a menu may open, that hides three seconds after the
// pointer left it or the drawer, and whose click opens the panel through the in-game page; "main"
// and "backlog" also have a dimming group ("filter_wid") that their pages show while they are open.
// The in-game page gives each screen itself and its swipe detector once it opened them.

#include <cstdint>

#include "game/menus/backlogpanel.h"
#include "game/menus/gamescreen.h"
#include "game/menus/menudrawer.h"
#include "game/menus/playbackpanel.h"
#include "game/menus/systemmenupanel.h"
#include "game/menus/uicontroller.h"

namespace brisk::game {

class AdvMenuPage;
class SwipeDetector;

class InGameScreen : public GameScreen {
public:
  InGameScreen(UiScreenManager* manager, const char* panelName, bool hasFilter)
      : GameScreen(manager, 0, kImageLabels), panelName_(panelName), hasFilter_(hasFilter) {}

  virtual void setMenuPage(AdvMenuPage* page) { page_ = page; }
  AdvMenuPage* menuPage() const { return page_; }
  void setSwipeDetector(SwipeDetector* swipe) { panel().setSwipeDetector(swipe); }
  virtual UiSlidePanel& panel() = 0;
  MenuDrawer& drawer() { return drawer_; }
  MenuTab& tab() { return tab_; }
  UiPartHandle& filter() { return filter_; }

  // The hooks of the drawer, the tab and the panel.
  void onHandleEnter();
  void onHandleOrTabLeft();
  void onTabClicked();
  void onPanelOpening();

protected:
  void bindWidgets() override;
  // Asks the in-game page to open this screen's panel.
  virtual bool openPanel() = 0;
  // The in-game page is the front page: the screen's tab and drawer act only then.
  bool pageActive() const;

private:
  class Drawer : public MenuDrawer {
  public:
    explicit Drawer(InGameScreen& screen) : screen_(screen) {}
    void onHandleEnter() override { screen_.onHandleEnter(); }
    void onHandleLeave() override { screen_.onHandleOrTabLeft(); }

  private:
    InGameScreen& screen_;
  };
  class Tab : public MenuTab {
  public:
    explicit Tab(InGameScreen& screen) : screen_(screen) {}
    void onTabClicked() override { screen_.onTabClicked(); }
    void onTabLeave() override { screen_.onHandleOrTabLeft(); }

  private:
    InGameScreen& screen_;
  };

  const char* panelName_;
  bool hasFilter_;
  AdvMenuPage* page_ = nullptr;
  Drawer drawer_{*this};
  Tab tab_{*this};
  UiPartHandle filter_;
  UiSlideContent content_;
};

// A screen's panel that tells its screen when it starts opening, after its own opening steps.
template <class PanelBase>
class ScreenPanel : public PanelBase {
public:
  explicit ScreenPanel(InGameScreen& screen) : screen_(screen) {}
  void onOpenStarted() override {
    PanelBase::onOpenStarted();
    screen_.onPanelOpening();
  }

private:
  InGameScreen& screen_;
};

class MainScreen : public InGameScreen {
public:
  explicit MainScreen(UiScreenManager* manager) : InGameScreen(manager, "main_wid", true) {}
  UiScreen* asMainScreen() override { return this; }
  UiSlidePanel& panel() override { return panel_; }
  SystemMenuPanel& systemMenu() { return panel_; }

protected:
  bool openPanel() override;

private:
  ScreenPanel<SystemMenuPanel> panel_{*this};
};

class ControlScreen : public InGameScreen {
public:
  explicit ControlScreen(UiScreenManager* manager) : InGameScreen(manager, "control_wid", false) {
    panel_.setScreen(this);
  }
  UiScreen* asControlScreen() override { return this; }
  UiSlidePanel& panel() override { return panel_; }
  PlaybackPanel& playback() { return panel_; }
  // In landscape nothing; in portrait the panel stays in place: a hidden one is put there at once, a
  // shown one lets the swipe detector go.
  void applyOrientation();

protected:
  bool openPanel() override;

private:
  ScreenPanel<PlaybackPanel> panel_{*this};
};

class BacklogScreen : public InGameScreen {
public:
  explicit BacklogScreen(UiScreenManager* manager) : InGameScreen(manager, "backlog", true) {}
  UiScreen* asBacklogScreen() override { return this; }
  UiSlidePanel& panel() override { return panel_; }
  BacklogPanel& backlog() { return panel_; }
  // The page's player is the one whose backlog is listed.
  void setMenuPage(AdvMenuPage* page) override;

protected:
  bool openPanel() override;

private:
  ScreenPanel<BacklogPanel> panel_{*this};
};

}  // namespace brisk::game
