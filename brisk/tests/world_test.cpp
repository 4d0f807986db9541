/*
 * Checks how a world starts, chooses its camera, feeds the engine and gives its resources back.
 * The fixture puts a World over an engine that records calls and counts live handles, and the
 * tests read results from that record. The factory makes objects and its container holds them; an
 * actor first waits in a pending list, and a camera is detached from the world before the factory
 * destroys it. There is no current camera until start(), called repeatedly, has answered 1. The
 * last two tests do without the fixture: one uses the null engine, the other goes through the main
 * frame's view.
 */
#include "brisk/fw/world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mkmedia/src/sound/soundservices.h"
#include "mkmedia/tests/soundtest_support.h"
#include "brisk/fw/frame/mainframeworld.h"
#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/world/scene/sceneactor.h"
#include "brisk/fw/world/scene/scenecamera.h"
#include "brisk/fw/world/scene/scenevfx.h"
#include "brisk/tests/fake_main_frame.h"
#include "brisk/tests/pack_fixture.h"
#include "brisk/tests/recording_game_engine.h"

namespace brisk::fw::world {
namespace {

using nutmeg::NmQID;
using testing::RecordingGameEngine;

// About 0.7071, the sine and cosine of 45 degrees. The debug camera looks from (0, 5, -5) at the
// origin, so its front is (0, -0.7071, 0.7071) and its up (0, 0.7071, 0.7071).
const float kHalfRoot = std::sqrt(0.5f);

// A world over the recording engine on a 1280 x 720 screen.
class WorldTest : public ::testing::Test {
protected:
  WorldTest() : world(new World(&engine, [](int& w, int& h) { w = 1280, h = 720; })) {}
  // Runs before the engine member is destroyed, so the world can still release its handles. A test
  // that deletes the world early sets the pointer to null, which makes this a no-op.
  ~WorldTest() override { delete world; }

  // Polls a limited number of times, so a world that never gets ready fails the test instead of
  // hanging it. The extra call at the end is harmless, because start() keeps answering 1 once
  // done.
  void started() {
    int polls = 0;
    while (world->start() == 0 && ++polls < 10) {
    }
    ASSERT_EQ(world->start(), 1);
  }
  ObjectContainer& container() { return *world->factory()->container(); }
  scene::SceneObject* find(const char* id) { return container().find(NmQID(id)); }

