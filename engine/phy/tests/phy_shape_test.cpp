// Collision shapes: primitives from their records, bounds, compounds, and triangle meshes (welding,
// plain lists, refused data, meshes past 65535 vertices).

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/phy/src/bullet/phy_bullet_common.h"
#include "engine/phy/tests/phy_test_world.h"

namespace {

using namespace phy_test;

// One expected conversion. `size` holds full extents as the record gives them and `dimensions` the
// halves Bullet reports, so a box of 2 x 4 x 6 must come back as 1, 2, 3.
struct PrimitiveRow {
  int32_t kind;
  zuVector size;
  int bulletType;
  btVector3 dimensions;  // radius; half extents; radius and half height
};

// The capsule's size.y is its whole height, caps included: diameter 1 and height 2 leave 2 - 1 = 1
// between the cap centres, hence a half height of 0.5.
TEST(PhyShape, PrimitivesTakeTheirSizesFromTheRecord) {
  const PrimitiveRow rows[] = {
      {zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, SPHERE_SHAPE_PROXYTYPE, {0.5, 0, 0}},
      {zuPHY_SHAPE_BOX, {2, 4, 6, 0}, BOX_SHAPE_PROXYTYPE, {1, 2, 3}},
      {zuPHY_SHAPE_CAPSULE, {1, 2, 0, 0}, CAPSULE_SHAPE_PROXYTYPE, {0.5, 0.5, 0}},
      {zuPHY_SHAPE_CYLINDER, {2, 4, 2, 0}, CYLINDER_SHAPE_PROXYTYPE, {1, 2, 1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    zuPhyCreateShapeArgs args{row.kind, row.size, translation(0, 1, 0)};
    zuGrab<zuPhyShape> shape = zuPhyShape::createPrimitive(args);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->getShapeType(), row.kind);
    // The grab holds the sole reference, so a creation path that took an extra one would leak the
    // shape and show up here.
    EXPECT_EQ(shape->referenceCount(), 1);
    // Matrices keep their translation in row 3, so (3, 1) is the y offset passed in the args.
    EXPECT_EQ(shape->localTransform().at(3, 1), 1.0f);
    EXPECT_EQ(shape->size().y, row.size.y);
    btCollisionShape* bullet = shape->bulletShape();
    // Must be an ASSERT: the static_casts below are only valid once Bullet's own type is known to
    // match.
    ASSERT_EQ(bullet->getShapeType(), row.bulletType);
    switch (row.kind) {
      case zuPHY_SHAPE_SPHERE:
        EXPECT_EQ(static_cast<btSphereShape*>(bullet)->getRadius(), row.dimensions.x());
        break;
      case zuPHY_SHAPE_BOX:
        EXPECT_EQ(static_cast<btBoxShape*>(bullet)->getHalfExtentsWithMargin(), row.dimensions);
        break;
      case zuPHY_SHAPE_CAPSULE:
        // The height between the cap centres is twice the half height: 1.0.
        EXPECT_EQ(static_cast<btCapsuleShape*>(bullet)->getRadius(), row.dimensions.x());
        EXPECT_EQ(static_cast<btCapsuleShape*>(bullet)->getHalfHeight(), row.dimensions.y());
        break;
      case zuPHY_SHAPE_CYLINDER:
        EXPECT_EQ(static_cast<btCylinderShape*>(bullet)->getHalfExtentsWithMargin(), row.dimensions);
        break;
    }
  }
  // The size is a valid one, so it is the kind alone that gets these refused with a null shape.
  for (int32_t kind : {0, 1, 6, 7, 8, -1})
    EXPECT_FALSE(zuPhyShape::createPrimitive({kind, {1, 1, 1, 0}, zuMatrix::identity()})) << kind;
}

TEST(PhyShape, BoundsPlaceTheShapeByItsLocalTransformThenTheWorld) {
  zuGrab<zuPhyShape> sphere = zuPhyShape::createPrimitive({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, zuMatrix::identity()});
  zuAABB box = sphere->computeAabb(zuMatrix::identity());
  for (float v : {box.min.x, box.min.y, box.min.z}) EXPECT_NEAR(v, -0.5f, 1e-6f);
  for (float v : {box.max.x, box.max.y, box.max.z}) EXPECT_NEAR(v, 0.5f, 1e-6f);
  // Corners are points, so w is 1 and a matrix with a translation moves them.
  EXPECT_EQ(box.min.w, 1.0f);
  EXPECT_EQ(box.max.w, 1.0f);
  sphere->setLocalTransform(translation(0, 1, 0));
  box = sphere->computeAabb(translation(3, 0, 0));
  // Both transforms add up: 3 - 0.5 = 2.5 from the world's x, and 1 + 0.5 = 1.5 from the local y.
  EXPECT_NEAR(box.min.x, 2.5f, 1e-6f);
  EXPECT_NEAR(box.max.y, 1.5f, 1e-6f);
  // A bare base shape must answer with the empty box and not fail.
  zuPhyShape none;
  EXPECT_EQ(none.computeAabb(zuMatrix::identity()).min.x, zuAABB::empty().min.x);
}

TEST(PhyShape, ACompoundKeepsItsChildrenAliveAndPlacesThem) {
  zuGrab<zuPhyCompoundShape> compound(new zuPhyCompoundShape());
  {
    zuGrab<zuPhyShape> a = zuPhyShape::createPrimitive({zuPHY_SHAPE_BOX, {2, 2, 2, 0}, translation(-3, 0, 0)});
    zuGrab<zuPhyShape> b = zuPhyShape::createPrimitive({zuPHY_SHAPE_SPHERE, {2, 2, 2, 0}, translation(3, 0, 0)});
    compound->addChild(a.get());
    compound->addChild(b.get());
    // One reference is the local grab's and one the compound's; when the scope closes only the
    // compound's is left.
    EXPECT_EQ(a->referenceCount(), 2);
  }
  ASSERT_EQ(compound->children().size(), 2u);
  EXPECT_EQ(compound->children()[0]->referenceCount(), 1);
  auto* bullet = static_cast<btCompoundShape*>(compound->bulletShape());
  ASSERT_EQ(bullet->getNumChildShapes(), 2);
  EXPECT_EQ(bullet->getChildTransform(1).getOrigin().x(), 3.0);
  zuAABB box = compound->computeAabb(zuMatrix::identity());
  // The box reaches -3 - 1 = -4 and the sphere 3 + 1 = 4, so each child sets one end of the
  // bounds.
  EXPECT_NEAR(box.min.x, -4.0f, 1e-3f);
  EXPECT_NEAR(box.max.x, 4.0f, 1e-3f);
}

// A vertex of 5 floats (the last two ignored).
struct Vertex {
  float x, y, z, u, v;
};

// The args only point into the two vectors, so both must stay alive and unresized until the create
// call returns.
tovCreateModelShapeArgs meshOf(const std::vector<Vertex>& vertices, const std::vector<uint16_t>& indices,
                               float welding = 0.0f) {
  tovCreateModelShapeArgs args;
  args.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
  args.vertexCount = uint32_t(vertices.size());
  args.vertexStride = sizeof(Vertex);
  // A null index pointer asks for a plain list, where every three vertices in turn form a
  // triangle.
  args.indices = indices.empty() ? nullptr : indices.data();
  args.indexCount = uint32_t(indices.size());
  args.weldingThreshold = welding;
  return args;
}

TEST(PhyShape, MeshesWeldVerticesWithinTheThresholdAndTakePlainLists) {
  // Two triangles over four vertices; vertices 1 and 2 lie 0.05 apart (squared distance 0.0025).
  const std::vector<Vertex> quad = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1.05f, 0, 0, 0, 0}, {0, 0, 1, 0, 0}};
  const std::vector<uint16_t> indices = {0, 1, 3, 2, 3, 1};
  struct Row {
    // Compared with the squared distance: 0.01 welds the pair because 0.0025 is below it, though
    // the plain distance of 0.05 is not. Zero keeps all four vertices.
    float welding;
    int meshVertices;
  } rows[] = {{0.0f, 4}, {0.01f, 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.welding);
    zuGrab<zuPhyShape> shape = zuPhyModelShape::create(meshOf(quad, indices, row.welding));
    ASSERT_TRUE(shape);
    auto* model = static_cast<zuPhyModelShape*>(shape.get());
    EXPECT_EQ(shape->getShapeType(), zuPHY_SHAPE_MODEL);
    // After welding, the second triangle (2, 3, 1) has two equal corners, yet it is still counted.
    EXPECT_EQ(model->mesh()->getNumTriangles(), 2);
    EXPECT_EQ(model->mesh()->getIndexedMeshArray()[0].m_numVertices, row.meshVertices);
    EXPECT_EQ(model->mesh()->getIndexedMeshArray()[0].m_indexType, PHY_SHORT);
    // Bullet reads the triangle info map through the shape, so the shape must carry the very map
    // the model owns.
    EXPECT_EQ(model->meshShape()->getTriangleInfoMap(), model->triangleInfoMap());
    EXPECT_EQ(shape->bulletShape(), model->meshShape());
  }
  // Two corners are repeated, since without indices the triangles cannot share vertices: 6 / 3 = 2
  // triangles.
  const std::vector<Vertex> plain = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0},
                                     {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 0, 1, 0, 0}};
  zuGrab<zuPhyShape> list = zuPhyModelShape::create(meshOf(plain, {}));
  ASSERT_TRUE(list);
  EXPECT_EQ(static_cast<zuPhyModelShape*>(list.get())->mesh()->getNumTriangles(), 2);
}

