#include "zu/amf/collisionpiece.h"

#include <cmath>
#include <cstring>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/configmanager.h"
#include "zu/foundation/log.h"
#include "zu/gfw/modelunit.h"
#include "zu/phy/world.h"
#include "zu/sg/traverser.h"

namespace zu::amf {

using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuTransformPiece;

namespace {

// The collision piece that owns a physics object; null when the object has none (or another owner).
zuCollisionPiece* pieceOf(const zuPhyObject* object) {
  return object ? dynamic_cast<zuCollisionPiece*>(object->listener()) : nullptr;
}

// The record with the piece as the object's owner, so that the object never exists with another one.
// Kinds the world does not build are left as they are (the world answers null).
zuGrab<zuPhyObject> createOwnedObject(const zuPhyCreateObjectArgs& args, zuPhyObjectListener* owner) {
  switch (args.getKind()) {
    case 1: {
      zuPhyCreateObjectArgs record;
      record = args;
      record.listener = owner;
      return zuPhyCreateObject(record);
    }
    case 2: {
      zuPhyCreateRigidBodyArgs record;
      static_cast<zuPhyCreateObjectArgs&>(record) = args;
      record.listener = owner;
      return zuPhyCreateObject(record);
    }
    default:
      return zuPhyCreateObject(args);
  }
}

// A shape's placement on its joint: rows R = Rx x Ry x Rz of its rotation (radians), then the offset
// turned by R.
zuMatrix shapeMatrix(const float rotate[3], const float offset[3]) {
  const double cx = std::cos(rotate[0]), sx = std::sin(rotate[0]);
  const double cy = std::cos(rotate[1]), sy = std::sin(rotate[1]);
  const double cz = std::cos(rotate[2]), sz = std::sin(rotate[2]);
  const double rx[3][3] = {{1, 0, 0}, {0, cx, sx}, {0, -sx, cx}};
  const double ry[3][3] = {{cy, 0, -sy}, {0, 1, 0}, {sy, 0, cy}};
  const double rz[3][3] = {{cz, sz, 0}, {-sz, cz, 0}, {0, 0, 1}};
  double xy[3][3], r[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) xy[i][j] = rx[i][0] * ry[0][j] + rx[i][1] * ry[1][j] + rx[i][2] * ry[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = xy[i][0] * rz[0][j] + xy[i][1] * rz[1][j] + xy[i][2] * rz[2][j];
  zuMatrix m = zuMatrix::identity();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.at(i, j) = float(r[i][j]);
  for (int j = 0; j < 3; ++j)
    m.at(3, j) = float(double(offset[0]) * r[0][j] + double(offset[1]) * r[1][j] + double(offset[2]) * r[2][j]);
  return m;
}

// Exact text; a null or empty name is the piece without a name.
bool namedAs(const zuCollisionPiece* piece, const char* name) {
  const zuInternedString& own = piece->name();
  if (!name || !*name) return own.length() == 0;
  return own.length() != 0 && std::strcmp(own.str(), name) == 0;
}

std::vector<zuGrab<zuCollisionPiece>> collisionsBelow(zuNode* node, const char* const* name) {
  std::vector<zuGrab<zuCollisionPiece>> found;
  zu::sg::zuTraverser walk(node);
  while (zuCollisionPiece* c = walk.nextPiece<zuCollisionPiece>())
    if (!name || namedAs(c, *name)) found.emplace_back(c);
  return found;
}

}  // namespace

zuCollisionPiece::zuCollisionPiece() { setName(zuInternedString("collision")); }

// The last release runs destroy first (the object is let go there); what is still held here goes
// without a word to the world.
zuCollisionPiece::~zuCollisionPiece() = default;

zuGrab<zuCollisionPiece> zuCollisionPiece::create() { return zuGrab<zuCollisionPiece>(new zuCollisionPiece()); }

zuGrab<zuNode> zuCollisionPiece::createCollisionNode(const zuPhyCreateObjectArgs& args, zuNode* node) {
  zuGrab<zuNode> result(node);
  if (!result) result = zuTransformPiece::createTransformNode();
  const int32_t kind = args.getKind();
  if (!zuPhyCurrentWorld() || (kind != 1 && kind != 2)) return result;
  zuGrab<zuCollisionPiece> piece;
#ifndef TOV_RODUVA
  if (kind == 2) piece = zuRigidBodyPiece::create();
#endif
  if (!piece) piece = create();
  // On its node before its object exists: the world may look for the target at once (from the
  // render thread, while a loader thread makes the node).
  piece->setOwner(result.get(), false);
  piece->object_ = createOwnedObject(args, piece.get());
  if (!piece->object_) piece->setOwner(nullptr);
  return result;
}

zuCollisionPiece* zuCollisionPiece::createFromDefinition(zuNode* node, const zu::gfw::zuModelCollision& definition,
                                                         float scale) {
  if (!node || !zuPhyCurrentWorld()) return nullptr;
  zuPhyCreateObjectArgs args;
  args.group = 0;
  args.mask = 0;
  createCollisionNode(args, node);
  // The new piece is the node's first.
  zuCollisionPiece* piece = node->getPiece<zuCollisionPiece>();
  if (!piece || !piece->object_) return nullptr;
  piece->setName(zuInternedString(definition.name.c_str()));
  for (const zu::gfw::zuModelCollisionShape& s : definition.shapes) {
    zuPhyCreateShapeArgs shape;
    shape.kind = s.kind;
    shape.size = zuVector{s.size[0] * scale, s.size[1] * scale, s.size[2] * scale, 1.0f};
    shape.localTransform = shapeMatrix(s.rotate, s.offset);
    piece->addShape(shape);
  }
  piece->setGroup(int32_t(definition.group));
  piece->setMask(int32_t(definition.mask));
  if (!definition.target.empty()) piece->setTargetLabel(definition.target);
  piece->setActive(definition.enable);
  if (definition.extraData.isok()) {
    // The definition's own block when the value is its root; else a block of its own.
    zuMemoryBuffer* block = definition.extraData.buffer();
    if (block && zuPackVar::fromBuffer(block).cursor() == definition.extraData.cursor()) {
      piece->setExtraData(block);
    } else {
      piece->setExtraData(definition.extraData.copyToMemory().buffer());
    }
  }
  return piece;
}

int32_t zuCollisionPiece::getCollisionGroupBitset(const char* name) {
  if (name && *name) {
    const zuPackVar table = zuConfigManager::get(zuKey("collisionGroup"));
    if (table.isDict()) {
      const zuPackVar entry = table.find(zuKey(name));
      const int64_t index = entry.isDict() ? entry.find(zuKey("groupIndex")).toInt(-1) : -1;
      if (index >= 0 && index <= 31) return int32_t(uint32_t(1) << index);
    }
  }
  zuLogWarn("<Collision>不明なグループ値(%s)が指定されています", name ? name : "");
  return 0;
}

void zuCollisionPiece::destroy() {
  target_.reset();
  targetKind_ = TargetKind::NONE;
  if (object_) {
    zuPhyReleaseObject(object_.get());
    object_.reset();
  }
  callbacks_.clear();
  pendingRemovals_.clear();
  extraData_.reset();
  zuPiece::destroy();
}

// ---- the target ----

zuPiece* zuCollisionPiece::target() {
  if (target_ && target_->owner() && target_->owner() == owner()) return target_.get();
  target_.reset();
  targetKind_ = TargetKind::NONE;
  zuNode* node = owner();
  if (!node) return nullptr;
  if (zuJointPiece* joint = node->getPiece<zuJointPiece>()) {
    target_ = joint;
    targetKind_ = TargetKind::JOINT;
  } else if (zuTransformPiece* transform = node->getPiece<zuTransformPiece>()) {
    target_ = transform;
    targetKind_ = TargetKind::TRANSFORM;
  }
  return target_.get();
}

zuJointPiece* zuCollisionPiece::getJoint() {
  zuPiece* t = target();
  return targetKind_ == TargetKind::JOINT ? static_cast<zuJointPiece*>(t) : nullptr;
}

zuMatrix zuCollisionPiece::worldMatrix() {
  zuPiece* t = target();
  switch (targetKind_) {
    case TargetKind::JOINT:
      return static_cast<zuJointPiece*>(t)->worldMatrix();
    case TargetKind::TRANSFORM:
      return static_cast<zuTransformPiece*>(t)->worldMatrix();
    case TargetKind::NONE:
      break;
  }
  return zuMatrix::identity();
}

void zuCollisionPiece::setWorldMatrix(const zuMatrix& world) {
  zuPiece* t = target();
  if (targetKind_ == TargetKind::JOINT) {
    static_cast<zuJointPiece*>(t)->setWorldMatrix(world);
  } else if (targetKind_ == TargetKind::TRANSFORM) {
    static_cast<zuTransformPiece*>(t)->setWorldMatrix(world);
  }
}

void zuCollisionPiece::resolveTarget() { target(); }

// ---- callbacks and contacts ----

void zuCollisionPiece::addCallback(const void* key, Callback callback) {
  callbacks_.push_back(std::make_shared<const Entry>(Entry{key, std::move(callback)}));
}

void zuCollisionPiece::removeCallback(const void* key) {
  if (dispatching_) {
    pendingRemovals_.push_back(key);
  } else {
    removeNow_(key);
  }
}

void zuCollisionPiece::removeNow_(const void* key) {
  std::erase_if(callbacks_, [key](const std::shared_ptr<const Entry>& e) { return e->key == key; });
}

void zuCollisionPiece::onContactBegin(const zuPhyContactInfo& info) { dispatch_(1, info); }
void zuCollisionPiece::onContactStay(const zuPhyContactInfo& info) { dispatch_(2, info); }
void zuCollisionPiece::onContactEnd(const zuPhyContactInfo& info) { dispatch_(3, info); }

void zuCollisionPiece::dispatch_(uint16_t kind, const zuPhyContactInfo& info) {
  if (callbacks_.empty()) return;
  // Both pieces stay alive for the whole report, whatever the callbacks destroy; the walk goes over a
  // copy of the list, and stops once this piece has let its object go (its node was destroyed).
  zuGrab<zuCollisionPiece> self(this);
  zuGrab<zuCollisionPiece> other(pieceOf(info.other));
  tov::tovContactResult result;
  result.kind = kind;
  result.thisCollision = this;
  result.otherCollision = other.get();
  result.pointOnThis = info.pointOnSelf;
  result.pointOnOther = info.pointOnOther;
  // The copy lives in storage the piece keeps; a report made from inside another one (none is, as
  // the world's reports do not nest) gets a copy of its own.
  std::vector<std::shared_ptr<const Entry>> nested;
  std::vector<std::shared_ptr<const Entry>>& entries = dispatching_ ? nested : walk_;
  entries.assign(callbacks_.begin(), callbacks_.end());
  ++dispatching_;
  const zuPhyObjectListener* owner = this;
  for (const std::shared_ptr<const Entry>& entry : entries) {
    if (!info.self || info.self->listener() != owner) break;
    entry->callback(result);
  }
  entries.clear();
  if (--dispatching_ == 0 && !pendingRemovals_.empty()) {
    const std::vector<const void*> keys = std::move(pendingRemovals_);
    pendingRemovals_.clear();
    for (const void* key : keys) removeNow_(key);
  }
}

// ---- the physics object ----

zuAABB zuCollisionPiece::aabb() const { return object_ ? object_->aabb() : zuAABB::empty(); }
zuPhyShape* zuCollisionPiece::getShape() const { return object_ ? object_->getShape() : nullptr; }
int32_t zuCollisionPiece::getGroup() const { return object_ ? object_->getGroup() : 0; }
int32_t zuCollisionPiece::getMask() const { return object_ ? object_->getMask() : 0; }
void zuCollisionPiece::setGroup(int32_t group) {
  if (object_) object_->setGroup(group);
}
void zuCollisionPiece::setMask(int32_t mask) {
  if (object_) object_->setMask(mask);
}
bool zuCollisionPiece::isActive() const { return object_ && (object_->flags() & zuPhyObject::ACTIVE); }
void zuCollisionPiece::setActive(bool active) {
  if (object_) object_->setActive(active);
}
void* zuCollisionPiece::getUserData() const { return object_ ? object_->getUserData() : nullptr; }
void zuCollisionPiece::setUserData(void* data) {
  if (object_) object_->setUserData(data);
}
zuGrab<zuPhyShape> zuCollisionPiece::addShape(const zuPhyCreateShapeArgs& args) {
  return object_ ? object_->createShape(args) : nullptr;
}
zuGrab<zuPhyShape> zuCollisionPiece::addModelShape(const tovCreateModelShapeArgs& args) {
  return object_ ? object_->createModelShape(args) : nullptr;
}

// ---- extra data ----

void zuCollisionPiece::setExtraData(zuMemoryBuffer* block) {
  if (block == extraData_.get()) return;
  extraData_ = zuMemoryBuffer::Handle(block);
}

zuPackVar zuCollisionPiece::extraData() const {
  return extraData_ ? zuPackVar::fromBuffer(extraData_.get()) : zuPackVar();
}

// ---- the actor's collisions ----

zuCollisionPiece* zuActorPiece::getCollision(const char* name) const {
  if (!owner()) return nullptr;
  zu::sg::zuTraverser walk(owner());
  while (zuCollisionPiece* c = walk.nextPiece<zuCollisionPiece>())
    if (namedAs(c, name)) return c;
  return nullptr;
}

void zuActorPiece::eachCollision(const std::function<void(zuCollisionPiece*)>& callback) const {
  if (!owner()) return;
  for (const zuGrab<zuCollisionPiece>& c : collisionsBelow(owner(), nullptr))
    if (c->owner()) callback(c.get());
}

void zuActorPiece::eachCollision(const char* name, const std::function<void(zuCollisionPiece*)>& callback) const {
  if (!owner()) return;
  for (const zuGrab<zuCollisionPiece>& c : collisionsBelow(owner(), &name))
    if (c->owner()) callback(c.get());
}

// ---- rigid bodies ----

#ifndef TOV_RODUVA
zuGrab<zuRigidBodyPiece> zuRigidBodyPiece::create() { return zuGrab<zuRigidBodyPiece>(new zuRigidBodyPiece()); }

void zuRigidBodyPiece::applyForce(const zuVector3& force, const zuVector3& relativePosition) {
  if (zuPhyObject* body = object()) body->applyForce(force, relativePosition);
}
void zuRigidBodyPiece::applyCentralForce(const zuVector3& force) {
  if (zuPhyObject* body = object()) body->applyCentralForce(force);
}
void zuRigidBodyPiece::clearForce() {
  if (zuPhyObject* body = object()) body->clearForce();
}
#endif

}  // namespace zu::amf
