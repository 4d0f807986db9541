/*
 * Binds controllers to GUI nodes by name, passes input and updates down a tree of controllers, and
 * turns the nodes' events into calls that carry a node index. A bind fills nodes_ and then runs
 * onBound, where the listening classes register themselves, so binding comes before driving or
 * hearing nodes. Input enters through the deliver methods, and UiController hands it to its
 * children through the same methods. Events come the other way: findNodeIndex turns the sender
 * into a place in nodes_, and a virtual operation gets that index.
 */
#include "game/menus/uicontroller.h"

#include <algorithm>

#include "game/app/uiscreenmanager.h"
#include "gui/menu/guimenu.h"
#include "gui/nodes/guinode.h"
#include "gui/nodes/numericalnode.h"
#include "gui/widgets/collisionnode.h"
#include "gui/widgets/guicollision.h"

namespace brisk::game {

using mk::gui::GuiMenu;
using mk::gui::GuiNode;
using nutmeg::NmQID;

namespace {

// Appends the descendants of `node` called `id`, depth first in child order.
void appendDescendants(GuiNode* node, const NmQID& id, std::vector<GuiNode*>& out) {
  // A match does not end the descent, so nodes of the same name nested below a match are found
  // too. The starting node itself is not compared.
  for (GuiNode* child = node->firstChild(); child != nullptr; child = child->nextSibling()) {
    if (*child->getName() == id) out.push_back(child);
    appendDescendants(child, id, out);
  }
}

}  // namespace

// ---- delivery ----

void UiNodeHandle::deliverTouchBegan(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  onTouchBegan(x, y, touchCount, handled);
}

// The test covers the whole subtree: a UiController forwards moves from onTouchMoved, so while its
// own bit is clear its children get none, whatever their bits say.
void UiNodeHandle::deliverTouchMoved(int32_t x, int32_t y, int32_t touchCount) {
  if (isShown()) onTouchMoved(x, y, touchCount);
}

void UiNodeHandle::deliverTouchEnded(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  onTouchEnded(x, y, touchCount, handled);
}

void UiNodeHandle::deliverTouchCancelled(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  onTouchCancelled(x, y, touchCount, handled);
}

void UiNodeHandle::deliverKeyDown(int32_t key) {
  if (isShown()) onKeyDown(key);
}

void UiNodeHandle::deliverKeyUp(int32_t key) {
  if (isShown()) onKeyUp(key);
}

void UiNodeHandle::deliverMouseMove(int32_t x, int32_t y, int32_t a, int32_t b) { onMouseMove(x, y, a, b); }

// ---- binding ----

void UiNodeHandle::bindInMenu(GuiMenu* menu, const char* name) {
  name_ = NmQID(name);
  if (menu != nullptr && name != nullptr) {
    GuiNodeFinder* finder = GuiNodeFinder::instance();
    // Declared ahead of `found` so that it outlives the reference, should the result refer to
    // storage inside the finder.
    GuiNodeFinder local;
    const std::vector<GuiNode*>& found = (finder != nullptr ? *finder : local).findNodes(menu, name);
    nodes_.insert(nodes_.end(), found.begin(), found.end());
  }
  onBound();
}

// If one container lies below another, matches under the inner one are appended twice;
// forEachDistinctNode serves work that must not be repeated. `containers` must not be this
// handle's own list, because appending to nodes_ would invalidate the loop over it.
void UiNodeHandle::bindInNodes(const std::vector<GuiNode*>& containers, const char* name) {
  name_ = NmQID(name);
  for (GuiNode* container : containers)
    if (container != nullptr) appendDescendants(container, name_, nodes_);
  onBound();
}

// Leaves name_ as it was. Null entries are dropped, so indices can differ from the caller's: on an
// empty handle, {A, null, B} gives A index 0 and B index 1.
void UiNodeHandle::bindToNodes(const std::vector<GuiNode*>& nodes) {
  for (GuiNode* node : nodes)
    if (node != nullptr) nodes_.push_back(node);
  onBound();
}

// onBound does not run here, so a subclass that listens to its nodes has to register this one in
// onNodeAdded. `node` must not be null, since helpers such as show call through the entries
// unchecked.
void UiNodeHandle::addNode(GuiNode* node) {
  nodes_.push_back(node);
  onNodeAdded(node);
}

// ---- node helpers ----

void UiNodeHandle::show() {
  for (GuiNode* node : nodes_) node->show();
  onShown();
}

// With the shown bit untouched, a handle hidden this way can go on receiving touch moves and keys;
// hideWith with a label is what stops them.
void UiNodeHandle::hide() {
  for (GuiNode* node : nodes_) node->hide();
  onHidden();
}

void UiNodeHandle::setShown(bool shown) {
  if (shown) {
    show();
  } else {
    hide();
  }
}

void UiNodeHandle::showWith(const NmQID& transition) {
  if (transition.isEmpty()) {
    show();
    return;
  }
  for (GuiNode* node : nodes_) node->showWithLabel(transition);
  // The bit changes after this call, so inside onShown isShown() still gives the earlier state.
  // hideWith keeps the same order.
  onShown();
  flags_ |= kShown;
}

void UiNodeHandle::hideWith(const NmQID& transition) {
  if (transition.isEmpty()) {
    hide();
    return;
  }
  for (GuiNode* node : nodes_) node->hideWithLabel(transition);
  onHidden();
  flags_ &= uint8_t(~kShown);
}

void UiNodeHandle::setEnabled(bool enabled) {
  if (isEnabled() == enabled) return;
  // With both bits set flags_ is 3, and disabling gives 3 & 0xFD = 1: shown but not enabled. The
  // cast cuts the complement, computed as int, back to eight bits.
  flags_ = enabled ? flags_ | kEnabled : flags_ & uint8_t(~kEnabled);
  for (GuiNode* node : nodes_) node->setEnabled(enabled);
}

void UiNodeHandle::setAlpha(float alpha) {
  for (GuiNode* node : nodes_) node->setAlpha(alpha);
}

void UiNodeHandle::setColor(float r, float g, float b) {
  for (GuiNode* node : nodes_) node->setMulColor(r, g, b);
}

// One handle may mix node kinds: a node without an image part gives null and is passed over. The
// other helpers that query a part work the same way.
void UiNodeHandle::setImage(int64_t texture, int32_t width, int32_t height) {
  for (GuiNode* node : nodes_)
    if (mk::gui::IImageNode* image = node->queryImageNode()) image->setTextureSize(texture, width, height, width, height);
}

void UiNodeHandle::setImageRegion(int64_t texture, int32_t textureWidth, int32_t textureHeight, int32_t x, int32_t y,
                                  int32_t w, int32_t h) {
  setImage(texture, textureWidth, textureHeight);
  // The whole texture has been set by now and stays in place when a size is zero or negative; the
  // divisions below then never see a zero.
  if (textureWidth <= 0 || textureHeight <= 0) return;
  const float width = float(textureWidth);
  const float height = float(textureHeight);
  // Pixel edges become fractions of the texture: in a 256 x 128 texture, the region x 64, y 32, w
  // 128, h 64 runs from (0.25, 0.25) to (0.75, 0.75). Nothing is clamped, so a region past the
  // edge gives values above 1.
  for (GuiNode* node : nodes_)
    if (mk::gui::IImageNode* image = node->queryImageNode())
      image->setTextureUV(texture, float(x) / width, float(y) / height, float(x + w) / width, float(y + h) / height);
}

void UiNodeHandle::clearImage() {
  for (GuiNode* node : nodes_)
    if (mk::gui::IImageNode* image = node->queryImageNode()) image->clearTexture();
}

void UiNodeHandle::setImageFlag(bool on) {
  for (GuiNode* node : nodes_)
    if (mk::gui::IImageNode* image = node->queryImageNode()) image->setReservedFlag(on);
}

void UiNodeHandle::setListenerFlag(bool on) {
  for (GuiNode* node : nodes_)
    if (mk::gui::IGuiCollision* collision = node->queryCollision()) collision->setSeeThrough(on);
}

void UiNodeHandle::applyToNodes(const NmQID& label) {
  for (GuiNode* node : nodes_) node->playLabel(label);
}

void UiNodeHandle::setNumber(int32_t number) {
  for (GuiNode* node : nodes_)
    if (mk::gui::NumericalNode* numerical = node->asNumericalNode()) numerical->setInteger(number);
}

// Accepts null. A button that is no toggle also gives null, which keeps setCheckState away from
// ordinary buttons.
mk::gui::IButtonComponentNode* uiCheckPart(GuiNode* node) {
  mk::gui::IButtonComponentNode* button = node != nullptr ? node->queryButtonComponentNode() : nullptr;
  return button != nullptr && button->isToggle() ? button : nullptr;
}

// Toggles already in the wanted state are passed over, so they are not set again and raise no
// report from here.
void UiNodeHandle::setCheckState(bool checked) {
  for (GuiNode* node : nodes_)
    if (mk::gui::IButtonComponentNode* check = uiCheckPart(node); check != nullptr && check->isToggleDown() != checked)
      check->setToggleDown(checked, true);
}

void UiNodeHandle::showIn() { showWith(NmQID("in_start")); }
void UiNodeHandle::hideOut() { hideWith(NmQID("out_start")); }
void UiNodeHandle::showInShort() { showWith(NmQID("in_s")); }
void UiNodeHandle::hideOutShort() { hideWith(NmQID("out_s")); }

// Senders arrive as GuiNode or CollisionNode pointers, whose addresses may differ, so each node is
// compared in both forms. With nodes {A, B}, a press from B's collision gives 1; a node bound
// twice gives its first place. Null is refused first, because it would match a node whose
// asCollisionNode is null.
int32_t UiNodeHandle::findNodeIndex(const void* source) const {
  if (source == nullptr) return -1;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    GuiNode* node = nodes_[i];
    if (static_cast<const void*>(node) == source || static_cast<const void*>(node->asCollisionNode()) == source)
      return int32_t(i);
  }
  return -1;
}

