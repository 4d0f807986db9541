#pragma once

// Collision shapes of the physics world: the engine-side owner of one Bullet shape with the size it
// was made from and a local transform placing it relative to the object that uses it. Shapes are
// counted and shared (an object holds one, a compound its children, a sweep borrows one).

#include <cstdint>
#include <vector>

#include "zu/foundation/reference.h"
#include "zu/foundation/vector.h"
#include "zu/sg/transformpiece.h"

class btCollisionShape;
class btCompoundShape;
class btTriangleMesh;
class btBvhTriangleMeshShape;
struct btTriangleInfoMap;

// The kinds getShapeType answers. 1 to 5 are the convex kinds (nothing makes 1).
enum zuPhyShapeType : int32_t {
  zuPHY_SHAPE_NONE = 0,
  zuPHY_SHAPE_SPHERE = 2,
  zuPHY_SHAPE_BOX = 3,
  zuPHY_SHAPE_CAPSULE = 4,
  zuPHY_SHAPE_CYLINDER = 5,
  zuPHY_SHAPE_MODEL = 6,
  zuPHY_SHAPE_COMPOUND = 7,
};

inline bool zuPhyIsConvexShapeType(int32_t kind) { return kind >= 1 && kind <= 5; }

// A primitive: kind 2 sphere (diameter size.x), 3 box (full extents), 4 capsule along Y (diameter
// size.x, size.y twice the distance between the cap centres), 5 cylinder along Y (full extents).
struct zuPhyCreateShapeArgs {
  int32_t kind = zuPHY_SHAPE_NONE;
  zuVector size{0, 0, 0, 0};
  zu::sg::zuMatrix localTransform = zu::sg::zuMatrix::identity();
};

// A triangle mesh: each vertex starts with three floats (x, y, z); indices, three a triangle, or
// none for a plain list of triangles. Vertices whose squared distance is at most weldingThreshold
// are merged when the threshold is above 1e-6.
struct tovCreateModelShapeArgs {
  const uint8_t* vertices = nullptr;
  const uint16_t* indices = nullptr;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  uint16_t vertexStride = 0;
  zu::sg::zuMatrix localTransform = zu::sg::zuMatrix::identity();
  float weldingThreshold = 0.0f;
};

class zuPhyShape : public zuGrabbable<zuPhyShape> {
public:
  zuPhyShape() = default;
  ~zuPhyShape() override;
  zuPhyShape(const zuPhyShape&) = delete;
  zuPhyShape& operator=(const zuPhyShape&) = delete;

  virtual int32_t getShapeType() const { return zuPHY_SHAPE_NONE; }
  // The bounds of the shape placed by its local transform, then by `world`; the empty box without a
  // Bullet shape.
  virtual zuAABB computeAabb(const zu::sg::zuMatrix& world) const;
#ifndef TOV_RODUVA
  // Bullet's local scaling of the shape; the world's next bounds update picks it up.
  void setLocalScale(const zuVector& scale);
#endif
  void setMargin(double margin);

  const zuVector& size() const { return size_; }
  const zu::sg::zuMatrix& localTransform() const { return localTransform_; }
  void setLocalTransform(const zu::sg::zuMatrix& m) { localTransform_ = m; }
  btCollisionShape* bulletShape() const { return bulletShape_; }

  // A primitive of kind 2 to 5 with Bullet's default margin; null for any other kind.
  static zuGrab<zuPhyShape> createPrimitive(const zuPhyCreateShapeArgs& args);

protected:
  zuVector size_{0, 0, 0, 0};
  zu::sg::zuMatrix localTransform_ = zu::sg::zuMatrix::identity();
  btCollisionShape* bulletShape_ = nullptr;  // owned
};

// A Bullet compound (dynamic AABB tree on) holding references to its children.
class zuPhyCompoundShape : public zuPhyShape {
public:
  zuPhyCompoundShape();
  ~zuPhyCompoundShape() override;
  int32_t getShapeType() const override { return zuPHY_SHAPE_COMPOUND; }
  // Keeps a reference and adds the child's Bullet shape at the child's local transform.
  void addChild(zuPhyShape* child);
  const std::vector<zuGrab<zuPhyShape>>& children() const { return children_; }

private:
  std::vector<zuGrab<zuPhyShape>> children_;
};

// A BVH triangle mesh with its internal-edge information.
class zuPhyModelShape : public zuPhyShape {
public:
  ~zuPhyModelShape() override;
  int32_t getShapeType() const override { return zuPHY_SHAPE_MODEL; }
  // Null, with an error line saying why, for data that cannot make a mesh (no vertices, an index
  // count or plain vertex count that is not a multiple of 3, an index past the vertices).
  static zuGrab<zuPhyShape> create(const tovCreateModelShapeArgs& args);

  btTriangleMesh* mesh() const { return mesh_; }
  btBvhTriangleMeshShape* meshShape() const { return meshShape_; }
  btTriangleInfoMap* triangleInfoMap() const { return infoMap_; }

private:
  zuPhyModelShape() = default;
  btTriangleMesh* mesh_ = nullptr;
  btBvhTriangleMeshShape* meshShape_ = nullptr;  // also bulletShape_
  btTriangleInfoMap* infoMap_ = nullptr;
};
