/*
 * Puts the public sound interface over the internal objects: a SoundObject forwards to its
 * SoundObjectBase, and the SoundManager to one SoundManagerBase. Mixer settings are written
 * straight into the SoundMixer instance, whose pointer is followed unchecked, so the manager must
 * exist before they are used. Ear settings go to the one shared listener. createInstance builds
 * the manager or adds a provider to it, and releaseInstance takes back one such step at a time.
 */
#include "mkmedia/soundmanager.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "mkmedia/soundmemoryallocator.h"
#include "mkmedia/src/sound/platform/soundoutput.h"
#include "mkmedia/src/libraryexit.h"
#include "mkmedia/src/sound/resource/soundfile.h"
#include "mkmedia/src/sound/resource/soundresourcemanager.h"
#include "mkmedia/src/sound/soundmanagerbase.h"
#include "mkmedia/src/sound/soundmixer.h"
#include "mkmedia/src/sound/soundobjectbase.h"
#include "mkmedia/src/sound/soundservices.h"
#include "mkmedia/src/sound/util/debuglog.h"
#include "mkmedia/src/sound/util/soundallocator.h"
#include "mkmedia/src/sound/util/soundclock.h"
#include "mkmedia/src/sound/util/soundmemory.h"
#include "platform/audio/audio.h"

