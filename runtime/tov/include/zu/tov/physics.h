#pragma once

// Collision and rigid-body physics as the host sees it. A `tov::Collision*` is the engine's
// collision piece on a node, a `tov::RigidBody*` its rigid-body piece (a collision piece whose
// physics object is a rigid body), a `tov::CollisionShape*` a counted shape of the physics world, and
// `tov::Phy` holds the queries and switches of the current physics world. Without a physics world
// queries answer false and call nothing, and no shape is made.
//
// Contact callbacks run on the render thread inside the frame's physics step, with kind 1 when a
// contact begins, 2 on every step while it lasts and 3 when it ends. Query callbacks run on the
// calling thread during the query.
//
// The TOV_RODUVA build spells the rigid body `tov::Rigidbody` (record tovCreateRigidbodyArgs); it has
// no forces, no all-hit sweep, no free-standing shapes, no counting or scaling of shapes, and its
// collision getters that read the physics object are not const.

#include <cstddef>
#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/callback.h"
#include "zu/foundation/vector.h"
#include "zu/tov/matter.h"

namespace tov {
class Collision;
class CollisionShape;
class Joint;
}  // namespace tov

// Vectors are four floats; w is not used unless said.

struct tovCreateCollisionArgs {
  int32_t group;    // collision-filter group bits
  int32_t mask;     // collision-filter mask bits
  void* userData;   // kept on the physics object (getUserData)
};
static_assert(sizeof(tovCreateCollisionArgs) == 16 && offsetof(tovCreateCollisionArgs, userData) == 8);

// A rigid body's description, the physics world's body parameters in its order.
#if defined(TOV_RODUVA)
struct tovCreateRigidbodyArgs {
#else
struct tovCreateRigidBodyArgs {
#endif
  int32_t group;
  int32_t mask;
  void* reserved;            // not read
  float angularFactor[3];    // how far the body turns about each axis (1: freely, 0: not)
  float mass;                // 0: a static body
  float friction;
  float rollingFriction;
  float linearDamping;
  float angularDamping;
  float restitution;
  uint8_t kinematic;         // non-zero: the body follows its node and pushes others, unmoved by them
  void* userData;
};
#if defined(TOV_RODUVA)
static_assert(sizeof(tovCreateRigidbodyArgs) == 64 && offsetof(tovCreateRigidbodyArgs, angularFactor) == 16 &&
              offsetof(tovCreateRigidbodyArgs, restitution) == 48 && offsetof(tovCreateRigidbodyArgs, kinematic) == 52 &&
              offsetof(tovCreateRigidbodyArgs, userData) == 56);
#else
static_assert(sizeof(tovCreateRigidBodyArgs) == 64 && offsetof(tovCreateRigidBodyArgs, angularFactor) == 16 &&
              offsetof(tovCreateRigidBodyArgs, restitution) == 48 && offsetof(tovCreateRigidBodyArgs, kinematic) == 52 &&
              offsetof(tovCreateRigidBodyArgs, userData) == 56);
#endif

// The shape codes of tovCreateShapeArgs. getShapeType answers the physics world's own codes instead
// (0 none, 2 sphere, 3 box, 4 capsule, 5 cylinder, 6 model, 7 compound).
enum tovShapeType : uint16_t {
  tovSHAPE_NONE = 0,       // no shape is made
  tovSHAPE_SPHERE = 1,
  tovSHAPE_BOX = 2,
  tovSHAPE_CAPSULE = 3,
  tovSHAPE_CYLINDER = 4,
};

// A primitive shape. Sizes are full sizes: a sphere of diameter x; a box and a cylinder (along y)
// x by y by z; a capsule (along y) of diameter x, y being twice the distance between its caps'
// centres.
struct tovCreateShapeArgs {
  uint16_t type = tovSHAPE_NONE;
  zuVector size{1, 1, 1, 1};
  // The shape's placement on its object (rows of four floats, translation in row 3).
  tov::Matrix placement{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
};
static_assert(sizeof(tovCreateShapeArgs) == 96 && offsetof(tovCreateShapeArgs, size) == 4 &&
              offsetof(tovCreateShapeArgs, placement) == 32);

struct tovRaycastParam {
  zuVector from;
  zuVector to;
  int32_t group;
  int32_t mask;
};
static_assert(sizeof(tovRaycastParam) == 40);

// The shape swept must be convex (a primitive); with a null shape, the shape of `collision` is swept.
struct tovConvexSweepTestParam {
  tov::CollisionShape* shape;
  void* reserved;   // not read
  zuVector from;
  zuVector to;
  int32_t group;
  int32_t mask;
  tov::Collision* collision;
};
static_assert(sizeof(tovConvexSweepTestParam) == 64 && offsetof(tovConvexSweepTestParam, from) == 16 &&
              offsetof(tovConvexSweepTestParam, collision) == 56);

// One hit, in world space (w = 1). The collision is null when the object hit belongs to none.
struct tovRaycastResult {
  zuVector position;
  zuVector normal;
  tov::Collision* collision;
  void* userData;   // the object's
};
static_assert(sizeof(tovRaycastResult) == 48);
using tovConvexSweepTestResult = tovRaycastResult;

// A contact report. The points are the averaged contact positions on each object in world space
// (w = 1); the other collision is null when the other object has none.
struct tovContactResult {
  uint16_t kind;   // 1 began, 2 continues, 3 ended
  tov::Collision* thisCollision;
  tov::Collision* otherCollision;
  zuVector pointOnThis;
  zuVector pointOnOther;
};
static_assert(sizeof(tovContactResult) == 56 && offsetof(tovContactResult, pointOnThis) == 24);

using tovContactCallback = zuCallback<void(const tovContactResult&)>;
using tovRaycastCallback = zuCallback<void(const tovRaycastResult&)>;
using tovConvexSweepTestCallback = zuCallback<void(const tovConvexSweepTestResult&)>;

namespace tov {

// A triangle mesh for a collision. Each vertex starts with x, y, z as floats, `vertexStride` bytes
// apart; indices are three a triangle (null: the vertices taken three by three). Vertices closer than
// a welding threshold above 1e-6 are merged.
struct tovCreateModelShapeArgs {
  tovCreateModelShapeArgs() : vertices(nullptr), indices(nullptr), vertexCount(0), indexCount(0), vertexStride(0) {}

