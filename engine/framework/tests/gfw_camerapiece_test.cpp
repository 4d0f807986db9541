#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/foundation/tests/captured_log.h"
#include "engine/foundation/tests/sg_testutil.h"
#include "engine/zvk/tests/zvk_fixture.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuPostEffectPiece;
using zu::gfw::zuCameraParameters;
using zu::gfw::zuCameraPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuTransformPiece;

std::vector<float> xyz(const zuVector& v) { return {v.x, v.y, v.z}; }
std::vector<float> row(const zuMatrix& m, int r) { return {m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; }
std::vector<float> floats(const zuPackVar& v) {
  std::vector<float> out(static_cast<size_t>(std::max<int64_t>(v.size(), 0)));
  out.resize(static_cast<size_t>(v.copyTo(out.data(), 0, static_cast<int>(out.size()))));
  return out;
}
void expectNear(const std::vector<float>& a, const std::vector<float>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << what << " [" << i << "]";
}

// A row vector times a matrix.
std::vector<float> transform(const zuMatrix& m, float x, float y, float z) {
  std::vector<float> out(4);
  for (int c = 0; c < 4; ++c) out[c] = x * m.at(0, c) + y * m.at(1, c) + z * m.at(2, c) + m.at(3, c);
  return out;
}

// A camera node as the runtime makes it: a transform node with a post-effect piece and a camera.
class CameraPieceTest : public SgDatabaseTest {
protected:
  void SetUp() override {
    SgDatabaseTest::SetUp();
    node_ = zu::gfw::createCameraNode("camera");
    camera_ = node_->getPiece<zuCameraPiece>();
    transform_ = node_->getPiece<zuTransformPiece>();
  }
  void TearDown() override {
    node_->destroy();
    node_.reset();
    SgDatabaseTest::TearDown();
  }
  zuCameraParameters* block() { return zu::gfw::findCameraParameters(camera_); }
  zuGrab<zuNode> node_;
  zuCameraPiece* camera_ = nullptr;
  zuTransformPiece* transform_ = nullptr;
};

TEST_F(CameraPieceTest, ANewCameraHoldsItsDefaults) {
  zuGrab<zuCameraPiece> fresh = zuCameraPiece::create();
  EXPECT_STREQ(fresh->name().str(), "camera");
  EXPECT_EQ(xyz(fresh->eye()), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(xyz(fresh->aim()), (std::vector<float>{0, 0, -1}));
  EXPECT_EQ(xyz(fresh->upVector()), (std::vector<float>{0, 1, 0}));
  EXPECT_FLOAT_EQ(fresh->vfov(), 0.7853982f);
  EXPECT_FLOAT_EQ(fresh->znear(), 0.001f);
  EXPECT_FLOAT_EQ(fresh->zfar(), 1000000.0f);
  EXPECT_EQ(fresh->cullingMask(), 0xFFFFFFFFu);
  EXPECT_EQ(fresh->captureTarget(), nullptr);
  EXPECT_EQ(fresh->captureTargetFlag(), 1);
  EXPECT_EQ(fresh->lookAtHash(), 0u);
  EXPECT_EQ(fresh->getRelatedTransform(), nullptr);
  EXPECT_EQ(fresh->worldMatrix(), zuMatrix::identity());
}

// The node's pieces: the post-effect piece in front of the camera, then the transform. The block made
// for the camera carries the camera's own near clip; a block that no camera wrote keeps its own.
TEST_F(CameraPieceTest, CreateCameraPiecesPairsTheCameraWithAPostEffectPiece) {
  EXPECT_STREQ(node_->name().str(), "camera");
  zuPiece* first = node_->firstPiece();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(zu::sg::zuMatter::cast<zuPostEffectPiece>(first), nullptr);
  EXPECT_EQ(first->next(), camera_);
  EXPECT_EQ(camera_->next(), transform_);
  ASSERT_NE(block(), nullptr);
  EXPECT_FLOAT_EQ(block()->cameraNearClip, 0.001f);
  EXPECT_FLOAT_EQ(block()->cameraFarClip, 1000000.0f);
  EXPECT_FLOAT_EQ(zuPostEffectPiece::create()->parameters()->cameraNearClip, 0.01f);

  // A node that has a post-effect piece gets only the camera; its block is left alone.
  zuCameraPiece* second = zu::gfw::createCameraPieces(node_.get(), nullptr);
  EXPECT_EQ(node_->firstPiece(), second);
  EXPECT_EQ(second->next(), first);
  EXPECT_EQ(zu::gfw::createCameraPieces(nullptr, nullptr), nullptr);

  zu::gfw::zuCameraDescription description;
  description.vfov = 1.2f;
  description.znear = 0.5f;
  description.zfar = 90.0f;
  description.cullingMask = 0x5u;
  zuGrab<zuNode> described = zuTransformPiece::createTransformNode();
  zuCameraPiece* camera = zu::gfw::createCameraPieces(described.get(), &description);
  EXPECT_FLOAT_EQ(camera->vfov(), 1.2f);
  EXPECT_FLOAT_EQ(camera->znear(), 0.5f);
  EXPECT_FLOAT_EQ(camera->zfar(), 90.0f);
  EXPECT_EQ(camera->cullingMask(), 0x5u);
  EXPECT_FLOAT_EQ(zu::gfw::findCameraParameters(camera)->cameraNearClip, 0.5f);
  EXPECT_FLOAT_EQ(zu::gfw::findCameraParameters(camera)->cameraFarClip, 90.0f);
  described->destroy();
}

TEST_F(CameraPieceTest, LookAtPlacesTheTransformOnceForTheSameVectors) {
  // The first look-at writes even the default vectors.
  transform_->setWorldMatrix(zuMatrix::identity());
  transform_->setLocalMatrix(zuMatrix::identity());
  zuMatrix marker = zuMatrix::identity();
  marker.at(3, 0) = 42;
  transform_->setWorldMatrix(marker);
  camera_->lookAt({0, 0, 0, 1}, {0, 0, -1, 1}, {0, 1, 0, 1});
  for (int r = 0; r < 4; ++r) expectNear(row(transform_->worldMatrix(), r), row(zuMatrix::identity(), r), "default");
  EXPECT_NE(camera_->lookAtHash(), 0u);

  camera_->lookAt({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1});
  const zuMatrix& m = transform_->worldMatrix();
  expectNear(row(m, 0), {0, 0, 1, 0}, "row 0");
  expectNear(row(m, 1), {0, 1, 0, 0}, "row 1");
  expectNear(row(m, 2), {-1, 0, 0, 0}, "row 2");
  expectNear(row(m, 3), {0, 0, 0, 1}, "row 3");

  // The same three vectors again: skipped, the marker stays.
  transform_->setWorldMatrix(marker);
  camera_->lookAt({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1});
  EXPECT_EQ(transform_->worldMatrix(), marker);
  camera_->setEye({0, 0, 0.5f, 1});
  EXPECT_NE(transform_->worldMatrix(), marker);
  EXPECT_EQ(camera_->lookAtHash(), zu::gfw::zuCameraLookAtHash({0, 0, 0.5f, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}));
}

// Vectors that give no camera basis are refused: every stored value and the placement stay.
TEST_F(CameraPieceTest, DegenerateVectorsKeepTheCurrentValues) {
  camera_->lookAt({0, 3, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 1});
  const zuMatrix placed = transform_->worldMatrix();
  const uint32_t hash = camera_->lookAtHash();
  struct Row {
    const char* what;
    zuVector eye, aim, up;
  };
  const float nan = std::nanf("");
  const Row rows[] = {
      {"eye on the aim point", {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 1, 0, 1}},
      {"up along the view", {0, 0, 0, 1}, {0, 5, 0, 1}, {0, 2, 0, 1}},
      {"up against the view", {0, 0, 0, 1}, {0, 0, -4, 1}, {0, 0, 1, 1}},
      {"no up vector", {0, 0, 0, 1}, {0, 0, -4, 1}, {0, 0, 0, 1}},
      {"not a number", {nan, 0, 0, 1}, {0, 0, -4, 1}, {0, 1, 0, 1}},
      {"infinite aim", {0, 0, 0, 1}, {0, 0, -INFINITY, 1}, {0, 1, 0, 1}},
  };
  for (const Row& r : rows) {
    CapturedLog log;
    camera_->lookAt(r.eye, r.aim, r.up);
    EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{0, 3, 5})) << r.what;
    EXPECT_EQ(xyz(camera_->aim()), (std::vector<float>{0, 0, 0})) << r.what;
    EXPECT_EQ(xyz(camera_->upVector()), (std::vector<float>{0, 1, 0})) << r.what;
    EXPECT_EQ(camera_->lookAtHash(), hash) << r.what;
    EXPECT_EQ(transform_->worldMatrix(), placed) << r.what;
    EXPECT_EQ(log.startingWith("<zuCameraPiece::lookAt()> no camera basis").size(), 1u) << r.what;
  }
}

