/*
 * Holds loaded model resources with their collision data, and the model units made from them. A
 * holder is built once its pack is available, and build() wakes threads blocked in waitReady(),
 * whether the load worked or not. zuModelUnit::create() waits for that, then makes a scene model
 * from the holder's resource. Holders and units are both reference counted and delete themselves
 * on the last release(); a unit also needs destroy() before that. A holder's mutex_ guards its
 * resource and collisions, and a separate lookupMutex guards the process-wide group lookup.
 */
#include "zu/gfw/modelunit.h"

#include <cstring>

#include "zu/foundation/assert.h"
#include "zu/foundation/crc.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfx/aabbcollector.h"
#include "zu/gfx/mesh.h"
#include "zu/gfx/model.h"
#include "zu/gfx/modelresource.h"
#include "zu/pack/key.h"

namespace zu::gfw {

namespace {

std::mutex lookupMutex;
zuCollisionGroupLookup& groupLookup() {
  static zuCollisionGroupLookup lookup;
  return lookup;
}

// Accepts one name or a list of names and ORs their bits, so names worth 1 and 4 give 5. Any other
// value, and list items that yield no string, add nothing.
uint32_t groupBits(const zuPackVar& value, const zuCollisionGroupLookup& groups) {
  auto one = [&](const zuPackVar& v) -> uint32_t {
    const char* name = v.toString(nullptr);
    if (!name) return 0;
    if (groups) return groups(name);
    // No group table: no name is known.
    zuLogWarn("<Collision>不明なグループ値(%s)が指定されています", name);
    return 0;
  };
  if (value.isString()) return one(value);
  uint32_t bits = 0;
  if (value.isList())
    for (zuPackVar e = value.begin(); e.isok(); ++e) bits |= one(e);
  return bits;
}

// Up to three numbers of a list or array; the rest keep their value.
void readThree(const zuPackVar& value, float out[3], float scale = 1.0f) {
  if (!value.isok() || !(value.isList() || value.isArray() || value.isVector())) return;
  // Starts from the current values so that a short list changes only what it names: a size of one
  // number leaves the other two alone. The fourth slot is room for the vector form and is dropped.
  float v[4] = {out[0], out[1], out[2], 0};
  if (value.isVector()) {
    value.asVector(v);
  } else {
    value.copyTo(v, 0, int(std::min<int64_t>(value.size(), 3)));
  }
  for (int i = 0; i < 3; ++i) out[i] = v[i] * scale;
}

std::string text(const zuPackVar& v) {
  const char* s = v.isString() ? v.toString(nullptr) : nullptr;
  return s ? s : "";
}

bool shapeKind(const char* type, int32_t* kind) {
  const uint32_t crc = zuCrc32(type, std::strlen(type));
  static const struct {
    const char* name;
    int32_t kind;
  } kinds[] = {{"sphere", zuModelCollisionShape::SPHERE}, {"box", zuModelCollisionShape::BOX},
               {"capsule", zuModelCollisionShape::CAPSULE}, {"cylinder", zuModelCollisionShape::CYLINDER}};
  for (const auto& k : kinds) {
    // Names are compared by CRC and so are case sensitive. An empty name never matches, and *kind
    // is left untouched when nothing does.
    if (*type && zuCrc32(k.name, std::strlen(k.name)) == crc) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

// The elapsed milliseconds since `start` (a clock reading), as engine ticks give them.
int32_t millisecondsSince(int64_t start) {
  const int64_t ticks = int64_t(zuCounterToTick(zuFrameClock::current().now() - start));
  // 12000 ticks come out as 200 ms, the point at which logTiming() changes from debug to info.
  return int32_t(ticks * 1000 / 60 / 1000);
}

// `text` is the format string itself, so it must contain exactly one %d.
void logTiming(const char* text, int32_t ms) {
  if (ms >= 200) {
    zuLogInfo(text, ms);
  } else {
    zuLogDebug(text, ms);
  }
}

}  // namespace

std::vector<zuModelCollision> zuReadModelCollisions(const zuPackVar& extraData, const char* modelName,
                                                    const zuCollisionGroupLookup& groups) {
  std::vector<zuModelCollision> out;
  if (!extraData.isDict()) return out;
  const uint32_t collisionKey = zuKey("Collision").hash;
  // Walks the whole dictionary instead of looking the key up, since "Collision" may occur more
  // than once and each occurrence is a collision of its own.
  for (zuPackVar item = extraData.begin(); item.isok(); ++item) {
    if (item.key().hash != collisionKey) continue;
    const zuPackVar entry = item.value();
    zuModelCollision c;
    if (entry.isDict()) {
      c.name = text(entry.find(zuKey("name")));
      c.attach = text(entry.find(zuKey("attach")));
      c.target = text(entry.find(zuKey("target")));
      c.group = groupBits(entry.find(zuKey("group")), groups);
      c.mask = groupBits(entry.find(zuKey("mask")), groups);
      // A collision that does not say is disabled.
      c.enable = entry.find(zuKey("enable")).toBool(false);
      const zuPackVar shapes = entry.find(zuKey("shapes"));
      if (shapes.isList()) {
        for (zuPackVar s = shapes.begin(); s.isok(); ++s) {
          if (!s.isDict()) continue;
          const zuPackVar type = s.find(zuKey("type"));
          // A missing or non-string type means a sphere; a string that names no known shape skips
          // just that shape, with a warning.
          const char* name = type.isString() ? type.toString("") : "sphere";
          zuModelCollisionShape shape;
          if (!shapeKind(name ? name : "", &shape.kind)) {
            zuLogWarn("モデル(%s)のコリジョン(%s)に不明なコリジョン形状(%s)が指定されています", modelName ? modelName : "",
                      c.name.c_str(), name ? name : "");
            continue;
          }
          readThree(s.find(zuKey("size")), shape.size);
          // The factor is pi / 180: a rotate of 90 is stored as about 1.5708.
          readThree(s.find(zuKey("rotate")), shape.rotate, 0.017453292f);
          readThree(s.find(zuKey("offset")), shape.offset);
          c.shapes.push_back(shape);
        }
      }
      const zuPackVar extra = entry.find(zuKey("extraData"));
      if (extra.isok()) c.extraData = extra.copyToMemory();
    }
    // An entry that is not a dictionary is still added, with default values, so the result has one
    // element per "Collision" key.
    out.push_back(std::move(c));
  }
  return out;
}

zuModelResourceHolder::~zuModelResourceHolder() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (resource_) resource_->clear();
  resource_.reset();
  collisions_.clear();
}

bool zuModelResourceHolder::release() {
  // True means the object has just been deleted. After false the caller may not touch it either,
  // unless it holds another reference.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return true;
  }
  return false;
}

bool zuModelResourceHolder::tryGrab() {
  int32_t count = count_.load(std::memory_order_acquire);
  while (count > 0) {
    // A failed exchange reloads `count`, so the loop sees a count that has meanwhile dropped to 0
    // and gives up instead of reviving an object being deleted.
    if (count_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel)) return true;
  }
  return false;
}

