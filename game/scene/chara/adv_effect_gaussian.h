#pragma once

// The "effect_gaussian" effect of a timeline scene: a bloom or a soft focus over the background, or
// over the objects of the draw list beyond or before a depth. The objects draw themselves into the
// player's work texture A, the passes blur it (through B) into the real target.

#include <map>

#include "game/player/adv_counted.h"
#include "game/scene/adv_holder.h"
#include "game/script/scene_commands.h"

struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvObject;
class AdvPlayer;

// The scene's draw list: its objects by depth key (larger is farther), drawn from the farthest; of
// equal keys the one filed later is drawn first.
using AdvDrawList = std::multimap<float, AdvRef<AdvObject>>;

class AdvEffectGaussian : public AdvCounted {
 public:
  enum Algorithm : int32_t { kBloom = 0, kSoftFocus = 1 };
  enum DepthOp : int32_t { kGreater = 0, kLess = 1 };

  // The command is kept, not owned.
  explicit AdvEffectGaussian(EffectGaussianCommand* command) : command_(command) {}

  bool appliesToBackground() const { return command_ && command_->apply_bg; }
  bool appliesToCharacters() const { return command_ && command_->apply_char; }

  // The background into A (white mask, level 1) and into the target at the image luminance, then the
  // passes from A into the target.
  void drawBackground(zvkCommandBufferData* commandBuffer, AdvPlayer* player, AdvObject* background,
                      zvkTextureData* target, zvkTextureData* mask);
  // The objects the depth selects go through A and the passes; the others are drawn plainly, the far
  // ones first.
  void drawList(zvkCommandBufferData* commandBuffer, AdvPlayer* player, const AdvDrawList& list,
                zvkTextureData* target, zvkTextureData* mask);
  // The blur passes of the algorithm from A (through B) into the target.
  void runPasses(zvkCommandBufferData* commandBuffer, AdvPlayer* player, zvkTextureData* workA, zvkTextureData* workB,
                 zvkTextureData* target);

  EffectGaussianCommand* command() const { return command_; }

 private:
  // One object into A at level 1 and, unless this is a soft focus, again into the target at the image
  // luminance.
  void drawSelected(zvkCommandBufferData* commandBuffer, AdvPlayer* player, AdvObject& object, zvkTextureData* workA,
                    zvkTextureData* target);
  void drawPlain(zvkCommandBufferData* commandBuffer, AdvObject& object, zvkTextureData* target,
                 zvkTextureData* mask);

  EffectGaussianCommand* command_;
};

AdvHolder<AdvEffectGaussian> makeAdvEffectGaussian(EffectGaussianCommand* command);

}  // namespace brisk::game
