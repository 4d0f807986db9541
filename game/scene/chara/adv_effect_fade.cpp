/*
 * Turns the command's elapsed time into the value held in the uniform block, which the base
 * class's passes then draw with. The shader and the pattern are looked up once, at construction,
 * so a command without a pattern image draws nothing.
 */
#include "game/scene/chara/adv_effect_fade.h"

namespace brisk::game {

AdvEffectFade::AdvEffectFade(AdvPlayer* player, EffectFadeCommand* command)
    : AdvScreenEffect(player, "effect_mask", "AdvEffectFade", 1.0f, command ? command->power : 0.0f),
      command_(command),
      fadeType_(command ? command->type : std::string()), effStart_(command ? command->eff_start : 0.0f),
      effEnd_(command ? command->eff_end : 1.0f) {
  fragmentShader_ = player_ ? player_->findFragmentShader(kCompositionId) : nullptr;
  if (command_) slot1_ = findPatternTexture(player_, command_, command_->pattern);
}

void AdvEffectFade::update(float /*frameSeconds*/) {
  float effect = advance(command_ ? command_->time : 0);
  if (fadeType_ == "fadeout") effect = 1.0f - effect;
  // With eff_start 0.2 and eff_end 0.8, a "fadeout" a quarter through has effect 0.75 and value
  // 0.65.
  setBlock(effect, effStart_ + (effEnd_ - effStart_) * effect);
}

void AdvEffectFade::draw(zvkCommandBufferData* commandBuffer) {
  if (!scratch_ || !slot1_) return;
  drawPasses(commandBuffer, "mask_copy");
}

AdvHolder<AdvEffectFade> makeAdvEffectFade(AdvPlayer* player, EffectFadeCommand* command) {
  return makeAdvHolder<AdvEffectFade>(player, command);
}

}  // namespace brisk::game
