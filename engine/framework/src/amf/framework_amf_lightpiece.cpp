/*
 * Holds the settings of one light, its textures, actors and placement, and publishes the settings
 * as named properties. The light's current kind selects which type record, and so which extra
 * properties, apply to it. A busy flag per texture slot guards the texture pointer: a writer locks
 * the slot, stores and unlocks, and readers get null while the flag is set. A background load
 * keeps its own reference to the light, so the light outlives the load even when it is destroyed
 * meanwhile. Placement is read through a joint or transform piece on the owner node, and the
 * renderer's position, direction and matrix are derived from that world matrix.
 */
#include "zu/amf/lightpiece.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "zu/amf/actorpiece.h"
#include "zu/amf/jointpiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/log.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/modellight.h"
#include "zu/pack/packwriter.h"
#include "zu/pack/uispec.h"

namespace zu::amf {

using zu::sg::zuMatrix;
using zu::sg::zuMatter;
using zu::sg::zuNode;
using zu::sg::zuPiece;
using zu::sg::zuPropertyDescriptor;
using zu::sg::zuPropertyTable;
using zu::sg::zuTransformPiece;
namespace zuPropertyType = zu::sg::zuPropertyType;
namespace zuPropertyFlags = zu::sg::zuPropertyFlags;

namespace {

// The four records chained to the light's own, one per group of kinds with properties of their own.
// Each fills its table once per property database, as a class does.
template <class Self>
struct VariantRecord {
  static const zuMatter::TypeInfo* getTypeInfoStatic() {
    // A function-local static is built once, on first use, even with several threads. Self is a
    // template parameter, so each record gets an info object of its own.
    static const zuMatter::TypeInfo info(zuLightPiece::getTypeInfoStatic(), Self::kName);
    return &info;
  }
};
struct SpotRecord : VariantRecord<SpotRecord> {
  static constexpr const char* kName = "_SpotLightPiece";
  static void registerProperties(zuPropertyTable* table);
};
struct HemiSphereRecord : VariantRecord<HemiSphereRecord> {
  static constexpr const char* kName = "_HemiSphereLightPiece";
  static void registerProperties(zuPropertyTable* table);
};
struct GamePointRecord : VariantRecord<GamePointRecord> {
  static constexpr const char* kName = "_GamePointLightPiece";
  static void registerProperties(zuPropertyTable* table);
};
struct DecalRecord : VariantRecord<DecalRecord> {
  static constexpr const char* kName = "_DecalLightPiece";
  static void registerProperties(zuPropertyTable* table);
};

// Indexed directly by lightType_, so the order must follow the numbers of the kinds: 0 reads
// DIRECTIONAL, 8 reads DECAL. A missing entry would leave a null name at the end.
constexpr const char* kTypeNames[zuLightPiece::kTypeCount] = {
    "DIRECTIONAL", "SPOT", "POINT", "AREA", "IES", "HEMISPHERE", "PROJECTIVESPOT", "GAME_POINT", "DECAL"};

// The constant quarter turn's small cosine (float bits 0x32510B46).
constexpr float kQuarterTurnCosine = 1.2167964e-08f;


bool endsWithTxb(const std::string& path) {
  // The size test comes first because the pointer would otherwise start before the string. Case is
  // ignored, so "A.TXB" counts as having the ending.
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".txb") == 0;
}

// The ending is added, not exchanged: "a/b" becomes "a/b.txb", "a/b.TXB" stays as it is and
// "a.png" becomes "a.png.txb". A null path is treated as empty and gives ".txb".
std::string loaderPath(const char* path) {
  std::string asked = path ? path : "";
  if (!endsWithTxb(asked)) asked += ".txb";
  return asked;
}

// Without a loader the result is an empty reference, and storing that empties the slot.
zuGrab<zuTexture> loadThroughLoader(const std::string& path) {
  zu::gfw::zuTextureLoader* loader = zuStonPtr<zu::gfw::zuTextureLoader>().checked();
  return loader ? loader->loadTexture(path.c_str()) : zuGrab<zuTexture>();
}

}  // namespace

