#pragma once

// The shared objects a character makes: its drawers, the image players of its parts and its particle
// emitters. Each comes held once; nothing is handed out when it cannot be made.

#include <string>

#include "game/scene/adv_holder.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_particle.h"

namespace brisk::game {

inline AdvRef<AdvParticle> makeParticleEmitter(AdvPlayer* player, AdvImageSource* image, const AdvParticleParam& param) {
  return makeAdvHolder<AdvParticle>(player, image, param);
}

// A drawer labelled with the name ("AdvCharaAll", "AdvCharaParts").
inline AdvRef<AdvSprite> makeDrawState(AdvPlayer* player, const std::string& name) {
  return makeAdvHolder<AdvSprite>(player, name);
}

inline AdvRef<AdvImagePlayer> makeImageHolder(AdvImageSource* source) { return makeAdvHolder<AdvImagePlayer>(source); }

// The target shares the source's player, releasing the one it held.
inline void assignImageHolder(AdvRef<AdvImagePlayer>& target, const AdvRef<AdvImagePlayer>& source) { target = source; }

}  // namespace brisk::game
