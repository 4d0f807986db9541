/*
 * Loads, copies, shows, hides and draws a widget's node tree, and runs the drawer that can slide
 * it. Loading fills the component library, reads the perspective settings, makes the children, and
 * only then chooses between flat, direct perspective and offscreen drawing. Animated shows and
 * hides start a timeline label and keep it in pendingIn_ or pendingOut_ until onSegmentEnd
 * completes the change, so the widget must first be registered with its timeline by onSetup. In a
 * draw pass, draw or drawShadow sets up the projection and target for the tree, and the matching
 * end call places the offscreen texture with the matrix that updateTransform filled.
 */
#include "gui/nodes/widgetnode.h"

#include <algorithm>
#include <cstring>

#include "gui/core/guibuiltinids.h"
#include "gui/core/guidraw.h"
#include "gui/core/guifitting.h"
#include "gui/core/guimanager.h"
#include "gui/core/guisystem.h"
#include "gui/input/guifocusmanager.h"
#include "gui/layout/guilayoutfile.h"
#include "gui/nodes/componentnode.h"
#include "gui/nodes/elementgenerator.h"
#include "gui/nodes/guilayer.h"
#include "gui/nodes/guiobjectfactory.h"
#include "gui/nodes/guiplacement.h"
#include "gui/nutmeg/nmdwapi.h"
#include "gui/nutmeg/nmlog.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/drawerstate.h"