// What a background load needs, copied so that the caller's path may go away at once.
// setTextureAsync() allocates it and runTextureJob() deletes it.
struct zuLightPiece::TextureJob {
  zuGrab<zuLightPiece> light;   // held until the texture is stored
  std::string path;
  int slot;
};

// Registers the tables of all the records and not just one, because the kind can change later
// through setLightType() and getTypeInfo() may then answer with another record.
zuLightPiece::zuLightPiece() {
  setName(zuInternedString("light"));
  ensurePropertyTable<zuLightPiece>();
  ensurePropertyTable<SpotRecord>();
  ensurePropertyTable<HemiSphereRecord>();
  ensurePropertyTable<GamePointRecord>();
  ensurePropertyTable<DecalRecord>();
}

zuLightPiece::~zuLightPiece() { releaseAll_(); }

// Resets the slots without looking at their busy flags. Only the destructor calls this, and a
// running background load holds a reference to the light, so the destructor cannot start before
// that load has finished.
void zuLightPiece::releaseAll_() {
  clearActors();
  for (int slot = 0; slot < kTextureSlots; ++slot) textures_[slot].reset();
  transformSource_.reset();
}

// Unlike the destructor, this can run while a background load is still going, so it has to check
// the flag of each slot.
void zuLightPiece::destroy() {
  clearActors();
  // A slot whose load still runs is left to that load: it stores into the slot and then lets go of
  // its reference, and the last reference takes the texture with the light.
  for (int slot = 0; slot < kTextureSlots; ++slot)
    if (!textureBusy_[slot].load(std::memory_order_acquire)) textures_[slot].reset();
  transformSource_.reset();
  zuPiece::destroy();
}

// Builds a light on a node, with the member defaults when there is no definition. The local
// reference ends on return, so without a node nothing would keep the light and the result is null.
// The returned pointer is borrowed and carries no reference for the caller.
zuLightPiece* zuLightPiece::create(zuNode* node, const zu::gfx::scene::zuModelLight* definition) {
  zuGrab<zuLightPiece> light(new zuLightPiece);
  if (definition) {
    // A kind outside the range is refused with a warning. The light then keeps its default kind,
    // but the remaining fields are still taken from the definition.
    light->setLightType(definition->kind);
    light->setColor(definition->color);
    light->intensity_ = definition->intensity;
    light->priority_ = definition->priority;
    light->distanceLimit_ = definition->distanceLimit;
    light->castShadow_ = definition->castShadow;
    light->active_ = definition->enabled != 0;
    light->setRadius(definition->radius);
    light->innerRadius_ = definition->innerRadius;
    light->coneAngle_ = definition->coneAngle;
    light->cullingMask_ = uint32_t(definition->layerMask);
    for (int slot = 0; slot < kTextureSlots; ++slot) {
      // storeTexture_() expects the slot to be held. Nobody else knows this light yet, so the lock
      // is taken at once.
      light->lockSlot_(slot);
      light->storeTexture_(slot, definition->textures[slot]);
      light->unlockSlot_(slot);
    }
    const float* colours[kTextureSlots] = {definition->decalAlbedoColor, definition->decalNormalColor,
                                           definition->decalRoughness, definition->decalMetallic};
    for (int slot = 0; slot < kTextureSlots; ++slot) light->setTextureColor(slot, colours[slot]);
    light->setStartSize(definition->decalStartSize);
    light->setEndSize(definition->decalEndSize);
    light->setUVOffsetScale(definition->decalUVOffsetScale);
    light->thickness_ = definition->decalThickness;
    light->oneshot_ = definition->decalOneShot != 0;
  }
  if (node) light->setOwner(node, false);
  return node ? light.get() : nullptr;
}

