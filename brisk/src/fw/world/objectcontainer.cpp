/*
 * Keeps scene objects in four doubly linked lists chosen by their kind and drives them each frame.
 * The links sit in the objects themselves, so an object can be in one container at a time. Taking
 * an object out with remove leaves it alive, while clear also deletes it.
 */
#include "brisk/fw/world/objectcontainer.h"

#include "brisk/fw/util/stringutil.h"
#include "brisk/fw/world/scene/sceneobject.h"

namespace brisk::fw::world {
namespace {

constexpr const char* kContainerAssertionSource = "ObjectContainer";

scene::SceneObject* nextOf(const scene::SceneObject* object) { return static_cast<scene::SceneObject*>(object->next); }

}  // namespace

// The kind must not change while an object is linked, because remove uses it to find the list
// again.
ObjectContainer::List& ObjectContainer::listFor(int kind) {
  switch (kind) {
    case scene::kSceneActor:
      return actors_;
    case scene::kSceneCamera:
    case scene::kSceneDebugCamera:
    case scene::kSceneDriverCamera:
      return cameras_;
    case scene::kSceneVfx:
      return effects_;
    default:
      return others_;
  }
}

scene::SceneObject* ObjectContainer::find(const nutmeg::NmQID& id) const {
  for (const List* list : {&actors_, &cameras_, &others_, &effects_})
    for (scene::SceneObject* at = list->head; at; at = nextOf(at))
      if (at->hasId(id)) return at;
  return nullptr;
}

// New objects go to the head, so a walk meets the newest first.
void ObjectContainer::add(scene::SceneObject* object) {
  if (find(*object->getIdPtr())) reportAssertion(kContainerAssertionSource, 81, nullptr, "testp == 0");
  List& list = listFor(object->getKind());
  if (&list == &others_) reportAssertion(kContainerAssertionSource, 72, nullptr, "false");
  object->previous = nullptr;
  object->next = list.head;
  if (list.head)
    list.head->previous = object;
  else
    list.tail = object;
  list.head = object;
  ++list.count;
}

// The object must be in this list: one without neighbours resets head and tail. Its own links are
// cleared so that it can be added again.
void ObjectContainer::unlink(List& list, scene::SceneObject* object) {
  if (object->previous)
    object->previous->next = object->next;
  else
    list.head = nextOf(object);
  if (object->next)
    object->next->previous = object->previous;
  else
    list.tail = static_cast<scene::SceneObject*>(object->previous);
  object->next = object->previous = nullptr;
  --list.count;
}

void ObjectContainer::remove(scene::SceneObject* object) { unlink(listFor(object->getKind()), object); }

// Cameras, actors and effects all advance before any actor or effect updates, so an update sees
// the others at their new time. The next link is read after the call, so an object must stay
// linked while its turn runs.
void ObjectContainer::update(float dt) {
  for (scene::SceneObject* at = cameras_.head; at; at = nextOf(at)) at->advance(at->getSpeed() * dt);
  for (scene::SceneObject* at = actors_.head; at; at = nextOf(at)) at->advance(at->getSpeed() * dt);
  for (scene::SceneObject* at = effects_.head; at; at = nextOf(at))
    if (at->asVfx()) at->advance(at->getSpeed() * dt);
  for (scene::SceneObject* at = actors_.head; at; at = nextOf(at)) at->update();
  for (scene::SceneObject* at = effects_.head; at; at = nextOf(at)) at->update();
}

void ObjectContainer::clear() {
  for (List* list : {&actors_, &cameras_, &others_, &effects_}) {
    while (scene::SceneObject* object = list->head) {
      // Unlinking first moves the head on, so the loop never reads a deleted object.
      unlink(*list, object);
      delete object;
    }
  }
}

}  // namespace brisk::fw::world