namespace mk::gui {

namespace {

constexpr GuiNodeMatrix kWidgetIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The values of a vector element's children in order; missing children keep their defaults.
template <size_t N, typename Read>
std::array<float, N> readValues(const GuiElement* element, std::array<float, N> values, Read read) {
  // Children are matched by position, not by name, and those beyond N are ignored. With N = 3,
  // zero defaults and two children holding 10 and 20, the result is {10, 20, 0}.
  const GuiElement* child = element->findChild(nullptr);
  for (size_t i = 0; i < N && child != nullptr; ++i, child = child->findNextSibling(nullptr))
    values[i] = read(child, values[i]);
  return values;
}

template <size_t N>
std::array<float, N> readWidgetFloats(const GuiElement* element, std::array<float, N> defaults) {
  // The default of each slot is also the fallback of getFloat, so a PScale element with one child
  // 2 gives {2, 1}.
  return readValues(element, defaults, [](const GuiElement* child, float fallback) { return child->getFloat(fallback); });
}

// Numbers written as integers, kept as floats.
std::array<float, 2> readIntegers(const GuiElement* element) {
  return readValues(element, std::array<float, 2>{}, [](const GuiElement* child, float) { return float(child->getInt()); });
}

// The manager's table of ids is preferred; without a manager or a table the id is built from the
// text, so the label calls also work on a widget that has no manager.
nutmeg::NmQID widgetBuiltin(const GuiManager* manager, nutmeg::NmQID GuiBuiltinIds::*field, const char* text) {
  GuiBuiltinIds* ids = manager != nullptr ? manager->getBuiltinIds() : nullptr;
  return ids != nullptr ? ids->*field : nutmeg::NmQID(text);
}

}  // namespace

// Rotation[0] is left out on purpose of the test: a PRot of {30, 0, 0} alone leaves the widget
// flat, while {0, 30, 0} makes it perspective. Aim alignment 4 is the centre, which aimOf turns
// into {0, 0}, so it counts as no aim.
bool PerspectiveSettings::isActive() const {
  return rotation[1] != 0.0f || rotation[2] != 0.0f || aimAlignment != 4 || aim[0] != 0.0f || aim[1] != 0.0f ||
         eye[0] != 0.0f || eye[1] != 0.0f || eye[2] != 0.0f;
}

// The owner stays, since each settings object belongs to its own widget. The matrix and
// matrixCached travel together: a copy of settings whose camera was already computed reuses that
// matrix instead of computing one from its own size.
void PerspectiveSettings::copyValues(const PerspectiveSettings& other) {
  viewProjection = other.viewProjection;
  aimAlignment = other.aimAlignment;
  pivotAlignment = other.pivotAlignment;
  aim = other.aim;
  eye = other.eye;
  offset = other.offset;
  rotation = other.rotation;
  scale = other.scale;
  shadowOffset = other.shadowOffset;
  shadowColor = other.shadowColor;
  shadowAlpha = other.shadowAlpha;
  aimSet = other.aimSet;
  matrixCached = other.matrixCached;
}

WidgetNode::WidgetNode(GuiLayer* layer, GuiNode* parent) : GuiNode(layer, parent) {
  setSize(1.0f, 1.0f);
  components_.reserve(8);
}

// Runs while the child list still exists, which the component check below depends on.
WidgetNode::~WidgetNode() {
  GuiManager* manager = getManager();
  // The focus manager and the timeline hold plain pointers to this widget, so both must let go of
  // it before its members are torn down.
  if (manager != nullptr && manager->getFocusManager() != nullptr) manager->getFocusManager()->removeWidget(this);
  if (listening_ && getTimeline() != nullptr) getTimeline()->removeListener(this);
  // A copied widget's library also names its component children, which the tree deletes.
  for (ComponentNode* component : components_) {
    // Only templates that are not in the child list are deleted here; deleting a child too would
    // free it twice.
    bool child = false;
    for (GuiNode* node = firstChild(); node != nullptr && !child; node = node->nextSibling()) child = node == component;
    if (!child) delete component;
  }
  components_.clear();
  removeDrawer();
  delete settings_;
  delete offscreenTextureMatrix_;
  delete offscreenShadowMatrix_;
  settings_ = nullptr;
  offscreenTextureMatrix_ = offscreenShadowMatrix_ = nullptr;
  offscreenTexture_.release();
}

// On true the library holds the pointer and the destructor deals with it; on false (null, or a
// label key already held) ownership stays with the caller. The first component with a key wins.
bool WidgetNode::addComponent(ComponentNode* component) {
  if (component == nullptr || findComponent(component->labelKey()) != nullptr) return false;
  components_.push_back(component);
  return true;
}

ComponentNode* WidgetNode::findComponent(uint32_t labelKey) const {
  for (ComponentNode* component : components_)
    if (component->labelKey() == labelKey) return component;
  return nullptr;
}

const GuiElement* WidgetNode::load(const GuiElement* element) {
  const GuiElement* stop = GuiNode::load(element);
  // Without "Children" there is nothing to read the widget's own elements beside.
  if (stop == nullptr) return nullptr;
  GuiManager* manager = getManager();
  ElementGenerator* generator = manager != nullptr ? manager->getElementGenerator() : nullptr;
  const auto make = [&](const char* typeName, const GuiElement* from) -> GuiNode* {
    return generator != nullptr ? generator->GenerateElement(typeName, from, getLayer(), this) : nullptr;
  };
  // Takes over the node in every case: anything that is not a component, or whose label key is
  // already in the library, is deleted at once. Null is accepted, as deleting it does nothing.
  const auto keep = [&](GuiNode* node) {
    ComponentNode* component = node != nullptr ? node->asComponentNode() : nullptr;
    if (component == nullptr || !addComponent(component)) delete node;
  };
  // The library must be filled before generateChildren runs, because reference nodes among the
  // children look up their templates in it through findLibraryComponent.
  if (const GuiElement* list = stop->findNextSibling("Components")) {
    for (const GuiElement* c = list->findChild(nullptr); c != nullptr; c = c->findNextSibling(nullptr)) {
      bool made = false;
      // Each attribute other than the namespace declaration makes its own node from the same
      // element. With xsi:type the value names the type; with any other attribute the element's
      // name does. Either way an unknown type falls back to a plain ComponentNode.
      for (const GuiElementAttribute* a = c->attributes; a != nullptr; a = a->next) {
        const char* name = a->name() != nullptr ? a->name() : "";
        if (std::strcmp(name, "xmlns:xsi") == 0) continue;
        GuiNode* node = nullptr;
        if (std::strcmp(name, "xsi:type") == 0) {
          const char* value = a->value() != nullptr ? a->value() : "";
          node = make(value, c);
          if (node == nullptr) {
            nutmeg::NmLogError("未解決のアトリビュート : <%s %s='%s'>", c->name() != nullptr ? c->name() : "", name,
                               value);
            node = make("ComponentNode", c);
          }
        } else {
          node = make(c->name(), c);
          if (node == nullptr) node = make("ComponentNode", c);
        }
        // Recorded before keep, which may delete the node: a rejected duplicate still counts as
        // made and must not be generated again below.
        made = made || node != nullptr;
        keep(node);
      }
      // Reached when no attribute gave a node, for example an element without attributes. Here the
      // element's name is the only type tried, with no ComponentNode fallback.
      if (!made) keep(make(c->name(), c));
    }
  }
  if (const GuiElement* anchor = stop->findNextSibling("AnchorMode"))
    setFlag(kEdgeOffset, anchor->getBool((flags() & kEdgeOffset) != 0));
  if (const GuiElement* noAspect = stop->findNextSibling("NoAspect"))
    setFlag(kNoAspect, noAspect->getBool((flags() & kNoAspect) != 0));
  readPerspective(stop);
  if (generator != nullptr) generator->generateChildren(stop, this);
  // Comes last because it looks for clipping in the tree, which exists only once the children are
  // made.
  decidePerspective();
  return stop;
}

// Works in two stages. The camera and tilt elements create the settings on demand; if the values
// turn out inactive the settings are dropped, and the elements after that are not read at all. A
// lone PScale or PShadowAlpha therefore has no effect.
void WidgetNode::readPerspective(const GuiElement* stop) {
  const auto settings = [this]() {
    if (settings_ == nullptr) settings_ = new PerspectiveSettings(this);
    return settings_;
  };
  if (const GuiElement* e = stop->findNextSibling("PAimAlignment"))
    settings()->aimAlignment = e->getAlignment(GuiAlignCenterMiddle);
  if (const GuiElement* e = stop->findNextSibling("PAim")) {
    PerspectiveSettings* s = settings();
    s->aim = readIntegers(e);
    // A PAim of {0, 0} does not count as set, so the aim then still comes from PAimAlignment.
    if (s->aim[0] != 0.0f || s->aim[1] != 0.0f) s->aimSet = true;
  }
  if (const GuiElement* e = stop->findNextSibling("PEye")) settings()->eye = readWidgetFloats<3>(e, {});
  if (const GuiElement* e = stop->findNextSibling("PRot")) settings()->rotation = readWidgetFloats<3>(e, {});
  if (settings_ != nullptr && !settings_->isActive()) {
    delete settings_;
    settings_ = nullptr;
  }
  if (settings_ == nullptr) return;
  if (const GuiElement* e = stop->findNextSibling("POffsetPosition")) settings_->offset = readIntegers(e);
  if (const GuiElement* e = stop->findNextSibling("PScale")) settings_->scale = readWidgetFloats<2>(e, {1.0f, 1.0f});
  if (const GuiElement* e = stop->findNextSibling("PCenterAlignment"))
    settings_->pivotAlignment = e->getAlignment(GuiAlignCenterMiddle);
  if (const GuiElement* e = stop->findNextSibling("PShadowPosition")) settings_->shadowOffset = readIntegers(e);
  if (const GuiElement* e = stop->findNextSibling("PShadowColor")) settings_->shadowColor = readWidgetFloats<3>(e, {});
  if (const GuiElement* e = stop->findNextSibling("PShadowAlpha")) settings_->shadowAlpha = e->getFloat(0.0f);
}

// Direct perspective is enough for a tree without clipping. With a child mask the tree is drawn
// flat into a texture of the manager's size, and the two matrices start as identity until
// updateTransform fills them.
void WidgetNode::decidePerspective() {
  perspective_ = settings_ != nullptr && settings_->isActive();
  if (!perspective_ || !hasChildMaskInTree()) return;
  offscreen_ = true;
  if (offscreenTextureMatrix_ == nullptr) offscreenTextureMatrix_ = new GuiNodeMatrix(kWidgetIdentity);
  if (offscreenShadowMatrix_ == nullptr) offscreenShadowMatrix_ = new GuiNodeMatrix(kWidgetIdentity);
  GuiManager* manager = getManager();
  if (manager != nullptr && offscreenTexture_.get() == nullptr)
    offscreenTexture_ = nutmeg::dw::NmTexture::createForAttachment(nutmeg::dw::NmPixelRGBA8, manager->width(),
                                                                   manager->height());
}

GuiNode* WidgetNode::clone(GuiNode* parent) {
  WidgetNode* copy = new WidgetNode(getLayer(), parent);
  copy->copyFrom(this);
  return copy;
}

// Must follow the base copy, which provides the children walked below.
void WidgetNode::copyFrom(GuiObject* source) {
  GuiNode::copyFrom(source);
  WidgetNode* from = source != nullptr ? source->asWidgetNode() : nullptr;
  if (from == nullptr || from == this) return;
  // The library is built from this widget's own component children, not from the source's list, so
  // two widgets never hold the same template. A child that is no component yields null, which
  // addComponent refuses.
  for (GuiNode* child = firstChild(); child != nullptr; child = child->nextSibling())
    if (child->getType() > kType) addComponent(child->asComponentNode());
  anchorOffset_ = from->anchorOffset_;
  colorMatrix_ = from->colorMatrix_;
  if (from->settings_ != nullptr) {
    if (settings_ == nullptr) settings_ = new PerspectiveSettings(this);
    settings_->copyValues(*from->settings_);
  }
}

void WidgetNode::tellFocusManager() {
  GuiManager* manager = getManager();
  if (manager != nullptr && manager->getFocusManager() != nullptr) manager->getFocusManager()->focusWidget(this);
}

void WidgetNode::setVisibleBit(bool on) { setFlag(kVisible, on); }

// The change is sent only on a real transition, so hiding a hidden widget tells no one.
void WidgetNode::hideNow() {
  if (!isVisible()) return;
  setVisibleBit(false);
  onVisibilityChanged(false);
}

// The request bit is cleared before the base show, so that the tree takes input again once
// visible.
void WidgetNode::show() {
  setDisableMask(uint16_t(ownDisableMask() & ~kHiddenByRequest));
  GuiNode::show();
  tellFocusManager();
}

void WidgetNode::hide() {
  setDisableMask(uint16_t(ownDisableMask() | kHiddenByRequest));
  hideNow();
}

void WidgetNode::showWithLabel(const nutmeg::NmQID& label) { showLabelled(label); }

// Returns true only when the label plays; the focus manager is then told by onSegmentEnd at the
// label's end. In the other cases it is told here at once, since no end of a label will follow.
bool WidgetNode::showLabelled(const nutmeg::NmQID& label) {
  // A show during a running hide starts over.
  if (isVisible() && !pendingOut_.isEmpty()) setVisibleBit(false);
  // Forgetting the out label keeps the end of an interrupted hide from hiding the widget that is
  // now being shown.
  pendingOut_ = {};
  if (isVisible()) {
    tellFocusManager();
    return false;
  }
  setDisableMask(uint16_t(ownDisableMask() & ~kHiddenByRequest));
  GuiNode::show();
  pendingIn_ = label.isEmpty() ? widgetBuiltin(getManager(), &GuiBuiltinIds::inStart, "in_start") : label;
  if (playLabel(pendingIn_)) return true;
  tellFocusManager();
  return false;
}

void WidgetNode::showAnimated(const nutmeg::NmQID& label) {
  // The children play "com_in" only when the widget's own label started; a widget that was already
  // showing leaves them alone.
  if (!showLabelled(label)) return;
  const nutmeg::NmQID comIn = widgetBuiltin(getManager(), &GuiBuiltinIds::comIn, "com_in");
  for (GuiNode* child = firstChild(); child != nullptr; child = child->nextSibling()) child->playLabelRecursive(comIn);
}

// The request bit is set at once, so the tree takes no input while the out animation is still
// running.
void WidgetNode::hideWithLabel(const nutmeg::NmQID& label) {
  if (!isVisible()) return;
  setDisableMask(uint16_t(ownDisableMask() | kHiddenByRequest));
  setVisibleBit(false);
  // Dropped so that a show cut short by this hide does not reach the focus manager when its label
  // ends.
  pendingIn_ = {};
  pendingOut_ = label.isEmpty() ? widgetBuiltin(getManager(), &GuiBuiltinIds::outStart, "out_start") : label;
  // The widget stays on screen while its out animation plays; without one it is gone at once.
  if (playLabel(pendingOut_)) GuiNode::show();
}

void WidgetNode::hideAnimated(const nutmeg::NmQID& label) {
  // Checked here as well, because hideWithLabel returns nothing and the children of a hidden
  // widget must not start "com_out".
  if (!isVisible()) return;
  hideWithLabel(label);
  const nutmeg::NmQID comOut = widgetBuiltin(getManager(), &GuiBuiltinIds::comOut, "com_out");
  for (GuiNode* child = firstChild(); child != nullptr; child = child->nextSibling()) child->playLabelRecursive(comOut);
}

// Acts only on the label being waited for; ends of other labels pass by. The pending label is
// cleared before the follow-up call, so the same end is handled once.
void WidgetNode::onSegmentEnd(GuiAnimTarget* /*node*/, const nutmeg::NmQID& label) {
  if (!pendingIn_.isEmpty() && label == pendingIn_) {
    pendingIn_ = {};
    tellFocusManager();
  } else if (!pendingOut_.isEmpty() && label == pendingOut_) {
    pendingOut_ = {};
    hideNow();
  }
}

void WidgetNode::onSetup() {
  // The flag keeps a repeated setup from registering twice, and tells the destructor that there is
  // a registration to undo.
  if (listening_ || getTimeline() == nullptr) return;
  getTimeline()->addListener(this);
  listening_ = true;
}

void WidgetNode::onMenuOpenStart() {
  if (isVisible()) playLabel(widgetBuiltin(getManager(), &GuiBuiltinIds::inStart, "in_start"));
}

// Plays the label without noting it as pending, so its end alone does not hide the widget as the
// end of hideWithLabel's label does.
void WidgetNode::onMenuCloseStart() {
  if (isVisible()) playLabel(widgetBuiltin(getManager(), &GuiBuiltinIds::outStart, "out_start"));
}

void WidgetNode::onUpdate(float dt) {
  if (drawer_ != nullptr) drawer_->update(dt);
  // Set when a draw computes the camera; the next update then marks the transform dirty once.
  if (!projectionFresh_) return;
  setFlag(kTransformDirty, true);
  projectionFresh_ = false;
}

void WidgetNode::onRelayout() {
  if (observer_ != nullptr) observer_->onRelayout(this);
}

// An observer already in place is never replaced. A null result means the new one was taken;
// anything else is the observer that stays, and clearObserver must remove it first.
IGuiWidgetObserver* WidgetNode::setObserver(IGuiWidgetObserver* observer) {
  IGuiWidgetObserver* previous = observer_;
  if (observer_ == nullptr) observer_ = observer;
  return previous;
}

void WidgetNode::clearObserver(IGuiWidgetObserver* observer) {
  if (observer_ == observer) observer_ = nullptr;
}

GuiNode* WidgetNode::createCollisionChild(float x, float y, float width, float height) {
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  GuiNode* node = factory != nullptr ? factory->createCollisionNode(getLayer(), this) : nullptr;
  if (GuiLayer::placed(node, x, y, width, height) != nullptr) addChild(node);
  return node;
}

GuiNode* WidgetNode::createButtonChild(bool seeThrough, float x, float y, float width, float height) {
  GuiObjectFactory* factory = GuiSystem::objectFactory();
  GuiNode* node = factory != nullptr ? factory->createButtonComponentNode(getLayer(), this) : nullptr;
  if (GuiLayer::placed(node, x, y, width, height) == nullptr) return nullptr;
  addChild(node);
  if (ButtonComponentNode* button = node->asButtonComponentNode()) button->ensureCollision(seeThrough);
  return node;
}

// ---- drawer ----

void WidgetNode::removeDrawer() {
  if (drawer_ == nullptr) return;
  // The collision node is fetched first, because the drawer that knows it is deleted before the
  // node is taken out of the tree.
  CollisionNode* collision = drawer_->collision();
  delete drawer_;
  drawer_ = nullptr;
  if (collision == nullptr) return;
  collision->removeListener(this);
  removeChild(collision);
  // Detached, the node would be owned by no one.
  delete collision;
}

void WidgetNode::setDrawerMode(int32_t mode, const nutmeg::NmQID& targetTag, float grabWidth) {
  if (mode == drawerMode_) return;
  drawerMode_ = mode;
  removeDrawer();
  if (mode == 0) return;
  // The touch area spans both sides. With a width of 300 and a grabWidth of 10, the minimum of 32
  // applies: the area starts at -32 and is 364 wide.
  const float grab = std::max(DrawerState::kMinGrabWidth, grabWidth);
  // A shut drawer lies a full width away from its open position, yet its grab strip must go on
  // working there.
  setNoCull(true);
  float w = 0.0f, h = 0.0f, x = 0.0f, y = 0.0f;
  getSize(w, h);
  getPosition(x, y);
  GuiNode* node = getLayer() != nullptr ? getLayer()->createCollision(this, -grab, 0.0f, w + 2.0f * grab, h) : nullptr;
  CollisionNode* collision = node != nullptr ? node->asCollisionNode() : nullptr;
  if (collision == nullptr) {
    delete node;
    nutmeg::NmLogError("WidgetNode::setDrawerMode() no collision node for %s", getName()->text);
    // Back to 0, so that a later call with the same mode tries again instead of returning at the
    // first check.
    drawerMode_ = 0;
    return;
  }
  collision->setName(nutmeg::NmQID(mode == DrawerState::kSwipe ? "ravov_swipe" : "ravov_drawer"));
  collision->setSeeThrough(true);
  collision->addListener(this);
  addChild(collision);
  // The closing modes start shut, at -w or w with y unchanged, and their targets start hidden. A
  // swipe drawer keeps its position and shows its targets.
  drawer_ = new DrawerState(this, mode, targetTag, collision);
  if (mode == DrawerState::kClosesLeft)
    setPosition(-w, y);
  else if (mode == DrawerState::kClosesRight)
    setPosition(w, y);
  drawer_->showTargets(mode == DrawerState::kSwipe);
}

void WidgetNode::setDrawerExclusive(bool on) {
  if (drawer_ == nullptr) return;
  drawer_->collision()->setIgnoreDisableBit6(on);
  drawer_->collision()->setExclusiveMark(on);
}

void WidgetNode::resetDrawer() {
  if (drawer_ != nullptr) drawer_->reset();
}

// Either output pointer may be null. If the parents run out before a widget is met, the sum so far
// is returned.
void WidgetNode::getAccumulatedOffset(IGuiFacet* node, float* x, float* y, bool withAnchor) {
  float sx = 0.0f, sy = 0.0f;
  GuiObject* object = node != nullptr ? node->getObject() : nullptr;
  GuiNode* at = object != nullptr ? object->asNode() : nullptr;
  // A widget ends the walk; so do 33 nodes.
  for (int32_t count = 0; at != nullptr && count < 33; ++count) {
    float px = 0.0f, py = 0.0f, ox = 0.0f, oy = 0.0f;
    at->getPosition(px, py);
    at->getPositionOffset(ox, oy);
    sx += px + ox;
    sy += py + oy;
    WidgetNode* widget = at->asWidgetNode();
    if (widget != nullptr) {
      if (withAnchor) {
        sx += widget->anchorOffset_[0];
        sy += widget->anchorOffset_[1];
      }
      break;
    }
    at = at->getParent();
  }
  if (x != nullptr) *x = sx;
  if (y != nullptr) *y = sy;
}

// The widget may listen to other collision nodes too, so each of the three handlers passes on only
// the reports of the drawer's own node.
void WidgetNode::onPress(CollisionNode* node, int32_t /*x*/, int32_t /*y*/) {
  if (drawer_ != nullptr && node == drawer_->collision()) drawer_->onPress();
}

void WidgetNode::onMoveInside(CollisionNode* node, int32_t /*x*/, int32_t /*y*/) {
  if (drawer_ != nullptr && node == drawer_->collision()) drawer_->onMoveInside();
}

void WidgetNode::onTouchEnd(CollisionNode* node) {
  if (drawer_ != nullptr && node == drawer_->collision()) drawer_->onTouchEnd();
}

// ---- end of drawer ----

std::array<float, 2> WidgetNode::pivotOf(int32_t alignment, float w, float h, float cx, float cy) {
  switch (alignment) {
    case 1: return {w / 2.0f, 0.0f};
    case 2: return {w, 0.0f};
    case 3: return {0.0f, h / 2.0f};
    case 4: return {w / 2.0f, h / 2.0f};
    case 5: return {w, h / 2.0f};
    case 6: return {0.0f, h};
    case 7: return {w / 2.0f, h};
    case 8: return {w, h};
    default: return {cx, cy};
  }
}

// The same points measured from the middle, with y growing downwards: for 200 x 100, alignment 5
// gives {100, 0} and alignment 0 gives {-100, -50}.
std::array<float, 2> WidgetNode::aimOf(int32_t alignment, float w, float h) {
  switch (alignment) {
    case 0: return {-w / 2.0f, -h / 2.0f};
    case 1: return {0.0f, -h / 2.0f};
    case 2: return {w / 2.0f, -h / 2.0f};
    case 3: return {-w / 2.0f, 0.0f};
    case 5: return {w / 2.0f, 0.0f};
    case 6: return {-w / 2.0f, h / 2.0f};
    case 7: return {0.0f, h / 2.0f};
    case 8: return {w / 2.0f, h / 2.0f};
    default: return {0.0f, 0.0f};
  }
}

// Combines the node's own placement with the settings: scales multiply, while angles and offsets
// add. A node scale of 0.5 with a PScale of 2 gives 1. The shift is zero for the widget itself and
// the shadow offset for its shadow. Needs settings_ to be set.
GuiNodeMatrix WidgetNode::perspectiveLocal(float shiftX, float shiftY) const {
  float w = 0, h = 0, cx = 0, cy = 0, sx = 1, sy = 1, turn = 0, tilt = 0, x = 0, y = 0, ox = 0, oy = 0;
  getSize(w, h);
  getCenter(cx, cy);
  getScale(sx, sy);
  getRotation(turn, tilt);
  getPosition(x, y);
  getPositionOffset(ox, oy);
  GuiPlacement placement;
  placement.pivot = pivotOf(settings_->pivotAlignment, w, h, cx, cy);
  // The settings list the screen-plane turn first, then the tilt about the vertical axis, then the
  // one about the horizontal axis, hence the indices 0, 1 and 2 below.
  placement.scale = {settings_->scale[0] * sx, settings_->scale[1] * sy};
  placement.tiltX = settings_->rotation[2];
  placement.tiltY = settings_->rotation[1] + tilt;
  placement.turn = settings_->rotation[0] + turn;
  placement.translation = {x + ox + anchorOffset_[0] + settings_->offset[0] + shiftX,
                           y + oy + anchorOffset_[1] + settings_->offset[1] + shiftY};
  return placementMatrix(placement);
}

void WidgetNode::updateTransform() {
  if (settings_ == nullptr || !settings_->isActive()) {
    GuiNode::updateTransform();
    return;
  }
  // Offscreen, the tree is laid out flat in screen space and the texture placed in perspective.
  if (offscreen_) GuiNode::updateTransform();
  const GuiNodeMatrix local = perspectiveLocal(0.0f, 0.0f);
  // The base class has already written the flat world matrix that the children build on; the
  // perspective goes only into the texture's matrices, or it would be applied twice. The shadow's
  // matrix is needed only when the shadow can be seen.
  if (offscreen_) {
    if (offscreenTextureMatrix_ != nullptr && (getParent() != nullptr || getLayer() != nullptr))
      *offscreenTextureMatrix_ = local;
    if (settings_->shadowAlpha > 0.0f && offscreenShadowMatrix_ != nullptr)
      *offscreenShadowMatrix_ = perspectiveLocal(settings_->shadowOffset[0], settings_->shadowOffset[1]);
    return;
  }
  if (getParent() != nullptr)
    setWorldMatrix(multiplyMatrix(local, *getParent()->getWorldMatrix()));
  else if (getLayer() != nullptr)
    setWorldMatrix(multiplyMatrix(local, getLayer()->worldMatrix));
}

void WidgetNode::ensureViewProjection() {
  GuiManager* manager = getManager();
  // The camera is computed once, from the size at the first draw that needs it, and reused while
  // matrixCached is set.
  if (settings_ == nullptr || settings_->matrixCached || manager == nullptr) return;
  float w = 0, h = 0;
  getSize(w, h);
  // An explicit aim wins over the alignment, whose point depends on the widget's size.
  const std::array<float, 2> target = settings_->aimSet ? settings_->aim : aimOf(settings_->aimAlignment, w, h);
  settings_->viewProjection =
      manager->makeLookAtViewProjection(target[0], target[1], settings_->eye[0], settings_->eye[1], settings_->eye[2], 0);
  settings_->matrixCached = true;
  projectionFresh_ = true;
}

// Puts back what a previous widget may have left: its own camera, a texture as the target, or the
// offscreen pass.
void WidgetNode::resetToDefaultProjection() {
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  nutmeg::NmDwApi::setViewProjection(manager->viewProjection().data());
  nutmeg::NmDwApi::setAttachment(nullptr);
  manager->setRenderTargetPass(0);
}

void WidgetNode::beginOffscreen() {
  GuiManager* manager = getManager();
  if (manager == nullptr) return;
  // The tree was laid out flat, so it is drawn with the manager's ordinary projection; the
  // widget's camera is used only when the texture is placed.
  nutmeg::NmDwApi::setViewProjection(manager->viewProjection().data());
  nutmeg::NmDwApi::setAttachment(offscreenTexture_.get());
  manager->setRenderTargetPass(1);
  // Cleared only after the texture is attached, otherwise the clear would hit the previous target.
  nutmeg::NmDwApi::clear(0xff000000u);
}

// Called at the end of both passes for every widget, and does nothing unless the widget draws
// offscreen. The matrix decides whether the texture lands at the widget's or at the shadow's
// place.
void WidgetNode::endOffscreen(const GuiNodeMatrix* matrix) {
  GuiManager* manager = getManager();
  if (!offscreen_ || manager == nullptr) return;
  using nutmeg::NmDwApi;
  // The texture must stop being the target before it is sampled.
  NmDwApi::setAttachment(nullptr);
  manager->setRenderTargetPass(0);
  NmDwApi::setViewProjection(settings_->viewProjection.data());
  NmDwApi::setBlendFunc(zvk::DrawQueue::BlendFunc(8));
  NmDwApi::setColorMatrix(kWidgetIdentity.data());
  nutmeg::dw::NmTexture* texture = offscreenTexture_.get();
  const float w = texture != nullptr ? float(texture->width()) : 0.0f;
  const float h = texture != nullptr ? float(texture->height()) : 0.0f;
  // A render target of the drawing layer is sampled with its first row at v = 0, as drawn: upright.
  const float rect[4] = {0.0f, 0.0f, w, h};
  GuiDraw::drawTexturedRect(texture, GuiDraw::unitUvRect(), rect, (matrix != nullptr ? *matrix : kWidgetIdentity).data(),
                            nullptr);
  // Flushed while the widget's camera and this blend mode are still set; the state for the
  // following nodes is restored only afterwards.
  NmDwApi::flush();
  NmDwApi::setBlendFunc(zvk::DrawQueue::BlendFunc(5));
  NmDwApi::setViewProjection(manager->viewProjection().data());
}

void WidgetNode::draw() {
  GuiManager* manager = getManager();
  // A flat widget resets the projection itself, which also ends the camera of a perspective widget
  // drawn directly before it. In a 3-D layer the current projection is left alone.
  if (!perspective_) {
    if (getLayer() != nullptr && getLayer()->threeD) return;
    drawDebugFrame();
    resetToDefaultProjection();
    return;
  }
  if (manager != nullptr && manager->getUserFlagC() != 0) resetToDefaultProjection();
  drawDebugFrame();
  // Must come before either branch: the direct one uses the matrix now, the offscreen one when
  // endOffscreen places the texture.
  ensureViewProjection();
  if (!offscreen_)
    nutmeg::NmDwApi::setViewProjection(settings_->viewProjection.data());
  else
    beginOffscreen();
}

void WidgetNode::drawEnd() { endOffscreen(offscreenTextureMatrix_); }

void WidgetNode::drawShadow() {
  if (!perspective_) {
    if (getLayer() != nullptr && getLayer()->threeD) return;
    resetToDefaultProjection();
    return;
  }
  // The shadow pass can be the first to need the camera, so it makes sure of the matrix itself.
  ensureViewProjection();
  if (!offscreen_) nutmeg::NmDwApi::setViewProjection(settings_->viewProjection.data());
  if (getLayer() != nullptr)
    getLayer()->setShadow(settings_->shadowOffset[0], settings_->shadowOffset[1], settings_->shadowColor[0],
                          settings_->shadowColor[1], settings_->shadowColor[2], settings_->shadowAlpha, !offscreen_);
  // Offscreen, the shadow goes into the same texture as the widget, and drawShadowEnd places it
  // with the matrix that already contains the shadow offset.
  if (offscreen_) beginOffscreen();
}

void WidgetNode::drawShadowEnd() { endOffscreen(offscreenShadowMatrix_); }

}  // namespace mk::gui
