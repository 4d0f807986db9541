#pragma once

#include <memory>

#include "brisk/fw/frame/mainframeservices.h"

namespace brisk::fw::world {
class World;
}

namespace brisk::fw::frame {

// The main frame's view of the scene world: start-up, the per-frame steps, the debug camera's
// pointer input and the teardown of the world's two cameras.
class MainFrameWorld final : public World {
public:
  explicit MainFrameWorld(IGameEngine* engine);
  ~MainFrameWorld() override;

  int initialize() override;
  bool debugCameraCurrent() const override;
  void updateCamera() override;
  void updateObjects(float frameTime) override;
  float speed() const override;
  // Touch began: the drag starts at its second point (its only one for a single touch); touch ended
  // clears the drag; touch moved drags; the wheel dollies.
  void debugCameraInput(const io::hid::HidEvent& event) override;
  void destroyCameras() override;
  world::scene::SceneObject* findObject(const nutmeg::NmQID& id) override;

  world::World* scene() const override { return world_; }

private:
  world::World* world_;
};

}  // namespace brisk::fw::frame
