/*
 * Creates scene objects by kind and hands them to the container that drives them. Actors load over
 * several frames, so they wait in a pending list which update polls; other kinds load at once and
 * join directly.
 */
#include "brisk/fw/world/objectfactory.h"

#include <string>

#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/world/scene/sceneactor.h"
#include "brisk/fw/world/scene/scenecamera.h"
#include "brisk/fw/world/scene/scenevfx.h"

namespace brisk::fw::world {
namespace {

// Building a std::string from a null pointer is undefined, so null becomes an empty text.
std::string textOrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

ObjectFactory::ObjectFactory(World* world) : world_(world), container_(new ObjectContainer) {}

ObjectFactory::~ObjectFactory() {
  delete container_;
  // Actors still loading belong to the factory too.
  for (scene::SceneActor* actor : pending_) delete actor;
}

void ObjectFactory::create(int kind, const nutmeg::NmQID& id, const char* name, const char* name2, uint64_t value64,
                           uint32_t value32) {
  scene::SceneObject* object = nullptr;
  switch (kind) {
    case scene::kSceneCamera: object = new scene::SceneCamera(world_); break;
    case scene::kSceneDebugCamera: object = new scene::SceneDebugCamera(world_); break;
    case scene::kSceneDriverCamera: object = new scene::SceneDriverCamera(world_); break;
    case scene::kSceneActor: object = new scene::SceneActor(world_, textOrEmpty(name), textOrEmpty(name2)); break;
    case scene::kSceneVfx: object = new scene::SceneVfx(world_, textOrEmpty(name), value64, value32); break;
    default: return;
  }
  if (!object) return;
  // The id must be set before the object is added, because the container searches by it.
  object->setId(id);
  if (scene::SceneActor* actor = object->asActor()) {
    pending_.push_back(actor);
    return;
  }
  object->load();
  container_->add(object);
}

// Searches the container, so an actor still pending is not found.
void ObjectFactory::destroyObjectById(const nutmeg::NmQID& id) {
  if (scene::SceneObject* object = container_ ? container_->find(id) : nullptr) destroyObject(object);
}

void ObjectFactory::destroyObject(scene::SceneObject* object) {
  if (!container_) {
    reportAssertion("ObjectFactory", 85, nullptr, "container_ != 0");
    return;
  }
  // Unlink before deleting, or the neighbours would keep pointers to freed memory.
  container_->remove(object);
  delete object;
}

void ObjectFactory::update(float dt) {
  // Actors that finished loading join the container; the others keep their order.
  size_t kept = 0;
  for (scene::SceneActor* actor : pending_) {
    if (actor->load() != 0)
      container_->add(actor);
    else
      pending_[kept++] = actor;
  }
  pending_.resize(kept);
  // Comes last, so actors that have just joined advance in this same frame.
  container_->update(dt);
}

}  // namespace brisk::fw::world
