/*
 * Hands a page's touch positions and counts straight to its gesture recognizer; a cancel passes no
 * positions on, and the handled flag is left as the caller set it.
 */
#include "game/menus/gesturemenupage.h"

namespace brisk::game {

void GestureMenuPage::touchBegan(PageContext&, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t&) {
  gesture_.began(xs, ys, count);
}

void GestureMenuPage::touchMoved(PageContext&, const int32_t* xs, const int32_t* ys, int32_t count) {
  gesture_.moved(xs, ys, count);
}

void GestureMenuPage::touchEnded(PageContext&, const int32_t* xs, const int32_t* ys, int32_t count, uint8_t&) {
  gesture_.ended(xs, ys, count);
}

void GestureMenuPage::touchCancelled(PageContext&, const int32_t*, const int32_t*, int32_t, uint8_t&) {
  gesture_.cancelled();
}

}  // namespace brisk::game