GuiNode* UiNodeHandle::nodeAt(uint8_t index) const { return index < nodes_.size() ? nodes_[index] : nullptr; }

// ---- parents ----

void UiController::onAttach(GuiMenu* menu) {
  // Reaches the children listed at this moment; addPart does not call onAttach for one added
  // later.
  for (UiNodeHandle* child : children_) child->onAttach(menu);
}

void UiController::onDetach(GuiMenu* menu) {
  for (UiNodeHandle* child : children_) child->onDetach(menu);
}

// A child must not add or remove children of this controller from inside its update: the loop
// walks children_ directly, and changing the vector would invalidate it. The same holds for the
// input loops below.
void UiController::update(double seconds) {
  for (UiNodeHandle* child : children_) child->update(seconds);
}

// The children share one `handled` byte, and the loop does not stop when one claims the touch.
// Later children are still called and can read the byte.
void UiController::onTouchBegan(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  for (UiNodeHandle* child : children_) child->deliverTouchBegan(x, y, touchCount, handled);
}

void UiController::onTouchMoved(int32_t x, int32_t y, int32_t touchCount) {
  for (UiNodeHandle* child : children_) child->deliverTouchMoved(x, y, touchCount);
}

void UiController::onTouchEnded(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  for (UiNodeHandle* child : children_) child->deliverTouchEnded(x, y, touchCount, handled);
}

