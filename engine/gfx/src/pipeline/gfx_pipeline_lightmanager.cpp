// The light manager's lists: the adds that write each kind's GPU record into a fixed slot (a full
// list gives the slot of its lowest priority to a higher one), the clears, the once-a-frame upload
// of the six buffers, the image-based-lighting cube maps and the local environment maps.

#include "zu/gfx/lightmanager.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "zu/foundation/reference.h"
#include "zu/foundation/vectormath.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/builtincubemaps.h"
#include "zu/gfx/context.h"
#include "zu/gfx/decallightingpass.h"
#include "zu/gfx/device.h"
#include "zu/gfx/texture.h"

namespace {

// Each size must stand at the index of its kind (POINT, AREA, SPOT, IES, PROJECTIVE_SPOT,
// LOCAL_ENV_MAPS), because initialize creates and update_ uploads by that index. update_ also
// reads this many bytes from its source, so two swapped entries would read past the smaller struct
// and leave part of the larger one unsent.
constexpr uint32_t kBufferBytes[6] = {sizeof(zuLightManager::PointBuffer),
                                      sizeof(zuLightManager::AreaBuffer),
                                      sizeof(zuLightManager::SpotBuffer),
                                      sizeof(zuLightManager::IESBuffer),
                                      sizeof(zuLightManager::ProjectiveSpotBuffer),
                                      sizeof(zuLightManager::LocalEnvMapBuffer)};
constexpr const char* kBufferNames[6] = {"zuLightManager.pointLights",          "zuLightManager.areaLights",
                                         "zuLightManager.spotLights",           "zuLightManager.iesLights",
                                         "zuLightManager.projectiveSpotLights", "zuLightManager.localEnvMaps"};

// The value, or the smallest normal float when it is below that or not a number.
float atLeastMin(float v) { return v > FLT_MIN ? v : FLT_MIN; }

// Carries a culling mask unchanged through a float array: the bits are copied, not converted, so
// mask 1 becomes a tiny denormal and not 1.0f. The selection turns it back with floatBits;
// arithmetic on the value in between would destroy the mask.
float bitsAsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void copy3(float* to, const float* from) {
  to[0] = from[0], to[1] = from[1], to[2] = from[2];
}


// v normalised and scaled; a zero vector stays zero.
void normalisedTimes(float* to, const float* v, float scale) {
  // With v = (0, 3, 4) and scale 10 the length is 5 and the factor 2, giving (0, 6, 8). The test
  // on the length avoids a division by zero.
  const float l = zuLength3(v);
  const float k = l > 0.0f ? scale / l : 0.0f;
  to[0] = v[0] * k, to[1] = v[1] * k, to[2] = v[2] * k;
}

void grabTexture(zuTexture* texture) {
  if (texture) texture->grab();
}
// Takes the pointer by reference so that the slot is null afterwards; a second clear, or a later
// add into the same slot, then releases nothing twice.
void dropTexture(zuTexture*& texture) {
  if (texture) texture->release();
  texture = nullptr;
}

// Highest priority first; pairs of equal priority keep their order (at most 20, so in place).
void sortByPriority(zuLightManager::PriorityPair* pairs, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    const zuLightManager::PriorityPair p = pairs[i];
    size_t j = i;
    // The strict comparison is what keeps equal priorities in order: priorities 1, 3, 3 become 3,
    // 3, 1 with the two threes unswapped. A list that is already sorted costs one comparison per
    // pair, so repeated uploads stay cheap.
    for (; j > 0 && pairs[j - 1].priority < p.priority; --j) pairs[j] = pairs[j - 1];
    pairs[j] = p;
  }
}

}  // namespace