  const void* vertices;
  const uint16_t* indices;
  int32_t vertexCount;
  int32_t indexCount;
  uint16_t vertexStride;
  Matrix transform{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};   // the shape's placement
  float weldingThreshold = 0.0f;
};
static_assert(offsetof(tovCreateModelShapeArgs, vertexStride) == 24 && offsetof(tovCreateModelShapeArgs, transform) == 32 &&
              offsetof(tovCreateModelShapeArgs, weldingThreshold) == 96);

class CollisionShape {
public:
  CollisionShape() = delete;
  CollisionShape(const CollisionShape&) = delete;
  CollisionShape& operator=(const CollisionShape&) = delete;

#ifndef TOV_RODUVA
  // An atomic count; the shape goes at zero.
  ZU_API void grab();
  ZU_API void release();
#endif
  // The physics world's code (see tovShapeType).
  ZU_API int32_t getShapeType();
#ifndef TOV_RODUVA
  // Scales the shape about its own origin (x, y, z); bodies using it take the new size at the next step.
  ZU_API void setLocalScale(const zuVector& scale);
#endif
};

class Collision : public Piece {
public:
  // A collision object on the node (a new node when null), at the head of its pieces. A node without
  // a parent goes under the instance's scene root. Held by the node; null without a physics world.
  ZU_API static Collision* create(Instance* instance, const tovCreateCollisionArgs* args, Node* node);