  RecordingGameEngine engine;
  World* world;
};

TEST_F(WorldTest, StartMakesTheTwoCamerasWithTheDebugCameraCurrent) {
  EXPECT_EQ(world->getCurrentCameraId(), nullptr);
  // The first call answers 0 and the second 1: the cameras are made in one call and taken up in a
  // later one.
  EXPECT_EQ(world->start(), 0);
  EXPECT_EQ(world->start(), 1);
  EXPECT_EQ(container().cameraCount(), 2);
  ASSERT_NE(world->getCurrentCameraId(), nullptr);
  EXPECT_EQ(*world->getCurrentCameraId(), NmQID("debugcam"));
  EXPECT_EQ(world->debugCamera(), find("debugcam"));
  EXPECT_EQ(world->driverCamera(), find("drivercam"));
  EXPECT_EQ(world->debugCamera()->getKind(), scene::kSceneDebugCamera);
  EXPECT_EQ(world->driverCamera()->getKind(), scene::kSceneDriverCamera);
  // Done once: later calls change nothing.
  EXPECT_EQ(world->start(), 1);
  EXPECT_EQ(container().cameraCount(), 2);
}

TEST_F(WorldTest, StartWaitsWhileACameraIsMissing) {
  ASSERT_EQ(world->start(), 0);
  // Removed between the two steps, so start() has something to wait for. It does not make the
  // camera again by itself; creating one under the same identifier is enough to let it finish.
  world->factory()->destroyObjectById(NmQID("drivercam"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(world->start(), 0);
  EXPECT_EQ(world->getCurrentCameraId(), nullptr);
  world->factory()->create(scene::kSceneDriverCamera, NmQID("drivercam"), "", "", 0, 0);
  EXPECT_EQ(world->start(), 1);
}

// The listener stands 3 in front of the debug camera's eye (0, 5, -5), looking at the origin.
TEST_F(WorldTest, CameraFeedsViewportEngineCameraAndListener) {
  mk_test::ManualSound sound;
  started();
  world->updateCamera();
  EXPECT_EQ(engine.lastViewport.right, 1280.0f);
  EXPECT_EQ(engine.lastViewport.bottom, 720.0f);
  const mk::sound::ListenerPlacement ear = mk::sound::listener().placement();
  EXPECT_NEAR(ear.position.x, 0.0f, 1e-6f);
  // Three units along the front from the eye: 5 - 3 * 0.7071 = 2.879 for y, and -5 + 2.121 =
  // -2.879 for z.
  EXPECT_NEAR(ear.position.y, 5.0f - 3.0f * kHalfRoot, 1e-5f);
  EXPECT_NEAR(ear.position.z, -5.0f + 3.0f * kHalfRoot, 1e-5f);
  EXPECT_EQ(ear.farDistance, 50.0f);
  EXPECT_EQ(ear.nearDistance, 35.0f);
  EXPECT_NEAR(ear.front.y, -kHalfRoot, 1e-6f);
  EXPECT_NEAR(ear.front.z, kHalfRoot, 1e-6f);
  EXPECT_NEAR(ear.up.y, kHalfRoot, 1e-6f);
  EXPECT_NEAR(ear.up.z, kHalfRoot, 1e-6f);
  // The engine camera comes through the driver camera: the debug camera's values as loaded.
  ASSERT_EQ(engine.cameraCalls, 1);
  EXPECT_EQ(engine.cameraEye.y, 5.0f);
  EXPECT_EQ(engine.cameraEye.z, -5.0f);
  EXPECT_EQ(engine.cameraTarget.x, 0.0f);
  EXPECT_EQ(engine.cameraFov, 60.0f);
  EXPECT_EQ(engine.cameraNear, 1.0f);
  EXPECT_EQ(engine.cameraFar, 10000.0f);
  // Compared byte by byte, 64 bytes being sixteen floats: the driver camera must hold the same
  // matrix, not merely a close one.
  EXPECT_EQ(0, std::memcmp(world->driverCamera()->getTransformPtr(), world->debugCamera()->getTransformPtr(), 64));
}

TEST_F(WorldTest, DetachingCamerasMovesTheCurrentCameraAndStopsTheEngineCamera) {
  started();
  world->factory()->create(scene::kSceneCamera, NmQID("game"), "", "", 0, 0);
  world->setCurrentCamera(NmQID("game"));
  EXPECT_EQ(*world->getCurrentCameraId(), NmQID("game"));

  // The current camera going: the debug camera takes over.
  scene::SceneObject* game = find("game");
  // Detaching makes the world let go of the camera and returns it, but does not delete it. The
  // factory does that in the next step, so the world is never left pointing at a dead object.
  EXPECT_EQ(world->detachCamera(game), game->asCamera());
  world->factory()->destroyObject(game);
  EXPECT_EQ(world->currentCamera(), world->debugCamera());

  // Without the driver camera the engine camera is left alone; viewport and listener go on.
  scene::SceneCamera* driver = world->driverCamera();
  world->detachCamera(driver);
  world->factory()->destroyObject(driver);
  EXPECT_EQ(world->driverCamera(), nullptr);
  world->updateCamera();
  // This was the first updateCamera() of the test, so a count of 0 means that the engine camera
  // was never set.
  EXPECT_EQ(engine.cameraCalls, 0);
  EXPECT_EQ(engine.lastViewport.right, 1280.0f);

  // The debug camera going leaves no current camera: the viewport is zeros every frame.
  scene::SceneCamera* debug = world->debugCamera();
  world->detachCamera(debug);
  world->factory()->destroyObject(debug);
  EXPECT_EQ(world->debugCamera(), nullptr);
  EXPECT_EQ(world->currentCamera(), nullptr);
  EXPECT_EQ(world->getCurrentCameraId(), nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    // Filled with -1 before each frame, so zeros prove that the viewport is written again every
    // time and not just once.
    engine.lastViewport = {-1.0f, -1.0f, -1.0f, -1.0f};
    world->updateCamera();
    EXPECT_EQ(engine.lastViewport.left, 0.0f);
    EXPECT_EQ(engine.lastViewport.top, 0.0f);
    EXPECT_EQ(engine.lastViewport.right, 0.0f);
    EXPECT_EQ(engine.lastViewport.bottom, 0.0f);
  }
  EXPECT_EQ(container().cameraCount(), 0);
}

TEST_F(WorldTest, DetachOfAnObjectThatIsNoCameraChangesNothing) {
  started();
  // The engine knows no resource called "none", yet the effect is still held and can be found,
  // which is all this test needs.
  world->factory()->create(scene::kSceneVfx, NmQID("vfx"), "none", "", 0, 0);
  EXPECT_EQ(world->detachCamera(find("vfx")), nullptr);
  EXPECT_EQ(world->currentCamera(), world->debugCamera());
  EXPECT_NE(world->driverCamera(), nullptr);
}

TEST_F(WorldTest, UnknownOrNonCameraIdentifiersLeaveTheCurrentCamera) {
  // Declared before the main frame that is given its path, so the folder outlives it.
  testing::PackFolder folder;
  testing::ScopedMainFrame debug(folder.path(), true);
  started();
  world->factory()->create(scene::kSceneVfx, NmQID("vfx"), "none", "", 0, 0);
  ::testing::internal::CaptureStderr();
  world->setCurrentCamera(NmQID("nothing"));
  world->setCurrentCamera(NmQID("vfx"));
  const std::string reports = ::testing::internal::GetCapturedStderr();
  // Two different checks answer. "nothing" is not found at all and stops at sp; "vfx" is found but
  // is no camera and stops at cam.
  EXPECT_NE(reports.find("expr: sp != 0\nWorld(100)"), std::string::npos) << reports;
  EXPECT_NE(reports.find("expr: cam != 0\nWorld(102)"), std::string::npos) << reports;
  EXPECT_EQ(world->currentCamera(), world->debugCamera());
}

// Both objects are held; find answers the one inserted last (lists grow at the head).
TEST_F(WorldTest, DuplicateIdentifiersAreReportedAndBothKept) {
  testing::PackFolder folder;
  testing::ScopedMainFrame debug(folder.path(), true);
  // The world is not started here, so its own two cameras do not exist and the count of 2 below
  // covers just this pair.
  world->factory()->create(scene::kSceneCamera, NmQID("cam"), "", "", 0, 0);
  scene::SceneObject* first = find("cam");
  ::testing::internal::CaptureStderr();
  world->factory()->create(scene::kSceneDebugCamera, NmQID("cam"), "", "", 0, 0);
  const std::string reports = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reports.find("expr: testp == 0\nObjectContainer(81)"), std::string::npos) << reports;
  EXPECT_EQ(container().cameraCount(), 2);
  scene::SceneObject* found = find("cam");
  EXPECT_NE(found, first);
  EXPECT_EQ(found->getKind(), scene::kSceneDebugCamera);
  // Destroying the newer object uncovers the older one, which was in the list all along.
  world->factory()->destroyObject(found);
  EXPECT_EQ(find("cam"), first);
}

// An object of a kind no list is meant for: reported, held in the others list, found, never stepped.
TEST_F(WorldTest, ObjectsOfAnotherKindAreHeldButNotStepped) {
  // Counts both ways of being stepped in one number, so 0 rules out advance() as well as update().
  struct Other final : scene::SceneObject {
    using SceneObject::SceneObject;
    int getKind() const override { return 9; }
    void advance(float) override { ++steps; }
    void update() override { ++steps; }
    int steps = 0;
  };
  testing::PackFolder folder;
  testing::ScopedMainFrame debug(folder.path(), true);
  auto* other = new Other(world);
  other->setId(NmQID("other"));
  ::testing::internal::CaptureStderr();
  container().add(other);
  const std::string reports = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reports.find("expr: false\nObjectContainer(72)"), std::string::npos) << reports;
  EXPECT_EQ(container().otherCount(), 1);
  EXPECT_EQ(find("other"), other);
  world->factory()->update(0.016f);
  EXPECT_EQ(other->steps, 0);
  // Removing does not delete: the test made this object itself and has to delete it.
  container().remove(other);
  EXPECT_EQ(container().otherCount(), 0);
  EXPECT_EQ(find("other"), nullptr);
  delete other;
}

TEST_F(WorldTest, UnknownKindsMakeNothing) {
  // Nothing is left behind for such a kind: no object, no pending entry and no call to the engine.
  for (int kind : {0, 6, -1}) world->factory()->create(kind, NmQID("x"), "", "", 0, 0);
  EXPECT_EQ(find("x"), nullptr);
  EXPECT_TRUE(world->factory()->pending().empty());
  EXPECT_TRUE(engine.calls.empty());
}

// An actor that never loads waits unseen, is never updated, and goes with the factory.
TEST_F(WorldTest, PendingActorsAreHiddenAndDeletedWithTheFactory) {
  // The engine has both resources, but its actors never report ready, so the actor stays pending
  // however often the factory is updated.
  engine.known = {"model", "animation"};
  engine.actorsReady = false;
  world->factory()->create(scene::kSceneActor, NmQID("actor"), "model", "animation", 0, 0);
  for (int i = 0; i < 5; ++i) world->factory()->update(0.016f);
  EXPECT_EQ(world->factory()->pending().size(), 1u);
  EXPECT_EQ(find("actor"), nullptr);
  EXPECT_EQ(container().actorCount(), 0);
  EXPECT_TRUE(engine.callsOf("setActorMatrix").empty());
  // Deleted here and not by the fixture, so that the engine can be examined afterwards. Zero live
  // handles means the model and animation went back along with the actor.
  delete world;
  world = nullptr;
  EXPECT_EQ(engine.callsOf("destroyActor").size(), 1u);
  EXPECT_EQ(engine.liveHandles(), 0);
}

TEST_F(WorldTest, LoadedResourcesGoBackToTheEngineWithTheWorld) {
  engine.known = {"map", "vfx/sample/bmsln/aura"};
  world->loadModel("map");
  // Adds an entry to models() but no live handle, which is why two handles are counted below: the
  // map and the sample effect.
  world->loadModel("missing");  // an empty handle is kept too
  world->loadSampleVfx();
  ASSERT_EQ(world->models().size(), 2u);
  EXPECT_EQ(world->models()[1].name, "missing");
  EXPECT_EQ(engine.liveHandles(), 2);
  engine.calls.clear();
  delete world;
  world = nullptr;
  // Models go back in the order they were loaded, the empty handle included, and the effect comes
  // after them.
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"releaseModel", "releaseModel (none)", "releaseVfx"}));
  EXPECT_EQ(engine.liveHandles(), 0);
}

