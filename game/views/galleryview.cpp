/*
 * Advances at most one state per frame: black screen, page load, fade-in, open page, fade-out,
 * page finish, then a request for view 2.
 */
#include "game/views/galleryview.h"

#include "game/app/gameviewmanager.h"
#include "game/app/uiscreenmanager.h"
#include "brisk/fw/frame/debugprint.h"
#include "brisk/fw/platform/tov/platformapi.h"

namespace brisk::game {

GalleryView::GalleryView(GameViewManager* manager, UiScreenManager* screens)
    : PageStackView(manager, screens), page_(screens) {}

// The page is released here, while both page_ and the base class's stack and screen pointer still
// exist.
GalleryView::~GalleryView() { releasePage(page_); }

void GalleryView::update(float seconds) {
  if (fw::isDebugModeOne()) fw::debugfont::printEngine("VIEW<TITLE>");
  // Runs before the state step, so a page pushed in state 3 gets its first update through the
  // stack in the next frame.
  pages_.update(seconds);
  if (screens_ == nullptr) return;
  switch (state_) {
    case 0:
      screens_->fadeOut(0.0f, 0, 0, 0);
      state_ = 1;
      break;
    case 1:
      state_ = 2;
      break;
    case 2:
      // Polled each frame until the load completes; the fade-in waits for it, so the screen stays
      // black meanwhile.
      if (!page_.load()) break;
      screens_->fadeIn(1.0f, 0, 0, 0);
      state_ = 3;
      break;
    case 3:
      if (screens_->isFading()) break;
      pages_.push(&page_);
      state_ = 4;
      break;
    case 4:
      if (page_.isClosed()) state_ = 6;
      break;
    case 6:
      screens_->fadeOut(1.0f, 0, 0, 0);
      state_ = 7;
      break;
    case 7:
      if (!screens_->isFading()) state_ = 8;
      break;
    case 8:
      if (page_.finish()) state_ = 9;
      break;
    case 9:
      screens_->fadeIn(0.0f, 0, 0, 0);
      if (viewManager() != nullptr) viewManager()->requestView(2);
      state_ = 10;
      break;
    default:
      break;
  }
}

}  // namespace brisk::game