TEST_F(CameraPieceTest, PropertiesReadAndWriteTheCamera) {
  camera_->lookAt({0, 3, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 1});
  // Fewer than three numbers replace the leading components; the others keep their values.
  struct VectorRow {
    const char* key;
    zuPackVar value;
    std::vector<float> expected;
  };
  const VectorRow vectors[] = {
      {"eye", zuPackVar::format("[f f f]", 1.0, 2.0, 3.0), {1, 2, 3}},
      {"eye", zuPackVar::format("[f]", 4.0), {4, 2, 3}},
      {"eye", zuPackVar::format("f", 6.0), {6, 2, 3}},
      {"aim", zuPackVar::format("[f f]", 1.0, 1.0), {1, 1, 0}},
      {"upVector", zuPackVar::format("[f f f]", 0.0, 0.0, 1.0), {0, 0, 1}},
      {"upVector", zuPackVar::format("[f f f f]", 0.0, 1.0, 0.0, 9.0), {0, 1, 0}},
  };
  for (const VectorRow& r : vectors) {
    EXPECT_TRUE(camera_->setProperty(zuKey(r.key), r.value)) << r.key;
    EXPECT_EQ(floats(camera_->getProperty(zuKey(r.key))), r.expected) << r.key;
  }
  EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{6, 2, 3}));

  struct ScalarRow {
    const char* key;
    zuPackVar value;
    float expected;
  };
  const ScalarRow scalars[] = {
      {"vfov", zuPackVar::format("f", 1.25), 1.25f},
      {"fovy", zuPackVar::format("f", 0.5), 0.5f},
      {"znear", zuPackVar::format("f", 0.25), 0.25f},
      {"zfar", zuPackVar::format("i", 800), 800.0f},
  };
  for (const ScalarRow& r : scalars) {
    EXPECT_TRUE(camera_->setProperty(zuKey(r.key), r.value)) << r.key;
    EXPECT_FLOAT_EQ(camera_->getProperty(zuKey(r.key)).toFloat(), r.expected) << r.key;
  }
  // "vfov" and "fovy" are one value; the field of view leaves the clip distances alone, which the
  // block mirrors.
  EXPECT_FLOAT_EQ(camera_->vfov(), 0.5f);
  EXPECT_FLOAT_EQ(camera_->getProperty(zuKey("vfov")).toFloat(), 0.5f);
  EXPECT_FLOAT_EQ(block()->cameraNearClip, 0.25f);
  EXPECT_FLOAT_EQ(block()->cameraFarClip, 800.0f);

  EXPECT_TRUE(camera_->setProperty(zuKey("cullingMask"), zuPackVar::format("I", 0x0000F00Fu)));
  EXPECT_EQ(camera_->cullingMask(), 0x0000F00Fu);
  EXPECT_EQ(camera_->getProperty(zuKey("cullingMask")).toUInt(), 0x0000F00Fu);

  camera_->findPropertyHandle(zuKey("lookAt"))
      .call(zuPackVar::format("[[f f f] [f f f] [f f f]]", 0.0, 3.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0));
  EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{0, 3, 5}));
  EXPECT_EQ(xyz(camera_->aim()), (std::vector<float>{0, 0, 0}));
  // Missing arguments keep their vectors; arguments that are no list change nothing.
  camera_->findPropertyHandle(zuKey("lookAt")).call(zuPackVar::format("[[f f f]]", 0.0, 4.0, 5.0));
  EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{0, 4, 5}));
  EXPECT_EQ(xyz(camera_->aim()), (std::vector<float>{0, 0, 0}));
  for (const zuPackVar& odd : {zuPackVar::format("i", 3), zuPackVar(), zuPackVar::format("[]")}) {
    camera_->findPropertyHandle(zuKey("lookAt")).call(odd);
    camera_->findPropertyHandle(zuKey("projection")).call(odd);
    EXPECT_EQ(xyz(camera_->eye()), (std::vector<float>{0, 4, 5}));
  }
  // A projection call without its numbers takes 0 for each of them.
  EXPECT_EQ(camera_->vfov(), 0.0f);
  EXPECT_EQ(camera_->zfar(), 0.0f);

  {
    CapturedLog log;
    camera_->findPropertyHandle(zuKey("projection")).call(zuPackVar::format("[i f f f]", 0, 1.0, 0.1, 500.0));
    EXPECT_TRUE(log.startingWith("<DEBUG_ASSERT>").empty());
  }
  EXPECT_FLOAT_EQ(camera_->vfov(), 1.0f);
  EXPECT_FLOAT_EQ(camera_->znear(), 0.1f);
  EXPECT_FLOAT_EQ(camera_->zfar(), 500.0f);
  EXPECT_FLOAT_EQ(block()->cameraNearClip, 0.1f);
  EXPECT_FLOAT_EQ(block()->cameraFarClip, 500.0f);
  {
    // Only perspective projections exist: another kind is reported, and the values still apply.
    CapturedLog log;
    camera_->findPropertyHandle(zuKey("projection")).call(zuPackVar::format("[i f f f]", 1, 0.7, 0.2, 50.0));
    EXPECT_EQ(log.count(zuLOG_ERROR, "<DEBUG_ASSERT> 0 == (curs++).toInt(0)"), 1);
    EXPECT_FLOAT_EQ(camera_->zfar(), 50.0f);
  }
}

