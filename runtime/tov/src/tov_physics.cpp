// The host's physics classes over the engine's collision pieces and physics world: the host records
// turned into the world's, hits and contacts turned back into the host's. The TOV_RODUVA build names
// the rigid body tov::Rigidbody over the same creation, and has no forces, no all-hit sweep and no
// free-standing or counted shapes.
#include "runtime/tov/src/tov_physics.h"

#include <cstring>
#include <iterator>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_packcursor.h"
#include "zu/amf/collisionpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/phy/world.h"
#include "zu/sg/node.h"

using zu::amf::zuCollisionPiece;
using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;

namespace tov {

namespace {

#if defined(TOV_RODUVA)
using HostRigidBody = Rigidbody;
#else
using HostRigidBody = RigidBody;
#endif

// physicsEngineMatrix and physicsHostMatrix copy raw bytes between the two matrix types, so a
// difference in size has to stop the build here. Only the size is checked; the element order must
// agree as well, because nothing is transposed.
static_assert(sizeof(Matrix) == sizeof(zuMatrix));

// A host handle is the address of the piece's zuMatter base, not of the piece itself. The
// static_cast from zuMatter therefore makes any base offset adjustment, which a direct
// reinterpret_cast to zuCollisionPiece would miss. The type is not checked, so the handle must
// name a collision piece. The const is dropped so that const and non-const methods can share this
// helper.
zuCollisionPiece* collisionPieceOf(const Collision* c) {
  return static_cast<zuCollisionPiece*>(reinterpret_cast<zuMatter*>(const_cast<Collision*>(c)));
}
// Goes to the zuMatter base first, so the host gets the same address that collisionPieceOf and
// sweptShape turn back into a piece. Null stays null.
Collision* hostCollision(zuCollisionPiece* c) { return reinterpret_cast<Collision*>(static_cast<zuMatter*>(c)); }
// Nodes take the same two steps through zuMatter as collisions do.
zuNode* physicsNodeOf(Node* n) { return static_cast<zuNode*>(reinterpret_cast<zuMatter*>(n)); }
Node* physicsHostNode(zuNode* n) { return reinterpret_cast<Node*>(static_cast<zuMatter*>(n)); }
// Shapes need no step through zuMatter: the handle is the address of the zuPhyShape itself, and
// null stays null in both directions.
zuPhyShape* shapeOf(CollisionShape* s) { return reinterpret_cast<zuPhyShape*>(s); }
CollisionShape* hostShape(zuPhyShape* s) { return reinterpret_cast<CollisionShape*>(s); }

zuMatrix physicsEngineMatrix(const Matrix& m) {
  zuMatrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}
Matrix physicsHostMatrix(const zuMatrix& m) {
  Matrix out;
  std::memcpy(out.m, m.m, sizeof out.m);
  return out;
}

// The host's shape codes as the world's shape kinds.
constexpr int32_t kEngineShapeTypes[] = {zuPHY_SHAPE_NONE, zuPHY_SHAPE_SPHERE, zuPHY_SHAPE_BOX, zuPHY_SHAPE_CAPSULE,
                                         zuPHY_SHAPE_CYLINDER};

// The world's contact kinds as the host's (the same codes).
constexpr uint16_t kHostContactKinds[] = {0, 1, 2, 3};

// The collision piece that owns a physics object; null when it has none.
zuCollisionPiece* ownerOf(const zuPhyObject* object) {
  // The dynamic_cast also gives null when the listener is of some other class, so callers must
  // expect null even for an object that exists.
  return object ? dynamic_cast<zuCollisionPiece*>(object->listener()) : nullptr;
}

// The collision and the user data are filled separately. An object without an owning collision
// piece still reports its user data, with a null collision; a hit without an object leaves both
// null.
tovRaycastResult hostHit(const zuPhyHitResult& hit) {
  tovRaycastResult out{hit.point, hit.normal, nullptr, nullptr};
  if (hit.object) {
    zuCollisionPiece* owner = ownerOf(hit.object);
    out.collision = owner ? hostCollision(owner) : nullptr;
    out.userData = hit.object->getUserData();
  }
  return out;
}

// An empty host callback becomes an empty engine callback, not a wrapper that would call an empty
// function on the first hit. The wrapper captures the callback by value, so it does not depend on
// the caller's reference.
zuPhyHitCallback engineHitCallback(const tovRaycastCallback& callback) {
  if (!callback) return {};
  return [callback](const zuPhyHitResult& hit) { callback(hostHit(hit)); };
}

// The shape a sweep moves, held for the sweep: the record's, else its collision's. A collision is
// taken only at the address of a live collision piece; any other address is refused with a warning
// (no shape).
zuGrab<zuPhyShape> sweptShape(const tovConvexSweepTestParam& param) {
  // The record's own shape wins: when it is set, the collision is not looked at, not even to warn
  // about it.
  if (param.shape) return shapeOf(param.shape);
  if (!param.collision) return nullptr;
  // The reference in live keeps the matter in place through the cast and the getShape call below.
  // The returned holder is built before live is dropped.
  const zuGrab<zuMatter> live = zuMatter::resolveLive(uint64_t(reinterpret_cast<uintptr_t>(param.collision)));
  zuCollisionPiece* piece = live ? zuMatter::cast<zuCollisionPiece>(live.get()) : nullptr;
  if (!piece) {
    zuLogWarn("<tov::Phy::convexSweepTest> refused a collision at an address that is no live collision piece");
    return nullptr;
  }
  return piece->getShape();
}

// The shape is passed beside the record because sweptShape may have taken it from the collision,
// in which case param.shape is null.
zuPhySweepParam engineSweep(const tovConvexSweepTestParam& param, zuPhyShape* shape) {
  zuPhySweepParam out;
  out.shape = shape;
  out.from = param.from;
  out.to = param.to;
  out.group = param.group;
  out.mask = param.mask;
  return out;
}

// Puts the piece the world made on its node and the node in the scene, and answers the piece.
// Without a world (or for a node that could not take one) there is no piece.
template <class PieceType>
PieceType* placeCollision(Instance* instance, const zuPhyCreateObjectArgs& record, Node* node) {
  // Declared outside the locked block so that the reference outlasts the frame lock. The lock
  // covers the creation only, not the placement in the scene that follows.
  zuGrab<zuNode> made;
  {
    // The lock is taken on the live instance rather than on the instance argument, which may be
    // null.
    tovFrameLockGuard frame(tovLiveInstance());
    made = zuCollisionPiece::createCollisionNode(record, node ? physicsNodeOf(node) : nullptr);
  }
  // A node passed in must be the very node that comes back; the piece is added to it and no second
  // node is made.
  if (node) zuASSERT(made.get() == physicsNodeOf(node));
  PieceType* piece = made ? made->getPiece<PieceType>() : nullptr;
  if (!piece) return nullptr;
  // A node that already has a parent stays where it is. A node without one goes under the scene
  // root when there is an instance. Without an instance, a node the caller passed in is left
  // unplaced, since the caller already has it.
  if (!made->parent()) {
    if (instance) {
      instance->addNodeToSceneRoot(physicsHostNode(made.get()));
    } else if (!node) {
      // No holder at all: the caller receives the new node's one reference.
      made.detach();
    }
  }
  return piece;
}

}  // namespace

}  // namespace tov

