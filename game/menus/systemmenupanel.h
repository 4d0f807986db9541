#pragma once

// The system menu of the in-game screens: a panel that slides in from the right edge with four
// items ("save", "load", "option", "title"). Up and Down move a cursor through them (wrapping), the
// pointer moves it to the item under it, Enter or a click activates the cursor's item, and the
// activated item's id waits for the system menu page. A click on the panel's background ("backcol")
// or a flick to the right closes it, in either orientation.

#include <array>
#include <cstdint>

#include "game/menus/uicontroller.h"
#include "game/menus/uislidepanel.h"
#include "game/menus/uitapbutton.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

class SystemMenuPanel;

class SystemMenuItem : public UiSelectButton {
public:
  void setPanel(SystemMenuPanel* panel) { panel_ = panel; }
  // The select button's own hover, then the panel's cursor comes to this item.
  void onPointerOver(uint8_t index, int32_t a, int32_t b) override;

private:
  SystemMenuPanel* panel_ = nullptr;
};

class SystemMenuPanel : public UiSlidePanel {
public:
  static constexpr int32_t kKeyEnter = 257, kKeyDown = 264, kKeyUp = 265;
  static constexpr int8_t kNoCursor = -1;
  static constexpr size_t kItemCount = 4;
  // The items' part names, in cursor order.
  static constexpr std::array<const char*, kItemCount> kItemNames = {"save", "load", "option", "title"};

  void onBound() override;
  // The items hear the key first; then Down and Up move the cursor (in either orientation).
  void onKeyDown(int32_t key) override;
  // The slide, then a pressed item becomes the cursor and the first clicked id becomes the pending id.
  void update(double seconds) override;

  // Every item unselected without a hot key, then item `index` (when in range) selected with Enter as
  // its hot key.
  void moveCursor(int32_t index);
  // The index of the item, -1 when it is not one of the panel's.
  int32_t indexOf(const SystemMenuItem* item) const;
  int8_t cursor() const { return cursor_; }
  // The pending id, cleared; the empty id when none waits.
  nutmeg::NmQID takePendingId();
  const nutmeg::NmQID& pendingId() const { return pendingId_; }
  SystemMenuItem& item(size_t index) { return items_[index]; }

private:
  class Background : public UiEventController {
  public:
    explicit Background(SystemMenuPanel& panel) : panel_(panel) {}
    void onNodeClicked(uint8_t, int32_t, int32_t) override { panel_.requestClose(); }
    void onNodeFlicked(uint8_t, int32_t direction) override;

  private:
    SystemMenuPanel& panel_;
  };

  std::array<SystemMenuItem, kItemCount> items_;
  Background backcol_{*this};
  nutmeg::NmQID pendingId_;
  int8_t cursor_ = kNoCursor;
};

}  // namespace brisk::game
