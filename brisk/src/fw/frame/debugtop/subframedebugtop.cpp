/*
 * Shows the debug menu and reports the entry picked. onInitialize fades in and creates the menu,
 * onUpdate polls it until it yields 1 to 8, and onFinalize removes it and fades out.
 */
#include "brisk/fw/frame/debugtop/subframedebugtop.h"

#include "brisk/fw/frame/logoutput.h"
#include "brisk/fw/frame/subframegui.h"
#include "brisk/fw/util/stringutil.h"

namespace brisk::fw::frame::debugtop {

// Covers a frame destroyed without onFinalize. After a normal end menuTop_ is already null and the
// call does nothing.
SubFrameDebugTop::~SubFrameDebugTop() { removeMenuTop(); }

void SubFrameDebugTop::removeMenuTop() {
  if (!menuTop_) return;
  // The menu is handed back to the service that created it, not deleted here.
  frame_.services().debugMenus->removeMenuTop(menuTop_);
  menuTop_ = nullptr;
}

int SubFrameDebugTop::onInitialize(float) {
  fadeIn(frame_);
  menuTop_ = frame_.services().debugMenus->createMenuTop();
  if (!menuTop_) {
    reportAssertion("SubFrameDebugTop", 27, nullptr, "dbgmenutop_ != 0");
    logPrintfError("<SubFrameDebugTop> the debug menu could not be made: booting the game");
  }
  return 1;
}

int SubFrameDebugTop::onUpdate(float) {
  if (chosen_) return 1;
  // Without a menu there is nothing to choose from: boot the game.
  const int r = menuTop_ ? menuTop_->poll() : 1;
  if (r < 1 || r > 8) return 0;
  chosen_ = 1;
  return r;
}

int SubFrameDebugTop::onFinalize(float) {
  removeMenuTop();
  fadeOut(frame_);
  return 1;
}

}  // namespace brisk::fw::frame::debugtop
