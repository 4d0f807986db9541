/*
 * Collects the chosen picture in the player's work texture A, then blurs it into the real target
 * through a sequence that depends on the algorithm. Each path clears A, draws into it and only
 * then runs the passes, which use A and B as scratch and may overwrite both. Objects keep the
 * target and level they were last given, so every draw here sets both first.
 */
#include "game/scene/chara/adv_effect_gaussian.h"

#include "game/player/adv_player.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/objects/adv_object.h"

namespace brisk::game {

void AdvEffectGaussian::runPasses(zvkCommandBufferData* commandBuffer, AdvPlayer* player, zvkTextureData* workA,
                                  zvkTextureData* workB, zvkTextureData* target) {
  if (!command_) return;
  // Bloom puts the bright part of A into B, blurs that back into A and adds the result to the
  // target. The sharp picture must already be in the target, since these passes supply only the
  // glow.
  if (command_->algorithm == kBloom) {
    renderLumThreshold(player, commandBuffer, workB, workA, command_->bloom_threshold);
    renderGaussian(player, commandBuffer, workA, workB, 1.0f, kAdvBlendOpaque);
    renderGaussian(player, commandBuffer, target, workA, command_->bloom_luminance, kAdvBlendAdd);
    return;
  }
  if (command_->algorithm != kSoftFocus) return;
  renderGaussian(player, commandBuffer, workB, workA, 1.0f, kAdvBlendOpaque);
  renderGaussian(player, commandBuffer, target, workB, command_->image_luminance, kAdvBlendNormal);
  if (command_->bloom_luminance <= 0.0f) return;
  // A still holds the sharp picture here because the soft focus blurred into B; the next blur
  // overwrites A, so the threshold has to read it first.
  renderLumThreshold(player, commandBuffer, workB, workA, command_->bloom_threshold);
  renderGaussian(player, commandBuffer, workA, workB, 1.0f, kAdvBlendOpaque);
  renderGaussian(player, commandBuffer, target, workA, command_->bloom_luminance, kAdvBlendAdd);
}

void AdvEffectGaussian::drawBackground(zvkCommandBufferData* commandBuffer, AdvPlayer* player, AdvObject* background,
                                       zvkTextureData* target, zvkTextureData* mask) {
  if (!command_ || !player || !background) return;
  zvkTextureData* workA = player->getWorkTexture(0);
  // The work texture belongs to the player and is shared, so old contents would otherwise be
  // blurred in with the new picture.
  clearTextureToZero(player, commandBuffer, workA);
  background->setTarget(workA, player->getWhiteTexture());
  background->setLevel(1.0f);
  background->draw(commandBuffer);
  background->setTarget(target, mask);
  background->setLevel(command_->image_luminance);
  background->draw(commandBuffer);
  runPasses(commandBuffer, player, workA, player->getWorkTexture(1), target);
}

// Relies on drawList having checked command_ for null.
void AdvEffectGaussian::drawSelected(zvkCommandBufferData* commandBuffer, AdvPlayer* player, AdvObject& object,
                                     zvkTextureData* workA, zvkTextureData* target) {
  object.setTarget(workA, player->getWhiteTexture());
  object.setLevel(1.0f);
  object.draw(commandBuffer);
  // A soft focus stops here because its passes blend the blurred picture into the target at the
  // image luminance themselves.
  if (command_->algorithm == kSoftFocus) return;
  object.setTarget(target, player->getWhiteTexture());
  object.setLevel(command_->image_luminance);
  object.draw(commandBuffer);
}

void AdvEffectGaussian::drawPlain(zvkCommandBufferData* commandBuffer, AdvObject& object, zvkTextureData* target,
                                  zvkTextureData* mask) {
  object.setTarget(target, mask);
  object.setLevel(1.0f);
  object.draw(commandBuffer);
}

void AdvEffectGaussian::drawList(zvkCommandBufferData* commandBuffer, AdvPlayer* player, const AdvDrawList& list,
                                 zvkTextureData* target, zvkTextureData* mask) {
  if (!command_ || !player) return;
  zvkTextureData* workA = player->getWorkTexture(0);
  zvkTextureData* workB = player->getWorkTexture(1);
  const float depth = command_->depth_value;
  // For depths 10, 5 and 2 with a depth value of 5, kLess sends 10 through the passes and draws 5
  // and 2 plainly; any other operation does the reverse. An object exactly at the value counts as
  // near in both cases.
  if (command_->depth_op == kLess) {
    clearTextureToZero(player, commandBuffer, workA);
    for (auto it = list.rbegin(); it != list.rend() && it->first > depth; ++it) {
      if (it->second) drawSelected(commandBuffer, player, *it->second, workA, target);
    }
    // The far objects' blur must reach the target before the near objects are drawn, or it would
    // cover them.
    runPasses(commandBuffer, player, workA, workB, target);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (it->first <= depth && it->second) drawPlain(commandBuffer, *it->second, target, mask);
    }
    return;
  }
  // Walking from the largest key lets this loop stop at the first object that is not beyond the
  // depth.
  for (auto it = list.rbegin(); it != list.rend() && it->first > depth; ++it) {
    if (it->second) drawPlain(commandBuffer, *it->second, target, mask);
  }
  clearTextureToZero(player, commandBuffer, workA);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->first <= depth && it->second) drawSelected(commandBuffer, player, *it->second, workA, target);
  }
  runPasses(commandBuffer, player, workA, workB, target);
}

AdvHolder<AdvEffectGaussian> makeAdvEffectGaussian(EffectGaussianCommand* command) {
  return makeAdvHolder<AdvEffectGaussian>(command);
}

}  // namespace brisk::game
