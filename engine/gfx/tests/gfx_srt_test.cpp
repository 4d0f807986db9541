// Local transforms against an independent double-precision composition, the rotation conversions,
// and hierarchy nodes: deep chains, paths, visibility, layers and segment-scale compensation.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "zu/foundation/crc.h"
#include "zu/gfw/layertable.h"
#include "zu/gfx/hierarchynode.h"
#include "zu/gfx/srt.h"
#include "zu/pack/yamlserializer.h"

namespace {

using zu::gfx::scene::zuHierarchyNode;
using zu::gfx::scene::zuQuat;
using zu::gfx::scene::zuSRT;
using zu::sg::zuMatrix;

// ---- the reference: plain 4x4 double products ---------------------------------------------------

using M4 = std::array<double, 16>;

M4 identity4() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
M4 mul(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) r[size_t(i * 4 + j)] += a[size_t(i * 4 + k)] * b[size_t(k * 4 + j)];
  return r;
}
M4 translate(const double v[3]) {
  M4 m = identity4();
  m[12] = v[0], m[13] = v[1], m[14] = v[2];
  return m;
}
M4 scaling(const double s[3]) {
  M4 m = identity4();
  m[0] = s[0], m[5] = s[1], m[10] = s[2];
  return m;
}
M4 rot(int axis, double a) {
  const double c = std::cos(a), s = std::sin(a);
  M4 m = identity4();
  if (axis == 0) m[5] = c, m[6] = s, m[9] = -s, m[10] = c;
  if (axis == 1) m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
  if (axis == 2) m[0] = c, m[1] = s, m[4] = -s, m[5] = c;
  return m;
}
// The order table: which axis comes first, second and third.
M4 euler(const double a[3], int order) {
  static const int kAxes[8][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 1, 2}, {0, 1, 2}};
  const int* o = kAxes[order];
  return mul(mul(rot(o[0], a[o[0]]), rot(o[1], a[o[1]])), rot(o[2], a[o[2]]));
}
M4 quaternion(const double q[4]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  const double a = x / n, b = y / n, c = z / n, d = w / n;
  return {1 - 2 * (b * b + c * c), 2 * (a * b + c * d), 2 * (a * c - b * d), 0,
          2 * (a * b - c * d), 1 - 2 * (a * a + c * c), 2 * (b * c + a * d), 0,
          2 * (a * c + b * d), 2 * (b * c - a * d), 1 - 2 * (a * a + b * b), 0,
          0, 0, 0, 1};
}

struct Terms {
  double scale[3], rotation[4], translation[3], jointOrient[3], scalePivot[3], scaleOffset[3], rotatePivot[3],
      rotateOffset[3];
  int order;
};

M4 reference(const Terms& t) {
  double negSp[3], negRp[3];
  for (int i = 0; i < 3; ++i) negSp[i] = -t.scalePivot[i], negRp[i] = -t.rotatePivot[i];
  const M4 r = t.order == 7 ? quaternion(t.rotation) : euler(t.rotation, t.order);
  const M4 rjo = euler(t.jointOrient, t.order == 7 ? 0 : t.order);
  M4 m = mul(translate(negSp), scaling(t.scale));
  for (const M4& next : {translate(t.scalePivot), translate(t.scaleOffset), translate(negRp), r, rjo,
                         translate(t.rotatePivot), translate(t.rotateOffset), translate(t.translation)})
    m = mul(m, next);
  return m;
}

void load(zuSRT& s, const Terms& t) {
  for (int i = 0; i < 3; ++i) {
    s.scale[i] = float(t.scale[i]);
    s.translation[i] = float(t.translation[i]);
    s.jointOrient[i] = float(t.jointOrient[i]);
    s.scalePivot[i] = float(t.scalePivot[i]);
    s.scaleOffset[i] = float(t.scaleOffset[i]);
    s.rotatePivot[i] = float(t.rotatePivot[i]);
    s.rotateOffset[i] = float(t.rotateOffset[i]);
  }
  for (int i = 0; i < 4; ++i) s.rotation[i] = float(t.rotation[i]);
  s.rotationOrder = uint8_t(t.order);
  s.pivotsDirty = true;
}

void expectNear(const zuMatrix& m, const M4& r, double tolerance = 1e-5) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], r[size_t(i)], tolerance) << "element " << i;
}

M4 fromMatrix(const zuMatrix& m) {
  M4 r;
  for (int i = 0; i < 16; ++i) r[size_t(i)] = m.m[i];
  return r;
}

