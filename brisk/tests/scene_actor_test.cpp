/*
 * Drives scene actors and visual effects through a real World and its factory, with a recording
 * engine in place of a real one. The tests compare the exact list of engine calls as strings, so
 * both the order and the arguments of what an object pushes are fixed here. Most tests clear the
 * recorded calls just before the step they examine, which keeps loading traffic out of the
 * comparison. Actors need factory updates to load and pass through a pending list, while effects
 * can be found in the container straight after creation. The facing tests bypass the factory and
 * check the transform alone.
 */
#include "brisk/fw/world/scene/sceneactor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisk/fw/world/scene/scenemath.h"
#include "brisk/fw/world/scene/scenevfx.h"
#include "brisk/fw/world/world.h"
#include "brisk/tests/recording_game_engine.h"

namespace brisk::fw::world::scene {
namespace {

using Calls = std::vector<std::string>;
constexpr float kPi = 3.14159265f;

class SceneActorTest : public ::testing::Test {
protected:
  SceneActorTest() { engine.known = {"model", "animation", "fx"}; }
  // The body runs before the members are destroyed, so the engine still exists while the world is
  // torn down. A test that deletes the world itself must set the pointer to null, which makes this
  // delete a no-op.
  ~SceneActorTest() override { delete world; }

  // An actor made by the factory, loaded and in the container.
  SceneActor* loadedActor(const char* id) {
    world->factory()->create(kSceneActor, nutmeg::NmQID(id), "model", "animation", 0, 0);
    // One update is not enough: after the first, the actor is still in the pending list, and the
    // lookup below searches the container. Callers get null if it never arrived, so they assert
    // first.
    for (int i = 0; i < 2; ++i) world->factory()->update(0.0f);
    SceneObject* object = world->factory()->container()->find(nutmeg::NmQID(id));
    return object ? object->asActor() : nullptr;
  }