void zuModelResourceHolder::setCollisionGroupLookup(zuCollisionGroupLookup lookup) {
  std::lock_guard<std::mutex> hold(lookupMutex);
  groupLookup() = std::move(lookup);
}

bool zuModelResourceHolder::build(const zuFileKey& key, const zuPackVar& pack, zuDevice* device) {
  bool loaded = false;
  {
    // Held for the whole load, so isBuilt(), collisions() and waitReady() block until the outcome
    // is settled.
    std::lock_guard<std::mutex> hold(mutex_);
    auto resource = std::make_unique<zuModelResource>();
    const char* name = zuFileProvider::findPath(key);
    const std::string keyText = name ? name : std::string(reinterpret_cast<const char*>(key.bytes), 13).c_str();
    const zuMemoryBuffer* buffer = pack.buffer();
    if (buffer && buffer->data()) {
      loaded = resource->load(device, keyText.c_str(), buffer->data(), buffer->size());
    }
    // A rebuild clears the earlier resource first, so pointers previously returned by waitReady()
    // do not survive it.
    if (resource_) resource_->clear();
    // A file that did not load leaves no resource: its units are never made.
    resource_ = loaded ? std::move(resource) : nullptr;
    readCollisionsLocked();
    failed_.store(!loaded, std::memory_order_release);
    // Set after a failed load as well; otherwise waiters would sleep forever. They wake to a null
    // resource.
    built_ = true;
  }
  ready_.notify_all();
  return loaded;
}