void UiController::onTouchCancelled(int32_t x, int32_t y, int32_t touchCount, uint8_t* handled) {
  for (UiNodeHandle* child : children_) child->deliverTouchCancelled(x, y, touchCount, handled);
}

void UiController::onKeyDown(int32_t key) {
  for (UiNodeHandle* child : children_) child->deliverKeyDown(key);
}

void UiController::onKeyUp(int32_t key) {
  for (UiNodeHandle* child : children_) child->deliverKeyUp(key);
}

void UiController::onMouseMove(int32_t x, int32_t y, int32_t a, int32_t b) {
  for (UiNodeHandle* child : children_) child->deliverMouseMove(x, y, a, b);
}

// Call it once this handle has its nodes, for example from onBound: the search starts at nodes(),
// so with none bound the child finds nothing. The child's own onBound runs before this returns.
void UiController::addPart(UiNodeHandle* child, const char* name) {
  if (child == nullptr) return;
  if (std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
  child->bindInNodes(nodes(), name);
}

void UiContainerController::addChild(UiNodeHandle* child) {
  if (child != nullptr && std::find(children_.begin(), children_.end(), child) == children_.end())
    children_.push_back(child);
}

// An owner has to call this before it destroys the child, or children_ keeps a dead pointer. The
// other children keep their order, which is the order of their updates and input.
void UiContainerController::removeChild(UiNodeHandle* child) {
  const auto found = std::find(children_.begin(), children_.end(), child);
  if (found != children_.end()) children_.erase(found);
}

// ---- adaptors ----

UiEventController::~UiEventController() {
  // The collisions were given a pointer to this object, which has to be withdrawn before the
  // object goes. The nodes are queried for it, so they must still exist at this point.
  for (GuiNode* node : nodes())
    if (mk::gui::IGuiCollision* collision = node->queryCollision()) collision->removeListener(this);
}

// A subclass that overrides this has to call it too, or register by itself, to hear its nodes.
void UiEventController::onBound() {
  for (GuiNode* node : nodes())
    if (mk::gui::IGuiCollision* collision = node->queryCollision()) collision->addListener(this);
}

void UiEventController::onPress(mk::gui::CollisionNode* node, int32_t x, int32_t y) {
  // The lambda runs before withRaisingNode returns, so the coordinates it captures by reference
  // are still alive. The other reports below rely on the same.
  withRaisingNode(node, [&](uint8_t i) { onNodePressed(i, x, y); });
}

void UiEventController::onClick(mk::gui::CollisionNode* node, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onNodeClicked(i, x, y); });
}