  // Gives the collision another shape (two or more make a compound) and answers it, held by the
  // collision; null when none is made (code 0 or unknown, bad mesh data, a destroyed collision).
  ZU_API CollisionShape* createShape(const tovCreateShapeArgs* args);
  ZU_API CollisionShape* createModelShape(const tovCreateModelShapeArgs* args);

#if defined(TOV_RODUVA)
  ZU_API CollisionShape* getShape();
  ZU_API int32_t getGroup();
  ZU_API int32_t getMask();
  ZU_API void* getUserData();
  ZU_API bool isActive();
  ZU_API zuAABB aabb();
#else
  ZU_API CollisionShape* getShape() const;
  ZU_API int32_t getGroup() const;
  ZU_API int32_t getMask() const;
  ZU_API void* getUserData() const;
  ZU_API bool isActive() const;
  // The shape's bounds at its place in the world; the empty box without a shape.
  ZU_API zuAABB aabb() const;
#endif
  ZU_API void setGroup(int32_t group);
  ZU_API void setMask(int32_t mask);
  ZU_API void setUserData(void* data);
  // An inactive collision is left out of the simulation and reports no contacts (new ones start so).
  ZU_API void setActive(bool active);
  // The world matrix of what the collision follows (its node's first joint, else its transform).
  ZU_API Matrix matrix() const;
  // The joint the collision follows; null when it follows a transform.
  ZU_API Joint* getJoint() const;
  // Set by the model the collision came from; "" when none.
  ZU_API const char* getTargetLabel() const;
  // The root of the collision's extra-data pack; no value when it has none.
  ZU_API PackVar getExtraData() const;

  // Callbacks run in the order they were added. A callback is known by its implementation: removing
  // it removes every registration of it (during a report, after that report).
  ZU_API void addCallback(const tovContactCallback& callback);
  ZU_API void setCallback(const tovContactCallback& callback);
  ZU_API void removeCallback(const tovContactCallback& callback);
};

#if defined(TOV_RODUVA)
// A collision whose physics object is a rigid body.
class Rigidbody : public Collision {
public:
  // As Collision::create, with a rigid body.
  ZU_API static Rigidbody* create(Instance* instance, const tovCreateRigidbodyArgs* args, Node* node);
};
#else
// A collision whose physics object is a rigid body.
class RigidBody : public Collision {
public:
  // As Collision::create, with a rigid body.
  ZU_API static RigidBody* create(Instance* instance, const tovCreateRigidBodyArgs* args, Node* node);

  // Forces last until the next step (x, y, z; the position is relative to the body's centre). Nothing
  // happens before the body exists (its first step with a shape).
  ZU_API void applyCentralForce(const zuVector& force);
  ZU_API void applyForce(const zuVector& force, const zuVector& relativePosition);
  ZU_API void clearForce();
};
#endif

// The current physics world. Queries lock the world for their run; a callback may query again.
class Phy {
public:
  Phy() = default;
  Phy(const Phy&) = default;
  Phy& operator=(const Phy&) { return *this; }
  Phy& operator=(Phy&&) { return *this; }

  // The closest hit; false for none, a ray of zero length or no world.
  ZU_API static bool raycast(const tovRaycastParam& param, const tovRaycastCallback& callback);
  // Every hit along the ray, one call each, in the order found.
  ZU_API static void allHitRaycast(const tovRaycastParam& param, const tovRaycastCallback& callback);
  // The closest hit of the convex shape swept from `from` to `to` (keeping the shape's rotation);
  // false for none, no shape, a sweep of zero length or no world.
  ZU_API static bool convexSweepTest(const tovConvexSweepTestParam& param, const tovConvexSweepTestCallback& callback);
#ifndef TOV_RODUVA
  // Each ever closer hit as the sweep finds it, with the world locked: the callback must not query.
  ZU_API static bool allHitConvexSweepTest(const tovConvexSweepTestParam& param,
                                           const tovConvexSweepTestCallback& callback);
  // A shape of no collision's (to sweep), with the caller's one reference; null for code 0 or no world.
  ZU_API static zuGrab<CollisionShape> createShape(const tovCreateShapeArgs* args);
#endif
  ZU_API static void setGravity(const zuVector& gravity);
  // The world's lines drawn into the frame, or not.
  ZU_API static void setDebugDraw(bool on);
  // The bit of the named group in the configuration's "collisionGroup" table; 0 with a warning for a
  // name it lacks.
  ZU_API static int32_t getCollisionGroupBitset(const char* name);
};

}  // namespace tov
