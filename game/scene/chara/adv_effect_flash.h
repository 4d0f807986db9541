#pragma once

// The flash effects of a timeline scene, each over a sprite drawer the scene makes for it:
// "effect_flash" adds white pulses in on and off phases; "effect_wave_flash" lays a colour that swings
// in a triangle wave over a copy of the scene.

#include "game/player/adv_counted.h"
#include "game/player/adv_player.h"
#include "game/scene/adv_holder.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

class AdvEffectFlash : public AdvCounted {
 public:
  // One pulse: it starts at intensity x 0.05 and fades to nothing over this time.
  static constexpr float kPulseSeconds = 1.0f / 15.0f;

  // The command is kept, not owned; the drawer is held (one reference).
  AdvEffectFlash(EffectFlashCommand* command, AdvSprite* drawer);

  // Within each period of duration + interval milliseconds, pulses follow one another through the
  // first `duration`; the rest is dark. A repeat count above 0 ends the flash, dark, after that many
  // whole periods. A period of 0 or less shows no flash (never one pulse a frame).
  void update(float frameSeconds);
  // Adds the drawer over its target while its multiplied alpha is above 0.
  void draw(zvkCommandBufferData* commandBuffer);

  EffectFlashCommand* command() const { return command_; }
  AdvSprite* drawer() const { return drawer_.get(); }
  float elapsed() const { return elapsed_; }
  float pulse() const { return pulse_; }
  bool isFinished() const;

 private:
  void setAlpha(float alpha);

  EffectFlashCommand* command_;
  float elapsed_ = 0.0f;
  float pulse_ = -1.0f;
  AdvRef<AdvSprite> drawer_;
};

class AdvEffectWaveFlash : public AdvCounted {
 public:
  // The drawer is held (one reference) and set over the whole clip space, drawing the wave texture
  // (the screen's size), which each draw fills with a copy of the source.
  AdvEffectWaveFlash(AdvPlayer* player, EffectWaveFlashCommand* command, AdvSprite* drawer);
  ~AdvEffectWaveFlash() override;

  void setSource(zvkTextureData* source) {
    if (source != source_) source_ = source;
  }
  // The wave: 0 at the start of each cycle, 1 in its middle. The colour goes from "col1_2" to "col1"
  // and back, the scene's brightness swings by volume / 256 about 1. A cycle of 0 or less keeps the
  // start of a cycle.
  void update(float frameSeconds);
  // Nothing without a source. Operation 0 adds the drawer over its target; any other keeps the
  // drawer's blend mode.
  void draw(zvkCommandBufferData* commandBuffer);

  EffectWaveFlashCommand* command() const { return command_; }
  AdvSprite* drawer() const { return drawer_.get(); }
  zvkTextureData* waveTexture() const { return waveTexture_.get(); }
  zvkTextureData* source() const { return source_; }
  float phase() const { return phase_; }
  float frequency() const { return frequency_; }

 private:
  AdvPlayer* player_;
  EffectWaveFlashCommand* command_;
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  AdvRef<AdvSprite> drawer_;
  AdvTexture waveTexture_;
  zvkTextureData* source_ = nullptr;
};

AdvHolder<AdvEffectFlash> makeAdvEffectFlash(EffectFlashCommand* command, AdvSprite* drawer);
AdvHolder<AdvEffectWaveFlash> makeAdvEffectWaveFlash(AdvPlayer* player, EffectWaveFlashCommand* command,
                                                     AdvSprite* drawer);

}  // namespace brisk::game