zuLightManager::zuLightManager() {
  std::memset(&point_, 0, sizeof point_);
  std::memset(&area_, 0, sizeof area_);
  std::memset(&spot_, 0, sizeof spot_);
  std::memset(pointPriorities_, 0, sizeof pointPriorities_);
  std::memset(areaPriorities_, 0, sizeof areaPriorities_);
  std::memset(spotPriorities_, 0, sizeof spotPriorities_);
  // The zeroed texture pointers matter here: addExLight drops whatever texture its slot holds,
  // even on the slot's first use, so an unfilled slot must hold null.
  std::memset(ies_, 0, sizeof ies_);
  std::memset(projectiveSpots_, 0, sizeof projectiveSpots_);
  std::memset(iesPriorities_, 0, sizeof iesPriorities_);
  std::memset(projectiveSpotPriorities_, 0, sizeof projectiveSpotPriorities_);
  // The staging records start as zeros because uploads send the whole struct, including the slots
  // that no light has filled yet.
  std::memset(&iesStaging_, 0, sizeof iesStaging_);
  std::memset(&projectiveSpotStaging_, 0, sizeof projectiveSpotStaging_);
  std::memset(localEnvMapStaging_, 0, sizeof localEnvMapStaging_);
  for (LocalEnvMap& m : localEnvMaps_) m = {nullptr, nullptr, {0, 0, 0, 0}, 1.0f, 1.0f, ~0u};
}

// Repeats the releases of terminate for an owner that never called it. After terminate the counts
// are zero and the default cube maps null, so these textures are not released a second time.
zuLightManager::~zuLightManager() {
  clearDecalLights();
  clearExLights(ies_, iesCount_, iesOrder_);
  clearExLights(projectiveSpots_, projectiveSpotCount_, projectiveSpotOrder_);
  clearLocalEnvMaps();
  zuRelease(std::exchange(defaultRadianceCubemap_, nullptr));
  zuRelease(std::exchange(defaultIrradianceCubemap_, nullptr));
}

// ---- Lifecycle ------------------------------------------------------------------------------------------

bool zuLightManager::initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) {
  device_ = device;
  if (!device) return false;
  for (uint32_t i = 0; i < BUFFER_COUNT; ++i)
    buffers_[i] = device->createConstantBuffer(kBufferBytes[i], nullptr, kBufferNames[i]);
  // The new cube map is created before the exchange hands the old one to zuRelease, so a second
  // initialize does not leak the first one's cube maps. The defaults are raw pointers and need
  // this by hand, while the buffers are replaced by assignment.
  zuRelease(std::exchange(defaultRadianceCubemap_, zuCreateBuiltinCubemap(device, zuBuiltinCubemap::RADIANCE,
                                                                          "zuLightManager.defaultRadianceCubemap_")));
  zuRelease(std::exchange(defaultIrradianceCubemap_,
                          zuCreateBuiltinCubemap(device, zuBuiltinCubemap::IRRADIANCE,
                                                 "zuLightManager.defaultIrradianceCubemap_")));
  initializeDecals_(device, states, holder);
  decalLightingPass_ = std::make_unique<zuDecalLightingPass>();
  return true;
}

void zuLightManager::releaseBuffers_() {
  for (auto& b : buffers_) b = nullptr;
}

// Textures held by the lists are released through the clears, not just forgotten, since each
// filled slot owns a reference. Afterwards the buffers are null, which makes update_ do nothing
// until initialize runs again.
void zuLightManager::terminate() {
  clearLights();
  clearIESLights();
  clearProjectiveSpotLights();
  terminateDecals_();
  decalLightingPass_.reset();
  zuRelease(std::exchange(defaultRadianceCubemap_, nullptr));
  zuRelease(std::exchange(defaultIrradianceCubemap_, nullptr));
  radianceCubemap_ = nullptr;
  irradianceCubemap_ = nullptr;
  clearLocalEnvMaps();
  releaseBuffers_();
  device_ = nullptr;
}

