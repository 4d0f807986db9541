// Resource handles and the loads behind them: the handle map and load cache of the instance, the
// loader jobs, waits, destruction and the last release.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "runtime/tov/src/tov_handle.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/behavior.h"
#include "zu/amf/textureresource.h"
#include "zu/amf/scenemanager.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/renderer.h"
#include "zu/sg/node.h"
#include "zu/tml/timelinesource.h"

using zu::sg::zuMatter;
using zu::sg::zuNode;
namespace flag = tovResourceFlags;
namespace kind = tovResourceKind;

namespace {

std::atomic<uint8_t> debugStop_s{0};

// Actors are the actor loader's nodes, hidden before they join the scene; textures are texture
// resources made through the texture loader, timelines timeline sources read by their loader,
// cut-scenes cut-scene nodes, inactive and paused before they join the scene (neither of these two in
// the game's build, whose loads of them end without an object).
tovResourceBuilder ownBuilder(int32_t k) {
  if (k == kind::ACTOR)
    return tovResourceBuilder{[](tovInstanceData*, const char* path) -> zuGrab<zuMatter> {
                                zuGrab<zuNode> node = zu::amf::zuActorPiece::createActorNode(path);
                                return zuGrab<zuMatter>(node.get());
                              },
                              [](zuMatter* object) {
                                zuNode* node = zuMatter::cast<zuNode>(object);
                                if (zu::amf::zuActorPiece* actor = node ? node->getPiece<zu::amf::zuActorPiece>() : nullptr)
                                  actor->setHide(true);
                              }};
  if (k == kind::TIMELINE) return tovTimelineSourceBuilder();
  if (k == kind::CUT_SCENE) return tovCutSceneBuilder();
  if (k != kind::TEXTURE) return {};
  return tovResourceBuilder{[](tovInstanceData*, const char* path) -> zuGrab<zuMatter> {
                              zuGrab<zu::amf::zuTextureResource> resource = zu::amf::zuTextureResource::load(path);
                              return zuGrab<zuMatter>(resource.get());
                            },
                            {}};
}

std::mutex buildersMutex;
tovResourceBuilder builders[14] = {{}, {}, ownBuilder(kind::ACTOR), {}, ownBuilder(kind::CUT_SCENE), {}, {},
                                   ownBuilder(kind::TEXTURE), {}, {}, {}, {}, {}, ownBuilder(kind::TIMELINE)};

tovResourceBuilder builderOf(int32_t k) {
  std::lock_guard<std::mutex> hold(buildersMutex);
  return k >= 0 && k < 14 ? builders[k] : tovResourceBuilder{};
}

// The frame lock, taken by a loop that keeps the calling thread's own jobs running while it waits.
void lockFrame(tovInstanceData* in) {
  while (!in->m.frameLock.tryLock()) zuJobManager::yieldCurrent();
}

// One more reference of a handle found in the load cache, unless its last holder is leaving.
bool grabIfLive(tovHandleData* h) {
  int32_t count = h->refcount.load();
  while (count > 0) {
    if (h->refcount.compare_exchange_weak(count, count + 1)) return true;
  }
  return false;
}

const zuMatter::TypeInfo* pieceClassOf(int32_t k) {
  switch (k) {
    case kind::BEHAVIOR: return zu::amf::zuBehavior::getTypeInfoStatic();
    case kind::CAMERA: return zu::gfw::zuCameraPiece::getTypeInfoStatic();
    case kind::ACTOR: return zu::amf::zuActorPiece::getTypeInfoStatic();
    case kind::CUT_SCENE: return zu::cs::zuCutScenePiece::getTypeInfoStatic();
    default: return nullptr;
  }
}

bool nodeHasPiece(zuMatter* object, const zuMatter::TypeInfo* info) {
  zuNode* node = zuMatter::cast<zuNode>(object);
  if (!node || !info) return false;
  for (zu::sg::zuPiece* p = node->firstPiece(); p; p = p->next()) {
    if (zu::sg::zuIsKindOf(p, info)) return true;
  }
  return false;
}

void countQueued(tovInstanceData* in) {
  in->m.loadsInFlight.fetch_add(1);
  in->m.loadsInBatch.fetch_add(1);
}

void announce(tovInstanceData* in, bool loaderSignal) {
  if (loaderSignal) {
    while (!in->m.loadMutex.try_lock()) zuJobManager::yieldCurrent();
    in->m.loadCondition.notify_all();
    in->m.loadMutex.unlock();
    return;
  }
  lockFrame(in);
  in->m.frameCondition.notify_all();
  in->m.frameLock.unlock();
}

// The loader job: builds the object, publishes it, runs the callback and announces the end.
void runLoad(tovHandleData* h, int32_t k, const std::string& path) {
  while (debugStop_s.load(std::memory_order_relaxed)) platform::os::sleepNanoseconds(200 * 1000000LL);
  tovInstanceData* in = h->instance;
  const bool loaderSignal = (h->flags.load() & flag::LOADER_SIGNAL) != 0;
  const tovResourceBuilder builder = builderOf(k);
  zuGrab<zuMatter> object;
  if (builder.build) object = builder.build(in, path.c_str());
  if (object) {
    if (k == kind::ACTOR || k == kind::CUT_SCENE) {
      lockFrame(in);
      if (builder.prepare) builder.prepare(object.get());
      zuNode* node = zuMatter::cast<zuNode>(object.get());
      if (node && in->m.sceneManager) in->m.sceneManager->addNode(node);
      {
        tovHandleLock hold(h);
        tovHandleAttach(h, object.get());
      }
      in->m.frameLock.unlock();
    } else {
      tovHandleLock hold(h);
      tovHandleAttach(h, object.get());
    }
  }
  object.reset();
  {
    tovHandleLock hold(h);
    h->flags.fetch_and(~flag::LOADING);
    in->m.loadsInFlight.fetch_sub(1);
    if (h->onLoaded) {
      const tovResourceCallback callback = std::move(h->onLoaded);
      h->onLoaded.reset();
      callback(h);
    }
  }
  tovHandleRelease(h);
  announce(in, loaderSignal);
}

void queueLoad(tovHandleData* h, int32_t k, const char* path) {
  countQueued(h->instance);
  std::string text = path ? path : "";
  h->instance->m.asyncLoader.enqueue([h, k, text](void*) { runLoad(h, k, text); }, nullptr);
}

// A new handle for each call: every load of a model or cut-scene makes its own object.
tovStatus startUncached(tovInstanceData* in, const char* path, int32_t k, const tovResourceCallback& onLoaded,
                        tovHandleData** out) {
  auto* h = new tovHandleData(in, zuFileKey::of(path), flag::OWNED | flag::LOADING);
  {
    tovHandleLock hold(h);
    zuASSERT(1 == h->refcount.load());
    h->refcount.fetch_add(1);   // the job's
    h->onLoaded = onLoaded;
    queueLoad(h, k, path);
  }
  *out = h;
  return tovSUCCESS;
}

// Stores the callback; one already stored runs first.
void addCallback(tovHandleData* h, const tovResourceCallback& onLoaded) {
  if (!onLoaded) return;
  if (!h->onLoaded) {
    h->onLoaded = onLoaded;
    return;
  }
  const tovResourceCallback first = h->onLoaded, second = onLoaded;
  h->onLoaded = tovResourceCallback([first, second](tovHandleData* x) {
    first(x);
    second(x);
  });
}

// Loads of one file share one handle while anybody holds it.
tovStatus startCached(tovInstanceData* in, const char* path, int32_t k, const tovResourceCallback& onLoaded,
                      tovHandleData** out) {
  const zuFileIdentity identity = zuFileIdentity::of(path);
  tovHandleData* h = nullptr;
  bool made = false;
  {
    std::lock_guard<std::mutex> hold(in->m.loadCacheMutex);
    auto found = in->m.loadResourceCache.find(identity);
    if (found != in->m.loadResourceCache.end() && grabIfLive(found->second)) {
      h = found->second;
    } else {
      // Loading from the start, so that a second caller never takes it for a finished load.
      h = new tovHandleData(in, identity.key,
                            flag::OWNED | flag::LOADING | (k == kind::TIMELINE ? flag::LOADER_SIGNAL : 0));
      h->cachePath = identity.path;
      in->m.loadResourceCache[identity] = h;
      made = true;
    }
  }
  tovHandleLock hold(h);
  if (made) {
    h->refcount.fetch_add(1);   // the job's
    addCallback(h, onLoaded);
    queueLoad(h, k, path);
  } else if (onLoaded) {
    if (!(h->flags.load() & flag::LOADING)) {
      onLoaded(h);   // finished: the caller hears of it at once
    } else {
      addCallback(h, onLoaded);
    }
  }
  *out = h;
  return tovSUCCESS;
}

// The wait's outcome once the handle is not loading (steps shared by the first look and the end of
// a wait).
tovStatus settle(tovHandleData* h) {
  tovHandleLock hold(h);
  const int32_t f = h->flags.load();
  if (!(f & flag::SETTLED) && !(f & flag::LOADING)) {
    if (!h->target) return tovERROR_NO_OBJECT;
    h->flags.fetch_or(flag::SETTLED);
    return tovSUCCESS;
  }
  if ((f & flag::SETTLED) && !(f & flag::LOADING)) return tovSUCCESS;
  return tovERROR_NOT_READY;
}

bool loading(tovHandleData* h) { return (h->flags.load() & flag::LOADING) != 0; }

// Logs the wait's duration when it ends.
class WaitTimer {
public:
  explicit WaitTimer(const tovHandleData* h) : start_(platform::os::performanceCounter()) {
    std::memcpy(name_, h->key.bytes, 13);
    name_[13] = 0;
  }
  ~WaitTimer() {
    const int64_t ms = (platform::os::performanceCounter() - start_) / 1000000;
    zuLog(ms >= 300 ? zuLOG_INFO : zuLOG_DEBUG, "<tovWaitResource(%s)> %d msec", name_, int(ms));
  }
  WaitTimer(const WaitTimer&) = delete;
  WaitTimer& operator=(const WaitTimer&) = delete;

private:
  int64_t start_;
  char name_[14];
};

bool limitReached(int64_t start, int64_t limitTicks) {
  if (limitTicks < 0) return false;
  return int64_t(zuCounterToTick(platform::os::performanceCounter() - start)) >= limitTicks;
}

// The render thread's wait: hands the scene's update lock and the whole frame lock over in slices of
// at most 1 ms, runs a queued load itself when there are no workers, and keeps the graphics jobs
// flowing between slices.
tovStatus waitOnRenderThread(tovHandleData* h, int64_t limitTicks) {
  tovInstanceData::Members& m = h->instance->m;
  const int64_t start = platform::os::performanceCounter();
  const auto slice = std::chrono::milliseconds(1);
  for (;;) {
    if (limitReached(start, limitTicks)) return tovERROR_NOT_READY;
    const int sceneDepth = m.sceneManager ? m.sceneManager->releaseUpdateLock() : 0;
    const int frameDepth = m.frameLock.releaseAll();
    if (m.asyncLoader.workerCount() == 0) {
      m.asyncLoader.runOne();
    } else if (h->flags.load() & flag::LOADER_SIGNAL) {
      std::unique_lock<std::mutex> hold(m.loadMutex);
      m.loadCondition.wait_for(hold, slice, [h] { return !loading(h); });
    } else {
      m.frameLock.lock();
      m.frameCondition.wait_for(m.frameLock, slice, [h] { return !loading(h); });
      m.frameLock.unlock();
    }
    m.frameLock.retake(frameDepth);
    if (m.sceneManager) m.sceneManager->retakeUpdateLock(sceneDepth);
    if (!loading(h)) return settle(h);
    if (m.renderer) m.renderer->flip(true);
  }
}

// A host thread's wait. The loader job publishes its object under the frame lock, so a caller that
// holds the lock hands it over for the wait.
tovStatus waitElsewhere(tovHandleData* h, int64_t limitTicks) {
  tovFrameLockHandOver handOver(h->instance);
  const int64_t start = platform::os::performanceCounter();
  while (loading(h)) {
    if (limitReached(start, limitTicks)) return tovERROR_NOT_READY;
    zuJobManager::yieldCurrent();
  }
  return settle(h);
}

// Holds a reference of the handle for the length of a call.
struct CallReference {
  explicit CallReference(tovHandleData* h) : h_(h) { tovHandleGrab(h_); }
  ~CallReference() { tovHandleRelease(h_); }
  CallReference(const CallReference&) = delete;
  CallReference& operator=(const CallReference&) = delete;
  tovHandleData* h_;
};

}  // namespace