TEST_F(WorldTest, ResourceLoadedAsksModelThenAnimationThenEffect) {
  const struct {
    // The prefix ties the name to one kind of resource, so "createAnimation:r" lets the animation
    // call succeed while the model call for the same name still fails.
    const char* known;  // the one name the engine has, with its kind
    bool loaded;
    std::vector<std::string> calls;
  } rows[] = {
      {"createModel:r", true, {"createModel r"}},
      {"createAnimation:r", true, {"createModel r (none)", "createAnimation r"}},
      {"createVfx:r", true, {"createModel r (none)", "createAnimation r (none)", "createVfx r"}},
      {"", false, {"createModel r (none)", "createAnimation r (none)", "createVfx r (none)"}},
  };
  for (const auto& row : rows) {
    engine.calls.clear();
    engine.known = {row.known};
    EXPECT_EQ(world->isResourceLoaded("r"), row.loaded) << row.known;
    // The search stops at the first hit, so the length of the list shows how far it got.
    EXPECT_EQ(engine.calls, row.calls) << row.known;
    // The question itself must not keep anything: no handle is live afterwards, whatever the
    // answer.
    EXPECT_EQ(engine.liveHandles(), 0);
  }
}

// Cameras and effects are advanced and effects and actors updated (actors first); cameras are not
// updated.
TEST_F(WorldTest, ContainerUpdatesActorsThenEffects) {
  engine.known = {"model", "animation", "fx"};
  started();
  world->factory()->create(scene::kSceneVfx, NmQID("fx"), "fx", "", 0, 0);
  world->factory()->create(scene::kSceneActor, NmQID("hero"), "model", "animation", 0, 0);
  world->factory()->update(0.016f);
  // The first update and the set-up calls are dropped, so the order below is that of a single
  // update.
  engine.calls.clear();
  world->factory()->update(0.016f);
  ASSERT_NE(find("hero"), nullptr);
  ASSERT_GE(engine.calls.size(), 2u);
  EXPECT_EQ(engine.calls.front(), "isActorReady");
  EXPECT_EQ(engine.calls[1], "setActorFloatB 1");
  EXPECT_EQ(engine.calls.back(), "setVfxFloat 1");
  // The factory's update leaves the engine camera alone; that is the work of updateCamera().
  EXPECT_TRUE(engine.callsOf("setCamera").empty());
}