zuGrab<zuNode> zuLightPiece::createWithNode() {
  zuGrab<zuNode> node = zuTransformPiece::createTransformNode();
  if (!node || !create(node.get(), nullptr)) {
    // The half-built node is destroyed here, so a failure hands the caller an empty reference and
    // leaves no stray node behind.
    if (node) node->destroy();
    return {};
  }
  return node;
}

// The answer follows the current kind, so the properties offered for a light change when
// setLightType() changes it. Spot and projective spot share one record because both use the cone
// angle.
const zuMatter::TypeInfo* zuLightPiece::getTypeInfo() const {
  switch (lightType_) {
    case DIRECTIONAL:
    case POINT:
    case AREA:
    case IES: return getTypeInfoStatic();
    case SPOT:
    case PROJECTIVESPOT: return SpotRecord::getTypeInfoStatic();
    case HEMISPHERE: return HemiSphereRecord::getTypeInfoStatic();
    case GAME_POINT: return GamePointRecord::getTypeInfoStatic();
    case DECAL: return DecalRecord::getTypeInfoStatic();
    default: return nullptr;
  }
}

bool zuLightPiece::setLightType(uint8_t type) {
  // The kind indexes kTypeNames and selects the case in getTypeInfo(), so a bad number is stopped
  // here: 9 is refused, the old kind stays and the result is false.
  if (type >= kTypeCount) {
    zuLogWarn("<zuLightPiece::setLightType> light kind %u is none of the nine (0 to 8); kept %u <%s>", unsigned(type),
              unsigned(lightType_), path().str());
    return false;
  }
  lightType_ = type;
  return true;
}

const char* zuLightPiece::lightTypeAsName() const {
  if (lightType_ < kTypeCount) return kTypeNames[lightType_];
  zuDEBUG_ASSERT(!"想定外のライト種が設定されている");
  return "(unknown)";
}

// The size copied is that of the member array, not of the argument, which decays to a pointer. The
// caller must supply all the floats; a shorter array would be read past its end. The same goes for
// the three setters below.
void zuLightPiece::setColor(const float rgba[4]) { std::memcpy(color_, rgba, sizeof color_); }
void zuLightPiece::setStartSize(const float v[4]) { std::memcpy(startSize_, v, sizeof startSize_); }
void zuLightPiece::setEndSize(const float v[4]) { std::memcpy(endSize_, v, sizeof endSize_); }
void zuLightPiece::setUVOffsetScale(const float v[4]) { std::memcpy(uvOffsetScale_, v, sizeof uvOffsetScale_); }

// ---- texture colours and slots ---------------------------------------------------------------------

bool zuLightPiece::slotValid_(int slot, const char* operation) const {
  if (slot >= 0 && slot < kTextureSlots) return true;
  zuLogWarn("<zuLightPiece::%s> texture slot %d is outside 0 to 3; refused <%s>", operation, slot, path().str());
  return false;
}

// A slot out of range gives four zeros and no warning, unlike the setter, which logs and refuses.
// The pointer is to the light's own storage, or to a shared constant for a bad slot.
const float* zuLightPiece::textureColor(int slot) const {
  static const float kNone[4] = {0, 0, 0, 0};
  return slot >= 0 && slot < kTextureSlots ? textureColors_[slot] : kNone;
}

bool zuLightPiece::setTextureColor(int slot, const float rgba[4]) {
  if (!slotValid_(slot, "setTextureColor")) return false;
  std::memcpy(textureColors_[slot], rgba, sizeof textureColors_[slot]);
  return true;
}

// Packs the colour with component 0 in the lowest byte and cuts fractions off: (1, 0.5, 0, 1)
// gives 255, 127, 0, 255, which is 0xFF007FFF.
uint32_t zuLightPiece::textureColorBytes(int slot) const {
  const float* c = textureColor(slot);
  uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i) bytes |= (uint32_t(int64_t(c[i] * 255.0f)) & 0xFFu) << (8 * i);
  return bytes;
}

