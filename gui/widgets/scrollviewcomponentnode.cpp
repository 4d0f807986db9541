/*
 * Scrolls a content node inside a view by touch, bar knob, mouse wheel or direct calls. Touch
 * handlers only record flags, a direction and a speed; onUpdate then moves the content according
 * to scrollPhase_, which is drag, glide or settle. Drag and glide both go through applyDrag and
 * scrollBy, while settle eases towards settleTarget_ for page snapping and animated jumps.
 * Positions run from 0 at the start of the content to view minus content, a negative number, at
 * its end. Listeners, the bars among them, get sizes from refreshScrollState and positions as
 * ratios of that range.
 */
#include "gui/widgets/scrollviewcomponentnode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "gui/core/guilistenerlist.h"
#include "gui/core/guimanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/propertyreader.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/scrollbarcomponentnode.h"

namespace mk::gui {

using nutmeg::NmQID;

namespace {

constexpr float kHalfPi = 1.5707964f;
// applyDrag uses these two angles, 30 and 60 degrees from the vertical, to decide which axis a
// movement belongs to.
constexpr float kSixthPi = 0.5235988f;
constexpr float kThirdPi = 1.0471976f;
// A drag starts beyond this many pixels from the press, or at a single step longer than the other.
constexpr float kScrollDragSlop = 30.0f;
constexpr float kDragStep = 16.0f;
// Speeds are in units of the fit scale times this.
constexpr float kSpeedUnit = 30.0f;

// Where a position lies in the range of an axis: 0 at the start, 1 at the end. Content exactly as long
// as the view has no range, and stands at 0.
float ratioOf(float position, float view, float content) {
  // The range is negative when the content is longer: view 300 and content 900 give -600, so
  // position -150 has the ratio 0.25.
  const float range = view - content;
  return range == 0.0f ? 0.0f : position / range;
}

}  // namespace

// The "ScrollviewComponentNode" key handlers.
class ScrollviewProperties {
public:
  template <typename F>
  static PropertyReader::Handler with(F read) {
    return classKey<&GuiObject::asScrollviewComponentNode>(read);
  }
  static void registerAll(PropertyReader& reader) {
    // An empty name keeps the current content, while a name that finds no child leaves the view
    // without content.
    reader.add("ViewName", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 const NmQID id = readLayoutId(v, e);
                 if (id.isEmpty()) return;
                 v->content_ = nullptr;
                 v->takeContent(v->findChildByName(id));
               }));
    // The bar is cleared when the name finds no child or a child of another type; the same holds
    // for the horizontal bar and the collision below.
    reader.add("VirticalBarName", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 const NmQID id = readLayoutId(v, e);
                 if (id.isEmpty()) return;
                 GuiNode* found = v->findChildByName(id);
                 v->verticalBar_ = found != nullptr ? found->asScrollbarComponentNode() : nullptr;
               }));
    reader.add("HorizontialBarName", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 const NmQID id = readLayoutId(v, e);
                 if (id.isEmpty()) return;
                 GuiNode* found = v->findChildByName(id);
                 v->horizontalBar_ = found != nullptr ? found->asScrollbarComponentNode() : nullptr;
               }));
    reader.add("CollisionName", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 const NmQID id = readLayoutId(v, e);
                 if (id.isEmpty()) return;
                 GuiNode* found = v->findChildByName(id);
                 v->collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
               }));
    reader.add("MaxVelocity", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 v->maxVelocity_ = e->getFloat(v->maxVelocity_);
               }));
    reader.add("Acceleration", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 v->acceleration_ = e->getFloat(v->acceleration_);
               }));
    reader.add("ScrollType", with([](ScrollviewComponentNode* v, const GuiElement* e) {
                 const char* text = e->getText();
                 v->scrollType_ = scrollTypeOf(text);
               }));
    // Accepts the key and changes nothing.
    reader.add("Reference", [](GuiNode*, const GuiElement*) { return true; });
  }
  // The match is exact and case-sensitive; a missing text or any other word means free scrolling.
  static int32_t scrollTypeOf(const char* text) {
    if (text == nullptr) return ScrollviewComponentNode::kFree;
    if (std::strcmp(text, "PAGEBYPAGE_H") == 0) return ScrollviewComponentNode::kPageByPageH;
    if (std::strcmp(text, "PAGEBYPAGE_V") == 0) return ScrollviewComponentNode::kPageByPageV;
    return ScrollviewComponentNode::kFree;
  }
};