// The table as tools see it: types, Japanese labels and which entries a timeline may drive.
TEST_F(CameraPieceTest, PropertyTableEntries) {
  namespace type = zu::sg::zuPropertyType;
  struct Row {
    const char* key;
    uint8_t type;
    const char* label;
    bool animatable;
  };
  const Row rows[] = {
      {"preset", type::COMPOUND, "", true},   {"projection", type::METHOD, "", false},
      {"eye", type::COMPOUND, "位置", true},   {"aim", type::COMPOUND, "注視点", true},
      {"upVector", type::COMPOUND, "上ベクトル", true}, {"lookAt", type::METHOD, "", false},
      {"znear", type::FLOAT, "ニア", true},   {"zfar", type::FLOAT, "ファー", true},
      {"vfov", type::FLOAT, "視野角", true},  {"fovy", type::FLOAT, "視野角", true},
      {"cullingMask", type::INT, "", true},   {"setCaptureTarget", type::METHOD, "", false},
      {"setCaptureTargetHandle", type::METHOD, "", false}, {"getCaptureTarget", type::METHOD, "", false},
  };
  for (const Row& r : rows) {
    const zu::sg::zuPropertyDescriptor* d = camera_->findPropertyDescription(zuKey(r.key));
    ASSERT_NE(d, nullptr) << r.key;
    EXPECT_EQ(d->type, r.type) << r.key;
    EXPECT_STREQ(d->label.str(), r.label) << r.key;
    EXPECT_EQ((d->flags & zu::sg::zuPropertyFlags::ANIMATABLE) != 0, r.animatable) << r.key;
  }
}

