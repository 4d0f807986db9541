/*
 * Ties the engine, the object factory, the cameras and the sound listener together. start() is
 * called until it returns 1 and sets up a driver camera and a debug camera. updateCamera() then
 * takes the view of the current camera, places the listener from it, and passes it to the engine
 * through the driver camera. The camera members are plain pointers to objects looked up in the
 * factory's container, so a camera that goes away has to be detached first.
 */
#include "brisk/fw/world/world.h"

#include "brisk/fw/frame/mainframe.h"
#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/world/scene/scenecamera.h"
#include "mkmedia/soundmanager.h"

namespace brisk::fw::world {
namespace {

constexpr const char* kAssertionSource = "World";
constexpr const char* kSampleVfx = "vfx/sample/bmsln/aura";

void mainFrameScreenSize(int& width, int& height) {
  const std::shared_ptr<frame::MainFrame> frame = frame::MainFrame::getInstance();
  width = frame ? frame->screenWidth() : 0;
  height = frame ? frame->screenHeight() : 0;
}

GameEngineVector engineVector(const float v[4]) { return {v[0], v[1], v[2]}; }

mk::sound::SoundVector soundVector(const float v[4]) { return {v[0], v[1], v[2]}; }

}  // namespace

World::World(IGameEngine* engine, ScreenSize screenSize)
    : engine_(engine), factory_(new ObjectFactory(this)),
      screenSize_(screenSize ? std::move(screenSize) : ScreenSize(mainFrameScreenSize)) {}

World::~World() {
  // The factory goes first, while engine_ and the resource lists are still intact, because scene
  // objects call the engine through the world in their destructors.
  delete factory_;
  for (const Resource<ModelHandle>& model : models_) engine_->releaseModel(model.handle);
  for (const Resource<AnimationHandle>& animation : animations_) engine_->releaseAnimation(animation.handle);
  for (const Resource<VfxHandle>& vfx : effects_) engine_->releaseVfx(vfx.handle);
  models_.clear();
  animations_.clear();
  effects_.clear();
}

const nutmeg::NmQID* World::getCurrentCameraId() { return current_ ? current_->getIdPtr() : nullptr; }

// On failure an assertion is reported and the previous camera stays current.
void World::setCurrentCamera(const nutmeg::NmQID& id) {
  scene::SceneObject* object = factory_->container()->find(id);
  if (!object) {
    reportAssertion(kAssertionSource, 100, nullptr, "sp != 0");
    return;
  }
  scene::SceneCamera* camera = object->asCamera();
  if (!camera) {
    reportAssertion(kAssertionSource, 102, nullptr, "cam != 0");
    return;
  }
  current_ = camera;
}

// Clears the world's pointers to this camera without destroying it. A current camera falls back to
// the debug camera. Returns null if the object is null or not a camera.
scene::SceneCamera* World::detachCamera(scene::SceneObject* object) {
  scene::SceneCamera* camera = object ? object->asCamera() : nullptr;
  if (!camera) return nullptr;
  if (camera == current_) current_ = debug_;
  if (camera == driver_) driver_ = nullptr;
  // The debug camera itself going leaves no camera behind it.
  if (camera == debug_) {
    debug_ = nullptr;
    if (current_ == camera) current_ = nullptr;
  }
  return camera;
}

int World::start() {
  switch (startStep_) {
    case 0:
      factory_->create(scene::kSceneDriverCamera, nutmeg::NmQID("drivercam"), "", "", 0, 0);
      factory_->create(scene::kSceneDebugCamera, nutmeg::NmQID("debugcam"), "", "", 0, 0);
      startStep_ = 1;
      return 0;
    case 1: {
      // Runs again on each call until both cameras can be found, so loading may take several calls
      // to start().
      factory_->update(1.0f);
      scene::SceneObject* driver = factory_->container()->find(nutmeg::NmQID("drivercam"));
      scene::SceneObject* debug = factory_->container()->find(nutmeg::NmQID("debugcam"));
      if (!driver || !debug) return 0;
      driver_ = driver->asCamera();
      debug_ = debug->asCamera();
      setCurrentCamera(nutmeg::NmQID("debugcam"));
      startStep_ = 2;
      return 1;
    }
    default:
      return 1;
  }
}

void World::updateCamera() {
  if (!current_) {
    // Without a current camera the viewport is empty, and neither the listener nor the engine
    // camera is touched.
    engine_->setViewport(GameEngineRect{0.0f, 0.0f, 0.0f, 0.0f});
    return;
  }
  int width = 0, height = 0;
  screenSize_(width, height);
  engine_->setViewport(GameEngineRect{0.0f, 0.0f, float(width), float(height)});

  const float* eye = current_->getEye();
  const float* target = current_->getTarget();
  const float* up = current_->getUp();
  const float view[4] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2], 0.0f};
  float direction[4];
  scene::normalize3(view, direction);
  // The ears sit earOffset_ along the view from the eye: an eye at the origin looking along +z
  // with offset 2 hears from (0, 0, 2).
  const float listener[4] = {eye[0] + direction[0] * earOffset_, eye[1] + direction[1] * earOffset_,
                             eye[2] + direction[2] * earOffset_, 0.0f};
  if (mk::sound::SoundManager* sound = mk::sound::SoundManager::getInstance()) {
    sound->setEarPosition(soundVector(listener));
    sound->setEarRange(earFar_, earNear_);
    sound->setFaceDirection(soundVector(direction), soundVector(up));
  }

  // The listener above is updated even without a driver camera; the engine's camera is not.
  if (!driver_) return;
  // The copy must come before the engine call, which reads the driver; otherwise the engine would
  // get the view of the previous update.
  driver_->copyViewFrom(*current_);
  engine_->setCamera(engineVector(driver_->getEye()), engineVector(driver_->getTarget()),
                     engineVector(driver_->getUp()), driver_->getFov(), driver_->getNear(), driver_->getFar());
}

// Each call adds an entry, also for a repeated name, and the destructor releases once per entry.
void World::loadModel(const char* name) { models_.push_back({engine_->loadModel(name), name}); }

void World::loadSampleVfx() { effects_.push_back({engine_->loadVfx(kSampleVfx), kSampleVfx}); }

// Probes by creating a handle of each kind in turn; the handle is a temporary and is dropped at
// once. The name may belong to a model, an animation or an effect.
bool World::isResourceLoaded(const char* name) {
  if (engine_->createModel(name)) return true;
  if (engine_->createAnimation(name)) return true;
  return engine_->createVfx(name) != nullptr;
}

// Only forgets the pointers; the camera objects themselves stay.
void World::clearCameras() { current_ = debug_ = driver_ = nullptr; }

}  // namespace brisk::fw::world
