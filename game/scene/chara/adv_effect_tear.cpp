/*
 * Feeds progress over the command's duration to a shader chosen by its type, with the current
 * target bound as the second texture.
 */
#include "game/scene/chara/adv_effect_tear.h"

namespace brisk::game {

// Type 1 gives 43 and type 10 gives 52; 0 means no shader is looked up.
int32_t AdvEffectTear::compositionId(int32_t type) { return type >= 1 && type <= 10 ? 42 + type : 0; }

AdvEffectTear::AdvEffectTear(AdvPlayer* player, EffectTearCommand* command)
    : AdvScreenEffect(player, "effect_tear", "AdvEffectTear", 0.0f, command ? command->power : 1.0f),
      command_(command),
      bgOnly_(command && command->bg_only) {
  const int32_t type = command_ ? command_->type : 0;
  const int32_t id = compositionId(type);
  fragmentShader_ = id != 0 && player_ ? player_->findFragmentShader(id) : nullptr;
  if (type == 5 && command_) pattern_ = findPatternTexture(player_, command_, command_->pattern);
}

void AdvEffectTear::update(float /*frameSeconds*/) {
  const float progress = advance(command_ ? command_->duration : 0);
  setBlock(progress, progress);
}

void AdvEffectTear::draw(zvkCommandBufferData* commandBuffer) {
  const int32_t type = command_ ? command_->type : 0;
  // Types 2 and 4 are drawn even at progress 0; the others leave the target untouched until they
  // have started.
  if (uniforms_.progress <= 0.0f && type != 2 && type != 4) return;
  if (slot1_ != target_) {
    slot1_ = target_;
    // Marked only when the target changes, and before drawPasses, so that the passes see the new
    // texture.
    dirty_ |= kDirtyRebuild;
  }
  if (!scratch_ || !target_) return;
  drawPasses(commandBuffer, "tear_copy");
}

AdvHolder<AdvEffectTear> makeAdvEffectTear(AdvPlayer* player, EffectTearCommand* command) {
  return makeAdvHolder<AdvEffectTear>(player, command);
}

}  // namespace brisk::game