// The null plug-in answers empty and ready: an actor joins on the second update, and an effect is
// held without an instance.
TEST(WorldOnNullEngine, ActorJoinsOnTheSecondUpdateAndEffectsAreNotAlive) {
  IGameEngine* engine = bindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748();
  {
    World world(engine, [](int& w, int& h) { w = h = 0; });
    world.factory()->create(scene::kSceneActor, NmQID("actor"), "chr/none", "anm/none", 0, 0);
    world.factory()->create(scene::kSceneVfx, NmQID("vfx"), "vfx/none", "", 0, 0);
    ASSERT_NE(world.factory()->container()->find(NmQID("vfx")), nullptr);
    // One update is not enough even though this engine is ready at once: the actor stays pending
    // and joins on the next one.
    world.factory()->update(0.016f);
    EXPECT_EQ(world.factory()->container()->find(NmQID("actor")), nullptr);
    world.factory()->update(0.016f);
    scene::SceneObject* actor = world.factory()->container()->find(NmQID("actor"));
    ASSERT_NE(actor, nullptr);
    // Joining the container and being ready are separate things: the actor can be found but has no
    // handle behind it.
    EXPECT_FALSE(actor->isReady());  // no actor handle
    scene::SceneVfx* vfx = world.factory()->container()->find(NmQID("vfx"))->asVfx();
    ASSERT_NE(vfx, nullptr);
    EXPECT_FALSE(vfx->isAlive());
    EXPECT_EQ(world.start(), 0);
    EXPECT_EQ(world.start(), 1);
  }
  unbindGameEngine_9EDF8B079EFEAC53C09CEB7651E1C748(engine);
}

