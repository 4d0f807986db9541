// The effect instance of the full build: effect data shared by file name, the kit instance made once
// the data has settled, and play, stop, triggers and settings passed on to the wrapper (kept while no
// kit instance exists yet). Also the cache of preloaded data.

#include <cstring>

#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/fs/fileprovider.h"
#include "zu/fs/path.h"

namespace zu::fx::spfx {

namespace {

using State = zuFXInstanceSPFX::State;

// The instance's record with its wrapper handles, which are forgotten once the set-up they were taken
// under has been finalised (an instance may outlive the kit in a holder's hands).
State& current(State* s) {
  // A differing generation means the handles belong to an earlier set-up. They are dropped without
  // being released, since the set-up that could release them is gone. Methods that use a handle go
  // through this function first.
  if ((s->data || s->instance) &&
      (!detail::initialized() || s->generation != detail::module().generation.load())) {
    s->data = nullptr;
    s->instance = nullptr;
  }
  return *s;
}

// Marks set in a target id by the encode callbacks and read back by bindTargetMatrix: id 1 becomes
// 0x10001 for the sender and 0x20001 for the receiver.
constexpr uint32_t kSenderBit = 0x10000, kReceiverBit = 0x20000;

// The user pointer is the State given to createInstance; it may have no owner, so the callers
// check for null.
zuFXInstanceOwner* ownerOf(void* user) { return user ? static_cast<State*>(user)->owner : nullptr; }

uint32_t lookUpSender(void* user) {
  zuFXInstanceOwner* owner = ownerOf(user);
  return owner && owner->hasSender() ? 1u : 0u;
}
uint32_t lookUpReceiver(void* user) {
  zuFXInstanceOwner* owner = ownerOf(user);
  return owner && owner->hasReceiver() ? 1u : 0u;
}
uint32_t encodeSender(void*, uint32_t id) { return id | kSenderBit; }
uint32_t encodeReceiver(void*, uint32_t id) { return id | kReceiverBit; }

// The receiver's answer, when asked, wins over the sender's.
bool bindTargetMatrix(void* user, uint32_t id, const char* jointName, float matrix[16], uint8_t flags[3]) {
  zuFXInstanceOwner* owner = ownerOf(user);
  if (!owner) return false;
  const float* found = nullptr;
  if (id & kSenderBit) found = owner->senderMatrix(jointName);
  if (id & kReceiverBit) found = owner->receiverMatrix(jointName);
  if (!found) return false;
  // 64 bytes are the sixteen floats of the matrix; a null matrix turns the call into a question
  // whether the joint exists.
  if (matrix) std::memcpy(matrix, found, 64);
  if (flags) flags[0] = flags[1] = flags[2] = 0;
  return true;
}

// Needs an existing kit instance. The waiting trigger goes out last, after the instance has been
// started and placed, and is cleared so that it is sent once.
void applyPlay(State& s) {
  s.playWaiting = 0;
  SPFXEngine::playInstance(s.instance, s.speed, s.playMode);
  SPFXEngine::setInstanceTransform(s.instance, s.worldMatrix, 0, 0, 0);
  if (s.waitingTrigger != 0) {
    SPFXEngine::sendInstanceEvent(s.instance, uint8_t(s.waitingTrigger));
    s.waitingTrigger = 0;
  }
}

void logUndefinedTrigger(const State& s, int32_t trigger) {
  zuLogWarn("エフェクト<%s>にトリガー(%d)は設定されていません", s.name().text, trigger);
}

// An effect's data from its two files, or the data already loaded under its ".vfxb" path.
SPFXEngine::DataHandle loadVfxData(const char* name) {
  char path[512], vfxb[512], vfxt[512];
  if (!name || !zuPath::absolute(path, name, sizeof(path)) ||
      !zuPath::replaceExtension(vfxb, path, ".vfxb", sizeof(vfxb))) {
    zuLogError("エフェクトバイナリが開けません(%s)", name ? name : "");
    return nullptr;
  }
  // Data already loaded is found by its absolute ".vfxb" path, so differently written names of one
  // file share it, and no file is opened.
  if (SPFXEngine::DataHandle found = SPFXEngine::findData(vfxb)) return found;
  if (!zuPath::replaceExtension(vfxt, vfxb, ".desktop.vfxt", sizeof(vfxt))) {
    zuLogError("エフェクトバイナリが開けません(%s)", name);
    return nullptr;
  }
  zuMemoryBuffer::Handle effect, texture;
  zuFileProvider::open(effect, vfxb, 0, 16);
  zuFileProvider::open(texture, vfxt, 0, 16);
  // Both files are needed; one that is missing or empty fails the whole load.
  if (!effect || effect->size() == 0 || !texture || texture->size() == 0) {
    zuLogError("エフェクトバイナリが開けません(%s)", name);
    return nullptr;
  }
  // Locked while the wrapper reads them (a read-only block from a cache is read as it is).
  const bool lockEffect = !effect->isReadOnly() && zuMemoryBuffer::lock(effect);
  // The result is remembered so that only a lock taken here is undone below.
  const bool lockTexture = !texture->isReadOnly() && zuMemoryBuffer::lock(texture);
  SPFXEngine::DataHandle data =
      SPFXEngine::loadData(vfxb, effect->data(), effect->size(), false, vfxt, texture->data(), texture->size(), false,
                           __FILE__, __LINE__, "zu::fx::spfx::zuFXInstanceSPFX::_loadVfxData");
  if (lockEffect) zuMemoryBuffer::unlock(effect);
  if (lockTexture) zuMemoryBuffer::unlock(texture);
  if (!data) zuLogError("エフェクトバイナリの初期化に失敗(%s)", name);
  return data;
}

}  // namespace

zuFXInstanceSPFX::zuFXInstanceSPFX(State* state) : state_(state) {}

// Stale handles are dropped first, so nothing from an earlier set-up is released into a newer one.
// The kit instance goes before its data and before the State, because it was made with pointers
// into that State.
zuFXInstanceSPFX::~zuFXInstanceSPFX() {
  if (!state_) return;
  current(state_);
  if (state_->instance) SPFXEngine::releaseInstance(state_->instance);
  if (state_->data) SPFXEngine::releaseData(state_->data);
  delete state_;
}

zuGrab<zuFXInstanceSPFX> zuFXInstanceSPFX::create(const CreateArgs& args) {
  detail::ModuleState& m = detail::module();
  // Both locks are held to the end, listLock first; other code that takes both must keep this
  // order or risk a deadlock.
  std::lock_guard<std::mutex> list(m.listLock);
  std::lock_guard<std::mutex> hold(m.lock);
  if (!detail::initialized()) return nullptr;
  auto* s = new State;
  zuFileProvider::findEntry(s->fileKey, args.filename ? args.filename : "");
  s->startTrigger = args.startTrigger;
  s->stopTrigger = args.endTrigger;
  s->owner = args.owner;
  // Remembered so that current() can tell later whether the handles still belong to the running
  // set-up.
  s->generation = m.generation.load();
  // A failed load doesn't fail the creation: the instance exists with null data, update() does
  // nothing for it and isPlaying() returns false.
  s->data = loadVfxData(args.filename);
  s->definedTriggers = SPFXEngine::getDataValue(s->data);
  s->callbacks.lookUpA = &lookUpSender;
  s->callbacks.lookUpB = &lookUpReceiver;
  s->callbacks.encodeA = &encodeSender;
  s->callbacks.encodeB = &encodeReceiver;
  s->callbacks.matrix = &bindTargetMatrix;
  zuGrab<zuFXInstanceSPFX> instance(new zuFXInstanceSPFX(s));
  m.live.push_back(instance);
  return instance;
}

// Compares addresses only and removes at most one entry. It takes listLock itself, so the caller
// must not hold it.
void zuFXInstanceSPFX::unregister(zuFXInstanceSPFX* instance) {
  if (!instance || !detail::initialized()) return;
  detail::ModuleState& m = detail::module();
  std::lock_guard<std::mutex> list(m.listLock);
  for (auto it = m.live.begin(); it != m.live.end(); ++it) {
    if (it->get() == instance) {
      m.live.erase(it);
      return;
    }
  }
}

void zuFXInstanceSPFX::preload(const char* path) {
  if (!detail::initialized()) return;
  // The loading happens before cacheLock is taken, so file reads don't hold up other users of the
  // cache.
  SPFXEngine::DataHandle data = loadVfxData(path);
  if (!data) return;
  detail::ModuleState& m = detail::module();
  std::lock_guard<std::mutex> hold(m.cacheLock);
  // One handle is stored per successful call, also for a repeated path, and clearAllCache releases
  // each of them.
  m.cache.push_back(data);
}

void zuFXInstanceSPFX::clearAllCache() {
  detail::ModuleState& m = detail::module();
  std::lock_guard<std::mutex> hold(m.cacheLock);
  for (SPFXEngine::DataHandle data : m.cache) SPFXEngine::releaseData(data);
  // Swapping with an empty vector gives the storage back too, which clear() wouldn't do.
  std::vector<SPFXEngine::DataHandle>().swap(m.cache);
}

void zuFXInstanceSPFX::update() {
  State& s = current(state_);
  if (!s.instance) {
    // Not an error: the data may still be loading, so the next update simply asks again.
    if (!s.data || !SPFXEngine::isDataSettled(s.data)) return;
    // The kit keeps the addresses of the callbacks and of the State as user pointer, so the State
    // must stay where it is for as long as the instance lives.
    s.instance = SPFXEngine::createInstance(s.data, &s.callbacks, &s, __FILE__, __LINE__,
                                            "zu::fx::spfx::zuFXInstanceSPFX::update");
    if (!s.instance) {
      zuAssertionFailure("_instance", __FILE__, __LINE__);
      return;
    }
    // Settings made while no kit instance existed were only stored, so they are handed over now,
    // before the play request is carried out.
    SPFXEngine::setInstanceRange(s.instance, 0, s.mask);
    if (s.drawLayer >= 0) SPFXEngine::setInstanceGroup(s.instance, s.drawLayer);
    SPFXEngine::setInstanceHidden(s.instance, 0, s.visible != 0);
  } else if (SPFXEngine::getInstanceState(s.instance) != 0) {
    // A running instance only needs the latest matrix.
    SPFXEngine::setInstanceTransform(s.instance, s.worldMatrix, 0, 0, 0);
    return;
  }
  if (s.playWaiting) applyPlay(s);
}

// An instance whose data could not be loaded never plays: it is not counted as playing, so an effect
// node played with auto-kill ends.
bool zuFXInstanceSPFX::isPlaying() const {
  // current() may clear the handles even in this const method, because only the pointer to the
  // State is const, not the State.
  const State& s = current(state_);
  if (!s.data) return false;
  // A play request that waits for its data counts as playing; otherwise an auto-killed node would
  // end before the effect had appeared.
  if (s.playWaiting) return true;
  return s.instance && SPFXEngine::getInstanceState(s.instance) != 0;
}

void zuFXInstanceSPFX::play(float timeScale, bool start) {
  State& s = current(state_);
  // Stored even when no instance exists, as applyPlay reads both values when update() starts the
  // effect later.
  s.speed = timeScale;
  s.playMode = start ? 1 : 0;
  if (s.instance) {
    applyPlay(s);
  } else {
    s.playWaiting = 1;
  }
  // 0 stands for no trigger. The start trigger is handled after the play request, so a live
  // instance is already running when the event arrives.
  if (s.startTrigger == 0) return;
  if (!s.defines(s.startTrigger)) {
    logUndefinedTrigger(s, s.startTrigger);
  } else if (s.instance) {
    SPFXEngine::sendInstanceEvent(s.instance, uint8_t(s.startTrigger));
  } else {
    s.waitingTrigger = s.startTrigger;
  }
}

void zuFXInstanceSPFX::stop(bool immediate) {
  State& s = current(state_);
  if (!s.instance) return;
  // With a stop trigger the effect gets an event and may fade out by its own rules; stopInstance
  // is left for an immediate stop or an effect without such a trigger.
  if (!immediate && s.stopTrigger != 0) {
    if (s.defines(s.stopTrigger)) {
      SPFXEngine::sendInstanceEvent(s.instance, uint8_t(s.stopTrigger));
    } else {
      logUndefinedTrigger(s, s.stopTrigger);
    }
    return;
  }
  SPFXEngine::stopInstance(s.instance);
}

void zuFXInstanceSPFX::kickTrigger(int32_t trigger) {
  State& s = current(state_);
  if (trigger == 0) return;
  if (!s.defines(trigger)) {
    logUndefinedTrigger(s, trigger);
  } else if (s.instance) {
    SPFXEngine::sendInstanceEvent(s.instance, uint8_t(trigger));
  } else {
    // There is a single waiting slot, so the latest trigger wins: play() with start trigger 2
    // followed by kickTrigger(5) sends only 5 once the instance exists.
    s.waitingTrigger = trigger;
  }
}

// Only stores the matrix; it reaches the kit with the next update() of a running effect or with
// applyPlay.
void zuFXInstanceSPFX::setWorldMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(state_->worldMatrix, matrix, 64);
}

