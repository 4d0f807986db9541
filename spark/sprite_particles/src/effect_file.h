#pragma once

// The kit's two files for one effect:
// - N".vfxb": the effect's description (its name, the triggers it defines, its emitters);
// - N".desktop.vfxt": the effect's sprite texture, the bytes of a DDS file behind a small header
//   (no DDS bytes: the sprites use the device's white).
// Both are little-endian. The readers take outside bytes: they check the magic, the version and
// every size, count and offset before using them, never read outside the buffer, and refuse with
// an error text that says what is wrong. The writers are the only ones the project has: the baker
// and the tests both write through them.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sprite_particles {

enum class EffectBlend : uint8_t { Additive = 0, Alpha = 1 };

// Bounds every description must keep; the writer refuses and the reader rejects anything outside.
inline constexpr uint32_t kEffectMaxEmitters = 32;
inline constexpr uint32_t kEffectMaxKeys = 8;                 // size keys, colour keys
inline constexpr uint32_t kEffectMaxParticles = 65536;        // per emitter
inline constexpr uint32_t kEffectMaxNameLength = 255;         // effect name, sound cue name (bytes)
inline constexpr uint32_t kEffectDrawLayerCount = 16;
inline constexpr uint32_t kEffectRenderGroupCount = 3;
inline constexpr uint32_t kEffectMaxFlipbookCells = 16;       // columns, rows
inline constexpr uint32_t kTextureFileMaxDdsBytes = 64u << 20;

// A value keyed over a particle's life: `time` runs from 0 (born) to 1 (dies). Keys of a list are
// in ascending time; between keys the value is linear, before the first and after the last it
// holds.
struct SizeKey {
  float time = 0.0f;
  float size = 1.0f;  // sprite edge, world units
};
struct ColorKey {
  float time = 0.0f;
  float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct EmitterDescription {
  // Particles of this emitter alive at once (1-kEffectMaxParticles); spawns beyond it wait.
  uint32_t maxCount = 64;
  // Particles spawned at once when the emitter starts (0: none).
  uint32_t burstCount = 0;
  // Particles per second while the emitter emits (0: only the burst).
  float ratePerSecond = 0.0f;
  // Seconds the emitter emits after it starts; 0: until the instance stops.
  float duration = 0.0f;
  // Seconds a particle lives, drawn uniformly from [lifeMin, lifeMax] (0 < lifeMin <= lifeMax).
  float lifeMin = 1.0f;
  float lifeMax = 1.0f;
  // Start speed (world units per second), drawn uniformly from [speedMin, speedMax], along a
  // direction inside the cone of half-angle `coneAngle` (radians, 0-pi) around `direction`
  // (emitter space, not zero; the reader hands it out as written).
  float speedMin = 0.0f;
  float speedMax = 0.0f;
  float direction[3] = {0.0f, 1.0f, 0.0f};
  float coneAngle = 0.0f;
  // Acceleration in world units per second squared, world space.
  float gravity[3] = {0.0f, 0.0f, 0.0f};
  std::vector<SizeKey> sizeKeys;    // 1-kEffectMaxKeys
  std::vector<ColorKey> colorKeys;  // 1-kEffectMaxKeys
  EffectBlend blend = EffectBlend::Additive;
  uint8_t drawLayer = 0;    // 0-15
  uint8_t renderGroup = 0;  // 0 scene, 1 screen, 2 effect layers
  // Bit n - 1 set: trigger n (1-32) starts this emitter. 0: it starts when the instance plays.
  uint32_t startTriggers = 0;
  // Bit n - 1 set: trigger n ends this emitter's emission (its particles live on).
  uint32_t stopTriggers = 0;
  // A bouncing particle asks the host about the segment it moves along each step (against the
  // host's bodies of the groups in `collisionMask`) and leaves a hit with its velocity mirrored
  // about the normal and scaled by `restitution` (0-1).
  bool bounce = false;
  float restitution = 0.5f;
  int32_t collisionMask = -1;
  // Played through the instance listener at each spawn; empty name: no sound.
  std::string soundCue;
  int32_t soundValue = 0;
  // The instance's hidden mask hides this emitter when bit `displayBit` (0-15) is set.
  uint8_t displayBit = 0;
  // The texture is a grid of flipbook frames, played once over a particle's life, row by row.
  uint8_t flipbookColumns = 1;  // 1-16
  uint8_t flipbookRows = 1;     // 1-16
};

struct EffectDescription {
  std::string name;  // 1-kEffectMaxNameLength bytes, no zero byte
  // Bit n - 1 set for each trigger n the effect defines; holds every emitter's start and stop bits.
  uint32_t triggerMask = 0;
  std::vector<EmitterDescription> emitters;  // 1-kEffectMaxEmitters
};

// Empty when the description keeps every bound above, else the first thing wrong
// (e.g. "emitter 2: life range 0.5..0.25 is empty").
std::string checkEffectDescription(const EffectDescription& effect);

// The bytes of a ".vfxb" file; empty with `error` set when the description is refused.
std::vector<uint8_t> writeEffectFile(const EffectDescription& effect, std::string* error = nullptr);

struct EffectFileResult {
  bool ok = false;
  EffectDescription effect;  // when ok
  std::string error;         // when not ok
};
EffectFileResult readEffectFile(const void* bytes, size_t size);

// The bytes of a ".desktop.vfxt" file around `dds` (may be empty: the device's white). Empty with
// `error` set when `dds` is not empty and does not start with a DDS magic and header, or is larger
// than kTextureFileMaxDdsBytes.
std::vector<uint8_t> writeTextureFile(std::span<const uint8_t> dds, std::string* error = nullptr);

struct TextureFileResult {
  bool ok = false;
  std::span<const uint8_t> dds;  // inside the caller's bytes; empty: the device's white
  std::string error;
};
TextureFileResult readTextureFile(const void* bytes, size_t size);

// An uncompressed 32-bit DDS (R8G8B8A8 masks, one mip) of a soft round sprite: white, alpha 1 in the
// middle falling smoothly to 0 at the edge. `size` is 1-1024 pixels square.
std::vector<uint8_t> makeSoftSpriteDds(uint32_t size);

}  // namespace sprite_particles
