#include "scene/chara/adv_effect_tear.h"

#include <algorithm>

namespace brisk::game {

int32_t AdvEffectTear::compositionId(int32_t type) { return type >= 1 && type <= 10 ? 42 + type : 0; }

AdvEffectTear::AdvEffectTear(AdvPlayer* player, EffectTearCommand* command)
    : AdvScreenEffect(player, "effect_tear", "AdvEffectTear"), command_(command),
      bgOnly_(command && command->bg_only) {
  const int32_t type = command_ ? command_->type : 0;
  const int32_t id = compositionId(type);
  fragmentShader_ = id != 0 && player_ ? player_->findFragmentShader(id) : nullptr;
  if (type == 5 && command_) pattern_ = findPatternTexture(player_, command_, command_->pattern);
  uniforms_.effect = 0.0f;
  uniforms_.time = 0.0f;
  uniforms_.progress = 0.0f;
  uniforms_.cameraValue = 0.0f;
  uniforms_.weight = 1.0f;
  uniforms_.reserved = 0.0f;
  uniforms_.loopCount = 0;
  uniforms_.power = command_ ? command_->power : 1.0f;
}

void AdvEffectTear::update(float /*frameSeconds*/) {
  tick();
  const float elapsed = elapsedSeconds();
  const int32_t duration = command_ ? command_->duration : 0;
  const float progress = duration > 0 ? std::min(elapsed * 1000.0f / static_cast<float>(duration), 1.0f) : 1.0f;
  uniforms_.effect = progress;
  uniforms_.time = elapsed;
  uniforms_.progress = progress;
  dirty_ |= kDirtyUniforms;
}

void AdvEffectTear::draw(zvkCommandBufferData* commandBuffer) {
  const int32_t type = command_ ? command_->type : 0;
  if (uniforms_.progress <= 0.0f && type != 2 && type != 4) return;
  if (slot1_ != target_) {
    slot1_ = target_;
    dirty_ |= kDirtyRebuild;
  }
  if (!scratch_ || !target_) return;
  drawPasses(commandBuffer, "tear_copy");
}

AdvHolder<AdvEffectTear> makeAdvEffectTear(AdvPlayer* player, EffectTearCommand* command) {
  return makeAdvHolder<AdvEffectTear>(player, command);
}

}  // namespace brisk::game
