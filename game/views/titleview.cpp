#include "game/views/titleview.h"

#include "game/app/gamesound.h"
#include "game/app/gamesystem.h"
#include "game/app/gameviewmanager.h"
#include "game/app/uiscreenmanager.h"
#include "game/menus/loadpage.h"

namespace brisk::game {

namespace {

BgmHolder* titleMusic() {
  GameSystem* system = GameSystem::get();
  return system != nullptr ? system->bgm() : nullptr;
}

}  // namespace

TitleView::TitleView(GameViewManager* manager, UiScreenManager* screens)
    : PageStackView(manager, screens), page_(screens) {}

TitleView::~TitleView() { releasePage(page_); }

void TitleView::update(float seconds) {
  pages_.update(seconds);
  if (screens_ == nullptr) return;
  // States that fall through run on in the same frame; the others wait for the next.
  for (;;) {
    switch (state_) {
      case 0:
        screens_->fadeOut(0.0f, 0, 0, 0);
        state_ = 1;
        return;
      case 1:
        if (!page_.load()) return;
        pages_.push(&page_);
        // Coming back from the gallery, the music that plays is kept.
        if (GameSystem* system = GameSystem::get(); system != nullptr && system->bgm() == nullptr)
          system->setBgm(kMusicPath);
        state_ = 2;
        continue;
      case 2:
        screens_->fadeIn(1.0f, 0, 0, 0);
        if (BgmHolder* music = titleMusic()) music->play();
        state_ = 3;
        return;
      case 3:
        if (screens_->isFading()) return;
        state_ = 4;
        return;
      case 4:
        // A save the load page loaded goes to play, whatever the page chose.
        if (page_.takePlayRequest() || page_.loadPage().takeLoaded()) {
          nextViewId_ = kPlayView;
        } else if (page_.isClosed() || page_.isSuspended()) {
          nextViewId_ = page_.chosenViewId;
        } else {
          return;
        }
        state_ = 6;
        continue;
      case 6:
        if (nextViewId_ == kPlayView)
          if (BgmHolder* music = titleMusic()) music->setVolume(0.0f, 1.0f);
        screens_->fadeOut(1.0f, 0, 0, 0);
        state_ = 7;
        return;
      case 7:
        if (screens_->isFading()) return;
        state_ = 8;
        continue;
      case 8: {
        // The pages' close (the load page over the title's first) and the title page's finish are
        // polled every frame until both have completed.
        if (!closeAsked_) {
          pages_.closeAll();
          closeAsked_ = true;
        }
        const bool finished = page_.finish();
        if (!finished || !page_.isClosed()) return;
        if (nextViewId_ == kPlayView)
          if (GameSystem* system = GameSystem::get()) system->releaseBgm();
        state_ = 9;
        return;
      }
      case 9:
        screens_->fadeIn(0.0f, 0, 0, 0);
        if (viewManager() != nullptr) viewManager()->requestView(nextViewId_);
        state_ = 10;
        return;
      default:
        return;
    }
  }
}

int TitleView::exitStatus() { return page_.quitState == TitlePage::kQuitRequested ? -1 : 0; }

void TitleView::onInput8(int32_t key, int32_t second, bool*) { pages_.keyDown(key, uint32_t(second)); }

}  // namespace brisk::game
