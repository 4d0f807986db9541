#pragma once

#include "player/adv_counted.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

// What a drawer leaves bound after recording; the next drawer of a chain compares with it.
struct AdvPassState;

// The drawer of a scene object: what the scene objects call of it. Counted; the object owns one
// reference.
class AdvSprite : public AdvCounted {
 public:
  // Brings the drawer's graphics objects up to date; once a frame, before record.
  virtual void prepare(zvkCommandBufferData* commandBuffer) = 0;
  // Records the drawer after the one that left previous (null: first of its chain) and returns the
  // state it leaves, valid while the drawer lives.
  virtual const AdvPassState* record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous) = 0;
  virtual void setTarget(zvkTextureData* target) = 0;
  virtual void setMaskTexture(zvkTextureData* mask) = 0;
  virtual void setLevel(float level) = 0;
};

}  // namespace brisk::game
