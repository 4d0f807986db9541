/*
 * Keeps the registered collision nodes and works out which of them a touch or the back key
 * reaches. Both paths gather the nodes hit at a point and let raise() lift a threshold to the
 * highest priority that blocks; nodes below the threshold are out of reach. dispatchTouches()
 * delivers to the rest, while pressBackButton() checks that the back button is among them before
 * it taps. Nodes are held as plain pointers, so one that goes away has to be taken out with
 * removeNode().
 */
#include "gui/input/guicollisionmanager.h"

#include <algorithm>
#include <cstring>

#include "gui/core/guimanager.h"
#include "gui/input/guifocusmanager.h"
#include "gui/input/guitouchmanager.h"
#include "gui/widgets/buttoncomponentnode.h"
#include "gui/widgets/collisionnode.h"

namespace mk::gui {

namespace {

// Counted from 0 with the end included, so up to 33 nodes are looked at: the receiver and 32
// ancestors.
constexpr int32_t kHitIdLevels = 32;

bool isBuiltinName(const CollisionNode* node) { return std::strncmp(node->getName()->text, "ravov", 5) == 0; }

}  // namespace

GuiCollisionManager::GuiCollisionManager(GuiManager* manager, GuiTouchManager* touches)
    : manager_(manager), touches_(touches) {
  nodes_.reserve(64);
  hits_.reserve(64);
  backHits_.reserve(16);
}

GuiCollisionManager::~GuiCollisionManager() {
  for (CollisionNode* node : nodes_) node->forgetManager();
}

void GuiCollisionManager::addNode(CollisionNode* node) {
  if (node == nullptr || isRegistered(node)) return;
  nodes_.push_back(node);
  if (GuiFocusManager* focus = manager_ != nullptr ? manager_->getFocusManager() : nullptr) focus->registerCandidate(node);
}

void GuiCollisionManager::removeNode(CollisionNode* node) {
  if (node == nullptr) return;
  // The node can still stand in the hit lists of the last pass, and a pointer left there would
  // dangle.
  std::erase(nodes_, node);
  std::erase(hits_, node);
  std::erase(backHits_, node);
  if (captured_ == node) captured_ = nullptr;
  if (exclusive_ == node) exclusive_ = nullptr;
  if (GuiFocusManager* focus = manager_ != nullptr ? manager_->getFocusManager() : nullptr)
    focus->unregisterCandidate(node);
}

bool GuiCollisionManager::isRegistered(const CollisionNode* node) const {
  return std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
}

void GuiCollisionManager::clearNodes() {
  GuiFocusManager* focus = manager_ != nullptr ? manager_->getFocusManager() : nullptr;
  for (CollisionNode* node : nodes_) {
    node->forgetManager();
    if (focus != nullptr) focus->unregisterCandidate(node);
  }
  nodes_.clear();
  hits_.clear();
  backHits_.clear();
  captured_ = nullptr;
  if (exclusive_ != nullptr) exclusive_->clearExclusiveMark();
  exclusive_ = nullptr;
}

void GuiCollisionManager::capture(CollisionNode* node) {
  captured_ = node;
  for (CollisionNode* other : nodes_) {
    if (other == node || (other->collisionFlags() & CollisionNode::kCaptureImmune) != 0) continue;
    if (other->hasTouch()) {
      other->cancel();
      other->resetState();
    }
    other->setDisableMask(uint16_t(other->ownDisableMask() | CollisionNode::kCapturedAway));
  }
}

void GuiCollisionManager::releaseCapture() {
  captured_ = nullptr;
  for (CollisionNode* node : nodes_)
    node->setDisableMask(uint16_t(node->ownDisableMask() & ~CollisionNode::kCapturedAway));
}

void GuiCollisionManager::clearExclusive() {
  if (exclusive_ != nullptr) exclusive_->clearExclusiveMark();
  exclusive_ = nullptr;
}

void GuiCollisionManager::raise(const CollisionNode* node, bool exclusiveMode, int64_t& threshold) const {
  // A see-through node does not block what lies below it, unless exclusive mode is on and it is an
  // exclusive node without the built-in name prefix. With an opaque node at 5, a see-through one
  // at 9 and an opaque one at 3 the threshold ends at 5: the first two get the touch, the third
  // does not.
  if (node->isSeeThrough() && !(exclusiveMode && node->isExclusive() && !isBuiltinName(node))) return;
  threshold = std::max(threshold, node->stackingPriority());
}

void GuiCollisionManager::dispatchTouches() {
  if (touches_ == nullptr) return;
  const bool allow = manager_ != nullptr && manager_->isMultiTouchAllowed() != 0;
  const bool exclusiveMode = exclusive_ != nullptr;
  int64_t threshold = 0;
  CollisionNode* lastReceiver = nullptr;
  hits_.clear();
  for (GuiTouch* touch : touches_->activeTouches()) {
    // With multi-touch allowed a touch starts with its own hits and threshold; otherwise both
    // carry over from the touches before it.
    if (allow) {
      hits_.clear();
      threshold = 0;
    }
    for (CollisionNode* node : nodes_) {
      if (!node->hitTest(touch->x, touch->y, exclusiveMode)) continue;
      hits_.push_back(node);
      raise(node, exclusiveMode, threshold);
    }
    const int32_t deliveryMode = captured_ != nullptr ? 0 : mode;
    for (CollisionNode* node : hits_) {
      if (node->stackingPriority() < threshold) continue;
      node->receiveTouch(touch, deliveryMode);
      lastReceiver = node;
    }
  }
  if (idRecording == 0) return;
  // Reset first, so that a pass that reaches no widget does not keep the id of an earlier one.
  pressedId = nutmeg::NmQID();
  if (lastReceiver == nullptr) return;
  GuiNode* node = lastReceiver;
  for (int32_t level = 0; node != nullptr && level <= kHitIdLevels; ++level, node = node->getParent()) {
    if (node->queryWidgetNode() != nullptr) {
      pressedId = *node->getTag();
      return;
    }
  }
}

int32_t GuiCollisionManager::pressBackButton() {
  const bool exclusiveMode = exclusive_ != nullptr;
  CollisionNode* back = nullptr;
  for (CollisionNode* node : nodes_) {
    if (!node->isBackKey() || !node->isEnabledFor(exclusiveMode)) continue;
    // On equal priority the node registered later wins.
    if (back == nullptr || node->stackingPriority() >= back->stackingPriority()) back = node;
  }
  if (back == nullptr) return 0;
  const std::array<float, 4>& bounds = *back->getBounds();
  const int32_t x = int32_t((bounds[0] + bounds[2]) * 0.5f), y = int32_t((bounds[1] + bounds[3]) * 0.5f);
  int64_t threshold = 0;
  backHits_.clear();
  for (CollisionNode* node : nodes_) {
    // A node below the button cannot cover it and is left out.
    if (node->stackingPriority() < back->stackingPriority() || !node->hitTest(x, y, exclusiveMode)) continue;
    backHits_.push_back(node);
    raise(node, exclusiveMode, threshold);
  }
  // An opaque node above the button has raised the threshold past the button's own priority, which
  // makes this fail.
  const bool reached = std::any_of(backHits_.begin(), backHits_.end(), [&](const CollisionNode* node) {
    return node == back && node->stackingPriority() >= threshold;
  });
  if (!reached) return 0;
  // Read before the tap, whose listeners may close the menu and with it the node.
  GuiNode* parent = back->getParent();
  ButtonComponentNode* button = parent != nullptr ? parent->asButtonComponentNode() : nullptr;
  const int32_t result = button != nullptr && !button->behaviors().empty() ? 2 : 1;
  back->tap(x, y);
  return result;
}

}  // namespace mk::gui