void tovSetResourceBuilder(int32_t k, tovResourceBuilder builder) {
  if (k != kind::ACTOR && k != kind::CUT_SCENE && k != kind::TEXTURE && k != kind::TIMELINE) return;
  std::lock_guard<std::mutex> hold(buildersMutex);
  builders[k] = builder.build ? std::move(builder) : ownBuilder(k);
}

int32_t tovResourceKindOfPath(const char* path) {
  const char* ext = path ? zuPath::extension(path) : nullptr;
  if (!ext) return kind::AUTOMATIC;
  struct Row {
    const char* extension;
    int32_t kind;
  };
  static const Row rows[] = {
      {".ma", kind::ACTOR},         {".fbx", kind::ACTOR},          {".editMA", kind::TIMELINE},
      {".zutimeline", kind::TIMELINE}, {".zucutscene", kind::CUT_SCENE}, {".zusequence", kind::CUT_SCENE},
      {".zus", kind::CUT_SCENE},
#ifndef TOV_RODUVA
      {".txb", kind::TEXTURE},
#endif
      {".dds", kind::TEXTURE},      {".zutex", kind::TEXTURE},      {".png", kind::TEXTURE},
      {".tga", kind::TEXTURE},      {".tif", kind::TEXTURE},        {".jpg", kind::TEXTURE},
      {".hdr", kind::TEXTURE},
  };
  for (const Row& row : rows) {
    if (strcasecmp(ext, row.extension) == 0) return row.kind;
  }
  return kind::AUTOMATIC;
}

