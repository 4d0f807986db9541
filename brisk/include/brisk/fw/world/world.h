#pragma once

#include <functional>
#include <string>
#include <vector>

#include "brisk/fw/gameengine.h"
#include "brisk/fw/world/objectfactory.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::fw::world {

namespace scene {
class SceneCamera;
class SceneObject;
}  // namespace scene

// The framework's scene model over the game engine: an object factory with its container, the engine
// resources it loaded (handed back when it goes) and three cameras: the current one, the debug camera
// and the driver camera. Each frame the current camera becomes the engine's camera and viewport and
// the sound library's listener. Runs on the render thread.
class World : public nutmeg::NmMemoryObjectAttr {
public:
  // The screen size the viewport covers; by default the main frame's.
  using ScreenSize = std::function<void(int& width, int& height)>;

  explicit World(IGameEngine* engine, ScreenSize screenSize = {});
  // Deletes the factory (and every object), then hands the loaded models, animations and effects
  // back to the engine.
  virtual ~World();

  // The current camera's identifier; null without a current camera.
  virtual const nutmeg::NmQID* getCurrentCameraId();
  // Makes the camera with that identifier current (an unknown identifier or an object that is no
  // camera is reported as an assertion and changes nothing).
  virtual void setCurrentCamera(const nutmeg::NmQID& id);
  // To be called before a scene object is destroyed: a camera leaves the camera pointers (the current
  // camera falls back to the debug camera). Returns the camera, or null when the object is none.
  virtual scene::SceneCamera* detachCamera(scene::SceneObject* object);

  // Makes the driver and debug cameras; the debug camera is current once done. Polled until non-zero.
  int start();
  // The viewport, the engine camera (through the driver camera) and the sound listener from the
  // current camera; without one, a zero viewport.
  void updateCamera();
  void loadModel(const char* name);
  void loadSampleVfx();
  // True when the engine has the name as a model, an animation or an effect.
  bool isResourceLoaded(const char* name);
  // Forgets the three cameras (at shutdown, once the two of the world are destroyed).
  void clearCameras();

  IGameEngine* engine() const { return engine_; }
  ObjectFactory* factory() const { return factory_; }
  scene::SceneCamera* currentCamera() const { return current_; }
  scene::SceneCamera* debugCamera() const { return debug_; }
  scene::SceneCamera* driverCamera() const { return driver_; }
  float speed() const { return speed_; }
  void setSpeed(float speed) { speed_ = speed; }

  // An engine resource the world loaded and will hand back.
  template <class Handle>
  struct Resource {
    Handle handle;
    std::string name;
  };
  const std::vector<Resource<ModelHandle>>& models() const { return models_; }
  const std::vector<Resource<VfxHandle>>& effects() const { return effects_; }

private:
  IGameEngine* engine_;
  scene::SceneCamera* current_ = nullptr;
  scene::SceneCamera* debug_ = nullptr;
  scene::SceneCamera* driver_ = nullptr;
  float earNear_ = 35.0f, earFar_ = 50.0f;
  float earOffset_ = 3.0f;
  float speed_ = 1.0f;
  int32_t startStep_ = 0;
  ObjectFactory* factory_;
  std::vector<Resource<ModelHandle>> models_;
  std::vector<Resource<AnimationHandle>> animations_;
  std::vector<Resource<VfxHandle>> effects_;
  ScreenSize screenSize_;
};

}  // namespace brisk::fw::world