TEST(SRT, EveryOrderWithPivotsOffsetsAndJointOrientAgainstTheReference) {
  const Terms base{{1.5, 0.5, 2.0}, {0.3, -0.7, 1.1, 0}, {1, -2, 3}, {0.2, 0.4, -0.6}, {0.1, 0.2, 0.3},
                   {-0.5, 0.25, 0}, {0.4, -0.1, 0.2}, {0.05, 0.5, -0.25}, 0};
  for (int order = 0; order <= 7; ++order) {
    SCOPED_TRACE(order);
    Terms t = base;
    t.order = order;
    if (order == 7) {
      const double n = std::sqrt(0.04 + 0.16 + 0.01 + 0.81);
      t.rotation[0] = 0.2 / n, t.rotation[1] = -0.4 / n, t.rotation[2] = 0.1 / n, t.rotation[3] = 0.9 / n;
    }
    zuSRT s;
    load(s, t);
    expectNear(s.computeMatrix(), reference(t));
  }
  // Without pivots, offsets and joint orientation: S R T.
  Terms plain{{2, 3, 4}, {0.5, 0.25, -1.0, 0}, {7, 8, 9}, {}, {}, {}, {}, {}, 3};
  zuSRT s;
  load(s, plain);
  const double angles[3] = {0.5, 0.25, -1.0};
  expectNear(s.computeMatrix(), mul(mul(scaling(plain.scale), euler(angles, 3)), translate(plain.translation)));
  // A pivot changed without the flag leaves the cached terms as they were.
  s.scalePivot[0] = 10.0f;
  expectNear(s.computeMatrix(), mul(mul(scaling(plain.scale), euler(angles, 3)), translate(plain.translation)));
  s.pivotsDirty = true;
  EXPECT_GT(std::fabs(s.computeMatrix().at(3, 0) - 7.0f), 1.0f);
}

TEST(SRT, RotationForms) {
  // Euler to quaternion ignores the order and matches the XYZ matrix.
  zuSRT s;
  s.rotationOrder = 4;
  s.setRotationEuler(0.3f, -1.2f, 2.0f);
  EXPECT_EQ(s.rotation[3], zuSRT::kEulerMark);
  const zuQuat q = s.getRotationQuaternion();
  const double qd[4] = {q.x, q.y, q.z, q.w};
  const double xyz[3] = {0.3, -1.2, 2.0};
  const M4 a = quaternion(qd), b = euler(xyz, 0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[size_t(i)], b[size_t(i)], 1e-5);

  // Quaternion mode: orders 0 and 6 switch to it, the quaternion is stored as given.
  for (uint8_t order : {uint8_t(0), uint8_t(6)}) {
    zuSRT r;
    r.rotationOrder = order;
    r.setRotationQuaternion({0, 0, 0.6f, 0.8f});
    EXPECT_EQ(r.rotationOrder, 7);
    EXPECT_FLOAT_EQ(r.rotation[2], 0.6f);
    EXPECT_NEAR(r.getRotationZ(), 2 * std::atan2(0.6, 0.8), 1e-5);
    // A single angle leaves quaternion mode for XYZ with the converted angles.
    r.setRotationX(0.5f);
    EXPECT_EQ(r.rotationOrder, 0);
    EXPECT_FLOAT_EQ(r.rotation[0], 0.5f);
    EXPECT_NEAR(r.rotation[2], 2 * std::atan2(0.6, 0.8), 1e-5);
  }
  // Euler angles set in quaternion mode are stored as the quaternion of Rx Ry Rz.
  zuSRT m;
  m.rotationOrder = 7;
  m.setRotationEuler(0.3f, -1.2f, 2.0f);
  const double mq[4] = {m.rotation[0], m.rotation[1], m.rotation[2], m.rotation[3]};
  const M4 c = quaternion(mq);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(c[size_t(i)], b[size_t(i)], 1e-5);
  // Matrix to quaternion on the branches of a negative trace.
  for (const auto& angles : {std::array<float, 3>{3.0f, 0.1f, 0.2f}, std::array<float, 3>{0.1f, 3.0f, 0.2f},
                             std::array<float, 3>{0.1f, 0.2f, 3.0f}, std::array<float, 3>{1.4f, -1.3f, 2.9f}}) {
    float rows[3][3];
    zuSRT::eulerToMatrix(angles[0], angles[1], angles[2], 0, rows);
    const zuQuat back = zuSRT::matrixToQuaternion(rows);
    float again[3][3];
    zuSRT::quaternionToMatrix(back, again);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(again[i][j], rows[i][j], 1e-5);
  }
}