zuPhyCreateShapeArgs tovEngineShapeArgs(const tovCreateShapeArgs& args) {
  zuPhyCreateShapeArgs out;
  // The table has five entries, so code 2 gives a box and code 4 a cylinder, while code 5 fails
  // the test and leaves out.kind at its default. Size and placement are still copied then.
  if (args.type < std::size(tov::kEngineShapeTypes)) {
    out.kind = tov::kEngineShapeTypes[args.type];
  } else {
    zuLogWarn("<tov::CollisionShape> unknown shape type %u", unsigned(args.type));
  }
  out.size = args.size;
  out.localTransform = tov::physicsEngineMatrix(args.placement);
  return out;
}

// Each field is copied by name, so the two records may order their fields differently. No host
// value feeds gravityScale.
zuPhyCreateRigidBodyArgs tovEngineRigidBodyArgs(const tovHostRigidBodyArgs& args) {
  zuPhyCreateRigidBodyArgs out;
  out.group = args.group;
  out.mask = args.mask;
  out.userData = args.userData;
  out.angularFactor = {args.angularFactor[0], args.angularFactor[1], args.angularFactor[2]};
  out.mass = args.mass;
  out.friction = args.friction;
  out.rollingFriction = args.rollingFriction;
  out.linearDamping = args.linearDamping;
  out.angularDamping = args.angularDamping;
  out.restitution = args.restitution;
  // The host's flag is a number; every nonzero value means kinematic.
  out.kinematic = args.kinematic != 0;
  out.gravityScale = 1.0f;
  return out;
}