// Without a post-effect piece on its node, writing "preset" makes one at the head of the node's
// pieces, carrying the camera's clip distances; a camera without a node reads an empty value.
TEST_F(CameraPieceTest, PresetMakesThePostEffectPieceItForwardsTo) {
  zuGrab<zuNode> bare = zuTransformPiece::createTransformNode();
  zuGrab<zuCameraPiece> camera = zuCameraPiece::create();
  EXPECT_FALSE(camera->getProperty(zuKey("preset")).isok());
  camera->setOwner(bare.get(), false);
  camera->setZNear(0.02f);
  camera->setZFar(300.0f);
  EXPECT_EQ(bare->getPiece<zuPostEffectPiece>(), nullptr);
  camera->setProperty(zuKey("preset"), zuPackVar::format("s", "evening"));
  zuPostEffectPiece* fx = bare->getPiece<zuPostEffectPiece>();
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(bare->firstPiece(), fx);
  EXPECT_FLOAT_EQ(fx->parameters()->cameraNearClip, 0.02f);
  EXPECT_FLOAT_EQ(fx->parameters()->cameraFarClip, 300.0f);
  EXPECT_EQ(fx->findCameraPiece(), camera.get());
  bare->destroy();
}

// The camera at (0, 3, 5) looking at the origin: the view brings the eye to the origin and the aim
// point onto -z; the projection scales x and y alike (no aspect ratio) and maps the near plane to
// depth 0 and the far plane to depth 1.
TEST_F(CameraPieceTest, ViewAndProjectionMatrices) {
  camera_->lookAt({0, 3, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 1});
  const zuMatrix view = camera_->viewMatrix();
  expectNear(transform(view, 0, 3, 5), {0, 0, 0, 1}, "eye");
  expectNear(transform(view, 0, 0, 0), {0, 0, -std::sqrt(34.0f), 1}, "aim");
  // The view is the inverse of the placement written into the transform.
  const zuMatrix product = zuMatrixMultiply(transform_->worldMatrix(), view);
  for (int r = 0; r < 4; ++r) expectNear(row(product, r), row(zuMatrix::identity(), r), "placement x view");

  struct Row {
    float vfov, diagonal;
  };
  const Row rows[] = {{static_cast<float>(M_PI / 2), 1.0f},
                      {static_cast<float>(M_PI / 3), std::sqrt(3.0f)},
                      {0.7853982f, 1.0f / std::tan(0.3926991f)}};
  camera_->setZNear(0.5f);
  camera_->setZFar(100.0f);
  for (const Row& r : rows) {
    camera_->setVFov(r.vfov);
    const zuMatrix p = camera_->projectionMatrix();
    EXPECT_NEAR(p.at(0, 0), r.diagonal, 1e-5f) << r.vfov;
    EXPECT_NEAR(p.at(1, 1), r.diagonal, 1e-5f) << r.vfov;
    EXPECT_FLOAT_EQ(p.at(2, 3), -1.0f);
    std::vector<float> nearPoint = transform(p, 0, 0, -0.5f);
    std::vector<float> farPoint = transform(p, 0, 0, -100.0f);
    EXPECT_NEAR(nearPoint[2] / nearPoint[3], 0.0f, 1e-5f);
    EXPECT_NEAR(farPoint[2] / farPoint[3], 1.0f, 1e-5f);
  }
}

