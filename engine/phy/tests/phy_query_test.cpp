// Ray casts and convex sweeps: closest and all hits, the group and mask filter, degenerate and
// shapeless queries, and the hit object held while it is reported; triangle-mesh ground (a ramp
// and a grid of more than 65535 vertices) answering them.

#include <gtest/gtest.h>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/returning_assertions.h"
#include "engine/phy/src/bullet/phy_bullet_object.h"
#include "engine/phy/src/bullet/phy_bullet_world.h"
#include "engine/phy/tests/phy_test_world.h"

namespace {

using namespace phy_test;

class PhyQuery : public PhysicsWorld {};

using Hits = std::vector<zuPhyHitResult>;

// Appends, so a list used for a second query must be cleared first. The callback keeps the
// pointer, so the list must outlive the query.
zuPhyHitCallback into(Hits* hits) {
  return [hits](const zuPhyHitResult& hit) { hits->push_back(hit); };
}

// Straight down the y axis. Group and mask of -1 have every bit set, so the filter passes any
// object whose own group and mask are not 0.
const zuPhyRaycastParam kDown{{0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1};

TEST_F(PhyQuery, ARayDownHitsTheBoxTopWithItsNormal) {
  RecordingListener ground;
  auto box = staticBox(&ground);
  frame();
  Hits hits;
  EXPECT_TRUE(zuPhyRaycast(kDown, into(&hits)));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].point.x, 0.0f, 1e-6f);
  EXPECT_NEAR(hits[0].point.y, 1.0f, 1e-6f);
  EXPECT_EQ(hits[0].point.w, 1.0f);
  EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-6f);
  EXPECT_EQ(hits[0].normal.w, 1.0f);
  EXPECT_EQ(hits[0].object, box.get());
}

// Both directions must match. {2, 1, 1, 2} hits: 2 & 2 and 1 & 1 are both set. {2, 4, 1, 2}
// misses: 2 & 2 is set, but the query's group 1 & the object's mask 4 is 0.
struct FilterRow {
  int32_t objectGroup, objectMask, queryGroup, queryMask;
  bool hit;
};
// Considered when (object group & query mask) and (query group & object mask) share bits.
const FilterRow kFilters[] = {
    {1, 1, -1, -1, true}, {1, 1, 1, 1, true},  {2, 1, 1, 1, false}, {2, 1, 1, 2, true},
    {2, 4, 1, 2, false},  {2, 4, 4, 2, true},  {6, -1, 8, 4, true}, {6, -1, 8, 8, false},
};

TEST_F(PhyQuery, RaysAndSweepsConsiderOnlyObjectsTheirGroupAndMaskMatch) {
  RecordingListener ground, upper(translation(0, 4, 0));
  auto box = staticBox(&ground);
  auto top = staticBox(&upper);
  // The upper box gets a bit that no query below carries, so only the lower box can answer.
  top->setGroup(1024);
  top->setMask(1024);
  zuGrab<zuPhyShape> ball = zuPhyCreateShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, zuMatrix::identity()});
  frame();
  for (const auto& row : kFilters) {
    SCOPED_TRACE(testing::Message() << row.objectGroup << " " << row.objectMask << " " << row.queryGroup << " "
                                    << row.queryMask);
    // The filters change between queries without a frame, since the setters reach the broadphase
    // proxy directly.
    box->setGroup(row.objectGroup);
    box->setMask(row.objectMask);
    // A query value of -1 would also contain the upper box's bit. It has to go, because the swept
    // sphere starts at y = 2.5 with radius 0.5 and so already touches the upper box's underside at
    // y = 3.
    const int32_t group = row.queryGroup & ~1024, mask = row.queryMask & ~1024;
    zuPhyRaycastParam ray = kDown;
    ray.from.y = 2.5f;  // between the two boxes
    ray.group = group;
    ray.mask = mask;
    Hits closest, all, swept, successive;
    EXPECT_EQ(zuPhyRaycast(ray, into(&closest)), row.hit);
    zuPhyAllHitRaycast(ray, into(&all));
    zuPhySweepParam sweep{ball.get(), ray.from, ray.to, group, mask};
    EXPECT_EQ(zuPhyConvexSweepTest(sweep, into(&swept)), row.hit);
    EXPECT_EQ(zuPhyAllHitConvexSweepTest(sweep, into(&successive)), row.hit);
    for (const Hits* hits : {&closest, &all, &swept}) EXPECT_EQ(hits->size(), row.hit ? 1u : 0u);
    // Only emptiness is compared: this sweep reports each closer hit as it is found, so the number
    // of reports is not fixed at one.
    EXPECT_EQ(successive.empty(), !row.hit);
  }
}

