/*
 * Carries a page through two cycles, loading and showing, by calls that are repeated until they
 * report completion. load and unload move loadState_ forward, prepareOpen shows the screens, and
 * requestClose or finish starts a close that step completes once every own screen reports closed.
 * step must therefore keep running for a closing page, or finish never returns true for a
 * suspended one.
 */
#include "game/menus/menupage.h"

#include <algorithm>

#include "game/app/uiscreenmanager.h"
#include "game/menus/pagestack.h"
#include "game/menus/uiscreen.h"

namespace brisk::game {

void PageContext::push(MenuPage* page) {
  if (!inFront || stack == nullptr) return;
  stack->push(page);
  pushed = true;
}

MenuPage::MenuPage(UiScreenManager* screens) : screenManager_(screens) {}

void MenuPage::onOpen() {
  for (UiScreen* screen : screens_) screen->show(false, true);
}

void MenuPage::onClose() {
  for (UiScreen* screen : screens_) screen->hide(isSuspended(), true);
}

UiScreen* MenuPage::openScreen(const char* name) {
  if (screenManager_ == nullptr) return nullptr;
  UiScreen* screen = screenManager_->openScreen(name, false);
  if (screen != nullptr) screens_.push_back(screen);
  return screen;
}

UiScreen* MenuPage::addExtraScreen(UiScreen* screen) {
  if (std::find(extraScreens_.begin(), extraScreens_.end(), screen) != extraScreens_.end()) return nullptr;
  extraScreens_.push_back(screen);
  return screen;
}

bool MenuPage::allScreensOpen() const {
  bool all = true;
  // isReady() comes first in the expression so that each screen is asked even after another was
  // not ready.
  for (const UiScreen* screen : screens_) all = screen->isReady() && all;
  return all;
}

bool MenuPage::load() {
  // onLoad is not called again once it returned true; later polls only wait for screens and
  // children.
  if (loadState_ == kUnloaded) {
    if (!onLoad()) return false;
    loadState_ = kLoading;
  }
  if (loadState_ == kLoaded) return true;
  if (loadState_ == kUnloading) return false;
  bool ready = allScreensOpen();
  // Every child is polled in every call, whatever the others answered.
  for (MenuPage* child : children_) ready = child->load() && ready;
  if (!ready) return false;
  loadState_ = kLoaded;
  return true;
}

bool MenuPage::unload() {
  switch (loadState_) {
    case kUnloaded:
      return true;
    case kLoading:
      // A page still loading cannot be unloaded; load has to be polled to its end first.
      return false;
    case kLoaded:
      if (!onUnload()) return false;
      loadState_ = kUnloading;
      break;
    default:
      break;
  }
  bool done = true;
  for (MenuPage* child : children_) done = child->unload() && done;
  if (!done) return false;
  if (screenManager_ != nullptr)
    for (UiScreen* screen : screens_) screenManager_->closeScreenOf(screen);
  loadState_ = kUnloaded;
  return true;
}

void MenuPage::setActive(bool active) {
  // The screens' input lock is the inverse of the page's activity.
  for (UiScreen* screen : screens_) screen->setLock(kInputLockBit, active);
  for (UiScreen* screen : extraScreens_) screen->setLock(kInputLockBit, active);
  flags_ = active ? flags_ | kActive : flags_ & ~kActive;
  onActiveChanged(active);
}

void MenuPage::prepareOpen() {
  if (!isClosed()) return;
  onOpen();
  flags_ &= ~kClosed;
}

void MenuPage::startClose() {
  if (isActive()) {
    setActive(false);
    onClose();
    closeState_ = kClosing;
  } else {
    closeState_ = kCloseRequested;
  }
}

void MenuPage::requestClose() {
  // Repeated requests are dropped, so onClose runs once for each close.
  if (closeState_ != kNoClose || isClosed()) return;
  startClose();
}

void MenuPage::suspend() {
  if (closeState_ != kNoClose || isSuspended()) return;
  // kActive is left as it is, so finish() can still start the close of an active page at once;
  // extra screens keep their lock state.
  for (UiScreen* screen : screens_) screen->setLock(kInputLockBit, false);
  flags_ |= kSuspended;
}

bool MenuPage::finish() {
  if (finishStep_ == 0) {
    if (!isSuspended()) return true;
    // A close already under way is not started again, only waited for.
    if (closeState_ == kNoClose && !isClosed()) startClose();
    finishStep_ = 1;
    return false;
  }
  if (!isClosed()) return false;
  finishStep_ = 0;
  flags_ &= ~kSuspended;
  return true;
}

void MenuPage::step(PageContext& context, float seconds) {
  if (closeState_ == kCloseRequested && isActive()) {
    // The page came back to the top and was activated by the stack; it stays so while it closes.
    onClose();
    closeState_ = kClosing;
  }
  // With no own screens the close completes in the same step that finds it started. onClosed sees
  // isClosed() true but closeState_ still kClosing, so a requestClose made there is ignored.
  if (closeState_ == kClosing) {
    bool hidden = true;
    for (const UiScreen* screen : screens_) hidden = screen->isClosed() && hidden;
    if (hidden) {
      flags_ |= kClosed;
      onClosed();
      closeState_ = kNoClose;
    }
  }
  update(context, seconds);
}

}  // namespace brisk::game