// Goes through the packed bytes on purpose of matching them, so the result is what the renderer is
// given and not the stored float: 0.5 is packed as 127 and comes back as about 0.498.
void zuLightPiece::getTextureColor(int slot, float out[4]) const {
  const uint32_t bytes = textureColorBytes(slot);
  for (int i = 0; i < 4; ++i) out[i] = float((bytes >> (8 * i)) & 0xFFu) * (1.0f / 255.0f);
}

// Null can mean a bad slot, an empty slot or a slot that is loading; isTextureBusy() tells whether
// a load is running. The pointer is borrowed, and storing another texture in the slot drops the
// light's reference to it.
zuTexture* zuLightPiece::texture(int slot) const {
  if (slot < 0 || slot >= kTextureSlots) return nullptr;
  // While a load holds the slot, its worker may be writing it.
  if (textureBusy_[slot].load(std::memory_order_acquire)) return nullptr;
  return textures_[slot].get();
}

zvkTextureData* zuLightPiece::getTexture(int slot) const {
  zuTexture* t = texture(slot);
  return t ? t->getZvkTexture() : nullptr;
}

// Spins until the flag goes from 0 to 1. A failed exchange writes the value it saw into expected,
// so expected has to be put back to 0 or the next try would accept a slot that is already held. A
// thread that holds the slot must not call this again, as it would wait for itself.
void zuLightPiece::lockSlot_(int slot) {
  uint8_t expected = 0;
  while (!textureBusy_[slot].compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
}

// The release order pairs with the acquire loads: whoever reads 0 here also sees the texture
// stored before it.
void zuLightPiece::unlockSlot_(int slot) { textureBusy_[slot].store(0, std::memory_order_release); }

// The caller must hold the slot. The texture that was in it loses the light's reference here.
void zuLightPiece::storeTexture_(int slot, zuGrab<zuTexture> texture) { textures_[slot] = std::move(texture); }

// The answer is a snapshot of the flags, so a load started by another thread right afterwards is
// not seen.
bool zuLightPiece::isTextureBusy() const {
  for (const std::atomic<uint8_t>& busy : textureBusy_)
    if (busy.load(std::memory_order_acquire)) return true;
  return false;
}

// Loads on the calling thread and holds the slot for the whole load. True means that the slot
// number was valid; if the loader gives nothing, the slot ends up empty and the result is still
// true.
bool zuLightPiece::setTexture(const char* path, int slot) {
  if (!slotValid_(slot, "setTexture")) return false;
  const std::string asked = loaderPath(path);
  lockSlot_(slot);
  storeTexture_(slot, loadThroughLoader(asked));
  unlockSlot_(slot);
  return true;
}

// Runs on a worker, or directly in setTextureAsync() when no job manager is running. It does not
// lock the slot, because setTextureAsync() did so before handing the job over.
void zuLightPiece::runTextureJob(void* data) {
  TextureJob* job = static_cast<TextureJob*>(data);
  zuLightPiece* light = job->light.get();
  light->storeTexture_(job->slot, loadThroughLoader(job->path));
  // Must come before the delete: the flag is a member of the light, and deleting the job may
  // destroy the light.
  light->unlockSlot_(job->slot);
  // The job's reference may be the light's last (it was torn down while the load ran): the light
  // and the texture it now holds go here.
  delete job;
}

bool zuLightPiece::setTextureAsync(const char* path, int slot) {
  if (!slotValid_(slot, "setTextureAsync")) return false;
  TextureJob* job = new TextureJob{zuGrab<zuLightPiece>(this), loaderPath(path), slot};
  // Taken on the calling thread, before the job is queued, so texture() gives null from the moment
  // this method returns until the load is done. A second load for the same slot waits here for the
  // first.
  lockSlot_(slot);
  zuJobManager* jobs = zuJobManager::global();
  if (jobs && jobs->isRunning()) {
    jobs->enqueue(&zuLightPiece::runTextureJob, job);
  } else {
    // Without a running job manager the load happens here, and the slot is filled and unlocked
    // again before the method returns.
    runTextureJob(job);
  }
  return true;
}

// ---- actors ------------------------------------------------------------------------------------------

void zuLightPiece::appendActor(zuActorPiece* actor) {
  if (!actor) return;
  // actors_ holds plain pointers, so the reference is counted by hand, and clearActors() gives
  // back one for each entry. An actor added twice is held twice, and a one-shot decal then lists
  // its model twice.
  actor->grab();
  actors_.push_back(actor);
}

// The list is emptied before the first release. A release may destroy an actor, and whatever that
// sets off finds actors_ already empty instead of half released.
void zuLightPiece::clearActors() {
  std::vector<zuPiece*> held;
  held.swap(actors_);
  for (zuPiece* a : held) a->release();
}

// The index is not checked and must be below actorCount(). The cast down is valid because
// appendActor(), which takes actor pieces, is what fills the list.
zuActorPiece* zuLightPiece::actor(size_t index) const { return static_cast<zuActorPiece*>(actors_[index]); }

// ---- placement -----------------------------------------------------------------------------------------

zuPiece* zuLightPiece::placementSource() {
  zuNode* node = owner();
  if (transformSource_ && transformSource_->owner() == node && node) return transformSource_.get();
  transformSource_.reset();
  if (!node) return nullptr;
  if (zuJointPiece* j = node->getPiece<zuJointPiece>()) {
    transformSource_ = zuGrab<zuPiece>(j);
  } else if (zuTransformPiece* t = node->getPiece<zuTransformPiece>()) {
    transformSource_ = zuGrab<zuPiece>(t);
  }
  return transformSource_.get();
}

// With no node, or a node with neither a joint nor a transform, the light is placed at the origin
// by the identity matrix.
zuMatrix zuLightPiece::getWorldMatrix() {
  zuPiece* source = placementSource();
  if (zuJointPiece* j = zuMatter::cast<zuJointPiece>(source)) return j->worldMatrix();
  if (zuTransformPiece* t = zuMatter::cast<zuTransformPiece>(source)) return t->worldMatrix();
  return zuMatrix::identity();
}

// Moves the joint or transform itself, and with it whatever else depends on that piece. Without
// such a piece the call does nothing.
void zuLightPiece::setWorldMatrix(const zuMatrix& m) {
  zuPiece* source = placementSource();
  if (zuJointPiece* j = zuMatter::cast<zuJointPiece>(source)) {
    j->setWorldMatrix(m);
  } else if (zuTransformPiece* t = zuMatter::cast<zuTransformPiece>(source)) {
    t->setWorldMatrix(m);
  }
}

void zuLightPiece::position(float out[4]) {
  const zuMatrix w = getWorldMatrix();
  // The matrix keeps each axis in four consecutive floats, at 0, 4 and 8, and the translation at
  // 12.
  std::memcpy(out, &w.m[12], 4 * sizeof(float));
}

// The light shines along the negative third axis, brought to unit length: an identity matrix gives
// (0, 0, -1). The factor 0.01 cancels out in the division. The length is taken from the first
// three components.
void zuLightPiece::direction(float out[4]) {
  const zuMatrix w = getWorldMatrix();
  float z[4];
  for (int i = 0; i < 4; ++i) z[i] = 0.01f * w.m[8 + i];
  const float length = zuLength3(z);
  for (int i = 0; i < 4; ++i) out[i] = -z[i] / length;
}

// Gives the lengths of the three axes times 0.01: an axis of length 250 gives 2.5. A collapsed
// axis gives FLT_MIN instead of 0, so the three lengths are always positive.
void zuLightPiece::axisLengths(float out[4]) {
  const zuMatrix w = getWorldMatrix();
  for (int axis = 0; axis < 3; ++axis) {
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = 0.01f * w.m[axis * 4 + i];
    out[axis] = std::max(zuLength3(v), FLT_MIN);
  }
  out[3] = 1.0f;
}

// Scales the axes by 0.01 and turns them a quarter turn about X: the new Y axis is the old Z, the
// new Z axis is the old Y negated. The direction from direction(), minus Z of the world matrix, is
// therefore minus Y of this one.
zuMatrix zuLightPiece::rendererMatrix() {
  const zuMatrix w = getWorldMatrix();
  const float c = kQuarterTurnCosine;
  zuMatrix r;
  for (int i = 0; i < 4; ++i) {
    const float x = 0.01f * w.m[i], y = 0.01f * w.m[4 + i], z = 0.01f * w.m[8 + i];
    r.m[i] = x;
    r.m[4 + i] = c * y + z;
    r.m[8 + i] = -y + c * z;
    // The translation is copied unscaled: with an axis of length 100 and a position of 250, the
    // axis becomes 1 and the position stays 250.
    r.m[12 + i] = w.m[12 + i];
  }
  return r;
}

// ---- property tables -----------------------------------------------------------------------------------

namespace {

// Gives null for a matter that is not a light. The getters below then return an empty value, and
// the setters do nothing.
zuLightPiece* asLight(zuMatter* m) { return zuMatter::cast<zuLightPiece>(m); }

zuPackVar floatValue(float v) {
  return zuPackVar::fromWriter([v](zuPackWriter& w) { w.writeFloat(v); });
}

// A float field of the light by its getter and setter.
template <float (zuLightPiece::*get)() const>
zuPackVar floatGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuLightPiece* l = asLight(o);
  return l ? floatValue((l->*get)()) : zuPackVar();
}
// The member function is a template argument and not a captured value, so each instantiation is a
// plain function that a descriptor can point to.
template <void (zuLightPiece::*set)(float)>
void floatSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuLightPiece* l = asLight(o)) (l->*set)(v.toFloat(0.0f));
}

