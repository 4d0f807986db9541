/*
 * Forwards touch and key input to the page stack and gives back the screens of a page that its
 * view is about to destroy.
 */
#include "game/views/pagestackview.h"

#include "game/app/uiscreenmanager.h"
#include "game/menus/menupage.h"

namespace brisk::game {

void PageStackView::onInput0(const int32_t* x, const int32_t* y, int32_t count) {
  uint8_t handled = 0;
  pages_.touchBegan(x, y, count, handled);
}

void PageStackView::onInput1(const int32_t* x, const int32_t* y, int32_t count) {
  uint8_t handled = 0;
  pages_.touchEnded(x, y, count, handled);
}

void PageStackView::onInput2(const int32_t* x, const int32_t* y, int32_t count) {
  uint8_t handled = 0;
  pages_.touchCancelled(x, y, count, handled);
}

void PageStackView::onInput3(const int32_t* x, const int32_t* y, int32_t count) { pages_.touchMoved(x, y, count); }

// The second value is passed on as unsigned, so -1 arrives as 0xFFFFFFFF.
void PageStackView::onInput9(int32_t key, int32_t second, bool*) { pages_.keyUp(key, uint32_t(second)); }

// The gallery and title views call this from their destructors, where there is no later frame in
// which to try the unload again.
void PageStackView::releasePage(MenuPage& page) {
  if (page.unload()) return;
  // A page still loading cannot unload: its screens go back here.
  if (screens_ != nullptr)
    for (UiScreen* screen : page.screens()) screens_->closeScreenOf(screen);
}

}  // namespace brisk::game
