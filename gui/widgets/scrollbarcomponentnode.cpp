/*
 * Keeps a knob's length and place in step with a scroll view, and passes knob drags and track
 * clicks back to its listeners. The view's callbacks resize and move the knob without calling the
 * listeners, so the two sides do not drive each other in a circle. Scrolling and knob presses only
 * request a fade by setting fadeState_; onUpdate carries it out. An always visible bar skips the
 * fading, and it alone answers track clicks.
 */
#include "gui/widgets/scrollbarcomponentnode.h"

#include <algorithm>
#include <cmath>

#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/propertyreader.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {

using nutmeg::NmQID;

// The "ScrollbarComponentNode" key handlers.
class ScrollbarProperties {
public:
  template <typename F>
  static PropertyReader::Handler with(F read) {
    return classKey<&GuiObject::asScrollbarComponentNode>(read);
  }
  static void registerAll(PropertyReader& reader) {
    // A name that finds nothing clears the collision here, while an empty "ButtonName" below keeps
    // the knob already chosen.
    reader.add("CollisionName", with([](ScrollbarComponentNode* b, const GuiElement* e) {
                 GuiNode* found = b->findChildByName(readLayoutId(b, e));
                 b->collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
               }));
    reader.add("ButtonName", with([](ScrollbarComponentNode* b, const GuiElement* e) {
                 const NmQID id = readLayoutId(b, e);
                 if (id.isEmpty()) return;
                 GuiNode* found = b->findChildByName(id);
                 b->knob_ = found != nullptr ? found->asButtonComponentNode() : nullptr;
               }));
    reader.add("IsAlwaysVisible", with([](ScrollbarComponentNode* b, const GuiElement* e) {
                 b->alwaysVisible_ = e->getBool(b->alwaysVisible_ != 0) ? 1 : 0;
               }));
    reader.add("Reference", [](GuiNode*, const GuiElement*) { return true; });
  }
};

void ScrollbarComponentNode::registerProperties(PropertyReader& reader) { ScrollbarProperties::registerAll(reader); }

ScrollbarComponentNode::ScrollbarComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  listeners_.reserve(2);
}

ScrollbarComponentNode::~ScrollbarComponentNode() {
  if (collision_ != nullptr) collision_->removeListener(this);
  if (knob_ != nullptr) knob_->removeBehavior(this);
}

const GuiElement* ScrollbarComponentNode::load(const GuiElement* element) {
  const GuiElement* stop = ComponentNode::load(element);
  readWidgetKeys(element, GuiPropertyReaderKind::Scrollbar, "CollisionName");
  return stop;
}

GuiNode* ScrollbarComponentNode::clone(GuiNode* parent) {
  ScrollbarComponentNode* copy = new ScrollbarComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

void ScrollbarComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  ScrollbarComponentNode* from = source != nullptr ? source->asScrollbarComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  // The source's pointers lead into its own children, so the copy looks up its own by name.
  // Registering with them is left to onSetup.
  if (from->collision_ != nullptr) {
    GuiNode* found = findChildByName(*from->collision_->getName());
    collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
  }
  if (from->knob_ != nullptr) {
    GuiNode* found = findChildByName(*from->knob_->getName());
    knob_ = found != nullptr ? found->asButtonComponentNode() : nullptr;
  }
  alwaysVisible_ = from->alwaysVisible_;
}

void ScrollbarComponentNode::onSetup() {
  if (collision_ != nullptr) collision_->addListener(this);
  if (knob_ != nullptr) knob_->addBehavior(this);
  if (alwaysVisible_ == 0) setAlpha(0.0f);
  GuiManager* manager = getManager();
  // With the option on, even an always visible bar becomes a fading one: it shows for kHoldTime,
  // then fades out. It also stops answering track clicks, since onClick tests the same flag.
  if (manager != nullptr && manager->getScrollOption() != 0) {
    alwaysVisible_ = 0;
    fadeTimer_ = kHoldTime;
    fadeState_ = kHeld;
  }
}