TEST_F(PhyQuery, AllHitRaysReportEveryObjectOnTheWay) {
  // The third box spans x = 4 to 6, off the ray at x = 0, and must not be reported.
  RecordingListener lower, upper(translation(0, 4, 0)), aside(translation(5, 0, 0));
  auto a = staticBox(&lower);
  auto b = staticBox(&upper);
  auto c = staticBox(&aside);
  frame();
  Hits hits;
  zuPhyAllHitRaycast(kDown, into(&hits));
  ASSERT_EQ(hits.size(), 2u);
  std::vector<float> heights;
  for (const auto& hit : hits) {
    EXPECT_TRUE(hit.object == a.get() || hit.object == b.get());
    heights.push_back(hit.point.y);
  }
  // All-hit results come in no promised order, so the heights are sorted before they are compared:
  // 0 + 1 for the lower box, 4 + 1 for the upper.
  std::sort(heights.begin(), heights.end());
  EXPECT_NEAR(heights[0], 1.0f, 1e-6f);
  EXPECT_NEAR(heights[1], 5.0f, 1e-6f);
  // The closest is the upper box.
  Hits closest;
  EXPECT_TRUE(zuPhyRaycast(kDown, into(&closest)));
  EXPECT_EQ(closest.at(0).object, b.get());
}

TEST_F(PhyQuery, SweepsReportWhereTheShapeFirstTouchesAndEverCloserHits) {
  RecordingListener lower, upper(translation(0.4f, 4, 0));
  auto a = staticBox(&lower);
  // A small box beside the sweep's centre line (x 0.3 to 0.5): the ray down the line passes it,
  // the swept sphere of radius 0.5 does not.
  auto b = staticBox(&upper, {0.2f, 0.2f, 0.2f, 0});
  // The shape's local offset is set far from the path; if the sweep applied it, the sphere would
  // pass both boxes by.
  zuGrab<zuPhyShape> ball = zuPhyCreateShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, translation(5, 5, 5)});
  frame();
  zuPhySweepParam sweep{ball.get(), {0, 10, 0, 1}, {0, -10, 0, 1}, -1, -1};
  Hits hits;
  EXPECT_TRUE(zuPhyConvexSweepTest(sweep, into(&hits)));
  ASSERT_EQ(hits.size(), 1u);
  // The sphere's own offset (5, 5, 5) is not swept: it meets the small box first.
  EXPECT_EQ(hits[0].object, b.get());
  Hits ray;
  // The same path without the radius goes by the small box, whose nearest side is at x = 0.3, and
  // reaches the large one.
  EXPECT_TRUE(zuPhyRaycast({sweep.from, sweep.to, -1, -1}, into(&ray)));
  EXPECT_EQ(ray.at(0).object, a.get());
  // With group 2 against the query mask 1 the small box is filtered out (2 & 1 = 0), so the next
  // sweep goes on to the large one.
  b->setGroup(2);
  hits.clear();
  zuPhySweepParam past = sweep;
  past.mask = 1;
  EXPECT_TRUE(zuPhyConvexSweepTest(past, into(&hits)));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].object, a.get());
  // The point is where the surfaces touch, on the box's top at y = 1, not the sphere's centre,
  // which is then at about 1.5.
  EXPECT_NEAR(hits[0].point.y, 1.0f, 1e-3f);
  EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-3f);
  // Every closer hit in turn: the last one reported is the closest.
  Hits successive;
  EXPECT_TRUE(zuPhyAllHitConvexSweepTest(sweep, into(&successive)));
  ASSERT_FALSE(successive.empty());
  EXPECT_EQ(successive.back().object, b.get());
  // Sweeping down, a closer hit lies higher.
  for (size_t i = 1; i < successive.size(); ++i) EXPECT_LE(successive[i - 1].point.y, successive[i].point.y + 1e-6f);
}

