#pragma once

#include "menus/menupage.h"

namespace brisk::game {

// The gallery's page, until the gallery lands: it closes as soon as it is in front.
class GalleryPage : public MenuPage {
public:
  explicit GalleryPage(UiScreenManager* screens) : MenuPage(screens) {}
  void update(PageContext& context, float seconds) override;
};

}  // namespace brisk::game
