#include "game/menus/pagestack.h"

#include <cstddef>

#include "game/menus/menupage.h"

namespace brisk::game {

void PageStack::push(MenuPage* page) {
  if (!pages_.empty()) pages_.back()->setActive(false);
  pages_.push_back(page);
  page->prepareOpen();
  page->setActive(true);
}

template <typename Call>
void PageStack::broadcast(Call&& call) {
  // The size is read again for every index: pages pushed during the pass are visited in it.
  for (size_t i = 0; i < pages_.size(); ++i) {
    MenuPage* page = pages_[i];
    PageContext context{this, i + 1 == pages_.size() && !page->isClosing(), false};
    call(page, context);
    if (page->isClosed() && !context.pushed) {
      // A page closes as the top, except one that pushed another in the step its close completed:
      // it leaves once it is visited again, under the page it pushed, which stays as it is.
      const bool wasTop = i + 1 == pages_.size();
      pages_.erase(pages_.begin() + std::ptrdiff_t(i));
      // A page whose close was asked while another was in front closed active: off the stack it is
      // active no more.
      if (page->isActive()) page->setActive(false);
      if (wasTop && !pages_.empty()) pages_.back()->setActive(true);
      --i;
    }
  }
}

template <typename Call>
void PageStack::toFront(Call&& call) {
  if (pages_.empty()) return;
  MenuPage* page = pages_.back();
  if (page->isClosing()) return;
  PageContext context{this, true, false};
  call(page, context);
}

void PageStack::update(float seconds) {
  broadcast([seconds](MenuPage* page, PageContext& context) { page->step(context, seconds); });
}

void PageStack::closeAll() {
  for (size_t i = pages_.size(); i-- > 0;) pages_[i]->requestClose();
}

void PageStack::keyDown(int32_t key, uint32_t modifiers) {
  toFront([&](MenuPage* page, PageContext& context) { page->keyDown(context, key, modifiers); });
}

void PageStack::keyUp(int32_t key, uint32_t modifiers) {
  toFront([&](MenuPage* page, PageContext& context) { page->keyUp(context, key, modifiers); });
}

void PageStack::pointerEvent(int32_t a, int32_t b, uint64_t c, uint64_t d) {
  toFront([&](MenuPage* page, PageContext& context) { page->pointerEvent(context, a, b, c, d); });
}

void PageStack::touchBegan(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) {
  broadcast([&](MenuPage* page, PageContext& context) { page->touchBegan(context, xs, ys, count, handled); });
}

void PageStack::touchMoved(const int32_t* xs, const int32_t* ys, int32_t count) {
  broadcast([&](MenuPage* page, PageContext& context) { page->touchMoved(context, xs, ys, count); });
}

void PageStack::touchEnded(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) {
  broadcast([&](MenuPage* page, PageContext& context) { page->touchEnded(context, xs, ys, count, handled); });
}

void PageStack::touchCancelled(const int32_t* xs, const int32_t* ys, int32_t count, uint8_t& handled) {
  broadcast([&](MenuPage* page, PageContext& context) { page->touchCancelled(context, xs, ys, count, handled); });
}

void PageStack::wheel(float delta, uint32_t word) {
  broadcast([&](MenuPage* page, PageContext& context) { page->wheel(context, delta, word); });
}

void PageStack::draw() {
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->draw();
}

void PageStack::resume() {
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->resume();
}

}  // namespace brisk::game