void ScrollviewComponentNode::registerProperties(PropertyReader& reader) { ScrollviewProperties::registerAll(reader); }

ScrollviewComponentNode::ScrollviewComponentNode(GuiLayer* layer, GuiNode* parent) : ComponentNode(layer, parent) {
  listeners_.reserve(4);
}

// Takes this view off the lists of its bars and collision so that they keep no pointer to it. They
// are called here, so they must still be alive at this point.
ScrollviewComponentNode::~ScrollviewComponentNode() {
  content_ = nullptr;
  if (horizontalBar_ != nullptr) horizontalBar_->removeListener(this);
  if (verticalBar_ != nullptr) verticalBar_->removeListener(this);
  if (collision_ != nullptr) collision_->removeListener(this);
}

template <typename F>
void ScrollviewComponentNode::tell(F&& call) {
  // By index: a listener may add or remove listeners while it is told.
  for (size_t i = 0; i < listeners_.size(); ++i) call(listeners_[i]);
}

// Drag thresholds and speeds are multiplied by this; without a layer they count in plain units.
float ScrollviewComponentNode::fitScale() const { return getLayer() != nullptr ? getLayer()->fitScale : 1.0f; }

void ScrollviewComponentNode::viewSize(float& w, float& h) const { getSize(w, h); }

void ScrollviewComponentNode::contentSize(float& w, float& h) const {
  // Without content the size is 0 by 0, so neither axis counts as longer than the view.
  w = h = 0.0f;
  if (content_ != nullptr) content_->getSize(w, h);
}

void ScrollviewComponentNode::contentPosition(float& x, float& y) const {
  x = y = 0.0f;
  if (content_ != nullptr) content_->getPosition(x, y);
}

// Measures the content as it stands now: the origin is where an axis that can't scroll is put
// back, and the size is one page. This has to happen before onSetup enlarges the content, or a
// page would be as long as all pages together. The margin is a third of a page, 100 for a page of
// 300.
void ScrollviewComponentNode::takeContent(GuiNode* node) {
  content_ = node;
  if (node == nullptr) return;
  node->getPosition(contentOrigin_[0], contentOrigin_[1]);
  node->getSize(pageSize_[0], pageSize_[1]);
  pageMargin_ = {pageSize_[0] / 3.0f, pageSize_[1] / 3.0f};
}

// Turns a screen direction into the view's own axes. The translation in elements 12 and 13 is left
// out because a direction has no place; in a view scaled by 2, a step of 10 becomes 5.
void ScrollviewComponentNode::toViewAxes(float dx, float dy, std::array<float, 4>& out) const {
  GuiNodeMatrix inverse;
  invertAffineMatrix(*getWorldMatrix(), inverse);
  for (size_t c = 0; c < 4; ++c) out[c] = dx * inverse[c] + dy * inverse[4 + c];
}

// ---- layout ----

const GuiElement* ScrollviewComponentNode::load(const GuiElement* element) {
  // The base class goes first, because the name keys below look up children that must already
  // exist.
  ComponentNode::load(element);
  // Reading starts at "ViewName"; without that element none of the view's keys is read and the
  // result is null.
  const GuiElement* first = element != nullptr ? element->findChild("ViewName") : nullptr;
  GuiManager* manager = getManager();
  PropertyReader* reader =
      manager != nullptr ? manager->getPropertyReader(GuiPropertyReaderKind::Scrollview) : nullptr;
  if (reader != nullptr && first != nullptr) reader->read(first, this);
  return first;
}

