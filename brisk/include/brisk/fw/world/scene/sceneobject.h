#pragma once

#include <memory>

#include "brisk/fw/util/hashednode.h"
#include "mkmedia/soundmanager.h"
#include "gui/nutmeg/nmmemory.h"
#include "gui/nutmeg/nmqid.h"

namespace brisk::fw::world {
class World;
}

namespace brisk::fw::world::scene {

class SceneActor;
class SceneCamera;
class SceneVfx;

// Kinds of scene objects; the object container files each kind in its own list.
enum SceneObjectKind : int {
  kSceneCamera = 1,
  kSceneDebugCamera = 2,
  kSceneDriverCamera = 3,
  kSceneActor = 4,
  kSceneVfx = 5,
};

// The base of every object that lives in a world: its identifier, its transform (rows right, up,
// forward, position), its playback speed and one sound it may be playing. Objects are made by the
// world's object factory and deleted by it or by the container's teardown; the list links belong to
// the object container.
class SceneObject : public util::ListNode, public nutmeg::NmMemoryObjectAttr {
public:
  explicit SceneObject(World* world);
  virtual ~SceneObject();  // lets go of the sound without stopping it

  // Pushes the object's state to the engine, once per frame.
  virtual void update() {}
  // Polled by the factory until non-zero.
  virtual int load() { return 1; }
  // A changed speed is applied to the playing sound too.
  virtual void setSpeed(float speed);
  virtual float getSpeed() const { return speed_; }
  virtual void setId(const nutmeg::NmQID& id) { id_ = id; }
  virtual bool hasId(const nutmeg::NmQID& id) const { return id_ == id; }
  virtual void getId(nutmeg::NmQID& out) const { out = id_; }
  virtual const nutmeg::NmQID* getIdPtr() const { return &id_; }
  virtual void getTransform(float out[16]) const;
  virtual const float* getTransformPtr() const { return &transform_[0][0]; }
  virtual void setTransform(const float transform[16]);
  virtual void getPosition(float out[4]) const;
  virtual const float* getPositionPtr() const { return transform_[3]; }
  virtual void setPosition(const float position[4]);
  virtual void setUserValue(bool) {}
  virtual bool getUserValue() const { return false; }
  virtual SceneActor* asActor() { return nullptr; }
  virtual SceneCamera* asCamera() { return nullptr; }
  virtual SceneVfx* asVfx() { return nullptr; }
  virtual int getKind() const = 0;
  // Moves the object on by the scaled frame time (no class here changes by itself over time).
  virtual void advance(float scaledTime) = 0;
  virtual bool isReady() const { return true; }
  // Starts one sound for the resource on the category (and, when not 0, the layer); does nothing while
  // the application is suspended. A sound started earlier plays on; the object forgets it.
  virtual void playSound(const mk::sound::SoundResourceId& id, mk::sound::SoundCategory category,
                         unsigned char layer);
  // Stops the object's sound at once and forgets it.
  virtual void stopSound();

  World* world() const { return world_; }
  const std::shared_ptr<mk::sound::SoundObject>& sound() const { return sound_; }

protected:
  float transform_[4][4];

private:
  nutmeg::NmQID id_;
  World* world_;
  float speed_ = 1.0f;
  bool soundLog_;
  std::shared_ptr<mk::sound::SoundObject> sound_;
};

}  // namespace brisk::fw::world::scene
