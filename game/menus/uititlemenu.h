#pragma once

// The title screen's controllers: the menu of five items ("new", "load", "gallery", "option",
// "official") that the keyboard and the pointer select and that reports the id of the item clicked
// in a frame, and the achievement button, which asks the hi-score service to show the platform's
// achievements.

#include <array>
#include <cstdint>
#include <vector>

#include "game/menus/uicontroller.h"
#include "game/menus/uitapbutton.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::game {

class UiTitleMenu;

// One title item: a select button that selects itself in its menu when the pointer comes over it.
class UiTitleMenuItem : public UiSelectButton {
public:
  void onPointerOver(uint8_t index, int32_t a, int32_t b) override;

  UiTitleMenu* owner = nullptr;
};

class UiTitleMenu : public UiController {
public:
  static constexpr size_t kItemCount = 5;
  static constexpr const char* kItemNames[kItemCount] = {"new", "load", "gallery", "option", "official"};
  // Flag bit 0: Up and Down move the selection in the landscape layout too (else Left and Right do).
  static constexpr uint8_t kUpDownInLandscape = 1u << 0;
  static constexpr int32_t kKeyEnter = 257, kKeyRight = 262, kKeyLeft = 263, kKeyDown = 264, kKeyUp = 265;

  // Binds the five items by their names, in order, and becomes their owner.
  void onBound() override;
  // The items' update; a pressed item becomes the selected one; unless a click is still waiting for
  // the page, the clicked id becomes the first item's (in item order) that reported one, and that
  // click releases the selected item.
  void update(double seconds) override;
  // The items hear the key; then the next or previous key moves the selection (wrapping round).
  void onKeyDown(int32_t key) override;

  // Only the item at `index` (none when out of range) is selected and has Enter as its hot key.
  void select(int32_t index);
  // As select; a selected item that loses the selection first loses its pressed look.
  void selectAndRelease(int32_t index);
  void selectNext();
  void selectPrevious();

  // The item's position among the items, -1 when it is not one of them.
  int32_t indexOf(const UiTitleMenuItem* item) const;
  // The click waiting for the page, all zero when none; the page clears it once it acted on it.
  const nutmeg::NmQID& clickedId() const { return clickedId_; }
  void clearClickedId() { clickedId_ = nutmeg::NmQID(); }
  int8_t selectedIndex() const { return selected_; }
  const std::vector<UiTitleMenuItem*>& items() const { return items_; }
  UiTitleMenuItem& item(size_t index) { return members_[index]; }

  uint8_t flags = 0;

private:
  bool isValid(int32_t index) const { return index >= 0 && index < int32_t(items_.size()); }

  std::vector<UiTitleMenuItem*> items_;
  nutmeg::NmQID clickedId_;
  int8_t selected_ = -1;
  std::array<UiTitleMenuItem, kItemCount> members_;
};

// The title's achievement mark: a click on its button "btn" asks the hi-score service to show the
// platform's achievements.
class UiTitleButton : public UiController {
public:
  void onBound() override;
  void update(double seconds) override;

  UiTapButton& button() { return button_; }

private:
  UiTapButton button_;
};

}  // namespace brisk::game
