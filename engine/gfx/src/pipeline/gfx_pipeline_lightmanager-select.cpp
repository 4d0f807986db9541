// The light manager's per-object selection: for one drawn sphere, at most four IES lights, four
// projective spot lights and four local environment maps that reach it, by priority group and then
// by distance, on fixed arrays (no allocation).

#include <cfloat>
#include <cmath>
#include <cstring>

#include "zu/gfx/lightmanager.h"

namespace {

constexpr uint32_t kChosen = zuLocalLightList::kMaxLights;
constexpr float kGroupTolerance = 1.0f / 1024.0f;
constexpr float kUnbounded = 1e18f;

struct Candidate {
  float d2;
  uint32_t index;
};

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Whether a light at p with reach r and culling mask m reaches the sphere (c, radius) on `layer`; d2
// is the squared distance of the centres. A comparison with a value that is not a number fails, so
// such a light reaches.
bool reaches(const float* p, float r, uint32_t mask, uint32_t layer, const float* c, float radius, float* d2) {
  if (((mask >> (layer & 31u)) & 1u) == 0) return false;
  const float dx = p[0] - c[0], dy = p[1] - c[1], dz = p[2] - c[2];
  *d2 = dx * dx + dy * dy + dz * dz;
  if (r > kUnbounded || radius > kUnbounded) return true;
  return !(*d2 > r * r + radius * radius);
}

// Candidates [from, n) nearest first; equal distances keep their order.
void sortByDistance(Candidate* c, uint32_t from, uint32_t n) {
  for (uint32_t i = from + 1; i < n; ++i) {
    const Candidate x = c[i];
    uint32_t j = i;
    for (; j > from && c[j - 1].d2 > x.d2; --j) c[j] = c[j - 1];
    c[j] = x;
  }
}

}  // namespace

uint32_t zuLightManager::selectExLights(const ExLight* lights, const PriorityList& order, uint32_t reachAt,
                                        uint32_t layer, const float* centre, float radius, zuTexture** textures,
                                        uint32_t* indices) {
  Candidate c[kMaxIESLights];
  uint32_t n = 0, groupStart = 0;
  float group = FLT_MAX;
  for (const PriorityPair& pair : order) {
    const uint32_t before = n;
    const ExLight& e = lights[pair.slot];
    float d2;
    if (reaches(e.data + 12, e.data[reachAt], floatBits(e.data[kExCullingMask]), layer, centre, radius, &d2))
      c[n++] = {d2, uint32_t(pair.slot)};
    if (std::fabs(group - pair.priority) > kGroupTolerance) {
      if (n >= kChosen) break;
      groupStart = before;
      group = pair.priority;
    }
  }
  if (n > kChosen) sortByDistance(c, groupStart, n);
  const uint32_t chosen = n < kChosen ? n : kChosen;
  for (uint32_t j = 0; j < chosen; ++j) {
    indices[j] = c[j].index;
    textures[j] = lights[c[j].index].texture;
  }
  return chosen;
}

uint32_t zuLightManager::selectIESLights(uint32_t layer, const float* centre, float radius, zuTexture** textures,
                                         uint32_t* indices) const {
  // The reach: the distance limit.
  return selectExLights(ies_, iesOrder_, kExParams + 1, layer, centre, radius, textures, indices);
}

uint32_t zuLightManager::selectProjectiveSpotLights(uint32_t layer, const float* centre, float radius,
                                                    zuTexture** textures, uint32_t* indices) const {
  // The reach: the signed distance limit (only its square counts).
  return selectExLights(projectiveSpots_, projectiveSpotOrder_, kExParams + 3, layer, centre, radius, textures, indices);
}

uint32_t zuLightManager::selectLocalEnvMaps(uint32_t layer, const float* centre, float radius, zuTexture** textures,
                                            uint32_t* indices) const {
  // The four nearest that reach, kept sorted while the list is walked.
  Candidate best[kChosen];
  uint32_t n = 0;
  for (int32_t i = 0; i < localEnvMapCount_; ++i) {
    const LocalEnvMap& m = localEnvMaps_[i];
    float d2;
    if (!reaches(m.centre, m.radius, m.layerMask, layer, centre, radius, &d2)) continue;
    if (n == kChosen && !(d2 < best[n - 1].d2)) continue;
    uint32_t j = n < kChosen ? n++ : n - 1;
    for (; j > 0 && best[j - 1].d2 > d2; --j) best[j] = best[j - 1];
    best[j] = {d2, uint32_t(i)};
  }
  for (uint32_t j = 0; j < n; ++j) {
    indices[j] = best[j].index;
    textures[2 * j] = localEnvMaps_[best[j].index].radiance;
    textures[2 * j + 1] = localEnvMaps_[best[j].index].irradiance;
  }
  return n;
}

zuLocalLightList zuLightManager::queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius) {
  zuLocalLightList found;
  uint32_t indices[kChosen] = {};
  switch (list) {
  case 0: found.count = selectIESLights(layer, centre, radius, found.textures, indices); break;
  case 1: found.count = selectProjectiveSpotLights(layer, centre, radius, found.textures, indices); break;
  case 2: found.count = selectLocalEnvMaps(layer, centre, radius, found.textures, indices); break;
  default: return found;
  }
  for (uint32_t j = 0; j < found.count; ++j) found.packedIndices |= (indices[j] & 0xFFu) << (24 - 8 * j);
  return found;
}
