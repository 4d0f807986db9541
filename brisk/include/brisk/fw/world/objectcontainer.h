#pragma once

#include <cstdint>

#include "gui/nutmeg/nmqid.h"

namespace brisk::fw::world {

namespace scene {
class SceneObject;
}

// The living scene objects of a world in four lists by kind: actors, cameras, others (kinds no list
// is meant for) and effects. The container owns them; the links live in the objects.
class ObjectContainer {
public:
  ObjectContainer() = default;
  ~ObjectContainer() { clear(); }
  ObjectContainer(const ObjectContainer&) = delete;
  ObjectContainer& operator=(const ObjectContainer&) = delete;

  // The first object with the identifier, asking actors, cameras, others and effects in that order,
  // each list from its head; null when none has it.
  scene::SceneObject* find(const nutmeg::NmQID& id) const;
  // Inserts the object at the head of its kind's list. A duplicate identifier or an unknown kind is
  // reported as an assertion and the object is still inserted.
  void add(scene::SceneObject* object);
  // Unlinks the object (not deleted).
  void remove(scene::SceneObject* object);
  // Advances cameras, actors and effects by their speed times dt, then updates actors and effects.
  void update(float dt);
  // Deletes every object.
  void clear();

  int32_t actorCount() const { return actors_.count; }
  int32_t cameraCount() const { return cameras_.count; }
  int32_t otherCount() const { return others_.count; }
  int32_t effectCount() const { return effects_.count; }

private:
  struct List {
    scene::SceneObject* head = nullptr;
    scene::SceneObject* tail = nullptr;
    int32_t count = 0;
  };
  // The list of a kind: others for a kind no list is meant for.
  List& listFor(int kind);
  static void unlink(List& list, scene::SceneObject* object);

  List actors_, cameras_, others_, effects_;
};

}  // namespace brisk::fw::world