namespace tov {

// ---- shapes ----

#ifndef TOV_RODUVA
void CollisionShape::grab() { shapeOf(this)->grab(); }
void CollisionShape::release() { shapeOf(this)->release(); }
void CollisionShape::setLocalScale(const zuVector& scale) { shapeOf(this)->setLocalScale(scale); }
#endif
// The handle is never a real CollisionShape object: these methods only reinterpret this as the
// zuPhyShape behind it, so they must not touch members of their own.
int32_t CollisionShape::getShapeType() { return shapeOf(this)->getShapeType(); }

// ---- collisions ----

Collision* Collision::create(Instance* instance, const tovCreateCollisionArgs* args, Node* node) {
  if (!args) return nullptr;
  zuPhyCreateObjectArgs record;
  record.group = args->group;
  record.mask = args->mask;
  record.userData = args->userData;
  zuCollisionPiece* piece = placeCollision<zuCollisionPiece>(instance, record, node);
  return piece ? hostCollision(piece) : nullptr;
}

CollisionShape* Collision::createShape(const tovCreateShapeArgs* args) {
  if (!args) return nullptr;
  // The host gets a bare pointer with no reference added for it, unlike Phy::createShape, which
  // returns a holder.
  return hostShape(collisionPieceOf(this)->addShape(tovEngineShapeArgs(*args)).get());
}

CollisionShape* Collision::createModelShape(const tovCreateModelShapeArgs* args) {
  if (!args) return nullptr;
  // The host's counts are signed and the record's are unsigned. Without this test a count of -1
  // would turn into 4294967295 in the casts below. Zero passes and is handed on.
  if (args->vertexCount < 0 || args->indexCount < 0) {
    zuLogError("<tov::Collision::createModelShape> negative count (vertices %d, indices %d)", int(args->vertexCount),
               int(args->indexCount));
    return nullptr;
  }
  ::tovCreateModelShapeArgs record;
  record.vertices = static_cast<const uint8_t*>(args->vertices);
  record.indices = args->indices;
  record.vertexCount = uint32_t(args->vertexCount);
  record.indexCount = uint32_t(args->indexCount);
  record.vertexStride = args->vertexStride;
  record.localTransform = physicsEngineMatrix(args->transform);
  record.weldingThreshold = args->weldingThreshold;
  return hostShape(collisionPieceOf(this)->addModelShape(record).get());
}

#if defined(TOV_RODUVA)
#define tovGETTER_CONST
#else
// The constness of the six getters below differs between the builds, and each definition must
// match its class declaration. The methods after the undef are const, or not, in both builds
// alike.
#define tovGETTER_CONST const
#endif
CollisionShape* Collision::getShape() tovGETTER_CONST { return hostShape(collisionPieceOf(this)->getShape()); }
int32_t Collision::getGroup() tovGETTER_CONST { return collisionPieceOf(this)->getGroup(); }
int32_t Collision::getMask() tovGETTER_CONST { return collisionPieceOf(this)->getMask(); }
void* Collision::getUserData() tovGETTER_CONST { return collisionPieceOf(this)->getUserData(); }
bool Collision::isActive() tovGETTER_CONST { return collisionPieceOf(this)->isActive(); }
zuAABB Collision::aabb() tovGETTER_CONST { return collisionPieceOf(this)->aabb(); }
#undef tovGETTER_CONST

void Collision::setGroup(int32_t group) { collisionPieceOf(this)->setGroup(group); }
void Collision::setMask(int32_t mask) { collisionPieceOf(this)->setMask(mask); }
void Collision::setUserData(void* data) { collisionPieceOf(this)->setUserData(data); }
void Collision::setActive(bool active) { collisionPieceOf(this)->setActive(active); }
Matrix Collision::matrix() const { return physicsHostMatrix(collisionPieceOf(this)->worldMatrix()); }
Joint* Collision::getJoint() const {
  // Goes through the zuMatter base as the other handles do; a null joint stays null.
  return reinterpret_cast<Joint*>(static_cast<zuMatter*>(collisionPieceOf(this)->getJoint()));
}
const char* Collision::getTargetLabel() const { return collisionPieceOf(this)->targetLabel().c_str(); }
PackVar Collision::getExtraData() const {
  const zuPackVar root = collisionPieceOf(this)->extraData();
  // A value without a cursor is answered as an empty PackVar and is not passed to the conversion.
  return root.cursor() ? tovHostValue(root) : PackVar();
}

void Collision::addCallback(const tovContactCallback& callback) {
  if (!callback) return;
  // The callback's own pointer is the key of the registration, and removeCallback looks it up by
  // the same pointer. The host must therefore pass the same underlying callback to remove it; an
  // equal but separate one will not match. The lambda keeps its own copy for later contacts.
  collisionPieceOf(this)->addCallback(callback.get(), [callback](const tov::tovContactResult& contact) {
    // The table has four entries, so kinds 0 to 3 pass and a kind of 4 or more is dropped without
    // calling the host.
    if (contact.kind >= std::size(kHostContactKinds)) return;
    ::tovContactResult out;
    out.kind = kHostContactKinds[contact.kind];
    out.thisCollision = contact.thisCollision ? hostCollision(contact.thisCollision) : nullptr;
    out.otherCollision = contact.otherCollision ? hostCollision(contact.otherCollision) : nullptr;
    out.pointOnThis = contact.pointOnThis;
    out.pointOnOther = contact.pointOnOther;
    callback(out);
  });
}
// Registers under the same key as addCallback, so removeCallback undoes this too.
void Collision::setCallback(const tovContactCallback& callback) { addCallback(callback); }
void Collision::removeCallback(const tovContactCallback& callback) {
  if (callback) collisionPieceOf(this)->removeCallback(callback.get());
}

// ---- rigid bodies ----

HostRigidBody* HostRigidBody::create(Instance* instance, const tovHostRigidBodyArgs* args, Node* node) {
  if (!args) return nullptr;
  const zuPhyCreateRigidBodyArgs record = tovEngineRigidBodyArgs(*args);
#if defined(TOV_RODUVA)
  // The game's build has no piece of its own for rigid bodies.
  zuCollisionPiece* piece = placeCollision<zuCollisionPiece>(instance, record, node);
#else
  // The template argument makes placeCollision look for a rigid body piece. The result is kept as
  // the base class so that the return below serves both builds.
  zuCollisionPiece* piece = placeCollision<zu::amf::zuRigidBodyPiece>(instance, record, node);
#endif
  return piece ? static_cast<HostRigidBody*>(hostCollision(piece)) : nullptr;
}

#ifndef TOV_RODUVA
namespace {
// This cast is checked, unlike the one in collisionPieceOf: when the piece is not a rigid body the
// result is null and the force methods below do nothing.
zu::amf::zuRigidBodyPiece* bodyOf(RigidBody* b) {
  return zuMatter::cast<zu::amf::zuRigidBodyPiece>(reinterpret_cast<zuMatter*>(b));
}
// The host's vectors have more than three components; only x, y and z reach the body.
zuVector3 xyz(const zuVector& v) { return {v.x, v.y, v.z}; }
}  // namespace

void RigidBody::applyCentralForce(const zuVector& force) {
  if (auto* body = bodyOf(this)) body->applyCentralForce(xyz(force));
}
void RigidBody::applyForce(const zuVector& force, const zuVector& relativePosition) {
  if (auto* body = bodyOf(this)) body->applyForce(xyz(force), xyz(relativePosition));
}
void RigidBody::clearForce() {
  if (auto* body = bodyOf(this)) body->clearForce();
}
#endif

// ---- the world ----

bool Phy::raycast(const tovRaycastParam& param, const tovRaycastCallback& callback) {
  // An empty callback is allowed: the ray is still cast and the caller uses the return value
  // alone.
  return zuPhyRaycast({param.from, param.to, param.group, param.mask}, engineHitCallback(callback));
}

// There is no return value, so the callback is the host's one way to learn of the hits.
void Phy::allHitRaycast(const tovRaycastParam& param, const tovRaycastCallback& callback) {
  zuPhyAllHitRaycast({param.from, param.to, param.group, param.mask}, engineHitCallback(callback));
}

bool Phy::convexSweepTest(const tovConvexSweepTestParam& param, const tovConvexSweepTestCallback& callback) {
  // Tested before sweptShape, so without a world no collision address is looked up and no warning
  // is logged.
  if (!zuPhyCurrentWorld()) return false;
  // This local holder keeps the shape alive until the sweep returns. It can be null when the
  // record names no usable shape, and the sweep is still called then.
  const zuGrab<zuPhyShape> shape = sweptShape(param);
  return zuPhyConvexSweepTest(engineSweep(param, shape.get()), engineHitCallback(callback));
}

#ifndef TOV_RODUVA
bool Phy::allHitConvexSweepTest(const tovConvexSweepTestParam& param, const tovConvexSweepTestCallback& callback) {
  if (!zuPhyCurrentWorld()) return false;
  // As in convexSweepTest, the holder must stay in scope for the whole sweep, during which the
  // host's callback may run.
  const zuGrab<zuPhyShape> shape = sweptShape(param);
  return zuPhyAllHitConvexSweepTest(engineSweep(param, shape.get()), engineHitCallback(callback));
}

zuGrab<CollisionShape> Phy::createShape(const tovCreateShapeArgs* args) {
  if (!args) return nullptr;
  zuGrab<zuPhyShape> shape = zuPhyCreateShape(tovEngineShapeArgs(*args));
  // No piece holds this shape, so the returned holder takes its own reference before the local one
  // is dropped at the end of the function.
  return zuGrab<CollisionShape>(hostShape(shape.get()));
}
#endif

void Phy::setGravity(const zuVector& gravity) { zuPhySetGravity(gravity); }
void Phy::setDebugDraw(bool on) { zuPhySetDebugDraw(on); }
int32_t Phy::getCollisionGroupBitset(const char* name) { return zuCollisionPiece::getCollisionGroupBitset(name); }

}  // namespace tov