void UiEventController::onMoveInside(mk::gui::CollisionNode* node, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onNodeMoved(i, x, y); });
}

void UiEventController::onLeave(mk::gui::CollisionNode* node, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onNodeMovedOut(i, x, y); });
}

void UiEventController::onHoverEnter(mk::gui::CollisionNode* node, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onNodeHoverBegan(i, x, y); });
}

void UiEventController::onHoverLeave(mk::gui::CollisionNode* node, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onNodeHoverEnded(i, x, y); });
}

void UiEventController::onCancel(mk::gui::CollisionNode* node) { withRaisingNode(node, [&](uint8_t i) { onNodeCancelled(i); }); }

void UiEventController::onFlick(mk::gui::CollisionNode* node, int32_t direction) {
  withRaisingNode(node, [&](uint8_t i) { onNodeFlicked(i, direction); });
}

void UiEventController::onTouchEnd(mk::gui::CollisionNode* node) { withRaisingNode(node, [&](uint8_t i) { onNodeFinished(i); }); }

// Nodes that are not buttons are passed over, so frames and buttons may be bound under one name.
void UiNodeHandle::attachButtonBehavior(mk::gui::IGuiButtonBehavior* behavior, bool attach) const {
  for (GuiNode* node : nodes_) {
    mk::gui::IButtonComponentNode* button = node->queryButtonComponentNode();
    if (button == nullptr) continue;
    if (attach) {
      button->addBehavior(behavior);
    } else {
      button->removeBehavior(behavior);
    }
  }
}

// The buttons were given this object as a behaviour, so it is withdrawn while the nodes still
// exist.
UiButtonController::~UiButtonController() { attachButtonBehavior(this, false); }

void UiButtonController::onBound() { attachButtonBehavior(this, true); }

void UiButtonController::onButtonClicked(GuiNode* node, const NmQID* id, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onClicked(i, id, x, y); });
}

void UiButtonController::onButtonDown(GuiNode* node, const NmQID* id, int32_t x, int32_t y) {
  withRaisingNode(node, [&](uint8_t i) { onPressed(i, id, x, y); });
}

void UiButtonController::onButtonOver(GuiNode* node, int32_t x, int32_t y) { withRaisingNode(node, [&](uint8_t i) { onPointerOver(i, x, y); }); }

void UiButtonController::onButtonOut(GuiNode* node, int32_t x, int32_t y) { withRaisingNode(node, [&](uint8_t i) { onPointerOut(i, x, y); }); }

}  // namespace brisk::game