// A quarter sine that starts slowly: timer 0 gives 1 + sin(-90°) = 0, half of kFadeTime gives
// about 0.29, and the full time gives 1.
float ScrollbarComponentNode::fadeAlpha(float timer) {
  return 1.0f + std::sin((timer / kFadeTime - 1.0f) * 1.5707964f);
}

void ScrollbarComponentNode::onUpdate(float dt) {
  if (alwaysVisible_ != 0) return;
  switch (fadeState_) {
    case kFadeInRequested:
      // Falling through counts this update's dt already, so the fade-in does not lose a frame.
      fadeTimer_ = 0.0f;
      fadeState_ = kFadingIn;
      [[fallthrough]];
    case kFadingIn:
      fadeTimer_ = std::min(fadeTimer_ + dt, kFadeTime);
      setAlpha(fadeAlpha(fadeTimer_));
      break;
    case kFadeOutRequested:
      // The timer is left as it is, so a fade-in cut short at half its time fades out from that
      // same alpha, without a jump.
      fadeState_ = kFadingOut;
      break;
    case kFadingOut:
      fadeTimer_ -= dt;
      if (fadeTimer_ <= 0.0f) {
        fadeTimer_ = 0.0f;
        fadeState_ = kFadeIdle;
      }
      setAlpha(fadeAlpha(fadeTimer_));
      break;
    case kHeld:
      fadeTimer_ -= dt;
      if (fadeTimer_ <= 0.0f) {
        // The hold and the fade share one timer; refilling it with kFadeTime makes the fade-out
        // begin at full alpha.
        fadeTimer_ = kFadeTime;
        fadeState_ = kFadingOut;
      }
      setAlpha(1.0f);
      break;
    default:
      break;
  }
}

void ScrollbarComponentNode::addListener(IScrollbarListener* listener) {
  appendOnce(listeners_, listener);
}

void ScrollbarComponentNode::removeListener(IScrollbarListener* listener) {
  removeFirst(listeners_, listener);
}

// ---- what the scroll view tells ----

void ScrollbarComponentNode::onContentsSizeChanged(ScrollviewComponentNode*, float viewWidth, float viewHeight,
                                                   float contentWidth, float contentHeight) {
  const float view = along(viewWidth, viewHeight), content = along(contentWidth, contentHeight);
  if (knob_ == nullptr) return;
  // Content no longer than the view fits, an empty content beside an empty view too.
  if (!(view < content)) {
    hide();
    return;
  }
  // Below 1 here, since the content is longer than the view. A view of 300 over a content of 1200
  // gives 0.25, so a bar of 200 gets a knob of 50.
  const float ratio = view / content;
  float bw = 0.0f, bh = 0.0f, kw = 0.0f, kh = 0.0f;
  getSize(bw, bh);
  knob_->getSize(kw, kh);
  if (vertical_ != 0)
    knob_->setSize(kw, bh * ratio);
  else
    knob_->setSize(bw * ratio, kh);
  GuiManager* manager = getManager();
  // The knob's length has just changed, so its fitted children are marked for anchoring again,
  // except in own-font mode.
  if (manager == nullptr || manager->getOwnFontMode() == 0) {
    for (GuiNode* child = knob_->firstChild(); child != nullptr; child = child->nextSibling())
      if ((child->flags() & kFit) != 0) child->setFlags(child->flags() | kAnchorPending);
  }
  show();
}

// The ratio applies to the free travel, not to the whole bar: with a bar of 200 and a knob of 50,
// 0.5 puts the knob at 75. moveKnob computes the same ratio the other way round.
void ScrollbarComponentNode::onScrollPositionChanged(ScrollviewComponentNode*, float ratioX, float ratioY) {
  if (knob_ == nullptr) return;
  float bw = 0.0f, bh = 0.0f, kw = 0.0f, kh = 0.0f, kx = 0.0f, ky = 0.0f;
  getSize(bw, bh);
  knob_->getSize(kw, kh);
  knob_->getPosition(kx, ky);
  if (vertical_ != 0)
    knob_->setPosition(kx, (bh - kh) * ratioY);
  else
    knob_->setPosition((bw - kw) * ratioX, ky);
}

