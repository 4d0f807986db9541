// The attach constraint: its targets, the follow step of each late update, the "attachTo" property
// and the find-or-make operations the attach functions share.
#include "runtime/tov/src/tov_constraintpiece.h"

#include <cmath>

#include "runtime/tov/src/tov_instance.h"
#include "zu/amf/actorpiece.h"
#include "zu/pack/packwriter.h"

namespace tov {

using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;

namespace {

constexpr uint16_t kConstraintOrder = 1000;

// Each basis row (0 to 2) divided, all four components, by the length of its first three; a row of
// length 0 has no direction to keep and stays as it is.
void removeScale(zuMatrix& m) {
  for (int row = 0; row < 3; ++row) {
    const float length =
        std::sqrt(m.at(row, 0) * m.at(row, 0) + m.at(row, 1) * m.at(row, 1) + m.at(row, 2) * m.at(row, 2));
    if (length == 0.0f) continue;
    for (int col = 0; col < 4; ++col) m.at(row, col) /= length;
  }
}

// "attachTo": the target node's absolute path, or the empty text.
zuPackVar attachToGetter(zuMatter* o, const zu::sg::zuPropertyDescriptor*) {
  zuConstraintPiece* c = zuMatter::cast<zuConstraintPiece>(o);
  if (!c) return zuPackVar();
  const zuInternedString path = c->targetNode() ? c->targetNode()->path() : zuInternedString();
  return zuPackVar::fromWriter([&path](zuPackWriter& w) { w.writeString(path.str()); });
}

// The text is looked up from the top of the owner's tree; a path that names no node leaves the piece
// without a target. Without an owner there is no tree to look in, and the write changes nothing.
void attachToSetter(zuMatter* o, const zu::sg::zuPropertyDescriptor*, const zuPackVar& value) {
  zuConstraintPiece* c = zuMatter::cast<zuConstraintPiece>(o);
  if (!c || !c->owner()) return;
  c->attachToNode(c->owner()->top()->getNodeByPath(value.toString("")), zuMatrix::identity());
}

}  // namespace

zuConstraintPiece::zuConstraintPiece() {
  ensurePropertyTable<zuConstraintPiece>();
  setName(zuInternedString("constraint"));
  setExecutionOrder(kConstraintOrder);
  setOnLateUpdate(VoidHook(this, &zuConstraintPiece::follow));
  setOnDestroy(VoidHook(this, &zuConstraintPiece::reset));
}

zuConstraintPiece::~zuConstraintPiece() = default;

void zuConstraintPiece::reset() {
  offset_ = zuMatrix::identity();
  targetNode_ = nullptr;
  targetActor_ = nullptr;
  element_ = zuInternedString();
  keepScale_ = true;
}

void zuConstraintPiece::attachToElement(zu::amf::zuActorPiece* actor, const char* element, bool keepScale) {
  reset();
  targetActor_ = actor;
  if (element && element[0]) element_ = zuInternedString(element);
  keepScale_ = keepScale;
}

void zuConstraintPiece::attachToNode(zuNode* node, const zuMatrix& offset) {
  reset();
  targetNode_ = node;
  offset_ = offset;
}

void zuConstraintPiece::follow() {
  zuNode* owner = this->owner();
  if (!owner) return;
  zuMatrix source;
  if (targetNode_) {
    if (!targetNode_->parent()) {
      reset();
      return;
    }
    source = tovNodeWorldMatrix(targetNode_.get());
  } else if (targetActor_ && element_) {
    source = targetActor_->getElementIDMatrix(element_.str());
  } else {
    reset();
    return;
  }
  if (!keepScale_) removeScale(source);
  const zuMatrix world = zu::sg::zuMatrixMultiply(offset_, source);
  if (zu::amf::zuActorPiece* actor = owner->getPiece<zu::amf::zuActorPiece>()) {
    actor->setWorldMatrix(world);
  } else if (zu::sg::zuTransformPiece* transform = owner->getPiece<zu::sg::zuTransformPiece>()) {
    transform->setWorldMatrix(world);
  }
}

void zuConstraintPiece::registerProperties(zu::sg::zuPropertyTable* table) {
  zu::sg::zuPropertyDescriptor d("attachTo", zu::sg::zuPropertyType::STRING, attachToGetter, attachToSetter);
  d.label = zuInternedString("アタッチ先");
  d.flags = zu::sg::zuPropertyFlags::CALLABLE | zu::sg::zuPropertyFlags::HIDDEN;
  table->add(d);
}

zuConstraintPiece* zuConstraintPiece::find(zuNode* node) { return node ? node->getPiece<zuConstraintPiece>() : nullptr; }

zuConstraintPiece* zuConstraintPiece::findOrCreate(zuNode* node) {
  if (!node) return nullptr;
  if (zuConstraintPiece* found = find(node)) return found;
  zuGrab<zuConstraintPiece> piece(new zuConstraintPiece);
  piece->setOwner(node);
  return piece.get();
}

void zuConstraintPiece::remove(zuNode* node) {
  if (zuConstraintPiece* found = find(node)) found->setOwner(nullptr);
}

tovStatus tovConstraintAttachToNode(zuNode* follower, const void* target, const zuMatrix& offset) {
  if (!follower || !target) return tovERROR_INVALID_ARGS;
  zuGrab<zuMatter> live = zuMatter::resolveLive(reinterpret_cast<uint64_t>(target));
  zuNode* node = zuMatter::cast<zuNode>(live.get());
  if (!node) return tovERROR_INVALID_DATA;
  zuConstraintPiece::findOrCreate(follower)->attachToNode(node, offset);
  return tovSUCCESS;
}

tovStatus tovConstraintAttachToElement(zuNode* follower, const void* actor, const char* element, bool keepScale) {
  if (!follower || !actor) return tovERROR_INVALID_ARGS;
  zuGrab<zuMatter> live = zuMatter::resolveLive(reinterpret_cast<uint64_t>(actor));
  zu::amf::zuActorPiece* target = zuMatter::cast<zu::amf::zuActorPiece>(live.get());
  if (!target) return tovERROR_INVALID_DATA;
  zuConstraintPiece::findOrCreate(follower)->attachToElement(target, element, keepScale);
  return tovSUCCESS;
}

}  // namespace tov
