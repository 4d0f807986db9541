#pragma once

// The "effect_fade" effect: the picture already in the target fades to or from a pattern image,
// drawn by "sys/compositor_fade" (texture slot 0 the copy of the target, slot 1 the pattern). The
// block's progress is the fade's value, eff_start .. eff_end; a fade of type "fadeout" runs it
// backwards, and the scene drops a completed fade-out by that value.

#include <string>

#include "game/scene/chara/adv_screen_effect.h"
#include "game/scene/adv_holder.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

class AdvEffectFade : public AdvScreenEffect {
 public:
  static constexpr int32_t kCompositionId = 54;

  // The command is kept, not owned; its pattern is always looked up.
  AdvEffectFade(AdvPlayer* player, EffectFadeCommand* command);

  // effect = elapsed milliseconds over the command's time, at most 1 (a time of 0 or less is 1 at
  // once), reversed for "fadeout"; value = eff_start + (eff_end - eff_start) x effect. Marks the block.
  void update(float frameSeconds);
  // Nothing without a pattern image.
  void draw(zvkCommandBufferData* commandBuffer);

  EffectFadeCommand* command() const { return command_; }
  const std::string& fadeType() const { return fadeType_; }
  // The fade's value (the block's progress).
  float value() const { return uniforms_.progress; }
  float effStart() const { return effStart_; }
  float effEnd() const { return effEnd_; }

 private:
  EffectFadeCommand* command_;
  std::string fadeType_;
  float effStart_;
  float effEnd_;
};

AdvHolder<AdvEffectFade> makeAdvEffectFade(AdvPlayer* player, EffectFadeCommand* command);

}  // namespace brisk::game