void ScrollbarComponentNode::onScrollBegin(ScrollviewComponentNode*) { fadeState_ = kFadeInRequested; }

void ScrollbarComponentNode::onScrollEnd(ScrollviewComponentNode*) { fadeState_ = kFadeOutRequested; }

// ---- the knob ----

void ScrollbarComponentNode::onButtonDown(GuiNode*, const NmQID*, int32_t x, int32_t y) {
  if (knob_ != nullptr && knob_->collision() != nullptr) knob_->collision()->setCaptured(true);
  fadeState_ = kFadeInRequested;
  lastDrag_ = {float(x), float(y)};
}

void ScrollbarComponentNode::onButtonMove(GuiNode*, int32_t x, int32_t y) {
  const float dx = float(x) - lastDrag_[0], dy = float(y) - lastDrag_[1];
  if (knob_ != nullptr) {
    GuiNodeMatrix inverse;
    invertAffineMatrix(*knob_->getWorldMatrix(), inverse);
    // Only the linear part of the inverse is used, as a difference between two points has no
    // translation. Both axes are worked out, so a drag also follows a rotated bar.
    const float lx = dx * inverse[0] + dy * inverse[4];
    const float ly = dx * inverse[1] + dy * inverse[5];
    moveKnob(vertical_ != 0 ? ly : lx);
  }
  lastDrag_ = {float(x), float(y)};
}

void ScrollbarComponentNode::onButtonTouchEnd(GuiNode*) {
  if (knob_ != nullptr && knob_->collision() != nullptr) knob_->collision()->setCaptured(false);
  fadeState_ = kFadeOutRequested;
}

void ScrollbarComponentNode::moveKnob(float delta) {
  if (knob_ == nullptr) return;
  float bw = 0.0f, bh = 0.0f, kw = 0.0f, kh = 0.0f, kx = 0.0f, ky = 0.0f;
  getSize(bw, bh);
  knob_->getSize(kw, kh);
  knob_->getPosition(kx, ky);
  const float b = along(bw, bh), k = along(kw, kh), p = along(kx, ky);
  // Keeps the knob inside the bar. With a bar of 200, a knob of 50 and a position of 140, a delta
  // of 30 is cut to 10; the knob stops at 150 and the ratio is 150 / 150 = 1. Backwards, the delta
  // cannot go below -p.
  delta = delta > 0.0f ? std::min(delta, b - (k + p)) : std::max(delta, -p);
  knob_->getPosition(kx, ky);
  if (vertical_ != 0)
    ky += delta;
  else
    kx += delta;
  knob_->setPosition(kx, ky);
  // A knob as long as its bar cannot move: it stands at the start.
  const float range = b - k;
  // Listeners get the ratio after clamping; the test avoids a division by zero when the knob fills
  // the bar.
  const float ratio = range != 0.0f ? along(kx, ky) / range : 0.0f;
  for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->onKnobMoved(this, ratio);
}

void ScrollbarComponentNode::onClick(CollisionNode*, int32_t x, int32_t y) {
  if (alwaysVisible_ == 0) return;
  float ox = 0.0f, oy = 0.0f, kw = 0.0f, kh = 0.0f;
  if (knob_ != nullptr) {
    knob_->getBoundsOrigin(ox, oy);
    knob_->getSize(kw, kh);
  }
  const float c = vertical_ != 0 ? float(y) : float(x);
  const float o = along(ox, oy), k = along(kw, kh);
  // The flag tells the side of the knob: with the knob from 100 to 150, a click at 80 sends true
  // and one at 170 sends false. Clicks from 100 to 150, both ends included, send nothing.
  if (c < o) {
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->onTrackClicked(this, true);
  } else if (c > o + k) {
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i]->onTrackClicked(this, false);
  }
}

}  // namespace mk::gui
