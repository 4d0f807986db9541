/*
 * Wraps the world that the main frame drives: it owns the world, forwards updates and lookups to
 * it, and turns touch and wheel events into moves of the debug camera. destroyCameras works
 * through the world's factory, so it has to be called while the world still exists.
 */
#include "brisk/fw/frame/mainframeworld.h"

#include <algorithm>

#include "brisk/fw/io/hid/hidsys.h"
#include "brisk/fw/world/scene/scenecamera.h"
#include "brisk/fw/world/world.h"

namespace brisk::fw::frame {

MainFrameWorld::MainFrameWorld(IGameEngine* engine) : world_(new world::World(engine)) {}

MainFrameWorld::~MainFrameWorld() { delete world_; }

int MainFrameWorld::initialize() { return world_->start(); }

bool MainFrameWorld::debugCameraCurrent() const {
  // The first test keeps two missing cameras from comparing as equal.
  return world_->currentCamera() && world_->currentCamera() == world_->debugCamera();
}

void MainFrameWorld::updateCamera() { world_->updateCamera(); }

void MainFrameWorld::updateObjects(float frameTime) { world_->factory()->update(frameTime); }

world::scene::SceneObject* MainFrameWorld::findObject(const nutmeg::NmQID& id) {
  return world_->factory()->container()->find(id);
}

float MainFrameWorld::speed() const { return world_->speed(); }

void MainFrameWorld::debugCameraInput(const io::hid::HidEvent& event) {
  world::scene::SceneCamera* camera = world_->debugCamera();
  // The kind is checked because the static_cast below does not check it.
  if (!camera || camera != world_->currentCamera() || camera->getKind() != world::scene::kSceneDebugCamera) return;
  auto* debug = static_cast<world::scene::SceneDebugCamera*>(camera);
  switch (event.kind) {
    case io::hid::kHidTouchesBegan:
      if (event.count > 0) {
        // The drag starts at the newest touch, but at most at the second slot: one touch gives
        // index 0, three give 1.
        const int at = std::min(event.count - 1, 1);
        debug->setDragStart(event.x[at], event.y[at]);
      }
      break;
    case io::hid::kHidTouchesEnded:
      debug->clearDrag();
      break;
    case io::hid::kHidTouchesMoved:
      debug->drag(event.x, event.y, event.count);
      break;
    case io::hid::kHidWheel:
      debug->dolly(event.wheel);
      break;
    default:
      break;
  }
}

void MainFrameWorld::destroyCameras() {
  for (world::scene::SceneCamera* camera : {world_->debugCamera(), world_->driverCamera()}) {
    if (!camera) continue;
    world_->detachCamera(camera);
    world_->factory()->destroyObject(camera);
  }
  // Drops the world's own pointers to the cameras just destroyed.
  world_->clearCameras();
}

}  // namespace brisk::fw::frame
