/*
 * Plays menu transitions by scaling one progress value, 0 for hidden and 1 for fully in place,
 * onto the alpha and slide offset of each menu's current layer. A transition begins its steps on
 * its first update, then feeds them frame time; each step is a small state machine held in a phase
 * number that turns time into progress and passes it to its effects. Layers carry a disable bit
 * while their menu animates. Menu hooks run in the middle of a step and may drop that very step,
 * so menu pointers and lists have to be tested again after every hook.
 */
#include "gui/menu/guitransition.h"

#include <cfloat>
#include <cmath>

#include "gui/core/guimanager.h"
#include "gui/menu/guilayerdefinition.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guilayer.h"
#include "gui/nutmeg/nmlog.h"

namespace mk::gui {

namespace {

// The layer's disable bit while its menu animates: its nodes count as disabled.
constexpr uint32_t kLayerInTransition = 0x20;

GuiLayer* currentLayerOf(GuiMenu* menu) { return menu != nullptr ? menu->currentLayer() : nullptr; }

// A quotient of the elapsed time that never divides by a zero or denormal duration.
float fraction(float elapsed, float duration) { return duration < FLT_MIN ? 1.0f : elapsed / duration; }

}  // namespace

// ---- effects ----

void AlphaTransitionEffect::apply(GuiMenu* menu, float progress) {
  GuiLayer* layer = currentLayerOf(menu);
  if (layer == nullptr) return;
  // Flags the colour dirty only when the value changes, so a repeated progress costs no
  // recolouring.
  if (layer->alpha != progress || std::isnan(layer->alpha)) {
    layer->alpha = progress;
    layer->colorDirty = 1;
  }
}

void SlideTransitionEffect::apply(GuiMenu* menu, float progress) {
  GuiLayer* layer = currentLayerOf(menu);
  if (layer == nullptr) return;
  // Quarter sine: fast at first, slowing towards the end. With a width of 1000 and progress 0.5, s
  // is about 0.707, so direction 0 puts the layer at about -293.
  const float s = std::sin(progress * 1.5707964f);
  const float w = layer->resolution[0];
  const float h = layer->resolution[1];
  // Starts from the present offset because a case writes one axis only; a horizontal and a
  // vertical slide in the same step thus combine into a diagonal.
  std::array<float, 2> offset = layer->slideOffset;
  switch (direction_) {
    case 0: offset[0] = -w + s * w; break;
    case 1: offset[0] = w - s * w; break;
    case 2: offset[1] = -h + s * h; break;
    case 3: offset[1] = h - s * h; break;
    default: return;
  }
  if (offset != layer->slideOffset) {
    layer->slideOffset = offset;
    layer->transformDirty = 1;
  }
}

// ---- steps ----

void GuiTransitionStep::begin() {
  if ((flags_ & kTransitionAlpha) != 0) effects_.emplace_back(new AlphaTransitionEffect);
  // Counts every bit tested, set or not, so the number matches the bit: 0x10 alone gives direction
  // 2.
  int32_t direction = 0;
  for (uint32_t bit : {kTransitionSlideRight, kTransitionSlideLeft, kTransitionSlideUp, kTransitionSlideDown}) {
    if ((flags_ & bit) != 0) effects_.emplace_back(new SlideTransitionEffect(direction));
    ++direction;
  }
  start();
}

void GuiTransitionStep::applyProgress(GuiMenu* menu, float progress) {
  for (const std::unique_ptr<GuiTransitionEffect>& effect : effects_) effect->apply(menu, progress);
}

void GuiTransitionStep::setLayersBlocked(GuiMenu* menu, bool blocked) {
  // Both orientations are marked, not just the current one, so a change of definition during the
  // animation cannot expose an enabled layer.
  for (GuiLayerDefinition* definition : {menu->portraitDefinition, menu->landscapeDefinition}) {
    if (definition == nullptr || definition->layer == nullptr) continue;
    uint32_t& word = definition->layer->disableWord;
    // Touches this one bit; other reasons for disabling the layer survive.
    word = blocked ? word | kLayerInTransition : word & ~kLayerInTransition;
  }
}

void MenuTransitionStep::start() {
  elapsed_ = 0.0f;
  // Only an exact zero is instant. A tiny positive duration takes the timed phases, where
  // fraction() yields 1 instead of dividing.
  phase_ = duration_ == 0.0f ? Instant : TimedStart;
}

bool MenuTransitionStep::matchesMenu(const nutmeg::NmQID& id) const {
  return menu_ != nullptr && menu_->getId() == id;
}

float MenuTransitionStep::advance(float seconds, bool* ended) {
  elapsed_ += seconds;
  *ended = false;
  // Strictly greater, so landing exactly on the duration does not end the step. With a duration of
  // 0.5 and frames of 0.25, the second frame shows progress 1 and the third one ends it.
  if (elapsed_ > duration_) {
    elapsed_ = duration_;
    *ended = true;
  }
  return fraction(elapsed_, duration_);
}

bool MenuTransitionStep::update(float seconds) {
  if (menu_ == nullptr) return true;
  switch (phase_) {
    case Instant: return runInstant();
    case TimedStart: return runTimedStart();
    case Running: {
      bool ended = false;
      const float progress = advance(seconds, &ended);
      // Closing plays the same effects backwards: a layer that slid in from the left leaves to the
      // left.
      applyProgress(menu_, direction_ == Open ? progress : (duration_ < FLT_MIN ? 0.0f : 1.0f - progress));
      // The closing hooks wait for the next update, so the final progress is applied one call
      // before them.
      if (ended) phase_ = Finish;
      return false;
    }
    case Finish:
      phase_ = Done;
      if (direction_ == Open) {
        finishOpening();
      } else {
        finishClosing();
      }
      return true;
    default: return true;
  }
}

bool MenuTransitionStep::runInstant() {
  phase_ = Done;
  if (direction_ != Open && direction_ != Close) {
    nutmeg::NmLogError("未解決のTrasitionDirection");
    return true;
  }
  setLayersBlocked(menu_, true);
  if (direction_ == Open) {
    if (silent_ == 0) menu_->onOpenStart();
    // The hook may have dropped this step, which nulls menu_.
    if (menu_ == nullptr) return true;
    applyProgress(menu_, 1.0f);
    finishOpening();
  } else {
    if (silent_ == 0) menu_->onCloseStart();
    if (menu_ == nullptr) return true;
    applyProgress(menu_, 0.0f);
    finishClosing();
  }
  return true;
}

// Sets up the first frame and ignores its seconds; time counts from the next update.
bool MenuTransitionStep::runTimedStart() {
  if (direction_ != Open && direction_ != Close) {
    phase_ = Done;
    nutmeg::NmLogError("未解決のTrasitionDirection");
    return true;
  }
  elapsed_ = 0.0f;
  setLayersBlocked(menu_, true);
  phase_ = Running;
  if (direction_ == Open) {
    if (silent_ == 0) menu_->onOpenStart();
    if (menu_ != nullptr) applyProgress(menu_, 0.0f);
  } else {
    if (silent_ == 0) menu_->onCloseStart();
    if (menu_ != nullptr) applyProgress(menu_, 1.0f);
  }
  return false;
}

void MenuTransitionStep::finishOpening() {
  if (menu_ == nullptr) return;
  menu_->shown = 1;
  if (silent_ == 0) menu_->onOpened();
  if (menu_ != nullptr) setLayersBlocked(menu_, false);
}

// Leaves the transition bit set, so a closed menu's layers stay disabled until an opening
// finishes.
void MenuTransitionStep::finishClosing() {
  if (menu_ == nullptr) return;
  menu_->shown = 0;
  if (silent_ == 0) menu_->onClosed();
}

void OrientationTransitionStep::start() {
  menus_.clear();
  // Takes a snapshot when the transition begins its steps, not when this step's turn comes; menus
  // activated later are not included.
  for (GuiMenu* menu : manager_->activeMenus())
    if (menu != nullptr) menus_.push_back(menu);
  elapsed_ = 0.0f;
  phase_ = BeginClosing;
}

bool OrientationTransitionStep::matchesMenu(const nutmeg::NmQID& id) const {
  for (const GuiMenu* menu : menus_)
    if (menu->getId() == id) return true;
  return false;
}

float OrientationTransitionStep::advance(float seconds, bool* ended) {
  elapsed_ += seconds;
  *ended = false;
  if (elapsed_ > duration_) {
    elapsed_ = duration_;
    *ended = true;
  }
  return fraction(elapsed_, duration_);
}

void OrientationTransitionStep::applyAll(float progress) {
  for (GuiMenu* menu : menus_) applyProgress(menu, progress);
}

bool OrientationTransitionStep::update(float seconds) {
  if (isDropped()) return true;
  // The hooks may unload a menu, which drops this step: every loop checks.
  switch (phase_) {
    case BeginClosing:
      elapsed_ = 0.0f;
      // Dropping the step empties menus_, so the index and the size are tested anew after each
      // hook; iterators would dangle.
      for (size_t i = 0; i < menus_.size() && !isDropped(); ++i) {
        setLayersBlocked(menus_[i], true);
        if (silent_ == 0) menus_[i]->onCloseStart();
      }
      applyAll(1.0f);
      phase_ = Closing;
      return false;
    case Closing: {
      bool ended = false;
      const float progress = advance(seconds, &ended);
      applyAll(duration_ < FLT_MIN ? 0.0f : 1.0f - progress);
      if (ended) {
        for (size_t i = 0; i < menus_.size() && !isDropped(); ++i) {
          menus_[i]->shown = 0;
          if (silent_ == 0) menus_[i]->onClosed();
        }
        phase_ = BeginOpening;
      }
      return false;
    }
    case BeginOpening:
      elapsed_ = 0.0f;
      for (size_t i = 0; i < menus_.size() && !isDropped(); ++i) {
        // The switch happens while the old layer is faded out.
        if (silent_ == 0) menus_[i]->selectCurrentDefinition();
        setLayersBlocked(menus_[i], true);
        if (silent_ == 0) menus_[i]->onOpenStart();
      }
      // Effects act on the current layer, so the newly chosen one must be set to 0 before it fades
      // in.
      applyAll(0.0f);
      phase_ = Opening;
      return false;
    case Opening: {
      bool ended = false;
      applyAll(advance(seconds, &ended));
      if (ended) phase_ = Finish;
      return false;
    }
    case Finish:
      phase_ = Done;
      for (size_t i = 0; i < menus_.size() && !isDropped(); ++i) {
        menus_[i]->shown = 1;
        if (silent_ == 0) menus_[i]->onOpened();
        // After a drop menus_ is empty and menus_[i] would be out of range.
        if (!isDropped()) setLayersBlocked(menus_[i], false);
      }
      return true;
    default: return true;
  }
}

// ---- transitions ----

void GuiTransition::beginSteps() {
  started_ = true;
  for (std::unique_ptr<GuiTransitionStep>& step : steps_) step->begin();
}

bool GuiTransition::update(float seconds) {
  if (runner_ == Runner::None) return true;
  if (!started_) beginSteps();
  if (runner_ == Runner::Sequential) {
    if (!steps_.empty()) {
      // At most one step advances per call; the following step gets its first update in the next
      // call.
      GuiTransitionStep* step = steps_.front().get();
      if (step->update(seconds) || step->isDropped()) {
        // The step's hooks may have changed the list: remove it by identity.
        std::erase_if(steps_, [step](const std::unique_ptr<GuiTransitionStep>& held) { return held.get() == step; });
      }
    }
  } else {
    for (size_t i = 0; i < steps_.size(); ++i) {
      GuiTransitionStep* step = steps_[i].get();
      if (!step->isDropped() && !step->update(seconds)) continue;
      steps_.erase(steps_.begin() + std::ptrdiff_t(i));
      // Stays on the same index, which now holds the next step. At 0 the unsigned value wraps and
      // the loop's increment brings it back to 0.
      --i;
    }
  }
  return steps_.empty();
}

void GuiTransition::runToEnd() {
  beginSteps();
  for (std::unique_ptr<GuiTransitionStep>& step : steps_)
    while (!step->isDropped() && !step->update(0.0f)) {
    }
  steps_.clear();
}

}  // namespace mk::gui
