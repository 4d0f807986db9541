#pragma once

#include "game/menus/gallerypage.h"
#include "game/views/pagestackview.h"

namespace brisk::game {

// The gallery: its page faded in over a second and pushed, and once it has closed a second's fade to
// black and back to the title. Each state takes a frame of its own.
class GalleryView : public PageStackView {
public:
  GalleryView(GameViewManager* manager, UiScreenManager* screens);
  ~GalleryView() override;

  int kind() const override { return 2; }
  void update(float seconds) override;
  void draw() override { pages_.draw(); }
  void onResume() override { pages_.resume(); }

  int state() const { return state_; }
  GalleryPage& page() { return page_; }

private:
  int state_ = 0;
  GalleryPage page_;
};

}  // namespace brisk::game