  testing::RecordingGameEngine engine;
  // Declared after the engine because its initializer hands over the engine's address.
  World* world = new World(&engine, [](int& w, int& h) { w = h = 0; });
};

TEST_F(SceneActorTest, LoadMakesTheActorAndNamesItsMotionOnlyOnceItExists) {
  world->factory()->create(kSceneActor, nutmeg::NmQID("hero"), "model", "animation", 0, 0);
  EXPECT_TRUE(engine.calls.empty());  // no load and no motion before the first update
  world->factory()->update(0.0f);
  EXPECT_EQ(engine.calls, (Calls{"createModel model", "createAnimation animation", "createActor model animation attachments"}));
  SceneActor* actor = world->factory()->pending().at(0);
  engine.calls.clear();
  // The id given at creation caused no setActorMotion call during loading; changing the id once
  // the engine actor exists does.
  actor->setId(nutmeg::NmQID("renamed"));
  EXPECT_EQ(engine.calls, (Calls{"setActorMotion renamed"}));
  EXPECT_TRUE(actor->isReady());
}

TEST_F(SceneActorTest, UpdatePushesTheWholeStateInOrder) {
  SceneActor* actor = loadedActor("hero");
  ASSERT_NE(actor, nullptr);
  // Four distinct values expose any reordering: the last component goes to the engine first, so
  // 10, 20, 30, 40 is recorded as 40 10 20 30.
  const uint8_t color[4] = {10, 20, 30, 40};
  actor->setColor(color);
  actor->setValueA(2.0f);
  actor->setValueB(3.0f);
  actor->setValueC(4.0f);
  actor->setUniformScale(5.0f);
  actor->setUserValue(true);
  const float position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  actor->setPosition(position);
  engine.calls.clear();
  actor->update();
  EXPECT_EQ(engine.calls, (Calls{"setActorFloatB 3", "setActorColor 40 10 20 30", "setActorFloatA 2", "setActorMatrix",
                                 "setActorVector 5 5 5", "setActorInt 1", "setActorFloatC 4"}));
  EXPECT_EQ(engine.lastActorMatrix.m[3][2], 3.0f);
  EXPECT_EQ(actor->getValueA(), 2.0f);

  engine.calls.clear();
  const GameEngineAnimationPlay play{{0, -1, 0, 10, 1}};
  actor->playAnimation(&play);
  EXPECT_TRUE(actor->isAnimationPlaying());
  actor->stopAnimation();
  EXPECT_EQ(engine.calls, (Calls{"playActorAnimation anm000_00 0 -1 0 10 1", "isActorAnimationPlaying anm000_00",
                                 "stopActorAnimation"}));

  engine.calls.clear();
  world->factory()->destroyObject(actor);
  EXPECT_EQ(engine.calls, (Calls{"destroyActor"}));
  delete world;
  // Keeps the fixture's destructor from deleting the world a second time.
  world = nullptr;
  EXPECT_EQ(engine.liveHandles(), 0);
}

TEST_F(SceneActorTest, WithoutAnActorNothingReachesTheEngine) {
  // With no known names, the model and animation have no handles, which the recorder prints as
  // dashes in the createActor call.
  engine.known.clear();
  engine.actorsReady = false;
  world->factory()->create(kSceneActor, nutmeg::NmQID("hero"), "model", "animation", 0, 0);
  world->factory()->update(0.0f);
  SceneActor* actor = world->factory()->pending().at(0);
  EXPECT_EQ(engine.calls.back(), "createActor - - attachments");
  engine.calls.clear();
  actor->setId(nutmeg::NmQID("renamed"));
  actor->update();
  EXPECT_FALSE(actor->isReady());
  EXPECT_FALSE(actor->isAnimationPlaying());
  EXPECT_TRUE(engine.calls.empty());
}

struct FacingRow {
  const char* name;
  float startYawDegrees;  // the actor's heading before (0 faces +Z, 90 faces +X)
  // The actor stands at (1, 0, 1), so the point (5, 0, 1) lies at offset (4, 0, 0), along +X.
  float point[4];
  float forward[3];  // expected forward row after
};

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class FaceTowardsTest : public SceneActorTest, public ::testing::WithParamInterface<FacingRow> {};

TEST_P(FaceTowardsTest, TurnsAboutTheVerticalAxis) {
  const FacingRow& row = GetParam();
  SceneActor actor(world, "model", "animation");
  const float up[4] = {0, 1, 0, 0};
  const Matrix4 start = rotationAboutAxis(up, row.startYawDegrees * kPi / 180.0f);
  float transform[16];
  // The 16 floats run row by row: right at 0, up at 4, forward at 8 and position at 12.
  std::memcpy(transform, start.m, sizeof transform);
  transform[12] = 1.0f;  // standing at (1, 0, 1)
  transform[14] = 1.0f;
  actor.setTransform(transform);
  actor.faceTowards(row.point);
  const float* m = actor.getTransformPtr();
  EXPECT_NEAR(m[8], row.forward[0], 1e-5f);
  EXPECT_NEAR(m[9], row.forward[1], 1e-5f);
  EXPECT_NEAR(m[10], row.forward[2], 1e-5f);
  // Still upright and square, and standing where it stood.
  EXPECT_NEAR(m[5], 1.0f, 1e-5f);
  float right[4];
  // Up cross forward must give right, as (0, 1, 0) x (0, 0, 1) = (1, 0, 0); a mirrored basis would
  // fail here.
  cross3(m + 4, m + 8, right);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], right[i], 1e-5f);
  EXPECT_EQ(m[12], 1.0f);
  EXPECT_EQ(m[14], 1.0f);
  // The remainder folds away full turns, so a yaw of -pi matches an expected pi when facing -Z.
  EXPECT_NEAR(std::remainder(actor.getYaw() - std::atan2(row.forward[0], row.forward[2]), 2 * kPi), 0.0f, 1e-5f);
}

// HeightIgnored: the flat offset from (1, 1) to (0, 0) is (-1, -1), which normalizes to -0.7071 on
// both axes. TooCloseKeepsHeading: the offset (0.05, 0.05) is only about 0.07 long, so the heading
// stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, FaceTowardsTest,
    ::testing::Values(FacingRow{"ToPlusX", 0.0f, {5, 0, 1, 1}, {1, 0, 0}},
                      FacingRow{"ToPlusZ", 90.0f, {1, 0, 9, 1}, {0, 0, 1}},
                      FacingRow{"HeightIgnored", 0.0f, {0, 7, 0, 1}, {-0.70710678f, 0, -0.70710678f}},
                      FacingRow{"StraightAboveKeepsHeading", 30.0f, {1, 9, 1, 1}, {0.5f, 0, 0.8660254f}},
                      FacingRow{"TooCloseKeepsHeading", 0.0f, {1.05f, 0, 1.05f, 1}, {0, 0, 1}},
                      // Toward -Z, and from -Z: the turn is the plain difference of headings.
                      FacingRow{"ToMinusZ", 0.0f, {1, 0, -4, 1}, {0, 0, -1}},
                      FacingRow{"FromMinusZ", 180.0f, {6, 0, 1, 1}, {1, 0, 0}}),
    [](const ::testing::TestParamInfo<FacingRow>& info) { return std::string(info.param.name); });

