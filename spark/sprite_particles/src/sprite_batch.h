#pragma once

// What the simulation hands the drawing each frame: for every emitter of a playing, visible instance,
// its live particles as sprites, with the emitter's look. The simulation fills the batches during
// update(); the drawing reads them during drawGroups() of the same frame (and counts what it drew).

#include <cstdint>
#include <functional>
#include <span>

namespace sprite_particles {

class Texture;

struct Sprite {
  float center[3];  // world space
  float size;       // edge length, world units
  float color[4];   // after the emitter's colour keys and the instance colour
  float rotation;   // radians
  uint32_t frame;   // flipbook frame
};

enum class SpriteBlend : uint8_t { Additive = 0, Alpha = 1 };

struct SpriteBatch {
  uint8_t group = 0;  // render view 0-2
  uint8_t layer = 0;  // draw layer 0-15
  SpriteBlend blend = SpriteBlend::Additive;
  Texture* texture = nullptr;  // null: the device's white
  uint32_t flipbookColumns = 1;
  uint32_t flipbookRows = 1;
  std::span<const Sprite> sprites;
  float center[3] = {0.0f, 0.0f, 0.0f};  // the instance's place, where the view's fog is read
};

// Calls `visit` for every batch of the current frame in `group` whose layer is in `layerMask`, in
// ascending layer order, then instance creation order, then emitter order.
void forEachSpriteBatch(int32_t group, uint16_t layerMask, const std::function<void(const SpriteBatch&)>& visit);

}  // namespace sprite_particles
