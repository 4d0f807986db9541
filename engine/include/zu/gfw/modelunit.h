#pragma once

// Model resources shared by file, and the per-actor models made of them. A holder is the graphics
// manager's cache entry of one ".scn" file: it owns the loaded resource, lets other threads wait until
// the resource is built, and keeps the collision definitions of the resource's extra data. A model
// unit is one actor's drawable model of a holder's resource.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zu/foundation/reference.h"
#include "zu/fs/fileprovider.h"
#include "zu/pack/packvar.h"

class zuDevice;
class zuModelResource;
struct zuPBRSharedResources;

namespace zu::gfx::scene {
class zuAABBCollector;
class zuModel;
}

namespace zu::gfw {

struct zuModelCollisionShape {
  enum Kind : int32_t { SPHERE = 2, BOX = 3, CAPSULE = 4, CYLINDER = 5 };
  int32_t kind = SPHERE;
  float size[3] = {0, 0, 0};
  float rotate[3] = {0, 0, 0};   // radians
  float offset[3] = {0, 0, 0};
};

// One "Collision" entry of a model's extra data.
struct zuModelCollision {
  std::string name, attach, target;   // empty when not given as text
  uint32_t group = 0;
  uint32_t mask = 0;
  bool enable = false;
  std::vector<zuModelCollisionShape> shapes;
  zuPackVar extraData;   // as written, holding the bytes it points into
};

// Turns a collision group's name into its bit set (0, with a warning, for a name it does not know).
using zuCollisionGroupLookup = std::function<uint32_t(const char* name)>;

// Reads the "Collision" entries of a model's extra data. Shapes of an unknown type are left out with a
// warning naming the model, the collision and the type.
std::vector<zuModelCollision> zuReadModelCollisions(const zuPackVar& extraData, const char* modelName,
                                                    const zuCollisionGroupLookup& groups);

// Counted: the cache holds one reference and each unit and caller another; the last release
// destroys it.
class zuModelResourceHolder : public zuMemoryAllocatable<zuModelResourceHolder> {
public:
  zuModelResourceHolder() = default;
  ~zuModelResourceHolder();
  zuModelResourceHolder(const zuModelResourceHolder&) = delete;
  zuModelResourceHolder& operator=(const zuModelResourceHolder&) = delete;

  void grab() { count_.fetch_add(1, std::memory_order_relaxed); }
  bool release();
  int32_t referenceCount() const { return count_.load(std::memory_order_acquire); }
  // One more reference only while somebody still holds the holder (never one on its way out).
  bool tryGrab();

  // Loads the resource from the scene file's pack (a previous one is destroyed) and reads its
  // collisions; wakes every waiter either way. False when the file did not load: the holder is then
  // built without a resource.
  bool build(const zuFileKey& key, const zuPackVar& pack, zuDevice* device);
  // Blocks until the holder is built; the resource, or null when its load failed.
  zuModelResource* waitReady();
  bool isBuilt();
  // Built, and the file did not load.
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // Reads the extra data of `path` + ".scn" again and the collisions with it.
  void reloadCollisions(const char* path);
  std::vector<zuModelCollision> collisions();

  // The holder's mutex: held while a unit sets its model up from the resource.
  std::mutex& mutex() { return mutex_; }
  zuModelResource* resource() const { return resource_.get(); }

  // The group names of collisions (the collision pieces' table); without one every name reads 0.
  static void setCollisionGroupLookup(zuCollisionGroupLookup lookup);

private:
  void readCollisionsLocked();

  std::atomic<int32_t> count_{0};
  std::mutex mutex_;
  std::condition_variable ready_;
  bool built_ = false;
  std::atomic<bool> failed_{false};
  std::unique_ptr<zuModelResource> resource_;
  std::vector<zuModelCollision> collisions_;
};

// One actor's model of a holder's resource. The owner calls destroy before it lets the last
// reference go.
class zuModelUnit : public zuMemoryAllocatable<zuModelUnit> {
public:
  ~zuModelUnit();
  zuModelUnit(const zuModelUnit&) = delete;
  zuModelUnit& operator=(const zuModelUnit&) = delete;

  // Waits until the holder is built, then sets a model up from its resource under the holder's
  // mutex; null when the resource did not load. Takes longer than 200 ms and it says so at INFO.
  static zuGrab<zuModelUnit> create(zuModelResourceHolder* holder, const zuFileKey& key, zuDevice* device,
                                    const zuPBRSharedResources* shared);
  // Tears the model down and lets the holder go.
  void destroy();

  void grab() { count_.fetch_add(1, std::memory_order_relaxed); }
  bool release();
  int32_t referenceCount() const { return count_.load(std::memory_order_acquire); }

  // The model's meshes into the collector (nothing for a hidden model when `visibleOnly`).
  void collectMeshes(zu::gfx::scene::zuAABBCollector& collector, bool visibleOnly, bool shadowCastersOnly);
  bool hasMeshWithObjectId(uint32_t id) const;
  // The start of the model's frame (zuModel::prepareFrame: its movies and geometry caches run), then
  // the step of those clips by the elapsed ticks.
  void prepareFrame();
  void advance(int32_t ticks);

  const zuFileKey& key() const { return key_; }
  zuModelResourceHolder* holder() const { return holder_.get(); }
  zu::gfx::scene::zuModel* model() const { return model_.get(); }

private:
  zuModelUnit() = default;

  std::atomic<int32_t> count_{0};
  zuFileKey key_;
  zuGrab<zuModelResourceHolder> holder_;
  std::unique_ptr<zu::gfx::scene::zuModel> model_;
};

}  // namespace zu::gfw
