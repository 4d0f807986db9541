/*
 * Turns a caller's vertex and index arrays into a Bullet triangle-mesh shape. The arrays are
 * checked first, and a bad set is logged and answered with null; good ones are copied into a
 * btTriangleMesh, on which a tree-backed mesh shape and an edge map are then built. That order
 * matters, since both read the finished triangles. The shape object owns all three.
 */
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <cstring>
#include <vector>

#include "engine/phy/src/bullet/phy_bullet_common.h"
#include "zu/foundation/log.h"
#include "zu/phy/shape.h"

namespace {

btVector3 vertexAt(const tovCreateModelShapeArgs& args, uint32_t i) {
  float p[3];
  // The stride is in bytes, and memcpy lets a vertex sit at any alignment. size_t keeps the offset
  // from wrapping: 200,000,000 vertices of 32 bytes need more than 32 bits.
  std::memcpy(p, args.vertices + size_t(i) * args.vertexStride, sizeof(p));
  return btVector3(p[0], p[1], p[2]);
}

// Why the data cannot make a mesh, or null when it can. Every index is checked before anything is
// built.
const char* refusal(const tovCreateModelShapeArgs& args, uint32_t* badIndex) {
  if (!args.vertices || args.vertexCount == 0) return "no vertices";
  if (args.vertexStride < 3 * sizeof(float)) return "a vertex stride below 12 bytes";
  if (args.indices && args.indexCount > 0) {
    if (args.indexCount % 3 != 0) return "an index count that is not a multiple of 3";
    for (uint32_t i = 0; i < args.indexCount; ++i) {
      if (args.indices[i] >= args.vertexCount) {
        *badIndex = i;
        return "an index past the vertices";
      }
    }
  } else if (args.vertexCount % 3 != 0) {
    return "a vertex count that is not a multiple of 3";
  }
  return nullptr;
}

}  // namespace

zuPhyModelShape::~zuPhyModelShape() {
  // Bullet's mesh shape frees neither the mesh nor the info map it points to, so both are deleted
  // here.
  delete infoMap_;
  delete mesh_;
  delete meshShape_;
  bulletShape_ = nullptr;
}

zuGrab<zuPhyShape> zuPhyModelShape::create(const tovCreateModelShapeArgs& args) {
  uint32_t badIndex = 0;
  if (const char* why = refusal(args, &badIndex)) {
    // The text must match the one refusal returns, or the log loses the offending index.
    if (std::strcmp(why, "an index past the vertices") == 0) {
      zuLogError("<zuPhyModelShape::create>mesh refused: index %u (%u) is past the %u vertices", badIndex,
                 unsigned(args.indices[badIndex]), args.vertexCount);
    } else {
      zuLogError("<zuPhyModelShape::create>mesh refused: %s (%u vertices, %u indices)", why, args.vertexCount,
                 args.indexCount);
    }
    return nullptr;
  }
  zuGrab<zuPhyModelShape> shape(new zuPhyModelShape());
  // 16-bit mesh indices hold 65536 vertices; a larger mesh takes 32-bit ones.
  const bool wide = args.vertexCount > 65535;
  shape->mesh_ = new btTriangleMesh(wide, false);
  // Set before the first vertex goes in, because welding happens as vertices are added.
  shape->mesh_->m_weldingThreshold = args.weldingThreshold;
  const bool removeDuplicates = args.weldingThreshold > 1e-6f;
  if (args.indices && args.indexCount > 0) {
    std::vector<uint32_t> remap(args.vertexCount, 0xFFFFFFFFu);
    // Welding can merge vertices, so indices are translated: if vertex 2 welds to vertex 0, remap
    // reads 0, 1, 0.
    for (uint32_t i = 0; i < args.vertexCount; ++i)
      remap[i] = uint32_t(shape->mesh_->findOrAddVertex(vertexAt(args, i), removeDuplicates));
    for (uint32_t t = 0; t + 2 < args.indexCount; t += 3) {
      shape->mesh_->addTriangleIndices(int(remap[args.indices[t]]), int(remap[args.indices[t + 1]]),
                                       int(remap[args.indices[t + 2]]));
    }
  } else {
    for (uint32_t i = 0; i + 2 < args.vertexCount; i += 3)
      shape->mesh_->addTriangle(vertexAt(args, i), vertexAt(args, i + 1), vertexAt(args, i + 2), removeDuplicates);
  }
  shape->meshShape_ = new btBvhTriangleMeshShape(shape->mesh_, true, true);
  shape->infoMap_ = new btTriangleInfoMap();
  btGenerateInternalEdgeInfo(shape->meshShape_, shape->infoMap_);
  shape->bulletShape_ = shape->meshShape_;
  shape->setLocalTransform(args.localTransform);
  return zuGrab<zuPhyShape>(shape.get());
}