// Three faults mended: a quaternion given to an Euler record of another order, a matrix with an
// uneven scale, a quaternion of length zero.
TEST(SRT, MendedRows) {
  const double n = std::sqrt(0.99);
  const double qd[4] = {0.1 / n, -0.3 / n, 0.5 / n, 0.8 / n};
  const zuQuat q{float(qd[0]), float(qd[1]), float(qd[2]), float(qd[3])};
  for (uint8_t order = 1; order <= 5; ++order) {
    SCOPED_TRACE(int(order));
    zuSRT s;
    s.rotationOrder = order;
    s.jointOrient[0] = 0.3f;
    s.setRotationQuaternion(q);
    EXPECT_EQ(s.rotationOrder, 0);
    const double jo[3] = {0.3, 0, 0};
    expectNear(s.computeMatrix(), mul(quaternion(qd), euler(jo, 0)));
  }

  const double angles[3] = {0.3, -1.2, 2.0};
  const double sc[3] = {2, 3, 0.5};
  const double t[3] = {4, 5, 6};
  const M4 composed = mul(mul(scaling(sc), euler(angles, 0)), translate(t));
  zuMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = float(composed[size_t(i)]);
  for (uint8_t order : {uint8_t(0), uint8_t(2), uint8_t(7)}) {
    SCOPED_TRACE(int(order));
    zuSRT s;
    s.rotationOrder = order;
    s.setFromMatrix(m);
    EXPECT_NEAR(s.scale[0], 2.0, 1e-5);
    EXPECT_NEAR(s.scale[1], 3.0, 1e-5);
    EXPECT_NEAR(s.scale[2], 0.5, 1e-5);
    EXPECT_FLOAT_EQ(s.translation[2], 6.0f);
    if (order != 7) {
      EXPECT_NEAR(s.rotation[0], 0.3, 1e-5);
      EXPECT_NEAR(s.rotation[1], -1.2, 1e-5);
      EXPECT_NEAR(s.rotation[2], 2.0, 1e-5);
    }
    expectNear(s.computeMatrix(), composed);
  }

  CapturedLog log;
  zuSRT z;
  z.rotationOrder = 7;
  z.translation[0] = 1.0f;
  expectNear(z.computeMatrix(), translate(std::array<double, 3>{1, 0, 0}.data()));
  expectNear(z.computeMatrix(), translate(std::array<double, 3>{1, 0, 0}.data()));
  EXPECT_LE(log.count(zuLOG_WARN, "<zuSRT> a zero-length quaternion is taken as the identity rotation"), 1);
}

// ---- hierarchy nodes ------------------------------------------------------------------------------

// Node headers with names in their own pool.
struct Headers {
  std::vector<std::unique_ptr<zuNodeHeader>> list;

  static void text(zuNodeHeader& h, uint16_t& field, size_t at, const char* value) {
    std::strcpy(h.pool + at, value);
    field = uint16_t(reinterpret_cast<char*>(h.pool + at) - reinterpret_cast<char*>(&field));
  }
  zuNodeHeader* add(const char* name, uint32_t flags = zuHierarchyNode::kVisibility) {
    auto h = std::make_unique<zuNodeHeader>();
    std::memset(static_cast<zuNodeHeaderBlock*>(h.get()), 0, sizeof(zuNodeHeaderBlock));
    h->flags = flags;
    h->nodeAlpha = 1.0f;
    for (float& s : h->localScaling) s = 1.0f;
    text(*h, h->name, 0, name);
    list.push_back(std::move(h));
    return list.back().get();
  }
};

class HierarchyTest : public SgDatabaseTest {
protected:
  zuHierarchyNode* node(zuNodeHeader* header, zuHierarchyNode* parent = nullptr) {
    zuHierarchyNode* n = new zuHierarchyNode;
    n->grab();
    n->init(header, -1);
    n->setParent(parent);
    nodes_.push_back(n);
    return n;
  }
  void TearDown() override {
    for (zuHierarchyNode* n : nodes_) n->release();
    SgDatabaseTest::TearDown();
  }
  Headers headers_;
  std::vector<zuHierarchyNode*> nodes_;
};