bool tovIsResourceOfKind(zuMatter* object, int32_t k) {
  if (!object) return false;
  switch (k) {
    case kind::ANYTHING: return true;
    case kind::CAMERA:
    case kind::ACTOR:
    case kind::CUT_SCENE:
    case kind::BEHAVIOR: return nodeHasPiece(object, pieceClassOf(k));
    case kind::TEXTURE: return zuMatter::cast<zu::amf::zuTextureResource>(object) != nullptr;
    case kind::TIMELINE: return zuMatter::cast<zu::tml::zuTimelineSource>(object) != nullptr;
    default: return false;
  }
}

void tovHandleGrab(tovHandleData* h) {
  if (h) h->refcount.fetch_add(1);
}

void tovHandleRelease(tovHandleData* h) {
  if (!h || h->refcount.fetch_sub(1) != 1) return;
  tovInstanceData* in = h->instance;
  zuMatter* target = nullptr;
  {
    tovHandleLock hold(h);
    target = h->target;
    h->target = nullptr;
    if (!h->cachePath.empty()) {
      std::lock_guard<std::mutex> cache(in->m.loadCacheMutex);
      // A later load may have made a new handle for the file meanwhile: its entry stays.
      auto found = in->m.loadResourceCache.find(zuFileIdentity{h->key, h->cachePath});
      if (found != in->m.loadResourceCache.end() && found->second == h) in->m.loadResourceCache.erase(found);
    }
    if (target) {
      std::lock_guard<std::mutex> map(in->m.handleMapMutex);
      auto found = in->m.handleMap.find(target);
      if (zuASSERT(in->m.handleMap.end() != found) && found->second == h) in->m.handleMap.erase(found);
    }
  }
  if (target) {
    zuNode* node = zuMatter::cast<zuNode>(target);
    const bool ownedNode = node && (h->flags.load() & flag::OWNED);
    // Tree changes, never in the middle of a frame: an owned node leaves the scene, and the last
    // reference of a timeline source takes the nodes its tracks hold out of it.
    const bool treeChange = ownedNode || zuMatter::cast<zu::tml::zuTimelineSource>(target);
    tovFrameLockGuard guard(treeChange ? in : nullptr);
    if (ownedNode) node->destroy();
    target->release();
  }
  h->onLoaded.reset();
  delete h;
}