TEST_F(PhyQuery, DegenerateOrShapelessQueriesWarnAndReportNothing) {
  RecordingListener ground;
  auto box = staticBox(&ground);
  frame();
  CapturedLog log;
  // Both ends are the same point, so there is no direction to cast along.
  zuPhyRaycastParam still{{0, 2, 0, 1}, {0, 2, 0, 1}, -1, -1};
  // One list serves every query of the test and is never cleared, so the check at the end covers
  // them all.
  Hits hits;
  EXPECT_FALSE(zuPhyRaycast(still, into(&hits)));
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuPhyBulletWorld::raycast>レイキャスト情報が不正です"), 1);
  zuGrab<zuPhyShape> ball = zuPhyCreateShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, zuMatrix::identity()});
  EXPECT_FALSE(zuPhyConvexSweepTest({ball.get(), still.from, still.to, -1, -1}, into(&hits)));
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuPhyBulletWorld::convexSweepTest>レイキャスト情報が不正です"), 1);
  EXPECT_FALSE(zuPhyConvexSweepTest({nullptr, kDown.from, kDown.to, -1, -1}, into(&hits)));
  EXPECT_FALSE(zuPhyAllHitConvexSweepTest({nullptr, kDown.from, kDown.to, -1, -1}, into(&hits)));
  // Both sweeps log under the same name, so the two calls add up to 2.
  EXPECT_EQ(log.count(zuLOG_WARN, "<zuPhyBulletWorld::convexSweepTest>no shape to sweep"), 2);
  // A shape that is not convex is the caller's error: asserted, and the sweep does not run.
  ReturningAssertions assertions;
  // A compound is not convex to Bullet even when, as here, its only child is a sphere.
  zuGrab<zuPhyCompoundShape> compound(new zuPhyCompoundShape());
  compound->addChild(ball.get());
  EXPECT_FALSE(zuPhyConvexSweepTest({compound.get(), kDown.from, kDown.to, -1, -1}, into(&hits)));
  // The failure is recorded and control returns to the sweep, which must then leave by itself with
  // false.
  ASSERT_EQ(assertions.failures.size(), 1u);
  EXPECT_NE(assertions.failures[0].find("_isConvexShapeType"), std::string::npos);
  EXPECT_TRUE(hits.empty());
}

TEST_F(PhyQuery, AClosestHitHoldsItsObjectWhileItIsReported) {
  RecordingListener ground;
  // The returned reference ends with this statement. The bare pointer stays valid only because the
  // world keeps the object.
  zuPhyObject* box = staticBox(&ground).get();  // the world's reference is the only other one
  frame();
  ASSERT_EQ(box->referenceCount(), 1);
  int seen = 0;
  EXPECT_TRUE(zuPhyRaycast(kDown, [&](const zuPhyHitResult& hit) {
    seen = hit.object->referenceCount();
    // Outside the lock: the callback may query again.
    EXPECT_TRUE(zuPhyRaycast(kDown, nullptr));
  }));
  // One reference is the world's and one is held for the report, so an owner may release the
  // object from inside the callback without it vanishing there.
  EXPECT_EQ(seen, 2);
  zuGrab<zuPhyShape> ball = zuPhyCreateShape({zuPHY_SHAPE_SPHERE, {1, 1, 1, 0}, zuMatrix::identity()});
  EXPECT_TRUE(zuPhyConvexSweepTest({ball.get(), kDown.from, kDown.to, -1, -1},
                                   [&](const zuPhyHitResult& hit) { seen = hit.object->referenceCount() + 10; }));
  // The 10 added in the callback tells this result, 2 + 10, from the 2 left by the ray; a sweep
  // that never called back would leave 2.
  EXPECT_EQ(seen, 12);
  // The references taken for the reports were given back.
  EXPECT_EQ(box->referenceCount(), 1);
}

// Read as raw bytes by meshGround, with sizeof(Point) as the stride, so the three floats must stay
// first and in this order.
struct Point {
  float x, y, z;
};