// One component of a four-float field.
template <const float* (zuLightPiece::*get)() const, void (zuLightPiece::*set)(const float*), int index>
zuPackVar componentGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuLightPiece* l = asLight(o);
  return l ? floatValue(((l->*get)())[index]) : zuPackVar();
}
template <const float* (zuLightPiece::*get)() const, void (zuLightPiece::*set)(const float*), int index>
void componentSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuLightPiece* l = asLight(o);
  if (!l) return;
  float values[4];
  // The setter takes all four floats, so the current ones are read first and one is replaced:
  // writing 0.25 to "color.y" turns (1, 1, 1, 1) into (1, 0.25, 1, 1).
  std::memcpy(values, (l->*get)(), sizeof values);
  values[index] = v.toFloat(0.0f);
  (l->*set)(values);
}

zuPackVar typeNameGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuLightPiece* l = asLight(o);
  if (!l) return zuPackVar();
  const char* name = l->lightTypeAsName();
  return zuPackVar::fromWriter([name](zuPackWriter& w) { w.writeString(name); });
}

zuPackVar cullingGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuLightPiece* l = asLight(o);
  if (!l) return zuPackVar();
  const uint32_t mask = l->cullingMask();
  return zuPackVar::fromWriter([mask](zuPackWriter& w) { w.writeUInt(mask); });
}
void cullingSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  // The mask is read as a signed number and its bits are kept by the cast, so -1 sets all 32 bits.
  if (zuLightPiece* l = asLight(o)) l->setCullingMask(uint32_t(v.toInt(0)));
}

