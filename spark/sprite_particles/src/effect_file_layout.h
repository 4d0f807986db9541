#pragma once

// Where each field of the two effect files lives, shared by their reader and writer. All integers
// and floats are little-endian.
//
// ".vfxb": a 40-byte header, the emitter records, then the text bytes (names, no terminators).
//   0 "VFXB"  4 u16 version  6 u16 header size  8 u32 file size  12 u32 trigger mask
//   16 u32 name offset  20 u32 name length  24 u32 emitter count  28 u32 emitter offset
//   32 u32 emitter record size  36 u32 reserved (0)
// Emitter record (kEmitterRecordSize bytes):
//   0 u32 max count  4 u32 burst  8 f32 rate  12 f32 duration  16 f32 life min  20 f32 life max
//   24 f32 speed min  28 f32 speed max  32 f32[3] direction  44 f32 cone  48 f32[3] gravity
//   60 f32 restitution  64 i32 collision mask  68 u32 start triggers  72 u32 stop triggers
//   76 i32 sound value  80 u32 sound name offset  84 u32 sound name length
//   88 u8 blend  89 u8 draw layer  90 u8 render group  91 u8 flags (bit 0 bounce)  92 u8 display bit
//   93 u8 flipbook columns  94 u8 flipbook rows  95 u8 size key count  96 u8 colour key count
//   97 u8[3] reserved (0)  100 size keys [8] (f32 time, f32 size)  164 colour keys [8] (f32 time, f32[4])
// ".desktop.vfxt": a 16-byte header, then the DDS bytes.
//   0 "VFXT"  4 u16 version  6 u16 header size  8 u32 DDS offset (16)  12 u32 DDS size

#include <cstdint>
#include <cstring>

namespace sprite_particles::effect_file_layout {

inline constexpr char kEffectMagic[4] = {'V', 'F', 'X', 'B'};
inline constexpr char kTextureMagic[4] = {'V', 'F', 'X', 'T'};
inline constexpr uint16_t kVersion = 1;
inline constexpr uint32_t kEffectHeaderSize = 40;
inline constexpr uint32_t kEmitterRecordSize = 324;
inline constexpr uint32_t kTextureHeaderSize = 16;
inline constexpr uint8_t kFlagBounce = 0x01;
// A DDS file starts with its magic and a 124-byte header.
inline constexpr uint32_t kDdsMinimumSize = 128;

inline uint32_t getU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t getU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline float getF32(const uint8_t* p) {
  const uint32_t bits = getU32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
inline void putU32(uint8_t* p, uint32_t v) {
  for (int b = 0; b < 4; ++b) p[b] = uint8_t(v >> (8 * b));
}
inline void putU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void putF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  putU32(p, bits);
}

}  // namespace sprite_particles::effect_file_layout