bool zuFXInstanceSPFX::visibility() const { return state_->visible != 0; }

void zuFXInstanceSPFX::setVisibility(bool visible) {
  current(state_);
  state_->visible = visible ? 1 : 0;
  if (state_->instance) SPFXEngine::setInstanceHidden(state_->instance, 0, visible);
}

void zuFXInstanceSPFX::setFrameSkip(int32_t frames) {
  current(state_);
  if (state_->instance) SPFXEngine::setInstanceFrameSkip(state_->instance, frames);
}

int32_t zuFXInstanceSPFX::drawLayer() const { return state_->drawLayer; }

void zuFXInstanceSPFX::setDrawLayer(int32_t layer) {
  current(state_);
  state_->drawLayer = layer;
  // A negative layer means none was chosen. It is stored but not passed on, so an existing
  // instance stays in the group it had.
  if (state_->instance && layer >= 0) SPFXEngine::setInstanceGroup(state_->instance, layer);
}

int32_t zuFXInstanceSPFX::mask() const { return state_->mask; }

void zuFXInstanceSPFX::setMask(int32_t mask) {
  current(state_);
  // The comparison must come before the assignment below, or it would find no change and the kit
  // would never get the new mask.
  if (mask != state_->mask && state_->instance) SPFXEngine::setInstanceRange(state_->instance, 0, mask);
  state_->mask = mask;
}

float zuFXInstanceSPFX::timeScale() const { return state_->speed; }

void zuFXInstanceSPFX::setTimeScale(float scale) {
  current(state_);
  // Kept as well as passed on, so a play still waiting starts at this speed; a later play()
  // replaces it with its own timeScale.
  state_->speed = scale;
  if (state_->instance) SPFXEngine::setInstanceSpeed(state_->instance, scale);
}

void zuFXInstanceSPFX::setModulateColor(float r, float g, float b) {
  current(state_);
  if (state_->instance) SPFXEngine::setInstanceColor(state_->instance, r, g, b);
}

}  // namespace zu::fx::spfx
