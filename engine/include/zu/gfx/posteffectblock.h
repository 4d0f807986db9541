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
  // Records named by the effects that read them.
  static constexpr int32_t kGamma = 16;      // y display gamma (x the tone-map constant, unread)
  static constexpr int32_t kToneMap = 35;    // x the curve constant, or the upper clamp of a cube face
  static constexpr int32_t kVignette = 39;   // start, 1 / (end - start), power, alpha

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