// Makes an active rigid body with a triangle mesh. An empty index list is passed as null with a
// count of 0, and each three vertices in a row then form one triangle.
zuGrab<zuPhyObject> meshGround(RecordingListener* owner, const std::vector<Point>& vertices,
                               const std::vector<uint16_t>& indices) {
  zuPhyCreateRigidBodyArgs args;
  args.listener = owner;
  auto ground = zuPhyCreateObject(args);
  tovCreateModelShapeArgs mesh;
  mesh.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
  mesh.vertexCount = uint32_t(vertices.size());
  mesh.vertexStride = sizeof(Point);
  mesh.indices = indices.empty() ? nullptr : indices.data();
  mesh.indexCount = uint32_t(indices.size());
  EXPECT_TRUE(ground->createModelShape(mesh));
  ground->setActive(true);
  return ground;
}

TEST_F(PhyQuery, ATwoTriangleRampAnswersRaysAndSendsABallDownhill) {
  // Rising along x with slope 1/2, from (-2, 0) to (2, 2).
  RecordingListener owner, ball(translation(1, 3, 0));
  // The index order turns both triangles upwards. For 0, 2, 1 the edges give (4, 2, 2) x (4, 2, 0)
  // = (-4, 8, 0), which is the normal expected below once normalized.
  auto ramp = meshGround(&owner, {{-2, 0, -1}, {2, 2, -1}, {2, 2, 1}, {-2, 0, 1}}, {0, 2, 1, 0, 3, 2});
  frame();
  Hits hits;
  EXPECT_TRUE(zuPhyRaycast(kDown, into(&hits)));
  ASSERT_EQ(hits.size(), 1u);
  // The ray at x = 0, z = 0 falls on the diagonal the two triangles share; it must neither slip
  // between them nor report twice. The height there is (0 + 2) / 2 = 1.
  EXPECT_NEAR(hits[0].point.y, 1.0f, 2e-3f);
  EXPECT_NEAR(hits[0].normal.x, -0.5f / std::sqrt(1.25f), 1e-4f);
  EXPECT_NEAR(hits[0].normal.y, 1.0f / std::sqrt(1.25f), 1e-4f);
  EXPECT_EQ(hits[0].object, ramp.get());
  auto body = sphere(&ball);
  for (int n = 0; n < 60; ++n) frame();
  EXPECT_LT(ball.matrix.at(3, 0), 0.5f);  // slid down towards -x
  EXPECT_GT(ball.y(), 0.0f);               // on the ramp, not through it
}

TEST_F(PhyQuery, AGridOfMoreThan65535VerticesKeepsItsFarTriangles) {
  // 120 x 98 quads as a plain list: 70,560 vertices, height x / 100.
  std::vector<Point> vertices;
  for (int z = 0; z < 98; ++z)
    for (int x = 0; x < 120; ++x) {
      auto at = [](int px, int pz) { return Point{float(px), px * 0.01f, float(pz)}; };
      // Two triangles per quad, with no vertices shared, in an order that faces them up.
      for (Point p : {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x + 1, z)})
        vertices.push_back(p);
    }
  ASSERT_EQ(vertices.size(), 70560u);
  RecordingListener owner;
  auto grid = meshGround(&owner, vertices, {});
  auto* model = static_cast<zuPhyModelShape*>(grid->getShape());
  // A 16-bit index ends at 65535, and the last vertex here is 70559; cut to 16 bits it would
  // become 5023 and join far triangles to vertices near the start.
  EXPECT_EQ(model->mesh()->getIndexedMeshArray()[0].m_indexType, PHY_INTEGER);
  EXPECT_EQ(model->mesh()->getNumTriangles(), 120 * 98 * 2);
  frame();
  struct Probe {
    float x, z;
  } probes[] = {{0.5f, 0.5f}, {60.25f, 50.75f}, {119.5f, 97.5f}, {119.9f, 0.1f}};
  // Each row of quads takes 120 * 6 = 720 vertices, so those past 65535 begin in the row at z =
  // 91. The probe at (119.5, 97.5) lies in the very last quad, vertices 70554 to 70559.
  for (const auto& probe : probes) {
    SCOPED_TRACE(probe.x);
    Hits hits;
    EXPECT_TRUE(zuPhyRaycast({{probe.x, 10, probe.z, 1}, {probe.x, -10, probe.z, 1}, -1, -1}, into(&hits)));
    ASSERT_EQ(hits.size(), 1u);
    // The height follows x alone, for example 60.25 * 0.01 = 0.6025, so a hit on a misplaced
    // triangle would show as a wrong height.
    EXPECT_NEAR(hits[0].point.y, probe.x * 0.01f, 1e-4f);
  }
}

}  // namespace