// The main frame's view: pointer input reaches the debug camera only while it is current, and the
// teardown destroys the world's two cameras.
TEST(MainFrameWorldTest, DebugCameraInputAndCameraTeardown) {
  RecordingGameEngine engine;
  frame::MainFrameWorld view(&engine);
  // Answers as the world's own start() does, 0 and then 1, so the caller has to repeat it.
  EXPECT_EQ(view.initialize(), 0);
  EXPECT_EQ(view.initialize(), 1);
  ASSERT_TRUE(view.debugCameraCurrent());
  World& world = *view.scene();
  const float eye[4] = {world.debugCamera()->getEye()[0], world.debugCamera()->getEye()[1],
                        world.debugCamera()->getEye()[2], 1.0f};

  io::hid::HidEvent event{};
  event.kind = io::hid::kHidTouchesBegan;
  event.count = 1;
  event.x[0] = 200;
  event.y[0] = 100;
  // Gives the drag its starting point; the moves that follow are measured against it.
  view.debugCameraInput(event);
  // No movement from where the touch began: the eye stays.
  event.kind = io::hid::kHidTouchesMoved;
  view.debugCameraInput(event);
  EXPECT_NEAR(world.debugCamera()->getEye()[0], eye[0], 1e-5f);
  EXPECT_NEAR(world.debugCamera()->getEye()[2], eye[2], 1e-5f);
  // 10 pixels to the right: an orbit about the camera's up row, at the same distance from the target.
  event.x[0] = 210;
  view.debugCameraInput(event);
  EXPECT_GT(std::fabs(world.debugCamera()->getEye()[0] - eye[0]), 0.1f);
  // The target is the origin, so the length of the eye vector is the distance to it: the root of 0
  // + 25 + 25, about 7.071. An orbit must not change it.
  EXPECT_NEAR(scene::length3(world.debugCamera()->getEye()), std::sqrt(50.0f), 1e-4f);

  event.kind = io::hid::kHidWheel;
  event.wheel = 2.0f;
  const float before = scene::length3(world.debugCamera()->getEye());
  view.debugCameraInput(event);
  // A positive wheel value brings the eye closer to the target.
  EXPECT_LT(scene::length3(world.debugCamera()->getEye()), before);

  // Another camera current: input leaves the debug camera alone.
  world.factory()->create(scene::kSceneCamera, NmQID("game"), "", "", 0, 0);
  world.setCurrentCamera(NmQID("game"));
  EXPECT_FALSE(view.debugCameraCurrent());
  const float z = world.debugCamera()->getEye()[2];
  // The event is still the wheel turn that moved the eye a moment ago, so an unchanged z shows
  // that the view held it back.
  view.debugCameraInput(event);
  EXPECT_EQ(world.debugCamera()->getEye()[2], z);

  view.destroyCameras();
  // The game's camera was current and still exists, yet no camera is current after the teardown.
  EXPECT_EQ(world.currentCamera(), nullptr);
  EXPECT_EQ(world.debugCamera(), nullptr);
  EXPECT_EQ(world.driverCamera(), nullptr);
  EXPECT_EQ(world.factory()->container()->cameraCount(), 1);  // the game's own camera stays
}

}  // namespace
}  // namespace brisk::fw::world
