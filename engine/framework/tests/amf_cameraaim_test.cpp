// A model camera that turns toward one of its actor's joints: the joint found by the uid the model's
// camera record names, the camera following it as the animator moves it, the camera joint's child
// joints carried along with the turn, and the records that name no joint or sit outside any actor.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_scenefile_util.h"
#include "engine/gfx/tests/gfx_take_util.h"
#include "engine/framework/tests/actor_scene.h"
#include "engine/framework/tests/temp_workspace.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/jointpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/motionsource.h"
#include "zu/sg/transformpiece.h"

namespace {

using zu::amf::zuActorPiece;
using zu::amf::zuJointPiece;
using zu::gfw::zuCameraPiece;
using zu::sg::zuMatrix;
using zu::sg::zuNode;

struct V3 {
  double x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
V3 unit(V3 a) {
  const double l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / l, a.y / l, a.z / l};
}
V3 rowOf(const zuMatrix& m, int row) { return {m.at(row, 0), m.at(row, 1), m.at(row, 2)}; }
V3 of(const zuVector& v) { return {v.x, v.y, v.z}; }

void expectNear(V3 actual, V3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4) << what;
}

// "rig" (uid 1) holds "head" at (0, 1, 0) and "cam" at (0, 0, 5); below the camera's joint sit
// "lens" and below it "glass", each one unit further along z. The camera on "cam" aims at the joint
// of uid `target` (0xFFFFFFFF: none).
std::vector<uint8_t> aimingScene(uint32_t target) {
  struct Node {
    const char* name;
    uint32_t parentUid;
    float t[3];
  } nodes[] = {{"rig", 0, {0, 0, 0}}, {"head", 1, {0, 1, 0}}, {"cam", 1, {0, 0, 5}},
               {"lens", 3, {0, 0, 1}}, {"glass", 4, {0, 0, 1}}};
  using gfx::testing::key;
  return gfx::testing::sceneFile(
      {{"nodes", gfx::testing::listOf(std::size(nodes),
                                      [&nodes](zuPackWriter& w, size_t i) {
                                        gfx::testing::nodeEntry(w, i, uint32_t(i + 1), nodes[i].parentUid,
                                                                [&](zuPackWriter& d) {
                                                                  key(d, "name");
                                                                  d.writeString(nodes[i].name);
                                                                  const float one[3] = {1, 1, 1};
                                                                  key(d, "localScaling");
                                                                  d.writeFloatArray(one, 3);
                                                                  key(d, "localTranslation");
                                                                  d.writeFloatArray(nodes[i].t, 3);
                                                                });
                                      })},
       {"cameras", gfx::testing::listOf(1, [target](zuPackWriter& w, size_t) {
          zuPackWriter::DictScope d(w);
          key(w, "id");
          w.writeUInt(3);
          key(w, "targetID");
          w.writeUInt(target);
          key(w, "fov");
          w.writeFloat(0.8f);
          key(w, "nearClip");
          w.writeFloat(0.1f);
          key(w, "farClip");
          w.writeFloat(100.0f);
        })}});
}

