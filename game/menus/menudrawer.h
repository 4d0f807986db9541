#pragma once

// The edge of an in-game screen that reveals its tab: the drawer hears the pointer enter and leave
// its handle, and the tab, once shown, hides itself three seconds (of engine ticks) after the
// countdown was asked for. What entering, leaving and a click on the tab do is the owning screen's.

#include <cstdint>

#include "game/menus/uibuttongroup.h"
#include "game/menus/uicontroller.h"
#include "game/menus/uitoucharea.h"

namespace brisk::game {

class MenuDrawer : public UiController {
public:
  // Adds "handle_col" (which lets the nodes below it have their touches) and "drawer_col".
  void onBound() override;
  virtual void onHandleEnter() {}
  virtual void onHandleLeave() {}

  UiTouchArea& handle() { return handle_; }
  UiHoverArea& drawerArea() { return drawer_; }
  // A value the owning screen may keep here.
  bool hasValue() const { return hasValue_; }
  int64_t value() const { return value_; }
  void setValue(int64_t value) {
    value_ = value;
    hasValue_ = true;
  }

private:
  class Handle : public UiTouchArea {
  public:
    explicit Handle(MenuDrawer& drawer) : drawer_(drawer) {}
    void onNodeHoverBegan(uint8_t, int32_t, int32_t) override { drawer_.onHandleEnter(); }
    void onNodeHoverEnded(uint8_t, int32_t, int32_t) override { drawer_.onHandleLeave(); }
    void onNodeCancelled(uint8_t) override { drawer_.onHandleLeave(); }
    void onNodeFinished(uint8_t) override { drawer_.onHandleLeave(); }

  private:
    MenuDrawer& drawer_;
  };

  Handle handle_{*this};
  UiHoverArea drawer_;
  int64_t value_ = 0;
  bool hasValue_ = false;
};

class MenuTab : public UiController {
public:
  enum State : uint8_t { kHidden = 0, kShowRequested = 1, kShown = 2, kCountdownRequested = 3, kCountingDown = 4 };
  static constexpr int32_t kTicksPerSecond = 60000;
  static constexpr double kHideAfterSeconds = 3.0;

  void onBound() override;
  // Shown: its "in_start" transition plays at the next update.
  void onShown() override { state_ = kShowRequested; }
  void update(double seconds) override;
  // The tab hides after the countdown (restarted when asked again).
  void startHideCountdown() { state_ = kCountdownRequested; }
  virtual void onTabClicked() {}
  virtual void onTabLeave() {}

  uint8_t state() const { return state_; }
  int32_t countdown() const { return countdown_; }

private:
  class Button : public UiButtonGroup {
  public:
    explicit Button(MenuTab& tab) : tab_(tab) {}
    void onClicked(uint8_t, const nutmeg::NmQID*, int32_t, int32_t) override { tab_.onTabClicked(); }
    void onPointerOut(uint8_t, int32_t, int32_t) override { tab_.onTabLeave(); }

  private:
    MenuTab& tab_;
  };

  Button button_{*this};
  int32_t countdown_ = 0;
  uint8_t state_ = kHidden;
};

}  // namespace brisk::game
