#pragma once

// Resource handles: the flat interface's way of holding a scene object, loaded from a file on the
// instance's loader threads or standing for an object that already exists.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "runtime/tov/src/tov_instance.h"
#include "zu/foundation/jobmanager.h"
#include "zu/fs/fileprovider.h"
#include "zu/sg/matter.h"

// Bits of tovHandleData::flags.
namespace tovResourceFlags {
enum : int32_t {
  SETTLED = 1,         // the host has seen the outcome
  OWNED = 2,           // the last release destroys a node target
  LOADING = 4,         // a loader job for the handle is queued or running
  DESTROYED = 8,       // tovDestroyResource has been applied
  LOADER_SIGNAL = 16,  // completion is announced on the load condition
};
}

// Resource kinds of the load record and of the kind test.
namespace tovResourceKind {
enum : int32_t {
  AUTOMATIC = -2,
  ANYTHING = 0,
  CAMERA = 1,
  ACTOR = 2,
  CUT_SCENE = 4,
  TEXTURE = 7,
  BEHAVIOR = 11,
  TIMELINE = 13,
};
}

struct tovHandleData : public zuMemoryAllocatable<tovHandleData> {
  tovHandleData(tovInstanceData* owner, const zuFileKey& fileKey, int32_t initialFlags)
      : key(fileKey), instance(owner), flags(initialFlags) {}

  zuFileKey key;                            // all zero for handles of existing objects
  tovInstanceData* instance;
  zu::sg::zuMatter* target = nullptr;       // one reference held; guarded by `lock`
  std::atomic<int32_t> refcount{1};
  std::atomic<int32_t> flags;               // changed under `lock`, read anywhere
  tovResourceCallback onLoaded;             // guarded by `lock`; cleared once it has run
  std::recursive_mutex lock;
  std::string cachePath;                    // the load cache's path of the entry (cached kinds)
};

// The handle's lock, taken by a loop that keeps the calling thread's own jobs running meanwhile
// (a loader job the holder waits for may be queued on this very thread).
class tovHandleLock {
public:
  explicit tovHandleLock(tovHandleData* h) : h_(h) {
    while (!h_->lock.try_lock()) zuJobManager::yieldCurrent();
  }
  ~tovHandleLock() { h_->lock.unlock(); }
  tovHandleLock(const tovHandleLock&) = delete;
  tovHandleLock& operator=(const tovHandleLock&) = delete;

private:
  tovHandleData* h_;
};

// How a load of one kind makes its object. `build` reads the file (through the engine's file
// provider) and returns the object holding one reference for the loader, or null. For the node kinds
// (actor, cut-scene) `prepare` runs under the instance lock before the node joins the scene: hiding
// it, or making it inactive and paused.
struct tovResourceBuilder {
  std::function<zuGrab<zu::sg::zuMatter>(tovInstanceData* instance, const char* path)> build;
  std::function<void(zu::sg::zuMatter* object)> prepare;
};

// Installs the builder of a loadable kind (actor, cut-scene, texture, timeline); an empty builder
// puts the kind's own back: hidden actor nodes for actors, texture resources for textures, timeline
// sources for timelines and cut-scene nodes for cut-scenes (neither of these two in the game's build,
// whose loads of them then finish without an object).
void tovSetResourceBuilder(int32_t kind, tovResourceBuilder builder);
// The timeline kind's own builder (tov_timelinesource.cpp).
tovResourceBuilder tovTimelineSourceBuilder();
// The cut-scene kind's own builder (tov_cutscene.cpp): none in the game's build.
tovResourceBuilder tovCutSceneBuilder();

// The kind the automatic kind stands for with this path's extension; AUTOMATIC when none.
int32_t tovResourceKindOfPath(const char* path);
// Whether the object is of the kind (a node with the kind's piece, or the kind's class).
bool tovIsResourceOfKind(zu::sg::zuMatter* object, int32_t kind);

// One more holder.
void tovHandleGrab(tovHandleData* handle);
// One holder less; the last one drops the target (destroying an owned node) and frees the handle.
void tovHandleRelease(tovHandleData* handle);
// Makes the object the handle's target: one reference and the handle-map entry.
void tovHandleAttach(tovHandleData* handle, zu::sg::zuMatter* target);
// The handle of an existing object (a new reference on its handle, or a new settled handle).
tovHandleData* tovHandleOf(tovInstanceData* instance, int32_t kind, zu::sg::zuMatter* object, bool owned);

// Runs the destructions tovDestroyResource left for the frame (render thread, frame lock held).
void tovRunPendingDestructions(tovInstanceData* instance);