class CameraAimTest : public amf::testing::ActorSceneTest {
protected:
  void TearDown() override {
    for (zuGrab<zuNode>& n : loaded_)
      if (n) n->destroy();
    loaded_.clear();
    ActorSceneTest::TearDown();
  }
  // The actor of the aiming scene with the given target, and its camera.
  zuActorPiece* load(uint32_t target, zuCameraPiece** camera) {
    const std::vector<uint8_t> file = aimingScene(target);
    const std::string name = "aim" + std::to_string(loaded_.size());
    std::ofstream(ws_.path(name + ".scn"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    zuGrab<zuNode> node = zuActorPiece::createActorNode(("ws://" + name).c_str());
    loaded_.push_back(node);
    zuActorPiece* actor = node ? node->getPiece<zuActorPiece>() : nullptr;
    *camera = actor && actor->cameras().size() == 1 ? actor->cameras()[0].get() : nullptr;
    return actor;
  }
  static V3 at(zuJointPiece* joint) { return rowOf(joint->worldMatrix(), 3); }

  TempWorkspace ws_;
  std::vector<zuGrab<zuNode>> loaded_;
};

TEST_F(CameraAimTest, TheCameraAimsAtTheJointAndFollowsItAsTheAnimatorMovesIt) {
  zuCameraPiece* camera = nullptr;
  zuActorPiece* actor = load(2, &camera);
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(camera, nullptr);
  zuJointPiece* head = actor->findJoint("head");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(camera->aimTargetTransform(), head);
  zuJointPiece* lens = actor->findJoint("lens");
  ASSERT_NE(lens, nullptr);
  EXPECT_EQ(head->referenceCount(), lens->referenceCount() + 1);   // the camera holds one count
  expectNear(of(camera->eye()), {0, 0, 5}, "eye");
  expectNear(unit(of(camera->aim()) - of(camera->eye())), unit(V3{0, 1, 0} - V3{0, 0, 5}), "toward the head");

  // The animator slides the head along x by 0.25 a frame; at frame 4 it stands at (1, 1, 0).
  gfx::testing::TakeFields f;
  f.end = 29;
  gfx::testing::TakeCurveFields slide{"head:joint.translate.x", 1, 0, {}, {}};
  for (uint32_t frame = 0; frame < 30; ++frame) {
    slide.keyFrames.push_back(frame);
    slide.values.push_back(0.25f * float(frame));
  }
  f.curves = {slide};
  const std::vector<uint8_t> bytes = gfx::testing::takeFile(f);
  zuGrab<zu::gfw::zuMotionSource> motion =
      zu::gfw::zuMotionSource::load(ws_.write("slide.take", std::string(bytes.begin(), bytes.end())).c_str());
  ASSERT_TRUE(motion);
  zu::amf::zuAnimator* animator = actor->getAnimator(true);
  zu::amf::zuAnimator::MotionDesc d;
  d.source = motion.get();
  zuShortName16 name;
  name.assign("slide");
  animator->registerMotion(name, d);
  ASSERT_NE(animator->playMotion(name, 0, -1.0f, 1.0f), 0u);
  actor->update(0);
  actor->update(8000);
  expectNear(at(head), {1, 1, 0}, "head");
  expectNear(of(camera->eye()), {0, 0, 5}, "eye");
  expectNear(unit(of(camera->aim()) - of(camera->eye())), unit(V3{1, 1, 0} - V3{0, 0, 5}), "toward the moved head");
}

// The camera joint's children take the turned matrix: the lens one unit and the glass two units
// behind the camera along its view axis, with the camera's axes.
TEST_F(CameraAimTest, TheCameraJointsChildJointsFollowTheTurnedMatrix) {
  zuCameraPiece* camera = nullptr;
  zuActorPiece* actor = load(2, &camera);
  ASSERT_NE(camera, nullptr);
  zuJointPiece* lens = actor->findJoint("lens");
  zuJointPiece* glass = actor->findJoint("glass");
  zuJointPiece* cam = actor->findJoint("cam");
  ASSERT_TRUE(lens && glass && cam);
  const V3 eye = of(camera->eye());
  const V3 back = unit(eye - of(camera->aim()));   // from the target toward the camera
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    expectNear(at(lens), eye + back, "lens");
    expectNear(at(glass), eye + back * 2, "glass");
    expectNear(unit(rowOf(lens->worldMatrix(), 2)), back, "lens z axis");
    expectNear(unit(rowOf(lens->worldMatrix(), 1)), of(camera->upVector()), "lens y axis");
    // The camera's own joint keeps its matrix.
    expectNear(unit(rowOf(cam->worldMatrix(), 2)), {0, 0, 1}, "camera joint");
    actor->update(2000);
  }
}

// A record naming no joint (-1) or a uid no joint has leaves the camera on its joint's axes and the
// children where the model puts them; a camera outside any actor finds no target.
TEST_F(CameraAimTest, NoTargetForIndexMinusOneAnUnknownUidOrACameraOutsideAnActor) {
  for (uint32_t target : {0xFFFFFFFFu, 99u}) {
    SCOPED_TRACE(target);
    zuCameraPiece* camera = nullptr;
    zuActorPiece* actor = load(target, &camera);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->aimTargetTransform(), nullptr);
    expectNear(unit(of(camera->aim()) - of(camera->eye())), {0, 0, -1}, "the joint's -z");
    actor->update(2000);
    expectNear(at(actor->findJoint("lens")), {0, 0, 6}, "lens");
    expectNear(at(actor->findJoint("glass")), {0, 0, 7}, "glass");
  }

  // A plain node under an actor-less parent, with a record naming a uid.
  zuGrab<zuNode> parent = zu::sg::zuTransformPiece::createTransformNode();
  zuGrab<zuNode> node = zu::sg::zuTransformPiece::createTransformNode();
  node->setParent(parent.get());
  zu::gfw::zuCameraDescription description;
  description.aimTargetJoint = 2;
  zuCameraPiece* camera = zu::gfw::createCameraPieces(node.get(), &description);
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->aimTargetTransform(), nullptr);
  parent->destroy();
}

}  // namespace