zuPackVar colorGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuLightPiece* l = asLight(o);
  if (!l) return zuPackVar();
  const float* c = l->color();
  return zuPackVar::fromWriter([c](zuPackWriter& w) { w.writeFloatArray(c, 4); });
}
// The elements given replace the leading components; the others keep their values.
void colorSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  zuLightPiece* l = asLight(o);
  if (!l) return;
  // Starting from the current colour is what keeps the rest: writing the list 0.2, 0.4 over (1, 1,
  // 1, 1) gives (0.2, 0.4, 1, 1).
  float c[4];
  std::memcpy(c, l->color(), sizeof c);
  v.copyTo(c, 0, 4);
  l->setColor(c);
}

zuPackVar oneshotGetter(zuMatter* o, const zuPropertyDescriptor*) {
  zuLightPiece* l = asLight(o);
  if (!l) return zuPackVar();
  const bool on = l->isOneshot();
  return zuPackVar::fromWriter([on](zuPackWriter& w) { w.writeBool(on); });
}
void oneshotSetter(zuMatter* o, const zuPropertyDescriptor*, const zuPackVar& v) {
  if (zuLightPiece* l = asLight(o)) l->setOneshot(v.toUInt(0) != 0);
}

zuPackVar intensitySpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::doubleSpinBox(0.0f, 9999.0f, 0.1f); }
zuPackVar distanceSpec(zuMatter*, const zuPropertyDescriptor*) {
  return zuUiSpec::distance(0.0f, 999999.0f, 1.0f, 3, "m");
}
zuPackVar rgbSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::rgb(); }
zuPackVar coneSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::angle(1.0f, 180.0f, 0.1f, 1); }
zuPackVar unitSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::doubleSpinBox(0.0f, 1.0f, 0.01f); }
zuPackVar checkboxSpec(zuMatter*, const zuPropertyDescriptor*) { return zuUiSpec::checkbox(); }