zuModelResource* zuModelResourceHolder::waitReady() {
  std::unique_lock<std::mutex> hold(mutex_);
  // The predicate returns at once for a finished build and ignores spurious wakeups. The pointer
  // returned is good only while the holder lives and is not rebuilt.
  ready_.wait(hold, [this] { return built_; });
  return resource_.get();
}

bool zuModelResourceHolder::isBuilt() {
  std::lock_guard<std::mutex> hold(mutex_);
  return built_;
}

// The caller must hold mutex_, which is not recursive, so this must not lock it again.
void zuModelResourceHolder::readCollisionsLocked() {
  collisions_.clear();
  if (!resource_) return;
  zuCollisionGroupLookup lookup;
  {
    std::lock_guard<std::mutex> hold(lookupMutex);
    // Copied out so that lookupMutex is free while names are resolved. mutex_ is still held then,
    // so the lookup must not call back into this holder's locking methods.
    lookup = groupLookup();
  }
  collisions_ = zuReadModelCollisions(resource_->getExtraData(), resource_->keyText(), lookup);
}

void zuModelResourceHolder::reloadCollisions(const char* path) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!resource_) return;
  resource_->reloadElementID(path);
  // The collisions come from the resource's extra data, so they are read again after the resource
  // has reloaded.
  readCollisionsLocked();
}

std::vector<zuModelCollision> zuModelResourceHolder::collisions() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Returns a copy, which stays valid if another thread reloads the collisions.
  return collisions_;
}

// ---- units ----

zuGrab<zuModelUnit> zuModelUnit::create(zuModelResourceHolder* holder, const zuFileKey& key, zuDevice* device,
                                        const zuPBRSharedResources* shared) {
  const int64_t start = zuFrameClock::current().now();
  if (!holder || !holder->waitReady()) return {};
  zuGrab<zuModelUnit> unit;
  {
    // Keeps a rebuild or reload from changing the resource while the model is created from it.
    // resource() is used here because waitReady() would lock the same mutex again.
    std::lock_guard<std::mutex> hold(holder->mutex());
    unit = zuGrab<zuModelUnit>(new zuModelUnit);
    unit->key_ = key;
    unit->holder_ = holder;
    unit->model_ = std::make_unique<zu::gfx::scene::zuModel>();
    unit->model_->create(device, holder->resource(), shared);
  }
  logTiming("<zuModelUnit::create()> = %d msec", millisecondsSince(start));
  return unit;
}

void zuModelUnit::destroy() {
  const int64_t start = zuFrameClock::current().now();
  // The model goes before the holder whose resource it was made from. A second call finds no model
  // and does no harm.
  if (model_) {
    model_->destroy();
    model_.reset();
  }
  holder_ = nullptr;
  logTiming("<zuModelUnit::destroy()> = %d msec", millisecondsSince(start));
}

zuModelUnit::~zuModelUnit() {
  // Dropping the last reference without destroy() trips this assert; the lines below still tear
  // the model down.
  zuASSERT(!model_ && "破棄の前に zuModelUnit::destroy() が呼ばれていない");
  if (model_) model_->destroy();
  model_.reset();
  holder_ = nullptr;
}

bool zuModelUnit::release() {
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
    return true;
  }
  return false;
}

void zuModelUnit::collectMeshes(zu::gfx::scene::zuAABBCollector& collector, bool visibleOnly, bool shadowCastersOnly) {
  // After destroy() there is no model, so this and the calls below do nothing, and
  // hasMeshWithObjectId() answers false.
  if (model_) model_->collectBounds(collector, visibleOnly, shadowCastersOnly);
}

bool zuModelUnit::hasMeshWithObjectId(uint32_t id) const { return model_ && model_->findMeshByObjectId(id); }

void zuModelUnit::prepareFrame() {
  if (model_) model_->prepareFrame();
}

void zuModelUnit::advance(int32_t ticks) {
  if (model_) model_->advanceClips(ticks);
}

}  // namespace zu::gfw