class SceneVfxTest : public SceneActorTest {
protected:
  // The id is fixed, so a test should hold one effect at a time.
  SceneVfx* effect(const char* name, uint64_t value64 = 0, uint32_t value32 = 0) {
    world->factory()->create(kSceneVfx, nutmeg::NmQID("fx"), name, "", value64, value32);
    SceneObject* object = world->factory()->container()->find(nutmeg::NmQID("fx"));
    return object ? object->asVfx() : nullptr;
  }
};

TEST_F(SceneVfxTest, UnknownEffectIsHeldWithoutInstance) {
  SceneVfx* vfx = effect("unknown");
  ASSERT_NE(vfx, nullptr);
  EXPECT_EQ(engine.calls, (Calls{"createVfx unknown (none)"}));
  engine.calls.clear();
  vfx->update();
  vfx->play();
  EXPECT_FALSE(vfx->isAlive());
  // Even isAlive answers without asking the engine when there is no instance.
  EXPECT_TRUE(engine.calls.empty());
}

// Without follow-view the effect is placed by its transform; with it, the rotation of the engine's
// view turns the transform (the view's translation is dropped).
TEST_F(SceneVfxTest, MatricesWithAndWithoutFollowView) {
  SceneVfx* vfx = effect("fx", 7, 9);
  ASSERT_NE(vfx, nullptr);
  EXPECT_EQ(engine.calls.back(), "createVfxInstance vfx attachments 7 9");
  const float position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  vfx->setPosition(position);
  vfx->setSpeed(0.5f);
  const float zAxis[4] = {0, 0, 1, 0};
  const Matrix4 quarter = rotationAboutAxis(zAxis, kPi / 2);
  std::memcpy(engine.vfxView.m, quarter.m, sizeof quarter.m);
  // A nonzero translation makes a leak visible: the followed position would come out as (7, 10,
  // 12) instead of (-2, 1, 3).
  engine.vfxView.m[3][0] = engine.vfxView.m[3][1] = engine.vfxView.m[3][2] = 9.0f;

  engine.calls.clear();
  vfx->update();
  EXPECT_EQ(engine.calls, (Calls{"getVfxMatrix", "setVfxMatrix", "setVfxFlagA 0", "setVfxFlagB 0", "setVfxParam 0.5",
                                 "setVfxFloat 1"}));
  // The view is fetched even with follow-view off but must not be applied; the quarter turn would
  // make this element 0.
  EXPECT_EQ(engine.lastVfxMatrix.m[0][0], 1.0f);
  EXPECT_EQ(engine.lastVfxMatrix.m[3][0], 1.0f);
  EXPECT_EQ(engine.lastVfxMatrix.m[3][1], 2.0f);

  vfx->setFollowView(true);
  vfx->setUserValue(true);
  vfx->setFlagB(true);
  vfx->update();
  const GameEngineMatrix& m = engine.lastVfxMatrix;
  EXPECT_NEAR(m.m[0][1], 1.0f, 1e-6f);   // right (1, 0, 0) turned to (0, 1, 0)
  EXPECT_NEAR(m.m[1][0], -1.0f, 1e-6f);  // up (0, 1, 0) turned to (-1, 0, 0)
  EXPECT_NEAR(m.m[3][0], -2.0f, 1e-6f);  // position (1, 2, 3) turned, not moved by 9
  EXPECT_NEAR(m.m[3][1], 1.0f, 1e-6f);
  EXPECT_NEAR(m.m[3][2], 3.0f, 1e-6f);
  EXPECT_EQ(m.m[3][3], 1.0f);
  // The calls were not cleared between the two updates, so the last entry is the one from the
  // second.
  EXPECT_EQ(engine.callsOf("setVfxFlagA").back(), "setVfxFlagA 1");
  EXPECT_EQ(engine.callsOf("setVfxFlagB").back(), "setVfxFlagB 1");

  engine.calls.clear();
  vfx->play();
  EXPECT_TRUE(vfx->isAlive());
  world->factory()->destroyObjectById(nutmeg::NmQID("fx"));
  EXPECT_EQ(engine.calls, (Calls{"playVfx", "isVfxAlive", "destroyVfxInstance"}));
  // Unlike in the actor test, the count reaches zero while the world is still alive.
  EXPECT_EQ(engine.liveHandles(), 0);
}

}  // namespace
}  // namespace brisk::fw::world::scene