// Re-reading the placement: eye from row 3, aim one unit along -row 2, up from row 1; the hash
// then makes the same look-at a no-op, and the block's clip distances follow the camera.
TEST_F(CameraPieceTest, SyncFromTransformReadsThePlacement) {
  zuMatrix m = zuMatrix::identity();
  // Turned a quarter about y (looking down -x), at (4, 2, 1).
  m.at(0, 0) = 0;
  m.at(0, 2) = -1;
  m.at(2, 0) = 1;
  m.at(2, 2) = 0;
  m.at(3, 0) = 4;
  m.at(3, 1) = 2;
  m.at(3, 2) = 1;
  transform_->setWorldMatrix(m);
  block()->cameraNearClip = 7;
  camera_->syncFromTransform();
  expectNear(xyz(camera_->eye()), {4, 2, 1}, "eye");
  expectNear(xyz(camera_->aim()), {3, 2, 1}, "aim");
  expectNear(xyz(camera_->upVector()), {0, 1, 0}, "up");
  EXPECT_EQ(camera_->lookAtHash(), zu::gfw::zuCameraLookAtHash(camera_->eye(), camera_->aim(), camera_->upVector()));
  EXPECT_FLOAT_EQ(block()->cameraNearClip, camera_->znear());

  zuMatrix marker = m;
  marker.at(3, 1) = 9;
  transform_->setWorldMatrix(marker);
  camera_->lookAt(camera_->eye(), camera_->aim(), camera_->upVector());
  EXPECT_EQ(transform_->worldMatrix(), marker);

  // With an aim target the placement is turned toward it before it is read.
  zuGrab<zuNode> target = zuTransformPiece::createTransformNode();
  zuMatrix at = zuMatrix::identity();
  at.at(3, 2) = -6;
  target->getPiece<zuTransformPiece>()->setWorldMatrix(at);
  camera_->setAimTargetTransform(target->getPiece<zuTransformPiece>());
  transform_->setWorldMatrix(m);
  camera_->syncFromTransform();
  // The camera now looks from its place straight at the target's position (0, 0, -6).
  const std::vector<float> eye = xyz(camera_->eye()), aim = xyz(camera_->aim());
  expectNear(eye, {4, 2, 1}, "eye");
  const float tl = std::sqrt(4.0f * 4 + 2 * 2 + 7 * 7);
  expectNear({aim[0] - eye[0], aim[1] - eye[1], aim[2] - eye[2]}, {-4 / tl, -2 / tl, -7 / tl}, "view direction");
  camera_->setAimTargetTransform(nullptr);
  target->destroy();
}

// A copy takes the look-at, the field of view and the clip distances (into its own block too).
TEST_F(CameraPieceTest, CopyToTakesPlacementAndLens) {
  camera_->lookAt({1, 2, 3, 1}, {0, 0, 0, 1}, {0, 1, 0, 1});
  camera_->setVFov(1.1f);
  camera_->setZNear(0.3f);
  camera_->setZFar(30);
  zuGrab<zuNode> other = zu::gfw::createCameraNode("other");
  zuCameraPiece* copy = other->getPiece<zuCameraPiece>();
  camera_->copyTo(copy);
  camera_->copyTo(nullptr);
  EXPECT_EQ(xyz(copy->eye()), (std::vector<float>{1, 2, 3}));
  EXPECT_FLOAT_EQ(copy->vfov(), 1.1f);
  EXPECT_FLOAT_EQ(zu::gfw::findCameraParameters(copy)->cameraNearClip, 0.3f);
  EXPECT_FLOAT_EQ(zu::gfw::findCameraParameters(copy)->cameraFarClip, 30.0f);
  other->destroy();
}