// This and animatable() take a descriptor by value and return the changed copy, so they can be
// nested around typed() in a single expression.
zuPropertyDescriptor shown(zuPropertyDescriptor d, const char* label, int32_t order, zu::sg::zuPropertyUiSpecFn spec) {
  d.label = zuInternedString(label);
  d.order = order;
  d.uiSpec = spec;
  return d;
}
zuPropertyDescriptor animatable(zuPropertyDescriptor d) {
  d.flags |= zuPropertyFlags::ANIMATABLE;
  return d;
}
zuPropertyDescriptor typed(const char* key, uint8_t type, zu::sg::zuPropertyGetterFn get, zu::sg::zuPropertySetterFn set) {
  return zuPropertyDescriptor(key, type, get, set);
}
// Shared by the light's own table and the decal table, so that both describe the mask in the same
// way.
zuPropertyDescriptor hiddenCullingMask() {
  zuPropertyDescriptor d = typed("cullingMask", zuPropertyType::INT, cullingGetter, cullingSetter);
  d.flags |= zuPropertyFlags::HIDDEN;
  return animatable(d);
}

template <const float* (zuLightPiece::*get)() const, void (zuLightPiece::*set)(const float*), int index>
zuPropertyDescriptor component(const char* key) {
  return typed(key, zuPropertyType::FLOAT, componentGetter<get, set, index>, componentSetter<get, set, index>);
}

using L = zuLightPiece;

// This record serves both SPOT and PROJECTIVESPOT, so a change here shows on both kinds.
void SpotRecord::registerProperties(zuPropertyTable* table) {
  table->add(animatable(shown(typed("coneAngle", zuPropertyType::FLOAT, floatGetter<&L::coneAngle>,
                                    floatSetter<&L::setConeAngle>),
                              "コーン角度", 40, coneSpec)));
}

void HemiSphereRecord::registerProperties(zuPropertyTable* table) {
  // A compound entry holding one float: not driven by modifiers.
  zuPropertyDescriptor radius =
      shown(typed("radius", zuPropertyType::COMPOUND, floatGetter<&L::radius>, floatSetter<&L::setRadius>), "半径",
            50, intensitySpec);
  table->add(radius);
}

