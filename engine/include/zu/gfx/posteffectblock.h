#pragma once

// The pass's per-frame post-effect block (holder constant buffer 3, `pe_g` of the shaders): 64 records
// of three float4, refilled every frame. Each effect reads its own record at pixel constant-buffer
// slot 2; the pass and the effects' writeGlobalValues fill them.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct zuPostEffectRecord {
  float param0[4];
  float param1[4];
  float param2[4];
};
static_assert(sizeof(zuPostEffectRecord) == 48);
static_assert(offsetof(zuPostEffectRecord, param1) == 16 && offsetof(zuPostEffectRecord, param2) == 32);

struct zuPostEffectPS {
  static constexpr int32_t kRecordCount = 64;
  // Records named by the effects that read them; the pass itself writes all but the vignette's.
  static constexpr int32_t kColorPick = 6;         // xy the pick area over the reserve size
  static constexpr int32_t kScreenSpace = 9;       // x 1 while reflections run, y the SSAO colour blend ratio
  static constexpr int32_t kGamma = 16;            // y display gamma (x the exposure, unread)
  static constexpr int32_t kHistogram = 17;        // xy the histogram's range
  static constexpr int32_t kObjectIdView = 18;     // x the object-id view's value
  static constexpr int32_t kLensDirt = 19;         // x the lens dirt's scale
  static constexpr int32_t kLensFlare = 20;        // halo, offset, the half size over the half reserve
  static constexpr int32_t kObjectIdPick = 24;     // xy the pick area over the reserve size
  static constexpr int32_t kSRAA = 25;             // x scale, y depth scale (the filter)
  static constexpr int32_t kSRAAEdge = 26;         // the same for the edge view
  static constexpr int32_t kSubsurfaceX = 33;      // both: x the width, y the blur limit; param1 the
  static constexpr int32_t kSubsurfaceY = 34;      //   diffuse light's viewport over its texture
  static constexpr int32_t kToneMap = 35;          // x the curve constant (the exposure), y the gamma
  static constexpr int32_t kCubeFaceToneMap = 36;  // x the upper clamp of a cube face
  static constexpr int32_t kVignette = 39;         // start, 1 / (end - start), power, alpha

  zuPostEffectRecord pe_g[kRecordCount];

  // The record `index` of a block held as bytes.
  static zuPostEffectRecord read(const uint8_t* block, int32_t index) {
    zuPostEffectRecord record;
    std::memcpy(&record, block + size_t(index) * sizeof(zuPostEffectRecord), sizeof record);
    return record;
  }
  static void write(uint8_t* block, int32_t index, const zuPostEffectRecord& record) {
    std::memcpy(block + size_t(index) * sizeof(zuPostEffectRecord), &record, sizeof record);
  }
};
static_assert(sizeof(zuPostEffectPS) == 3072);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kGamma * sizeof(zuPostEffectRecord) == 768);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kToneMap * sizeof(zuPostEffectRecord) == 1680);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kVignette * sizeof(zuPostEffectRecord) == 1872);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kColorPick * sizeof(zuPostEffectRecord) == 288);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kScreenSpace * sizeof(zuPostEffectRecord) == 432);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kHistogram * sizeof(zuPostEffectRecord) == 816);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kObjectIdView * sizeof(zuPostEffectRecord) == 864);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kLensDirt * sizeof(zuPostEffectRecord) == 912);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kLensFlare * sizeof(zuPostEffectRecord) == 960);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kObjectIdPick * sizeof(zuPostEffectRecord) == 1152);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kSRAA * sizeof(zuPostEffectRecord) == 1200);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kSRAAEdge * sizeof(zuPostEffectRecord) == 1248);
static_assert(offsetof(zuPostEffectPS, pe_g) + zuPostEffectPS::kCubeFaceToneMap * sizeof(zuPostEffectRecord) == 1728);