// The dump shows the camera's own fields after the piece's; the related transform only in the
// detailed form.
TEST_F(CameraPieceTest, DumpListsTheCameraFields) {
  camera_->lookAt({0, 3, 5, 1}, {0, 0, 0, 1}, {0, 1, 0, 1});
  camera_->setCullingMask(6);
  const zuPackVar detailed = zu::sg::zuMatter::dumpToPack(camera_, 2);
  EXPECT_STREQ(detailed.findValue(zuKey("path")).toString(), "/:camera");  // the node is a top node
  EXPECT_EQ(floats(detailed.findValue(zuKey("eye"))), (std::vector<float>{0, 3, 5}));
  EXPECT_EQ(floats(detailed.findValue(zuKey("upvector"))), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(detailed.findValue(zuKey("lookAtHash")).toUInt(), camera_->lookAtHash());
  EXPECT_STREQ(detailed.findValue(zuKey("vfov")).tag().text, "Radian");
  EXPECT_FLOAT_EQ(detailed.findValue(zuKey("zfar")).toFloat(), 1000000.0f);
  EXPECT_EQ(detailed.findValue(zuKey("cullingMask")).toUInt(), 6u);
  EXPECT_EQ(detailed.findValue(zuKey("relatedTransformCache")).toUInt(), uint64_t(reinterpret_cast<uintptr_t>(transform_)));
  EXPECT_FALSE(detailed.findValue(zuKey("captureTarget")).isok());
  EXPECT_FALSE(zu::sg::zuMatter::dumpToPack(camera_, 1).findValue(zuKey("relatedTransformCache")).isok());
}

// Capture targets arrive as numbers; only a live texture is taken, and one destroyed later reads as
// none.
class CameraCaptureTest : public zvk::testing::ZvkTest {
protected:
  void SetUp() override {
    ZvkTest::SetUp();
    db_ = new zu::sg::zuPropertyDatabase();
    camera_ = zuCameraPiece::create();
  }
  void TearDown() override {
    camera_.reset();
    db_->destroy();
  }
  zu::sg::zuPropertyDatabase* db_ = nullptr;
  zuGrab<zuCameraPiece> camera_;
};

TEST_F(CameraCaptureTest, OnlyLiveTexturesBecomeCaptureTargets) {
  zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 8, 8);
  zvkTextureData* texture = nullptr;
  ASSERT_EQ(zvkCreateTexture(instance_, &args, &texture), zvkSUCCESS);
  const uint64_t address = reinterpret_cast<uintptr_t>(texture);
  auto call = [&](const char* key, uint64_t value) {
    return camera_->findPropertyHandle(zuKey(key)).call(zuPackVar::format("[Q]", (unsigned long long)value));
  };

  for (const char* key : {"setCaptureTarget", "setCaptureTargetHandle"}) {
    camera_->setCaptureTarget(nullptr, false);
    call(key, address);
    EXPECT_EQ(camera_->captureTarget(), texture) << key;
    EXPECT_EQ(camera_->captureTargetFlag(), 1) << key;
    EXPECT_EQ(camera_->findPropertyHandle(zuKey("getCaptureTarget")).call(zuPackVar()).toUInt(), address) << key;
    CapturedLog log;
    call(key, address + 64);
    EXPECT_EQ(camera_->captureTarget(), texture) << key;
    EXPECT_EQ(log.startingWith("<zuCameraPiece::setCaptureTarget()> 0x").size(), 1u) << key;
  }
  call("setCaptureTarget", 0);
  EXPECT_EQ(camera_->captureTarget(), nullptr);

  camera_->setCaptureTarget(texture, false);
  EXPECT_EQ(camera_->captureTarget(), texture);
  EXPECT_EQ(camera_->captureTargetFlag(), 0);
  zvkDestroyTexture(texture);
  EXPECT_EQ(camera_->captureTarget(), nullptr);
  EXPECT_EQ(camera_->findPropertyHandle(zuKey("getCaptureTarget")).call(zuPackVar()).toUInt(), 0u);
}

}  // namespace