// The key "radius" also exists for the hemisphere light, but there it is a compound entry that
// cannot be animated. Here it is a plain float that can.
void GamePointRecord::registerProperties(zuPropertyTable* table) {
  table->add(animatable(shown(typed("radius", zuPropertyType::FLOAT, floatGetter<&L::radius>, floatSetter<&L::setRadius>),
                              "半径", 50, intensitySpec)));
  table->add(animatable(shown(typed("innerRadius", zuPropertyType::FLOAT, floatGetter<&L::innerRadius>,
                                    floatSetter<&L::setInnerRadius>),
                              "内径", 60, intensitySpec)));
}

// The four-float fields are offered one component at a time, since the component entries are
// floats and can be animated singly. The start size has entries for x and y, the end size also for
// z. Texture colours and thickness have no entry here.
void DecalRecord::registerProperties(zuPropertyTable* table) {
  table->add(hiddenCullingMask());
  table->add(animatable(shown(component<&L::uvOffsetScale, &L::setUVOffsetScale, 0>("uvOffsetScale.x"),
                              "UVオフセットX", 50, unitSpec)));
  table->add(animatable(shown(component<&L::uvOffsetScale, &L::setUVOffsetScale, 1>("uvOffsetScale.y"),
                              "UVオフセットY", 51, unitSpec)));
  table->add(animatable(shown(component<&L::uvOffsetScale, &L::setUVOffsetScale, 2>("uvOffsetScale.z"),
                              "UVスケールX", 52, unitSpec)));
  table->add(animatable(shown(component<&L::uvOffsetScale, &L::setUVOffsetScale, 3>("uvOffsetScale.w"),
                              "UVスケールY", 53, unitSpec)));
  table->add(animatable(shown(component<&L::startSize, &L::setStartSize, 0>("startSize.x"), "手前の幅", 60, unitSpec)));
  table->add(animatable(shown(component<&L::startSize, &L::setStartSize, 1>("startSize.y"), "手前の高さ", 61, unitSpec)));
  table->add(animatable(shown(component<&L::endSize, &L::setEndSize, 0>("endSize.x"), "奥の幅", 70, unitSpec)));
  table->add(animatable(shown(component<&L::endSize, &L::setEndSize, 1>("endSize.y"), "奥の高さ", 71, unitSpec)));
  table->add(animatable(shown(component<&L::endSize, &L::setEndSize, 2>("endSize.z"), "奥行のサイズ", 72, unitSpec)));
  table->add(animatable(
      shown(typed("oneshot", zuPropertyType::INT, oneshotGetter, oneshotSetter), "一回限りかどうか", 73, checkboxSpec)));
}

}  // namespace

void zuLightPiece::registerProperties(zuPropertyTable* table) {
  // There is no setter, so the kind can be read as a property but is changed through
  // setLightType().
  table->add(shown(typed("lightTypeAsName", zuPropertyType::STRING, typeNameGetter, nullptr), "ライト種", 5, nullptr));
  table->add(hiddenCullingMask());
  table->add(animatable(
      shown(typed("intensity", zuPropertyType::FLOAT, floatGetter<&L::intensity>, floatSetter<&L::setIntensity>),
            "強さ", 10, intensitySpec)));
  table->add(animatable(shown(typed("distanceLimit", zuPropertyType::FLOAT, floatGetter<&L::distanceLimit>,
                                    floatSetter<&L::setDistanceLimit>),
                              "有効距離", 20, distanceSpec)));
  // The whole colour is one entry that is not animatable; the entries for x, y and z below are.
  // The fourth component can be reached through the whole colour alone.
  table->add(shown(typed("color", zuPropertyType::COMPOUND, colorGetter, colorSetter), "色", 30, rgbSpec));
  table->add(animatable(component<&L::color, &L::setColor, 0>("color.x")));
  table->add(animatable(component<&L::color, &L::setColor, 1>("color.y")));
  table->add(animatable(component<&L::color, &L::setColor, 2>("color.z")));
}

}  // namespace zu::amf