GuiNode* ScrollviewComponentNode::clone(GuiNode* parent) {
  ScrollviewComponentNode* copy = new ScrollviewComponentNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

// Pointers to children are not taken over from the source, as they belong to its tree. Each is
// found again by name under this node, so the base copy has to run first. Listeners and motion in
// progress are not copied.
void ScrollviewComponentNode::copyFrom(GuiObject* source) {
  ComponentNode::copyFrom(source);
  ScrollviewComponentNode* from = source != nullptr ? source->asScrollviewComponentNode() : nullptr;
  if (from == nullptr || from == this) return;
  maxVelocity_ = from->maxVelocity_;
  acceleration_ = from->acceleration_;
  scrollType_ = from->scrollType_;
  if (from->collision_ != nullptr) {
    GuiNode* found = findChildByName(*from->collision_->getName());
    collision_ = found != nullptr ? found->asCollisionNode() : nullptr;
  }
  // The origin and page size are measured afresh from this node's own content.
  if (from->content_ != nullptr) takeContent(findChildByName(*from->content_->getName()));
  if (from->verticalBar_ != nullptr) {
    GuiNode* found = findChildByName(*from->verticalBar_->getName());
    verticalBar_ = found != nullptr ? found->asScrollbarComponentNode() : nullptr;
  }
  if (from->horizontalBar_ != nullptr) {
    GuiNode* found = findChildByName(*from->horizontalBar_->getName());
    horizontalBar_ = found != nullptr ? found->asScrollbarComponentNode() : nullptr;
  }
  // Only these settings are merged in; the other bits, such as kPointerOver, describe the live
  // state of one view and keep their value here.
  constexpr uint8_t copied2 = kWheelEnabled | kItemPaging | kCancelOnMultiTouch;
  scrollFlags2_ = uint8_t((scrollFlags2_ & ~copied2) | (from->scrollFlags2_ & copied2));
  setScrollFlag(kLocked, (from->scrollFlags_ & kLocked) != 0);
}

// Rounds up to a multiple of the page after dropping fractions. Size 650 with page 300 gives 949 -
// 49 = 900, and an exact 600 stays 600. A page below 1 returns the size unchanged, which also
// avoids a remainder by zero.
float ScrollviewComponentNode::roundUpToPages(float size, float page) {
  const int32_t whole = int32_t(page);
  if (whole < 1) return size;
  const int32_t n = int32_t(size) - 1 + whole;
  return float(n - n % whole);
}

void ScrollviewComponentNode::onSetup() {
  // View and bar listen to each other. The axis and the links must be in place before
  // refreshScrollState at the end, which sends the bars their first sizes.
  if (verticalBar_ != nullptr) {
    verticalBar_->setVertical(true);
    verticalBar_->addListener(this);
    addListener(verticalBar_);
  }
  if (horizontalBar_ != nullptr) {
    horizontalBar_->setVertical(false);
    horizontalBar_->addListener(this);
    addListener(horizontalBar_);
  }
  if (collision_ != nullptr) {
    collision_->setSeeThrough(true);
    collision_->addListener(this);
  }
  GuiManager* manager = getManager();
  // The content grows to hold its contents but never shrinks below its laid-out size.
  if (content_ != nullptr && (manager == nullptr || manager->getOwnFontMode() == 0)) {
    float cw = 0.0f, ch = 0.0f, ew = 0.0f, eh = 0.0f, w = 0.0f, h = 0.0f;
    content_->getSize(cw, ch);
    content_->getContentsSize(ew, eh);
    viewSize(w, h);
    // Paged content is filled up to whole views, so contents of 650 in a view of 300 become 900
    // and the last page is a full one.
    if (scrollType_ == kPageByPageV) eh = roundUpToPages(eh, h);
    if (scrollType_ == kPageByPageH) ew = roundUpToPages(ew, w);
    content_->setSize(std::max(cw, ew), std::max(ch, eh));
  }
  // Comes last because the scroll flags depend on the size set above.
  refreshScrollState();
}

// ---- state and announcements ----

void ScrollviewComponentNode::refreshScrollState() {
  for (ScrollbarComponentNode* bar : {horizontalBar_, verticalBar_})
    if (bar != nullptr && bar->knob() != nullptr) bar->knob()->setCursorAnchorEnabled(false);
  float w = 0.0f, h = 0.0f, cw = 0.0f, ch = 0.0f;
  viewSize(w, h);
  contentSize(cw, ch);
  // Content exactly as long as the view doesn't scroll. Both flags are set before the listeners
  // are told, so a listener that asks gets the new answer.
  setScrollFlag(kHorizontal, cw > w);
  setScrollFlag(kVertical, ch > h);
  tell([&](IScrollviewListener* l) { l->onContentsSizeChanged(this, w, h, cw, ch); });
}

void ScrollviewComponentNode::notifyScrollPosition() {
  if (content_ == nullptr) return;
  float w = 0.0f, h = 0.0f, cw = 0.0f, ch = 0.0f, x = 0.0f, y = 0.0f;
  viewSize(w, h);
  contentSize(cw, ch);
  contentPosition(x, y);
  // While paged content is pulled past an end, the ratio leaves 0 to 1: position 30 with view 300
  // and content 900 gives -0.05.
  const float rx = ratioOf(x, w, cw), ry = ratioOf(y, h, ch);
  tell([&](IScrollviewListener* l) { l->onScrollPositionChanged(this, rx, ry); });
}

// ---- the facet ----

void ScrollviewComponentNode::addListener(IScrollviewListener* listener) {
  appendOnce(listeners_, listener);
}

void ScrollviewComponentNode::removeListener(IScrollviewListener* listener) {
  removeFirst(listeners_, listener);
}

void ScrollviewComponentNode::setContentPosition(float x, float y) {
  if (content_ == nullptr) return;
  float w = 0.0f, h = 0.0f, cw = 0.0f, ch = 0.0f;
  viewSize(w, h);
  contentSize(cw, ch);
  // A scrollable axis is held between view minus content and 0, for example -600 to 0 for content
  // 900 in a view of 300. An axis that can't scroll ignores the request and returns to its
  // laid-out place.
  if (isHorizontallyScrollable()) {
    if (x < w - cw) x = w - cw;
    if (x > 0.0f) x = 0.0f;
  } else {
    x = contentOrigin_[0];
  }
  if (isVerticallyScrollable()) {
    if (y < h - ch) y = h - ch;
    if (y > 0.0f) y = 0.0f;
  } else {
    y = contentOrigin_[1];
  }
  const float rx = ratioOf(x, w, cw), ry = ratioOf(y, h, ch);
  // Listeners are told before the content moves, so one that reads the position during the call
  // still gets the old one; the ratios are already the new ones.
  tell([&](IScrollviewListener* l) { l->onScrollPositionChanged(this, rx, ry); });
  content_->setPosition(x, y);
}

void ScrollviewComponentNode::getContentPosition(float* x, float* y) const {
  // Without content the outputs stay untouched, so callers must initialise them, as onLateUpdate
  // does.
  if (content_ == nullptr) return;
  content_->getPosition(*x, *y);
}

IGuiNode* ScrollviewComponentNode::getContentNode() { return content_; }

void ScrollviewComponentNode::centerNode(GuiNode* node) {
  if (node == nullptr || content_ == nullptr || !content_->containsNode(node)) return;
  float bx = 0.0f, by = 0.0f, nw = 0.0f, nh = 0.0f, w = 0.0f, h = 0.0f;
  node->getBoundsOrigin(bx, by);
  node->getSize(nw, nh);
  viewSize(w, h);
  GuiNodeMatrix inverse;
  invertAffineMatrix(*content_->getWorldMatrix(), inverse);
  // The node's origin is brought into content coordinates, this time with the translation because
  // it is a point.
  const float lx = bx * inverse[0] + by * inverse[4] + inverse[12];
  const float ly = bx * inverse[1] + by * inverse[5] + inverse[13];
  // In a view of 300, a node 100 wide at 400 in the content asks for 150 - 50 - 400 = -300. Near
  // the ends the clamp in setContentPosition wins and the node stands off centre.
  setContentPosition(w * 0.5f - nw * 0.5f - lx, h * 0.5f - nh * 0.5f - ly);
}

void ScrollviewComponentNode::scrollToBottom(bool animated) {
  float w = 0.0f, h = 0.0f, cw = 0.0f, ch = 0.0f;
  viewSize(w, h);
  contentSize(cw, ch);
  // The animated way only sets a target and lets settle do the moving. Content that can't scroll
  // vertically takes the direct way, which puts it back at its origin.
  if (isVerticallyScrollable() && animated) {
    settleTarget_ = h - ch;
    startSettle();
    return;
  }
  setContentPosition(0.0f, h - ch);
}

void ScrollviewComponentNode::setContentHeight(float height) {
  if (content_ == nullptr) return;
  float cw = 0.0f, ch = 0.0f;
  content_->getSize(cw, ch);
  content_->setSize(cw, height);
  setContentPosition(0.0f, 0.0f);
  setup();
}

void ScrollviewComponentNode::fitContentToContents() {
  if (content_ == nullptr) return;
  float ew = 0.0f, eh = 0.0f;
  content_->getContentsSize(ew, eh);
  content_->setSize(ew, eh);
  setContentPosition(0.0f, 0.0f);
  // The new size can turn scrolling on or off for an axis, so the flags and the bars must be
  // brought up to date.
  refreshScrollState();
}

// Passes the setting to each part that takes touches: the track and knob of both bars and the
// view's own collision.
void ScrollviewComponentNode::setIgnoreDisableBit6(bool on) {
  for (ScrollbarComponentNode* bar : {horizontalBar_, verticalBar_}) {
    if (bar == nullptr) continue;
    if (bar->collision() != nullptr) bar->collision()->setIgnoreDisableBit6(on);
    if (bar->knob() != nullptr) bar->knob()->setIgnoreDisableBit6(on);
  }
  if (collision_ != nullptr) collision_->setIgnoreDisableBit6(on);
}

// ---- touches ----

void ScrollviewComponentNode::onPress(CollisionNode*, int32_t x, int32_t y) {
  // A further press is ignored while one is held.
  if ((scrollFlags_ & (kPressed | kLocked)) != 0) return;
  // A press catches content that is settling. kSettlePending stays set on this path, so releasing
  // without a drag lets snapToPage resume towards the old target; in the other case a leftover
  // mark is dropped.
  if ((scrollFlags_ & kSettling) != 0) {
    setScrollFlag(kSettling, false);
    scrollPhase_ = kIdle;
    onSettleEnd();
  } else {
    setScrollFlag(kSettlePending, false);
  }
  // snapToPage compares the position at release with this one to tell how far and which way the
  // content went.
  if (content_ != nullptr) contentPosition(pressContentPosition_[0], pressContentPosition_[1]);
  pressPoint_ = {int16_t(x), int16_t(y)};
  setScrollFlag(kDragging | kBeyondSlop, false);
  setScrollFlag(kPressed, true);
  tell([&](IScrollviewListener* l) { l->onScrollBegin(this); });
}

void ScrollviewComponentNode::onMoveInside(CollisionNode* node, int32_t x, int32_t y) {
  if ((scrollFlags_ & (kSettling | kLocked)) != 0 || (scrollFlags_ & kPressed) == 0) return;
  IGuiCollision* touch = node != nullptr ? node->queryCollision() : nullptr;
  if (touch == nullptr) return;
  const float s = fitScale();
  float ux = 0.0f, uy = 0.0f;
  touch->getTouchStepDirection(&ux, &uy);
  const bool horizontal = isHorizontallyScrollable(), vertical = isVerticallyScrollable();
  // With one scrollable axis only the movement along it counts, so a sideways swipe over a
  // vertical list doesn't start a drag.
  float d = touch->getTouchStepDistance();
  if (horizontal && !vertical) d = touch->getTouchStepAbsDx();
  if (vertical && !horizontal) d = touch->getTouchStepAbsDy();
  // The distance is taken from the press point, and an axis that can't scroll adds 0. At scale 1,
  // a move by 20 and 25 gives about 32, which is beyond the slop of 30.
  if ((scrollFlags_ & (kBeyondSlop | kDragging)) == 0) {
    const float ex = horizontal ? float(int16_t(x) - pressPoint_[0]) : 0.0f;
    const float ey = vertical ? float(int16_t(y) - pressPoint_[1]) : 0.0f;
    if (std::sqrt(ex * ex + ey * ey) > kScrollDragSlop * s) setScrollFlag(kBeyondSlop, true);
  }
  if (((scrollFlags_ & kBeyondSlop) != 0 || d > kDragStep * s) && (horizontal || vertical)) {
    scrollPhase_ = kDragPhase;
    if ((scrollFlags_ & kDragging) == 0) {
      setScrollFlag(kDragging, true);
      // Done once per drag; onTouchEnd releases the capture.
      if (collision_ != nullptr) collision_->setCaptured(true);
    }
  } else {
    scrollPhase_ = kIdle;
  }
  // Only stored here; the content moves in the next onUpdate, through applyDrag.
  toViewAxes(d * ux, d * uy, motion_);
}

// onLateUpdate obeys the mouse wheel only while this flag is set; leaving or a cancelled touch
// clears it.
void ScrollviewComponentNode::onHoverEnter(CollisionNode*, int32_t, int32_t) { setScrollFlag2(kPointerOver, true); }

void ScrollviewComponentNode::onHoverLeave(CollisionNode*, int32_t, int32_t) { setScrollFlag2(kPointerOver, false); }

void ScrollviewComponentNode::onCancel(CollisionNode*) { setScrollFlag2(kPointerOver, false); }

void ScrollviewComponentNode::onTouchEnd(CollisionNode* node) {
  if ((scrollFlags_ & (kSettling | kLocked)) != 0 || (scrollFlags_ & kPressed) == 0) return;
  setScrollFlag(kPressed | kBeyondSlop, false);
  IGuiCollision* touch = node != nullptr ? node->queryCollision() : nullptr;
  if (touch == nullptr) return;
  const float k = fitScale() * kSpeedUnit;
  float ux = 0.0f, uy = 0.0f;
  touch->getTouchWindowDirection(&ux, &uy);
  toViewAxes(ux, uy, motion_);
  // The limit is in speed units: a maxVelocity_ of 20 at scale 1 allows 20 * 30 = 600 pixels a
  // second.
  glideSpeed_ = std::min(touch->getTouchSpeed(), maxVelocity_ * k);
  // Remembered before the flag is cleared, because the choice between gliding and ending at once
  // comes further down.
  const bool dragged = (scrollFlags_ & kDragging) != 0;
  if (dragged) {
    setScrollFlag(kDragging, false);
    if (collision_ != nullptr) collision_->setCaptured(false);
  }
  // When a snap takes over the release, the glide must not start as well.
  if (snapToPage(touch)) return;
  // A press without a drag ends the scroll that onPress announced; after a drag stopGlide
  // announces the end.
  if (!dragged)
    tell([&](IScrollviewListener* l) { l->onScrollEnd(this); });
  else
    scrollPhase_ = kGlidePhase;
}

// Turns a knob ratio back into a position, the reverse of ratioOf: 0.5 with view 300 and content
// 900 gives -300. The other axis keeps its place, and nobody is told if nothing moved.
void ScrollviewComponentNode::onKnobMoved(ScrollbarComponentNode* bar, float ratio) {
  if (content_ == nullptr) return;
  float w = 0.0f, h = 0.0f, cw = 0.0f, ch = 0.0f, x = 0.0f, y = 0.0f;
  viewSize(w, h);
  contentSize(cw, ch);
  contentPosition(x, y);
  float nx = x, ny = y;
  if (bar == horizontalBar_) {
    nx = (w - cw) * ratio;
  } else if (bar == verticalBar_) {
    ny = (h - ch) * ratio;
  }
  content_->setPosition(nx, ny);
  GuiManager* manager = getManager();
  if ((manager == nullptr || manager->getOwnFontMode() == 0) && (nx != x || ny != y)) notifyScrollPosition();
}

// ---- motion ----

void ScrollviewComponentNode::onUpdate(float dt) {
  switch (scrollPhase_) {
    case kSettlePhase:
      settle(dt);
      break;
    case kDragPhase:
      applyDrag();
      break;
    case kGlidePhase:
      glide(dt);
      break;
    default:
      break;
  }
}

// Returns 1 after a move, 0 without content and -1 when the content can't go further; glide relies
// on -1 to stop at an end.
int32_t ScrollviewComponentNode::scrollBy(float dx, float dy) {
  if (content_ == nullptr) return 0;
  float px = 0.0f, py = 0.0f, cw = 0.0f, ch = 0.0f, w = 0.0f, h = 0.0f;
  contentPosition(px, py);
  contentSize(cw, ch);
  viewSize(w, h);
  const bool horizontal = isHorizontallyScrollable(), vertical = isVerticallyScrollable();
  // Paged content may be pulled a third of a page past its ends; free content stops exactly there.
  const float mx = scrollType_ != kFree && horizontal ? pageMargin_[0] : 0.0f;
  const float my = scrollType_ != kFree && vertical ? pageMargin_[1] : 0.0f;
  // Cuts the step to the room left. With view 300, content 900, position -550 and no margin, a
  // step of -100 becomes -50 and the content stops at -600.
  dy = dy >= 0.0f ? std::min(dy, my - py) : std::max(dy, h - ch - py - my);
  dx = dx >= 0.0f ? std::min(dx, mx - px) : std::max(dx, w - cw - px - mx);
  float nx = horizontal ? px + dx : px;
  float ny = vertical ? py + dy : py;
  if (nx == px && ny == py) return -1;
  clampDragTarget(nx, ny);
  content_->setPosition(nx, ny);
  notifyScrollPosition();
  // Keeps the step as cut above; glide takes its next direction from it.
  motion_[0] = dx;
  motion_[1] = dy;
  return 1;
}

int32_t ScrollviewComponentNode::applyDrag() {
  const bool horizontal = isHorizontallyScrollable(), vertical = isVerticallyScrollable();
  if (!horizontal && !vertical) return 0;
  if (motion_[0] == 0.0f && motion_[1] == 0.0f && motion_[2] == 0.0f && motion_[3] == 0.0f) return 0;
  float x = motion_[0], y = motion_[1];
  const float length = std::sqrt(x * x + y * y + motion_[2] * motion_[2]);
  if (length > 0.0f) {
    // The angle is measured from the vertical. Below 30 degrees the sideways part is dropped,
    // above 60 the vertical part, and between them both stay: a step of 10 across and 40 down is
    // about 14 degrees and moves only vertically.
    const float angle = std::atan2(std::fabs(x) / length, std::fabs(y) / length);
    if (angle < kSixthPi) x = 0.0f;
    if (angle > kThirdPi) y = 0.0f;
  }
  // Returns 0 and not -1, since movement across the scrollable axis doesn't mean that an end was
  // reached.
  if (!(horizontal && x * x > 0.0f) && !(vertical && y * y > 0.0f)) return 0;
  // Real movement by hand or glide replaces a page snap that was still waiting.
  setScrollFlag(kSettlePending, false);
  return scrollBy(x, y);
}

void ScrollviewComponentNode::glide(float dt) {
  const float k = fitScale() * kSpeedUnit;
  const float length = std::sqrt(motion_[0] * motion_[0] + motion_[1] * motion_[1] + motion_[2] * motion_[2]);
  // motion_ holds the last step, so it is reduced to a pure direction first; a zero step is left
  // alone to avoid dividing by zero.
  if (length > 0.0f)
    for (float& m : motion_) m /= length;
  // The glide slows down only if acceleration_ is negative: -10 at scale 1 takes 18 off the speed
  // in a tenth of a second.
  if (glideSpeed_ > FLT_MIN) glideSpeed_ += acceleration_ * 0.6f * k * dt;
  if (glideSpeed_ <= 0.0f) {
    stopGlide();
    return;
  }
  // The direction becomes this frame's step: speed 600 over 0.02 seconds is 12 pixels.
  for (float& m : motion_) m *= glideSpeed_ * dt;
  if (applyDrag() == -1) stopGlide();
}

void ScrollviewComponentNode::stopGlide() {
  scrollPhase_ = kIdle;
  glideSpeed_ = 0.0f;
  for (float& m : motion_) m *= 0.0f;
  // Told last, when the glide state is already cleared, so motion that a listener starts here
  // isn't wiped.
  tell([&](IScrollviewListener* l) { l->onScrollEnd(this); });
}

// Picks the page to rest on after a release. True means the release is dealt with and onTouchEnd
// must not glide or announce an end. Views that don't page along a scrollable axis leave the
// decision to snapOnRelease.
bool ScrollviewComponentNode::snapToPage(IGuiCollision* collision) {
  if (content_ == nullptr) return false;
  size_t axis = 0;
  if (scrollType_ == kPageByPageH && isHorizontallyScrollable()) {
    axis = 0;
  } else if (scrollType_ == kPageByPageV && isVerticallyScrollable()) {
    axis = 1;
  } else {
    return snapOnRelease(collision);
  }
  float position[2] = {}, size[2] = {};
  contentPosition(position[0], position[1]);
  contentSize(size[0], size[1]);
  // Along the paging axis, g is the position now, c the position at the press, e the origin, d the
  // page length and f the content length.
  const float g = position[axis], c = pressContentPosition_[axis], e = contentOrigin_[axis], d = pageSize_[axis];
  const float f = size[axis];
  int32_t flick = collision != nullptr ? collision->getFlickDirection() : kGuiFlickNone;
  const bool onAxis = axis == 0 ? (flick == kGuiFlickRight || flick == kGuiFlickLeft)
                                : (flick == kGuiFlickDown || flick == kGuiFlickUp);
  // A flick across the paging axis counts as no flick.
  if (!onAxis) flick = kGuiFlickNone;
  const bool pending = (scrollFlags_ & kSettlePending) != 0;
  if (g == c && !pending) return false;
  float page = 0.0f, offset = 0.0f;
  // Past the first page the target is page 0; past the last it is the last page, so content 900
  // with pages of 300 gives page 2.
  if (g > e) {
    page = 0.0f;
  } else if (g < -(f - d)) {
    page = d > 0.0f ? std::trunc((f - d) / d) : 0.0f;
  } else if (pending) {
    // The content was caught while settling, so it carries on to the settleTarget_ already set.
    startSettle();
    return true;
  } else {
    // A flick turns one page; without one the drag must exceed half a page. From -300 with pages
    // of 300, a flick ending at -380 has page 1 and offset -300, so the target is -600; without
    // the flick n is 0 and it returns to -300.
    float n = 1.0f;
    if (flick == kGuiFlickNone) n = std::fabs(g - c) > d * 0.5f && d > 0.0f ? std::trunc(std::fabs(g - c) / d) + 1.0f : 0.0f;
    page = d > 0.0f ? std::trunc(std::fabs(g - e) / d) : 0.0f;
    if (g - c > 0.0f) {
      // Moving back, the truncated page is already the one before. From -300 to -220 it is 0, so 1
      // is added, and the offset of 300 then leads to target 0.
      page += 1.0f;
      offset = n * d;
    } else {
      offset = -n * d;
    }
  }
  float target = e - page * d + offset;
  if (target > e) target = e;
  if (target < -(e + f - d)) target = -(e + f - d);
  settleTarget_ = target;
  // Already in place, so no animation is started.
  if (g == target) {
    setScrollFlag(kSettlePending, false);
    scrollPhase_ = kIdle;
    return true;
  }
  startSettle();
  return true;
}

// The caller sets settleTarget_ first. kSettling makes move and release handlers ignore touches,
// while kSettlePending outlives a press that interrupts the motion.
void ScrollviewComponentNode::startSettle() {
  setScrollFlag(kSettling | kSettlePending, true);
  settleTime_ = 0.0f;
  onSettleStart();
  scrollPhase_ = kSettlePhase;
}

void ScrollviewComponentNode::settle(float dt) {
  // Taken before dt is added, so the first frame has t = 0 and only starts the clock.
  float t = settleTime_ / kSettleTime;
  settleTime_ += dt;
  const bool horizontal = scrollType_ == kPageByPageH || isSettleHorizontal();
  float x = 0.0f, y = 0.0f;
  contentPosition(x, y);
  const float v = horizontal ? x : y;
  // Ends when the time is up or the content is within 0.2 of the target; t = 1 then makes the step
  // below land on the target.
  const bool finished = t > 1.0f || std::fabs(settleTarget_ - v) <= 0.2f;
  if (finished) {
    setScrollFlag(kSettling | kSettlePending, false);
    scrollPhase_ = kIdle;
    t = 1.0f;
    onSettleEnd();
  }
  // The sine share applies to the distance still left, not to the whole way: halfway through the
  // time, 300 left to go gives a step of about 212.
  const float next = std::sin(t * kHalfPi) * (settleTarget_ - v) + v;
  if (content_ != nullptr) {
    if (horizontal)
      content_->setPosition(next, y);
    else
      content_->setPosition(x, next);
  }
  notifyScrollPosition();
  // onSettleEnd runs before the final position is set, onSettled after it is set and the listeners
  // have heard it.
  if (finished) onSettled();
}

void ScrollviewComponentNode::onLateUpdate(float) {
  if (!isEnabled()) return;
  // Both bits are required: the wheel must be enabled and the pointer over the view.
  if ((scrollFlags2_ & (kWheelEnabled | kPointerOver)) != (kWheelEnabled | kPointerOver)) return;
  // The wheel is ignored while a settle is running or waiting, so it can't pull the content off
  // its target.
  if ((scrollFlags_ & kSettlePending) != 0 || !(isHorizontallyScrollable() || isVerticallyScrollable())) return;
  GuiManager* manager = getManager();
  GuiTouchManager* touches = manager != nullptr ? manager->getTouchManager() : nullptr;
  const float wheel = touches != nullptr ? touches->getMouseWheel() : 0.0f;
  if (wheel == 0.0f) return;
  float x = 0.0f, y = 0.0f;
  getContentPosition(&x, &y);
  // When both axes scroll, the wheel moves only the vertical one.
  if (isVerticallyScrollable())
    y += wheel * wheelStep_[1];
  else
    x += wheel * wheelStep_[0];
  // This call keeps the content within its ends and tells the bars.
  setContentPosition(x, y);
}

}  // namespace mk::gui