namespace mk::sound {
namespace {

// Guards gInstance and gPoolBlock, and is held through the whole of creation and release, so two
// callers cannot build or tear down together.
std::mutex gInstanceMutex;
SoundManager* gInstance = nullptr;
// The block given to SoundMemoryAllocator when a pool size was asked for; null means no pool was
// made here, and release then leaves the allocator alone.
void* gPoolBlock = nullptr;
// Atomic so that resourceManager() can read it without gInstanceMutex.
std::atomic<SoundResourceManager*> gResources{nullptr};

bool validCategory(int c) { return c >= 0 && c < kSoundCategoryCount; }

}  // namespace

// One listener serves the whole process; its placement goes back to the defaults each time a
// SoundManagerBase is built.
Listener& listener() {
  static Listener l;
  return l;
}

SoundResourceManager* resourceManager() { return gResources.load(); }
// Only the pointer is kept here. SoundManagerBase deletes the object behind it, after setting this
// back to null.
void setResourceManager(SoundResourceManager* manager) { gResources = manager; }

// ---- SoundObject ----

SoundObject::SoundObject() : base_(new SoundObjectBase({}, nullptr, 0)) {}
SoundObject::SoundObject(const SoundResourceId& id, SoundCategory category)
    : base_(new SoundObjectBase(id, nullptr, category)) {}
// A sound with its own provider has no name from the host, so it gets a generated id,
// sndid_00000001 for the first, that keeps it apart from the others.
SoundObject::SoundObject(std::shared_ptr<ISoundResourceProvider> provider, SoundCategory category)
    : base_(new SoundObjectBase(nextGeneratedId(), std::move(provider), category)) {}
SoundObject::~SoundObject() { delete base_; }

void SoundObject::play(const SoundPlayInfo& info) { base_->play(info); }
void SoundObject::stop(float fade) { base_->stop(fade); }
void SoundObject::stopWithDelay(float delay) { base_->stopWithDelay(delay); }
void SoundObject::stopImmediately() { base_->stopImmediately(); }
void SoundObject::setVolume(float volume, float fade) { base_->setVolume(volume, fade); }
void SoundObject::setPan(float pan, float fade) { base_->setPan(pan, fade); }
void SoundObject::setSpeed(float speed) { base_->setSpeed(speed); }
void SoundObject::setLayer(unsigned char layer) { base_->setLayer(layer); }
unsigned char SoundObject::getLayer() const { return base_->layer(); }
void SoundObject::setTag(unsigned tag) { base_->setTag(tag); }
unsigned SoundObject::getTag() const { return base_->tag(); }
const SoundResourceId& SoundObject::getId() const { return base_->id(); }
void SoundObject::setPosition(const SoundVector& position) { base_->setPosition(position); }
void SoundObject::enable3d(bool on) { base_->enabled3d = on ? 1 : 0; }
void SoundObject::suspend() { base_->suspended = 1; }
void SoundObject::resume() { base_->suspended = 0; }
bool SoundObject::isActive() const { return base_->active(); }
// Judged by the channel alone: an object that holds none gives false, whatever isActive() says.
bool SoundObject::isPlaying() const { return base_->channel() >= 0; }
bool SoundObject::hasResource() const { return base_->hasResource(); }
void SoundObject::getStatus(SoundStatus* out) const { base_->getStatus(out); }
void SoundObject::dump() const { base_->dump(); }

// Serves a plain new of a SoundObject. makeObject does not come through here, since
// allocate_shared takes its memory from SoundAllocator.
void* SoundObject::operator new(std::size_t size) {
  void* p = malloc_l(size);
  if (!p) throw std::bad_alloc();
  return p;
}
void SoundObject::operator delete(void* p) { free_l(p); }

// ---- SoundManager ----

void* SoundManager::operator new(std::size_t size) {
  void* p = malloc_l(size);
  // A throwing operator new must not return null, or the constructor would run on a null object.
  if (!p) throw std::bad_alloc();
  return p;
}
void SoundManager::operator delete(void* p) { free_l(p); }

namespace {

// A shared object from SoundMemoryAllocator; empty when its memory cannot be had.
template <typename... Args>
std::shared_ptr<SoundObject> makeObject(Args&&... args) {
  try {
    return std::allocate_shared<SoundObject>(SoundAllocator<SoundObject>(), std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    // The throw may come from the shared block or from a new inside the SoundObject constructor;
    // create() hands the empty pointer on to the host.
    return nullptr;
  }
}

}  // namespace

// base_ is filled in by createInstance, which publishes the manager in gInstance only after that.
SoundManager::SoundManager() : base_(nullptr) {}

SoundManager::~SoundManager() { delete base_; }

void SoundManager::createInstance(std::shared_ptr<ISoundResourceProvider> provider, int poolSize) {
  std::lock_guard lock(gInstanceMutex);
  // A later call only adds its provider; its poolSize is ignored, as the pool is settled by the
  // call that builds the manager.
  if (gInstance) {
    gInstance->base_->resources()->addProvider(std::move(provider));
    return;
  }
  if (poolSize > 0) {
    gPoolBlock = std::malloc(size_t(poolSize));
    // A poolSize of 0 or less, or a failed malloc, leaves the pool out and creation goes on.
    if (gPoolBlock) SoundMemoryAllocator::createInstance(gPoolBlock, poolSize);
  }
  endLibraryThreadsAtExit();
  auto* manager = new SoundManager;
  manager->base_ = new SoundManagerBase(std::move(provider));
  gInstance = manager;
}

// Null before creation and after the last release. The pointer is not counted, so it must not be
// used after the release that deletes the manager.
SoundManager* SoundManager::getInstance() {
  std::lock_guard lock(gInstanceMutex);
  return gInstance;
}

// Undoes one createInstance per call. With three providers added, the first two calls remove one
// provider each, newest first, and the third deletes the manager and the pool.
void SoundManager::releaseInstance() {
  std::lock_guard lock(gInstanceMutex);
  if (!gInstance) return;
  if (gInstance->base_->resources()->providerCount() > 1) {
    gInstance->base_->resources()->removeProvider(nullptr);
    return;
  }
  // The manager goes before its pool: its destructor ends the threads and drops the listed
  // objects, whose memory may lie in that block.
  delete gInstance;
  gInstance = nullptr;
  if (gPoolBlock) {
    SoundMemoryAllocator::releaseInstance();
    std::free(gPoolBlock);
    gPoolBlock = nullptr;
  }
}

// Takes one step per call: repeat while it returns 0. 1 means ready, and a negative value means
// the sample rate was refused.
int SoundManager::doInitialize(int sampleRate) { return base_->doInitialize(sampleRate); }
int SoundManager::doTerminate() { return base_->doTerminate(); }
// Like the call without waitMs, but when the step is held up by a thread it waits up to waitMs for
// a thread to end, which spares the host a busy loop.
int SoundManager::doTerminate(int waitMs) { return base_->doTerminate(waitMs); }
void SoundManager::reset() { base_->reset(); }

std::shared_ptr<SoundObject> SoundManager::create(const SoundResourceId& id, SoundCategory category) {
  // Looked at first so that no object is built for a full list. add() checks again under its lock,
  // because another thread may take the last place in between, and then the new object is dropped
  // and null returned.
  if (base_->objectCount() >= SoundManagerBase::kMaxObjects) return nullptr;
  std::shared_ptr<SoundObject> object = makeObject(id, category);
  return object ? base_->add(std::move(object)) : nullptr;
}

std::shared_ptr<SoundObject> SoundManager::create(std::shared_ptr<ISoundResourceProvider> provider,
                                                  SoundCategory category) {
  if (base_->objectCount() >= SoundManagerBase::kMaxObjects) return nullptr;
  std::shared_ptr<SoundObject> object = makeObject(std::move(provider), category);
  return object ? base_->add(std::move(object)) : nullptr;
}

// Nothing leaves the manager's list here; the work pass erases an object once its execute() gives
// a nonzero result.
void SoundManager::release(std::shared_ptr<SoundObject> object) {
  if (object) object->getBase()->requestRelease();
}

void SoundManager::loadRequest(const SoundResourceId& id) { base_->resources()->requestLoad(id); }
void SoundManager::unloadRequest(const SoundResourceId& id) { base_->resources()->requestUnload(id); }
bool SoundManager::isLoaded(const SoundResourceId& id) { return base_->resources()->find(id) != nullptr; }

// Waits by count, which works because requests are handled in the order they were posted. With 5
// posted and 3 handled at entry, the loop gives up once 5 are handled and the sound is still
// absent, so a failed load or a name that was never requested does not wait forever.
void SoundManager::waitUntilLoaded(const SoundResourceId& id) {
  SoundResourceManager* resources = base_->resources();
  const uint64_t queued = resources->postedCount();
  for (;;) {
    if (resources->find(id)) return;
    if (resources->handledCount() >= queued) {
      debug::print("waitUntilLoaded: <%s> is not loaded\n", id.c_str());
      return;
    }
    // In manual mode this sleep runs the step hook, which handles the waiting requests, so the
    // loop still gets on without a file thread.
    clock::sleepMilliseconds(100);
  }
}

void SoundManager::addResourceProvider(std::shared_ptr<ISoundResourceProvider> provider) {
  base_->resources()->addProvider(std::move(provider));
}
void SoundManager::removeResourceProvider(std::shared_ptr<ISoundResourceProvider> provider) {
  // Null is dropped here because removeProvider takes an empty pointer to mean the last provider.
  if (provider) base_->resources()->removeProvider(provider);
}
void SoundManager::walkObjects(SoundCategory category, ISoundObjectWalker* walker) { base_->walkObjects(category, walker); }
int SoundManager::getStatus(SoundStatus* out, int count) { return base_->getStatus(out, count); }
void SoundManager::dump() { base_->dump(); }

void SoundManager::setMasterVolume(float volume) { SoundMixer::instance()->masterVolume = std::clamp(volume, 0.0f, 1.0f); }
float SoundManager::getMasterVolume() { return SoundMixer::instance()->masterVolume.load(); }
void SoundManager::setCategoryVolume(SoundCategory c, float volume) {
  if (validCategory(c)) SoundMixer::instance()->categoryVolume[c] = std::clamp(volume, 0.0f, 1.0f);
}
float SoundManager::getCategoryVolume(SoundCategory c) {
  // A category out of range reads as 0, the same as one turned fully down.
  return validCategory(c) ? SoundMixer::instance()->categoryVolume[c].load() : 0.0f;
}
void SoundManager::setCategorySpeed(SoundCategory c, float speed) {
  // Kept within 0.2 and 5.0, so 0 is stored as 0.2 and 8 as 5.
  if (validCategory(c)) SoundMixer::instance()->categorySpeed[c] = std::clamp(speed, 0.2f, 5.0f);
}
void SoundManager::setLayerVolume(unsigned char layer, float volume) {
  if (layer < SoundMixer::kLayers) SoundMixer::instance()->layerVolume[layer] = std::clamp(volume, 0.0f, 1.0f);
}
float SoundManager::getLayerVolume(unsigned char layer) {
  return layer < SoundMixer::kLayers ? SoundMixer::instance()->layerVolume[layer].load() : 0.0f;
}
void SoundManager::setLayerSpeed(unsigned char layer, float speed) {
  // Layer speed is stored as given, without the limits that category speed has.
  if (layer < SoundMixer::kLayers) SoundMixer::instance()->layerSpeed[layer] = speed;
}
float SoundManager::getLayerSpeed(unsigned char layer) {
  return layer < SoundMixer::kLayers ? SoundMixer::instance()->layerSpeed[layer].load() : 0.0f;
}
void SoundManager::setAudibleByLayer(unsigned char layer, bool audible) {
  // The remainder keeps the shift below 64, past which it would be undefined. Layer 5 gives the
  // value 32, and layer 69 gives the same bit.
  const uint64_t bit = uint64_t(1) << (layer % 64);
  if (audible) {
    // One atomic step, so two threads changing different layers do not undo each other's bit.
    SoundMixer::instance()->layerMask.fetch_or(bit);
  } else {
    SoundMixer::instance()->layerMask.fetch_and(~bit);
  }
}
void SoundManager::setSilentMode(bool on) { SoundMixer::instance()->silentMode = on ? 1 : 0; }
bool SoundManager::getSilentMode() { return SoundMixer::instance()->silentMode != 0; }
void SoundManager::setLegacyMode() { SoundMixer::instance()->legacyMode = 1; }
void SoundManager::setSpeedUnaffectedTime(float seconds) { SoundMixer::instance()->speedUnaffectedTime = seconds; }
// Adds the host's frame time to the mixer's clock; the manager's own clock_ advances separately,
// by the time measured between work passes.
void SoundManager::onUpdate(float seconds) { SoundMixer::instance()->gameClock += seconds; }
void SoundManager::pauseOn(SoundCategory c) { base_->pauseOn(c); }
void SoundManager::pauseOff(SoundCategory c) { base_->pauseOff(c); }

void SoundManager::setVoiceAutoDuckingMode(bool on, float level) {
  // With the mode off the level is 1, so the target the work pass sets is 1 whether or not a voice
  // object is present.
  base_->setDuckLevel(on ? level : 1.0f);
  SoundMixer* mixer = SoundMixer::instance();
  mixer->duckingEnabled = on ? 1 : 0;
  mixer->duckTarget = 1.0f;
  mixer->duckCurrent = 1.0f;
}

void SoundManager::setEarPosition(const SoundVector& position) {
  listener().change([&](ListenerPlacement& p) { p.position = position; });
}
void SoundManager::setFaceDirection(const SoundVector& front, const SoundVector& up) {
  // Front and up describe one orientation and are written in a single change() call.
  listener().change([&](ListenerPlacement& p) {
    p.front = front;
    p.up = up;
  });
}
void SoundManager::setEarRange(float farDistance, float nearDistance) {
  listener().change([&](ListenerPlacement& p) {
    p.farDistance = farDistance;
    p.nearDistance = nearDistance;
  });
}
void SoundManager::enable3d(bool on) { listener().enabled = on ? 1 : 0; }

// Acts on the output, not on the objects, each of which has its own suspended flag set through
// SoundObject::suspend().
void SoundManager::suspend() { setOutputSuspended(true); }
void SoundManager::resume() { setOutputSuspended(false); }

void SoundManager::enableDebugLog(bool on) { debug::setEnabled(on); }

namespace {
std::atomic<void (*)(int, const char*)> gOutputMessageLog{nullptr};
void toOutputMessageLog(bool warning, const char* line) {
  // Loaded once, so the pointer tested is the one called even if the host clears the log
  // meanwhile. Warnings go out as level 300 and the rest as 100.
  if (auto log = gOutputMessageLog.load()) log(warning ? 300 : 100, line);
}
}  // namespace

void SoundManager::setOutputMessageLog(void (*log)(int level, const char* line)) {
  // Stored before the sink is installed, so the first message through the sink already finds the
  // host's function.
  gOutputMessageLog.store(log);
  platform::audio::setMessageSink(log != nullptr ? &toOutputMessageLog : nullptr);
}
void SoundManager::getSoundMemoryInfo(char* buffer, int size) { SoundMemoryAllocator::getInfo(buffer, size); }

void SoundManager::setCallback_open_l(int (*hook)(const char*, int, int)) { file::setOpenHook(hook); }
void SoundManager::setCallback_read_l(int (*hook)(int, void*, unsigned int)) { file::setReadHook(hook); }
void SoundManager::setCallback_close_l(int (*hook)(int)) { file::setCloseHook(hook); }
void SoundManager::setCallback_lseek64_l(int64_t (*hook)(int, int64_t, int)) { file::setSeekHook(hook); }
// The write, unlink, rename and chmod hooks and the half channel mode are accepted and have no
// effect; only open, read, close and seek reach the file layer.
void SoundManager::setCallback_write_l(int (*)(int, const void*, unsigned int)) {}
void SoundManager::setCallback_unlink_l(int (*)(const char*)) {}
void SoundManager::setCallback_rename_l(int (*)(const char*, const char*)) {}
void SoundManager::setCallback_chmod_l(int (*)(const char*, int)) {}
void SoundManager::setHalfChannelMode(bool) {}

}  // namespace mk::sound