// A chain of 40 nodes, each but the last with a leaf after its chain child: the leaves wait on the
// update's stack while the chain goes deeper, so the walk outgrows its 32 entries.
TEST_F(HierarchyTest, FortyLevelTreeComposesEveryLocalMatrix) {
  std::vector<zuHierarchyNode*> chain, leaves;
  for (int i = 0; i < 40; ++i) {
    zuNodeHeader* h = headers_.add(("n" + std::to_string(i)).c_str());
    h->localTranslation[0] = 0.5f;
    h->localRotation[2] = 0.05f;
    h->localScaling[1] = i % 2 ? 1.01f : 0.99f;
    chain.push_back(node(h, chain.empty() ? nullptr : chain.back()));
    if (i > 0) {
      zuNodeHeader* leaf = headers_.add(("leaf" + std::to_string(i)).c_str());
      leaf->localTranslation[2] = float(i);
      leaves.push_back(node(leaf, chain[size_t(i) - 1]));
    }
  }
  chain[0]->updateWorldMatrices();
  // World of a node = local(node) x ... x local(first).
  M4 world = fromMatrix(chain[0]->localMatrix());
  for (size_t i = 1; i < chain.size(); ++i) {
    expectNear(leaves[i - 1]->worldMatrix(), mul(fromMatrix(leaves[i - 1]->localMatrix()), world), 1e-4);
    world = mul(fromMatrix(chain[i]->localMatrix()), world);
    expectNear(chain[i]->worldMatrix(), world, 1e-4);
  }
  // A local change is picked up only once marked.
  chain[20]->transform().translation[1] = 1.0f;
  chain[0]->updateWorldMatrices();
  expectNear(chain.back()->worldMatrix(), world, 1e-4);
  chain[20]->markLocalDirty();
  chain[0]->updateWorldMatrices();
  EXPECT_GT(std::fabs(chain.back()->worldMatrix().at(3, 1) - float(world[13])), 0.5f);
  EXPECT_STREQ(chain[2]->path().str(), "n0/n1/n2");
}

TEST_F(HierarchyTest, PathsVisibilityAndAlpha) {
  zuHierarchyNode* root = node(headers_.add("RootNode"));
  zuHierarchyNode* a = node(headers_.add("A"), root);
  zuHierarchyNode* b = node(headers_.add("B"), a);
  zuHierarchyNode* hidden = node(headers_.add("C", 0), a);
  zuHierarchyNode* d = node(headers_.add("D"), hidden);
  zuHierarchyNode* top = node(headers_.add("Top"));
  zuHierarchyNode* e = node(headers_.add("E"), top);
  const struct {
    zuHierarchyNode* n;
    const char* path;
  } paths[] = {{root, "RootNode"}, {a, "A"}, {b, "A/B"}, {d, "A/C/D"}, {top, "Top"}, {e, "Top/E"}};
  for (const auto& p : paths) {
    EXPECT_STREQ(p.n->path().str(), p.path);
    EXPECT_EQ(p.n->pathId(), zuCrc32(p.path, std::strlen(p.path)));
  }
  root->refreshVisibility();
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_FALSE(d->isVisible());   // its own flag is set; its parent's is not
  root->setVisibility(false, true);
  for (zuHierarchyNode* n : {root, a, b, hidden, d}) EXPECT_FALSE(n->isVisible());
  root->setVisibility(true, true);
  EXPECT_TRUE(a->isVisible());
  EXPECT_TRUE(b->isVisible());
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_FALSE(d->isVisible());
  // Alpha 0 hides, through the node's one key too.
  EXPECT_FLOAT_EQ(b->getProperty(zuKey("zuNODE_ALPHA")).toFloat(), 1.0f);
  b->setProperty(zuKey("zuNODE_ALPHA"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeFloat(0.0f); }));
  EXPECT_FALSE(b->isVisible());
  b->setProperty(zuKey("zuNODE_ALPHA"), zuPackVar::fromWriter([](zuPackWriter& w) { w.writeString("x"); }));
  EXPECT_FLOAT_EQ(b->alpha(), 0.0f);   // not a number: kept
  EXPECT_STREQ(b->getTypeInfo()->name(), "HierarchyNode");
  // Re-parenting keeps the others' order.
  b->setParent(top);
  EXPECT_EQ(a->children(), (std::vector<zuHierarchyNode*>{hidden}));
  EXPECT_STREQ(b->path().str(), "Top/B");
}