// The scales are multiplied into the intensity when a light is added, not at upload, so a change
// affects only later adds. With global 2, point 0.5 and a colour whose fourth component is 3, a
// point light is stored with intensity 3.
void zuLightManager::setIntensityScales(float global, float directional, float point, float spot, float area,
                                        float ies, float projectiveSpot) {
  globalScale_ = global;
  directionalScale_ = directional;
  pointScale_ = point;
  spotScale_ = spot;
  areaScale_ = area;
  iesScale_ = ies;
  projectiveSpotScale_ = projectiveSpot;
}

// ---- Slots ----------------------------------------------------------------------------------------------

int32_t zuLightManager::allocateSlot(int32_t& count, int32_t capacity, float* priorities, float priority) {
  // While there is room the new light takes the next slot, and filled slots stay contiguous from
  // 0. Priorities at or beyond the count may be stale after a clear, which is harmless because the
  // search below runs only when all of them have been written.
  if (count < capacity) {
    priorities[count] = priority;
    return count++;
  }
  // The lowest priority below the new one; among equals the highest slot.
  float lowest = priority;
  int32_t slot = -1;
  // With capacity 3, priorities 1, 1, 2 and a new 1.5, slot 2 is not lower, slot 1 becomes the
  // candidate and slot 0 is not lower than it, so slot 1 is replaced. A new light that only equals
  // the lowest priority displaces nothing.
  for (int32_t i = capacity - 1; i >= 0; --i)
    if (priorities[i] < lowest) {
      lowest = priorities[i];
      slot = i;
    }
  // The result -1 means the new light is dropped, and callers must test for it before indexing.
  // Otherwise the priority is already recorded, so the caller has to overwrite the slot's record
  // to match.
  if (slot >= 0) priorities[slot] = priority;
  return slot;
}

// ---- Clears ---------------------------------------------------------------------------------------------

void zuLightManager::clearLights() { pointCount_ = areaCount_ = spotCount_ = 0; }

// Releases one texture reference per filled slot before the count is lost. The order list is
// emptied too, so that the next adds can again place their pairs at the position of their slot.
void zuLightManager::clearExLights(ExLight* list, int32_t& count, PriorityList& order) {
  for (int32_t i = 0; i < count; ++i) dropTexture(list[i].texture);
  count = 0;
  order.clear();
}

void zuLightManager::clearIESLights() { clearExLights(ies_, iesCount_, iesOrder_); }

void zuLightManager::clearProjectiveSpotLights() {
  clearExLights(projectiveSpots_, projectiveSpotCount_, projectiveSpotOrder_);
}

// ---- Adds -----------------------------------------------------------------------------------------------

// One record of the point list; `range` is negated for a light without shadow.
void zuLightManager::addPointRecord_(const float* position, float inverseRadius, const float* color, float priority,
                                     bool castsShadow, float range, float innerRadius, const float* axis,
                                     uint32_t cullingMask) {
  const int32_t slot = allocateSlot(pointCount_, kMaxPointLights, pointPriorities_, priority);
  if (slot < 0) return;
  // The sign of the range carries the shadow flag, so callers pass at least FLT_MIN: a range of 20
  // without shadow is stored as -20, and even the smallest range keeps a usable sign.
  point_.records[slot] = {{position[0], position[1], position[2]},
                          inverseRadius,
                          {color[0], color[1], color[2]},
                          globalScale_ * color[3] * pointScale_,
                          castsShadow ? range : -range,
                          innerRadius,
                          {0.0f, 0.0f},
                          {axis[0], axis[1], axis[2]},
                          cullingMask};
}

namespace {
constexpr float kRoundAxis[3] = {4.0f, 4.0f, 4.0f};   // no hemisphere: every direction lit
}

void zuLightManager::addPointLight(const float* position, const float* color, float priority, bool castsShadow,
                                   float distanceLimit, uint32_t cullingMask) {
  // FLT_MIN for the inverse radius and the inner radius makes both practically zero without being
  // zero; the light's extent comes from the distance limit alone.
  addPointRecord_(position, FLT_MIN, color, priority, castsShadow, atLeastMin(distanceLimit), FLT_MIN, kRoundAxis,
                  cullingMask);
}

