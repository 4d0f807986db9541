#pragma once

#include "menus/menupage.h"

namespace brisk::game {

// The load page, until the slot lists bring it: it closes as soon as it is in front, having loaded
// nothing. The title page's one clears the confirmation flag; the owning view reads the loaded flag.
class LoadPage : public MenuPage {
public:
  explicit LoadPage(UiScreenManager* screens) : MenuPage(screens) {}

  void update(PageContext& context, float seconds) override;

  // Reads and clears the loaded flag.
  bool takeLoaded();
  bool asksConfirmation() const { return askConfirmation_; }
  void setAskConfirmation(bool ask) { askConfirmation_ = ask; }

protected:
  // Set once a slot has been loaded and handed over.
  bool loaded_ = false;

private:
  bool askConfirmation_ = true;
};

}  // namespace brisk::game
