#pragma once

// The "effect_tear" effect: a watery distortion of the picture already in the target, drawn by one of
// the ten tear shaders ("sys/compositor_tears1" .. "tears10"; type 5 also reads a pattern image).

#include "game/scene/chara/adv_screen_effect.h"
#include "game/scene/adv_holder.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

class AdvEffectTear : public AdvScreenEffect {
 public:
  // The composition id of a tear type (43 .. 52 for types 1 .. 10), 0 for a type without a shader.
  static int32_t compositionId(int32_t type);

  // The command is kept, not owned. Type 5 takes the pattern image's first texture.
  AdvEffectTear(AdvPlayer* player, EffectTearCommand* command);

  // Progress = elapsed milliseconds over the command's duration, at most 1 (a duration of 0 or less
  // is 1 at once); marks the block.
  void update(float frameSeconds);
  // Nothing while the progress is 0 or below, unless the type is 2 or 4 (they run from the start).
  // Texture slot 1 is the target itself, which reads as nothing while it is being drawn into.
  void draw(zvkCommandBufferData* commandBuffer);

  EffectTearCommand* command() const { return command_; }
  bool bgOnly() const { return bgOnly_; }

 private:
  EffectTearCommand* command_;
  bool bgOnly_;
};

AdvHolder<AdvEffectTear> makeAdvEffectTear(AdvPlayer* player, EffectTearCommand* command);

}  // namespace brisk::game
