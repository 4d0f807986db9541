#pragma once

#include <cstdint>
#include <vector>

#include "brisk/fw/world/objectcontainer.h"
#include "gui/nutmeg/nmmemory.h"

namespace brisk::fw::world {

class World;
namespace scene {
class SceneActor;
}

// Makes the scene objects of a world by kind and owns its object container. Actors wait in a pending
// list until their load finishes; every other object is loaded once and joins the container at once.
class ObjectFactory : public nutmeg::NmMemoryObjectAttr {
public:
  explicit ObjectFactory(World* world);
  // Deletes the container with every object in it, and the actors still loading.
  virtual ~ObjectFactory();

  // Kind 1 camera, 2 debug camera, 3 driver camera, 4 actor (name: model, name2: animation), 5 effect
  // (name: effect, and the two values). Any other kind makes nothing.
  virtual void create(int kind, const nutmeg::NmQID& id, const char* name, const char* name2, uint64_t value64,
                      uint32_t value32);
  virtual void destroyObjectById(const nutmeg::NmQID& id);
  // Removes the object from the container and deletes it. A camera must have been detached from the
  // world first.
  virtual void destroyObject(scene::SceneObject* object);

  // Polls the pending actors' loads (those that finish join the container, in order), then steps the
  // container.
  void update(float dt);

  ObjectContainer* container() const { return container_; }
  const std::vector<scene::SceneActor*>& pending() const { return pending_; }

private:
  World* world_;
  ObjectContainer* container_;
  std::vector<scene::SceneActor*> pending_;
};

}  // namespace brisk::fw::world