void zuLightManager::addGamePointLight(const float* position, float radius, float innerRadius, const float* color,
                                       float priority, bool castsShadow, uint32_t cullingMask) {
  // The radius supplies two fields: 4 gives an inverse of 0.25 and a range of 4. A negative radius
  // ends up as FLT_MIN in both.
  addPointRecord_(position, atLeastMin(1.0f / radius), color, priority, castsShadow, atLeastMin(radius),
                  atLeastMin(innerRadius), kRoundAxis, cullingMask);
}

void zuLightManager::addHemiSphereLight(const float* position, const float* direction, const float* color,
                                        float priority, bool castsShadow, float distanceLimit, float radius,
                                        uint32_t cullingMask) {
  // The direction goes in as the axis, in the place where the other point lights pass kRoundAxis,
  // and is stored without being normalised.
  addPointRecord_(position, FLT_MIN, color, priority, castsShadow, atLeastMin(distanceLimit), atLeastMin(radius),
                  direction, cullingMask);
}

void zuLightManager::addAreaLight(const float* transform, const float* size, const float* color, float priority,
                                  bool /*castsShadow*/, float distanceLimit, uint32_t cullingMask) {
  const int32_t slot = allocateSlot(areaCount_, kMaxAreaLights, areaPriorities_, priority);
  if (slot < 0) return;
  AreaRecord& r = area_.records[slot];
  // The transform is read as rows of four floats: elements 12 to 14 are the position, row 0 the
  // width direction, row 1 the normal and row 2 the height direction.
  copy3(r.position, transform + 12);
  r.cullingMask = cullingMask;
  normalisedTimes(r.normal, transform + 4, 1.0f);
  r.distanceLimit = distanceLimit;
  copy3(r.color, color);
  r.intensity = globalScale_ * color[3] * areaScale_;
  // Scale in the transform is discarded, so only size sets the extent: a row (2, 0, 0) with size 3
  // gives a width of (3, 0, 0) and an absWidth of 3. A zero row gives zero for both.
  normalisedTimes(r.width, transform, size[0]);
  r.absWidth = zuLength3(r.width);
  normalisedTimes(r.height, transform + 8, size[1]);
  r.absHeight = zuLength3(r.height);
}

void zuLightManager::addSpotLight(const float* position, const float* direction, float coneRadians,
                                  const float* color, float priority, bool /*castsShadow*/, float /*distanceLimit*/,
                                  bool rimLight, uint32_t cullingMask) {
  const int32_t slot = allocateSlot(spotCount_, kMaxSpotLights, spotPriorities_, priority);
  if (slot < 0) return;
  // The sign tells the lighting program the kind: a rim light lights diffuse and specular.
  const float intensity = std::fabs(globalScale_ * color[3] * spotScale_);
  // The cone is the full angle in radians and the cosine of its half is stored: a 90 degree cone
  // gives cos(45 degrees), about 0.707. Taking the absolute intensity first keeps a negative
  // colour factor from changing the light's kind.
  spot_.records[slot] = {{position[0], position[1], position[2]},
                         cullingMask,
                         {direction[0], direction[1], direction[2]},
                         std::cos(coneRadians * 0.5f),
                         {color[0], color[1], color[2]},
                         rimLight ? -intensity : intensity};
}

