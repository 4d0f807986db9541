#pragma once

// The kit's own view of its shader library (device.h declares what the device calls): the
// description of the sprite shader the drawing asks the device for, and its vertex layout.

#include <cstdint>

#include "sprite_particles/device.h"

namespace sprite_particles {

// Word 1 of every shader description the kit makes.
inline constexpr uint32_t kSpriteShaderTag = 0x53505254u;  // "SPRT"

// The sprite shader: kind Simple; POSITION float3, COLOR (four 8-bit normalised values, or four floats
// with `floatColor`), TEXCOORD float2, one vertex buffer.
ShaderDescription spriteShaderDescription(bool floatColor);

// Bytes of one sprite vertex in the layout of spriteShaderDescription(false).
inline constexpr uint32_t kSpriteVertexBytes = 24;
struct SpriteVertex {
  float position[3];
  uint8_t color[4];  // r, g, b, a
  float uv[2];
};
static_assert(sizeof(SpriteVertex) == kSpriteVertexBytes);

}  // namespace sprite_particles