TEST(PhyShape, MeshDataThatCannotMakeAMeshIsRefusedWithAnError) {
  const std::vector<Vertex> quad = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0}, {0, 0, 1, 0, 0}};
  struct Row {
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    // The exact log text, which also tells which check refused the data.
    std::string line;
  } rows[] = {
      {{}, {}, "<zuPhyModelShape::create>mesh refused: no vertices (0 vertices, 0 indices)"},
      {quad, {0, 1, 2, 0}, "<zuPhyModelShape::create>mesh refused: an index count that is not a multiple of 3 (4 vertices, 4 indices)"},
      // Every index is checked, the last one too.
      {quad, {0, 1, 2, 0, 2, 4}, "<zuPhyModelShape::create>mesh refused: index 5 (4) is past the 4 vertices"},
      {quad, {4, 1, 2}, "<zuPhyModelShape::create>mesh refused: index 0 (4) is past the 4 vertices"},
      {quad, {}, "<zuPhyModelShape::create>mesh refused: a vertex count that is not a multiple of 3 (4 vertices, 0 indices)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // Made anew for each row, so the count below covers this row's call alone.
    CapturedLog log;
    EXPECT_FALSE(zuPhyModelShape::create(meshOf(row.vertices, row.indices)));
    // Exactly one line: a refusal must stop at the first fault and not report it twice.
    EXPECT_EQ(log.count(zuLOG_ERROR, row.line), 1);
  }
}

}  // namespace