void zuLightManager::addExLight(ExLight* list, int32_t& count, int32_t capacity, float* priorities,
                                PriorityList& order, float priority, const float* transform, const float* color,
                                float intensity, const float* params, zuTexture* texture) {
  const int32_t slot = allocateSlot(count, capacity, priorities, priority);
  if (slot < 0) return;
  ExLight& e = list[slot];
  std::memcpy(e.data, transform, 64);
  copy3(e.data + kExColor, color);
  e.data[kExIntensity] = intensity;
  std::memcpy(e.data + kExParams, params, 16);
  // The new texture is grabbed before the old one is dropped. If a replaced light used the same
  // texture, the opposite order could release its last reference and leave the slot with a dead
  // pointer.
  grabTexture(texture);
  dropTexture(e.texture);
  e.texture = texture;
  // allocateSlot has already raised the count when it appended, so the list grows by one then and
  // stays as it is when a slot is replaced.
  if (order.size() < size_t(count)) order.resize(size_t(count));
  // Writing at the slot's own position replaces the evicted light's pair. This holds only while
  // positions equal slots, that is until uploadLights sorts the list; lights for the next round
  // must be added after a clear.
  order[size_t(slot)] = {priority, slot};
}

void zuLightManager::addIESLight(const float* transform, const float* color, zuTexture* profile, float priority,
                                 bool castsShadow, float distanceLimit, uint32_t cullingMask) {
  // The order is fixed by the readers: selectIESLights takes its reach from element 1, and the
  // mask sits in element 2 for both kinds because the shared selection reads it from one offset.
  const float params[4] = {castsShadow ? 1.0f : 0.0f, distanceLimit, bitsAsFloat(cullingMask), 0.0f};
  addExLight(ies_, iesCount_, kMaxIESLights, iesPriorities_, iesOrder_, priority, transform, color,
             globalScale_ * color[3] * iesScale_, params, profile);
}

void zuLightManager::addProjectiveSpotLight(const float* transform, float coneDegrees, const float* color,
                                            zuTexture* texture, float priority, bool castsShadow,
                                            float distanceLimit, uint32_t cullingMask) {
  // Height over width, so a 512 by 256 texture gives 0.5. Without a texture, or with a width of
  // zero, the aspect is 1.
  const float aspect = texture && texture->getWidth() ? float(texture->getHeight()) / float(texture->getWidth()) : 1.0f;
  // The distance limit carries the shadow flag in its sign. Selection squares it, so -20 and 20
  // both reach with 400.
  const float params[4] = {coneDegrees, aspect, bitsAsFloat(cullingMask), castsShadow ? distanceLimit : -distanceLimit};
  addExLight(projectiveSpots_, projectiveSpotCount_, kMaxProjectiveSpotLights, projectiveSpotPriorities_,
             projectiveSpotOrder_, priority, transform, color, globalScale_ * color[3] * projectiveSpotScale_, params,
             texture);
}

// ---- Local environment maps and image-based light ---------------------------------------------------------

bool zuLightManager::addLocalEnvMap(zuTexture* radiance, zuTexture* irradiance, const float* centre, float radius,
                                    float second, uint32_t layerMask) {
  // A full list refuses the map instead of evicting one, as there is no priority here. The test
  // comes before the grabs, so a refused call leaves the reference counts untouched.
  if (localEnvMapCount_ >= int32_t(kMaxLocalEnvMaps)) return false;
  grabTexture(radiance);
  grabTexture(irradiance);
  localEnvMaps_[localEnvMapCount_++] = {radiance, irradiance, {centre[0], centre[1], centre[2], centre[3]}, radius,
                                        second, layerMask};
  return true;
}

void zuLightManager::clearLocalEnvMaps() {
  for (int32_t i = 0; i < localEnvMapCount_; ++i) {
    dropTexture(localEnvMaps_[i].irradiance);
    dropTexture(localEnvMaps_[i].radiance);
  }
  localEnvMapCount_ = 0;
}

void zuLightManager::setIBLTextures(zuTexture* radiance, zuTexture* irradiance) {
  // Passing null for either texture brings back the built-in cube map for that one, since the
  // getters choose separately.
  radianceCubemap_ = radiance;
  irradianceCubemap_ = irradiance;
}