void tovHandleAttach(tovHandleData* h, zuMatter* target) {
  if (!zuASSERT(h && !h->target && target)) return;
  tovInstanceData::Members& m = h->instance->m;
  {
    std::lock_guard<std::mutex> map(m.handleMapMutex);
    m.handleMap[target] = h;
  }
  target->grab();
  h->target = target;
}

tovHandleData* tovHandleOf(tovInstanceData* in, int32_t k, zuMatter* object, bool owned) {
  zuASSERT(!object || tovIsResourceOfKind(object, k));
  if (!in || !object) return nullptr;
  {
    std::lock_guard<std::mutex> map(in->m.handleMapMutex);
    auto found = in->m.handleMap.find(object);
    if (found != in->m.handleMap.end() && grabIfLive(found->second)) {
      zuASSERT(!owned);
      return found->second;
    }
  }
  auto* h = new tovHandleData(in, zuFileKey{}, flag::SETTLED | (owned ? flag::OWNED : 0));
  tovHandleLock hold(h);
  tovHandleAttach(h, object);
  return h;
}

void tovRunPendingDestructions(tovInstanceData* in) {
  std::vector<tovHandleData*> list;
  list.swap(in->m.destroyList);
  for (tovHandleData* handle : list) {
    zuMatter* target = nullptr;
    {
      tovHandleLock hold(handle);
      zuDEBUG_ASSERT(tovResourceFlags::DESTROYED & handle->flags);
      target = handle->target;
      if (target) {
        zuMatter::destroyContent(target);
        std::lock_guard<std::mutex> map(in->m.handleMapMutex);
        auto found = in->m.handleMap.find(target);
        if (found != in->m.handleMap.end() && found->second == handle) in->m.handleMap.erase(found);
        handle->target = nullptr;
      }
    }
    if (target) target->release();
    tovHandleRelease(handle);
  }
}

