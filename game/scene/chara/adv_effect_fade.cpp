#include "scene/chara/adv_effect_fade.h"

#include <algorithm>

namespace brisk::game {

AdvEffectFade::AdvEffectFade(AdvPlayer* player, EffectFadeCommand* command)
    : AdvScreenEffect(player, "effect_mask", "AdvEffectFade"), command_(command),
      fadeType_(command ? command->type : std::string()), effStart_(command ? command->eff_start : 0.0f),
      effEnd_(command ? command->eff_end : 1.0f) {
  fragmentShader_ = player_ ? player_->findFragmentShader(kCompositionId) : nullptr;
  if (command_) slot1_ = findPatternTexture(player_, command_, command_->pattern);
  uniforms_.effect = 0.0f;
  uniforms_.time = 0.0f;
  uniforms_.progress = 0.0f;
  uniforms_.cameraValue = 0.0f;
  uniforms_.weight = 1.0f;
  uniforms_.reserved = 1.0f;
  uniforms_.loopCount = 0;
  uniforms_.power = command_ ? command_->power : 0.0f;
}

void AdvEffectFade::update(float /*frameSeconds*/) {
  tick();
  const float elapsed = elapsedSeconds();
  const int32_t time = command_ ? command_->time : 0;
  float effect = time > 0 ? std::min(elapsed * 1000.0f / static_cast<float>(time), 1.0f) : 1.0f;
  if (fadeType_ == "fadeout") effect = 1.0f - effect;
  uniforms_.effect = effect;
  uniforms_.time = elapsed;
  uniforms_.progress = effStart_ + (effEnd_ - effStart_) * effect;
  dirty_ |= kDirtyUniforms;
}

void AdvEffectFade::draw(zvkCommandBufferData* commandBuffer) {
  if (!scratch_ || !slot1_) return;
  drawPasses(commandBuffer, "mask_copy");
}

AdvHolder<AdvEffectFade> makeAdvEffectFade(AdvPlayer* player, EffectFadeCommand* command) {
  return makeAdvHolder<AdvEffectFade>(player, command);
}

}  // namespace brisk::game