zuTexture* zuLightManager::getRadianceCubemap() const {
  return radianceCubemap_ ? radianceCubemap_.get() : defaultRadianceCubemap_;
}

zuTexture* zuLightManager::getIrradianceCubemap() const {
  return irradianceCubemap_ ? irradianceCubemap_.get() : defaultIrradianceCubemap_;
}

// ---- Buffers --------------------------------------------------------------------------------------------

zuBuffer* zuLightManager::getConstantBuffer(uint32_t slot) {
  // Looks the buffer up by its binding slot, not by its index in buffers_. Null means either a
  // slot that belongs to no light buffer or a buffer that does not exist at the moment.
  for (uint32_t i = 0; i < BUFFER_COUNT; ++i)
    if (kLightingSlots[i] == slot) return buffers_[i].get();
  return nullptr;
}

zuBuffer* zuLightManager::getPointLightBuffer() const { return buffers_[POINT].get(); }
zuBuffer* zuLightManager::getAreaLightBuffer() const { return buffers_[AREA].get(); }
zuBuffer* zuLightManager::getSpotLightBuffer() const { return buffers_[SPOT].get(); }

// A whole buffer at offset 0 (the only update a constant buffer takes); none before `initialize`.
void zuLightManager::update_(zuContext* context, uint32_t buffer, const void* data) {
  if (buffers_[buffer]) context->updateBuffer(buffers_[buffer].get(), 0, kBufferBytes[buffer], data);
}

void zuLightManager::uploadLights(zuContext* context) {
  // The counts live in the members while lights are added and enter the GPU structs only here, so
  // records past the count may be old without being counted.
  point_.count = uint32_t(pointCount_);
  area_.count = uint32_t(areaCount_);
  spot_.count = uint32_t(spotCount_);
  update_(context, POINT, &point_);
  update_(context, AREA, &area_);
  update_(context, SPOT, &spot_);

  for (int32_t i = 0; i < iesCount_; ++i) {
    // Record i is written from slot i, so the slot indices that the per-object selection returns
    // also address this buffer. The 64 bytes are the transform and the 32 after them the remaining
    // eight floats.
    std::memcpy(iesStaging_.transforms[i], ies_[i].data, 64);
    std::memcpy(iesStaging_.params[i], ies_[i].data + 16, 32);
  }
  update_(context, IES, &iesStaging_);
  for (int32_t i = 0; i < projectiveSpotCount_; ++i) {
    std::memcpy(projectiveSpotStaging_.transforms[i], projectiveSpots_[i].data, 64);
    std::memcpy(projectiveSpotStaging_.params[i], projectiveSpots_[i].data + 16, 32);
  }
  update_(context, PROJECTIVE_SPOT, &projectiveSpotStaging_);
  for (int32_t i = 0; i < localEnvMapCount_; ++i) {
    const LocalEnvMap& m = localEnvMaps_[i];
    // The layer mask is not uploaded; it is used only when selectLocalEnvMaps filters on the CPU.
    localEnvMapStaging_[i] = {{m.centre[0], m.centre[1], m.centre[2], m.centre[3]}, m.radius, m.second, {0, 0}};
  }
  update_(context, LOCAL_ENV_MAPS, localEnvMapStaging_);

  // Only the order lists are sorted, never the records, which keeps slot indices valid. Selection
  // walks these lists expecting descending priority and stops once enough lights are found, so it
  // must run after this upload.
  sortByPriority(projectiveSpotOrder_.data(), projectiveSpotOrder_.size());
  sortByPriority(iesOrder_.data(), iesOrder_.size());
}

void zuLightManager::uploadNoLights(zuContext* context) {
  // Zeroes only the counts in the GPU structs. The lists and their member counts survive, and the
  // next uploadLights sends the real counts again.
  point_.count = area_.count = spot_.count = 0;
  update_(context, POINT, &point_);
  update_(context, AREA, &area_);
  update_(context, SPOT, &spot_);
}

