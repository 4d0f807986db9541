/*
 * Keeps the reveal state of a message page and the tweens that slide to a target. Starting a page
 * rewinds the count and rearms the tweens; after that, advancing either releases a key wait or
 * reveals everything.
 */
#include "game/scene/message/adv_message_presenter.h"

#include <cmath>

#include "gui/nodes/guinode.h"
#include "game/scene/message/adv_message_window.h"
#include "game/script/adv_script_engine.h"

namespace brisk::game {

void AdvSlideTween::setTarget(float x, bool snap) {
  if (!retargetPending) return;
  // A NaN target means there is no earlier position, so start equals target and nothing slides.
  // Otherwise the slide leaves from the previous target, not from the current value.
  start = (snap || std::isnan(target)) ? x : target;
  target = x;
  retargetPending = false;
  step(0.0f);
}

void AdvSlideTween::step(float seconds) {
  if (resetPending) {
    elapsed = 0.0f;
    resetPending = false;
  }
  elapsed += seconds;
  const float t = elapsed / kDuration;
  // Eases out: from 0 to 100, t = 0.5 gives 75. Past t = 1 the curve would turn back, so the
  // target is held.
  value = t > 1.0f ? target : start + (target - start) * (1.0f - (1.0f - t) * (1.0f - t));
}

float AdvMessagePresenter::scriptTime(AdvPlayer* player) {
  return player && player->scriptEngine ? player->scriptEngine->getTime() : 0.0f;
}

void AdvMessagePresenter::begin(AdvPlayer* player) {
  if (window_) {
    revealed = 0;
    carry = 0.0f;
    wait_ = true;
    lastTime = scriptTime(player);
    layoutMode = player ? player->getMessageLayout() : 785;
    // The landscape set carries both placements of the box; a layout with one set has no choice.
    if (window_->layoutSets.size() >= 2) {
      AdvMessageLayoutSet& set = window_->layoutSets[1];
      // Any mode other than 785 or 0 leaves the placement and the stored position untouched.
      if (layoutMode == 785) {
        AdvMessageWindow::switchPlacement(set.root, 1, false);
        AdvMessageWindow::switchPlacement(set.root, 2, true);
        if (set.fullWindow) set.fullWindow->getPosition(set.fullWindowPosition[0], set.fullWindowPosition[1]);
      } else if (layoutMode == 0) {
        AdvMessageWindow::switchPlacement(set.root, 2, false);
        AdvMessageWindow::switchPlacement(set.root, 1, true);
        if (set.fullWindowTop) set.fullWindowTop->getPosition(set.fullWindowPosition[0], set.fullWindowPosition[1]);
      }
    }
  }
  // From here on the reset also runs without a window.
  stopsTaken.clear();
  atKeyWait_ = false;
  setKeyWaitNode(player, -1, nullptr);
  for (AdvSlideTween& tween : tweens) {
    // A full elapsed time puts t at 1, so the first setTarget lands on its target at once.
    tween.elapsed = AdvSlideTween::kDuration;
    tween.retargetPending = true;
    tween.resetPending = false;
    tween.target = std::numeric_limits<float>::quiet_NaN();
  }
  snap = true;
}

bool AdvMessagePresenter::isPageDone(AdvPlayer* player) { return window_ ? window_->isPageDone(player) : true; }

void AdvMessagePresenter::revealAll(AdvPlayer* player) {
  if (!window_) return;
  revealed = window_->document ? window_->document->totalChars : 0;
  carry = 0.0f;
  lastTime = scriptTime(player);
}

void AdvMessagePresenter::advance(AdvPlayer* player) {
  // Releasing a key wait uses up the call; revealing the rest takes another one.
  if (atKeyWait_) {
    atKeyWait_ = false;
    setKeyWaitNode(player, -1, nullptr);
    return;
  }
  revealAll(player);
}

void AdvMessagePresenter::showAll(AdvPlayer* player) {
  if (!window_) return;
  // The page the player holds now (its lines may not have reached the window yet), whole: every
  // key-wait stop of it counts as passed, so the reveal does not go back to one.
  window_->syncDocument(player);
  // Has to follow the sync, since the count comes from the document the window holds at this
  // moment.
  revealAll(player);
  if (window_->document) {
    for (const AdvTextBlock& block : window_->document->blocks)
      for (const auto& stop : block.pageStops) stopsTaken.insert(stop.first);
  }
  if (atKeyWait_) {
    atKeyWait_ = false;
    setKeyWaitNode(player, -1, nullptr);
  }
}

}  // namespace brisk::game
