/*
 * Latches Enter or a finished touch as a flag that stays set until takePlayRequest reads it, so
 * repeated input before that read counts as one request. Touches count only while the page is in
 * front; keys are taken without that check.
 */
#include "menus/titlemenupage.h"

#include "menus/gamescreen.h"

namespace brisk::game {

bool TitleMenuPage::onLoad() {
  UiScreen* screen = openScreen("title");
  screen_ = screen != nullptr ? static_cast<TitleScreen*>(screen->asTitleScreen()) : nullptr;
  return true;
}

void TitleMenuPage::onOpen() {
  MenuPage::onOpen();
  if (screen_ != nullptr) screen_->setLock(TitleScreen::kStartLockBit, true);
}

void TitleMenuPage::keyDown(PageContext&, int32_t key, uint32_t) {
  if (key == kKeyEnter || key == kKeyPadEnter) play.flags |= Play::kRequest;
}

void TitleMenuPage::touchEnded(PageContext& context, const int32_t*, const int32_t*, int32_t count, uint8_t&) {
  if (context.inFront && count > 0) play.flags |= Play::kRequest;
}

bool TitleMenuPage::takePlayRequest() {
  const bool requested = (play.flags & Play::kRequest) != 0;
  play.flags &= uint8_t(~Play::kRequest);
  return requested;
}

void GalleryPage::update(PageContext& context, float) {
  // The isClosed test keeps a closed page from asking again.
  if (context.inFront && !isClosed()) requestClose();
}

}  // namespace brisk::game