// ---- flat functions ---------------------------------------------------------------------------------

tovStatus tovLoadResource(tovInstanceData* instance, const tovResourceArgs* args, tovHandleData** out) {
  if (!args) return tovERROR_INVALID_ARGS;
  if (args->version != tovRESOURCE_ARGS_VERSION) {
    zuLogError("tovERROR_VERSION_MISMATCH except:%d != args:%d", int(tovRESOURCE_ARGS_VERSION), int(args->version));
    return tovERROR_VERSION_MISMATCH;
  }
  if (!instance || !out) return tovERROR_INVALID_ARGS;
  if (args->addr) zuLogError("<DEBUG_ASSERT> %s", "!args.addr");
  tovFrameLockGuard guard(instance);
  *out = nullptr;
  if (!args->path || !args->path[0]) return tovERROR_INVALID_ARGS;
  const int32_t k = args->kind == kind::AUTOMATIC ? tovResourceKindOfPath(args->path) : args->kind;
  const tovResourceCallback onLoaded = args->onLoaded ? *args->onLoaded : tovResourceCallback();
  tovStatus status;
  switch (k) {
    case kind::ACTOR:
    case kind::CUT_SCENE: status = startUncached(instance, args->path, k, onLoaded, out); break;
    case kind::TEXTURE:
    case kind::TIMELINE: status = startCached(instance, args->path, k, onLoaded, out); break;
    case kind::BEHAVIOR: return tovERROR_NOT_LOADABLE;
    default: return tovERROR_INVALID_ARGS;
  }
  if (status != tovSUCCESS) return status;
  if (!*out) return tovERROR_INVALID_DATA;
  (*out)->flags.fetch_and(~flag::SETTLED);
  return tovSUCCESS;
}

tovStatus tovWaitResource(tovHandleData* handle, uint32_t timeout) {
  if (!handle) return tovERROR_INVALID_ARGS;
  CallReference reference(handle);
  if (!handle->instance) return tovERROR_NO_INSTANCE;
  const tovStatus first = settle(handle);
  if (first != tovERROR_NOT_READY) return first;
  if (timeout == 0) return tovERROR_NOT_READY;
  const int64_t limit = timeout == 0xFFFFFFFFu ? -1 : std::min<int64_t>(int64_t(timeout) * 60000, INT32_MAX);
  WaitTimer timer(handle);
  return handle->instance->isRenderThread() ? waitOnRenderThread(handle, limit) : waitElsewhere(handle, limit);
}

tovStatus tovDestroyResource(tovHandleData* handle) {
  if (!handle) return tovERROR_INVALID_ARGS;
  tovInstanceData* in = handle->instance;
  if (!in) return tovERROR_NO_INSTANCE;
  std::lock_guard<tovFrameLock> frame(in->m.frameLock);
  tovHandleLock hold(handle);
  const int32_t f = handle->flags.load();
  if (!(f & flag::SETTLED) || (f & flag::LOADING)) return tovERROR_NOT_SETTLED;
  if (!handle->target) return tovERROR_NO_INSTANCE;
  if (f & flag::DESTROYED) return tovSUCCESS;
  handle->flags.fetch_or(flag::DESTROYED);
  tovHandleGrab(handle);
  if (in->isRenderThread()) {
    in->m.destroyList.push_back(handle);
  } else {
    zuMatter::destroyContent(handle->target);
    tovHandleRelease(handle);
  }
  return tovSUCCESS;
}

void tovDebugLoadResourceStop(int32_t stop) { debugStop_s.store(uint8_t(stop), std::memory_order_relaxed); }