TEST_F(HierarchyTest, SegmentScaleCompensationLayersAndWorldMatrices) {
  // top -> parent (scale 0.01) -> child (segment-compensated): the factor 0.01 of a child of the
  // top-level node's child cancels the parent's scale; one level deeper it divides by it.
  zuHierarchyNode* top = node(headers_.add("top"));
  zuNodeHeader* ph = headers_.add("parent");
  for (float& s : ph->localScaling) s = 0.01f;
  zuHierarchyNode* parent = node(ph, top);
  zuNodeHeader* ch = headers_.add("child", zuHierarchyNode::kVisibility | zuHierarchyNode::kSegmentScaleCompensate);
  ch->localTranslation[0] = 2.0f;
  for (float& s : ch->localScaling) s = 0.5f;
  zuHierarchyNode* child = node(ch, parent);
  zuNodeHeader* gh = headers_.add("grandchild", zuHierarchyNode::kVisibility | zuHierarchyNode::kSegmentScaleCompensate);
  zuHierarchyNode* grandchild = node(gh, child);
  EXPECT_TRUE(child->scaleFactorCompensate());
  EXPECT_FALSE(grandchild->scaleFactorCompensate());
  EXPECT_EQ(ch->flags & (1u << 5), 0u);   // the shared header is not written
  top->updateWorldMatrices();
  // child: rows scaled by 0.01 / 0.01 = 1, then times the parent's world (scale 0.01).
  EXPECT_NEAR(child->worldMatrix().at(0, 0), 0.5f * 0.01f, 1e-7);
  EXPECT_NEAR(child->worldMatrix().at(3, 0), 2.0f * 0.01f, 1e-7);
  // grandchild: rows divided by the child's scale 0.5.
  EXPECT_NEAR(grandchild->worldMatrix().at(0, 0), 2.0f * 0.5f * 0.01f, 1e-7);
  // Detached from the top-level's child, the compensation is off.
  child->setParent(top);
  EXPECT_FALSE(child->scaleFactorCompensate());

  // World matrices set from outside: relative to the parent; a root takes the matrix as its local one.
  zuMatrix w = zuMatrix::identity();
  w.at(3, 0) = 5.0f;
  w.at(0, 0) = w.at(1, 1) = w.at(2, 2) = 2.0f;
  top->setWorldMatrix(w);
  EXPECT_EQ(top->localMatrix(), w);
  EXPECT_NEAR(top->transform().scale[0], 2.0f, 1e-6);
  EXPECT_FLOAT_EQ(top->transform().translation[0], 5.0f);
  zuMatrix cw = zuMatrix::identity();
  cw.at(3, 0) = 9.0f;
  cw.at(0, 0) = cw.at(1, 1) = cw.at(2, 2) = 2.0f;
  child->setWorldMatrix(cw);
  EXPECT_FLOAT_EQ(child->localMatrix().at(3, 0), 2.0f);   // (9 - 5) / 2
  EXPECT_NEAR(child->transform().scale[0], 1.0f, 1e-6);

  // Layers from the layer table: index by name, mask by list; unknown names keep the defaults.
  const char* yaml = "layers:\n  ground: {layerIndex: 1}\n  sky: {layerIndex: 5}\n";
  zu::gfw::zuLayerTableImpl table(zuPackYamlSerializer::load(yaml, int64_t(std::strlen(yaml)), true));
  zuNodeHeader* lh = headers_.add("lit");
  Headers::text(*lh, lh->layer, 16, "sky");
  Headers::text(*lh, lh->cullMask, 32, "ground;sky");
  zuHierarchyNode* lit = node(lh);
  EXPECT_EQ(lit->layerIndex(), 5);
  EXPECT_EQ(lit->layerMask(), int32_t((1u << 1) | (1u << 5)));
  zuNodeHeader* uh = headers_.add("unknown");
  Headers::text(*uh, uh->layer, 16, "nowhere");
  CapturedLog log;
  zuHierarchyNode* unknown = node(uh);
  EXPECT_EQ(unknown->layerIndex(), 0);
  EXPECT_EQ(unknown->layerMask(), -1);

  // A rotation order other than XYZ is reported.
  zuNodeHeader* oh = headers_.add("ordered");
  oh->rotationOrder = 3;
  node(oh);
  EXPECT_EQ(log.count(zuLOG_WARN, "骨の回転順序はXYZにしかちゃんと対応できていません<ordered>"), 1);
}

}  // namespace
