// The effect keys of a timeline scene: each frame's current key of every effect track makes, keeps,
// replaces or drops the scene's effect of that track.

#include "game/dataspec/adv_scene_specs.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/chara/adv_effect_fade.h"
#include "game/scene/chara/adv_effect_flash.h"
#include "game/scene/chara/adv_effect_tear.h"
#include "game/scene/draw/adv_lane_resolver.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/scene/timeline/adv_staff_roll.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"

namespace brisk::game {

namespace {

constexpr float kColourScale = 0.003921569f;  // 1 / 255
constexpr int32_t kOpacityFadeOut = 1;        // "fadeout" of the particle's lifetime opacity

// The breath of a character from its mouth: slow puffs that rise and fade (the character sets the
// quantity and the pace as it speaks).
AdvParticleParam breathParam(const AdvSpriteParams& layout) {
  // The emitter starts at the mouth, measured from the sprite's centre with y flipped: centre
  // (100, 200) and mouth (110, 150) give (10, 50, 0). The quantity of 0 means the emitter is
  // attached idle.
  AdvParticleParam param;
  param.id = AdvChara::kBreathEmitter;
  param.img_particle = "breath";
  param.scale = 1.0f;
  param.scale_randomness = 0.5f;
  param.opacity = 0.5f;
  param.opacity_func_lifetime = kOpacityFadeOut;
  param.fog = {255.0f, 255.0f, 255.0f, 255.0f};
  param.gen_pos = {layout.mouth_x - layout.center_x, layout.center_y - layout.mouth_y, 0.0f};
  param.vel_speed = 50.0f;
  param.vel_randomness = 50.0f;
  param.quantity = 0;
  param.duration = 2000;
  param.lifetime = 3000;
  // The force follows the layout's direction at a strength of 100, with a constant -10 on y: a
  // direction of (1, 0, 0) gives (100, -10, 0).
  param.force_vector = {layout.dir.x * 100.0f, layout.dir.y * 100.0f - 10.0f, layout.dir.z * 100.0f};
  param.force_swing = 15.0f;
  param.force_accel = {0.0f, 40.0f, 0.0f};
  return param;
}

}  // namespace

// Every effect drawer shares the first frame-colour buffer and draws into the first texture. With
// coverScreen it also gets the mask texture and a centred screen-sized quad: a 1280 x 720 screen
// has its origin at (640, 360). Without it, no size, mask or matrix is set here.
AdvRef<AdvSprite> AdvTimelineScene::makeEffectDrawer(const char* name, AdvSpriteShader shader, bool coverScreen) {
  AdvRef<AdvSprite> drawer(new AdvSprite(player_, name));
  drawer->setTarget(firstTexture());
  drawer->setShaders(advSpriteVertexShader(player_), advSpritePixelShader(player_, shader));
  drawer->setExtraUniformBuffer(frameColors_[0].buffer.get());
  if (coverScreen && player_) {
    const float width = static_cast<float>(player_->getScreenWidth());
    const float height = static_cast<float>(player_->getScreenHeight());
    drawer->setMaskTexture(secondTexture());
    drawer->setSize(width, height);
    drawer->setOrigin(width / 2.0f, height / 2.0f);
    const AdvMat4 identity;
    drawer->setMatrix(&identity.m[0][0]);
  }
  return drawer;
}

// The key is stored even when null, so breathKey() reports that the track is empty; emitters
// already attached are not removed here. Repeated calls are cheap in effect, because a character
// that has the emitter is skipped, and one that joins later gets its own on a later call.
void AdvTimelineScene::setBreathKey(EffectBreathCommand* key) {
  breathKey_ = key;
  if (!key || !player_) return;
  for (const auto& [name, chara] : charas_) {
    CharaCommand* definition = chara ? chara->command() : nullptr;
    if (!definition || definition->img_mouth.empty() || chara->hasEmitter(AdvChara::kBreathEmitter)) continue;
    const auto body = chara->parts().find(kAdvCharaBody);
    // A character whose body has no image player yet is passed over and tried again on the next
    // call with a key.
    if (body == chara->parts().end() || !body->second.imagePlayer) continue;
    const std::shared_ptr<AdvSpriteParams> layout =
        player_->findImageDescription(player_->buildCharaPath(definition, definition->img_base, nullptr));
    // The mouth position comes from the image description, so a character without one gets no
    // breath.
    if (!layout) continue;
    AdvImageSource* image = player_->findImageSource(player_->buildParticlePath(key, key->image), false);
    chara->attachEmitter(image, breathParam(*layout), AdvChara::kBreathEmitter);
  }
}

void AdvTimelineScene::setFadeKey(EffectFadeCommand* key) {
  // Unlike the flash, tear and blur tracks, an empty fade track drops nothing: the fade stays on
  // screen until another key replaces it or it is dropped elsewhere.
  if (!key) return;
  // A finished fade-out gives way a frame before the next fade starts.
  if (fade_ && fade_->fadeType() == "fadeout" && fade_->value() <= 0.0f) {
    fade_.reset();
    return;
  }
  if (fade_ && fade_->command() == key) return;
  // The old fade is released before the new one is made; a plain assignment would have both alive
  // for a moment.
  fade_.reset();
  fade_ = makeAdvEffectFade(player_, key);
}

void AdvTimelineScene::setFlashKey(EffectFlashCommand* key) {
  if (!key) {
    flash_.reset();
    return;
  }
  // Keys are compared by address, so the same key on each frame lets the flash run on, while
  // another key with equal values starts a new one.
  if (flash_ && flash_->command() == key) return;
  // The local reference keeps the drawer alive until the effect has been made from the raw
  // pointer.
  AdvRef<AdvSprite> drawer = makeEffectDrawer("effect_flash", kAdvSpriteShaderFlash, true);
  flash_ = makeAdvEffectFlash(key, drawer.get());
}

void AdvTimelineScene::setTearKey(EffectTearCommand* key) {
  if (!key) {
    tear_.reset();
    return;
  }
  // Another key of the same type lets the running tear go on.
  if (tear_ && tear_->command() && tear_->command()->type == key->type) return;
  tear_.reset();
  tear_ = makeAdvEffectTear(player_, key);
}

void AdvTimelineScene::setWaveFlashKey(EffectWaveFlashCommand* key) {
  if (!key) {
    waveFlash_.reset();
    return;
  }
  // A stop key is handled before the same-key test and makes no effect of its own. It also drops
  // the resolver's fades, and does both again on every frame it is current.
  if (key->stop) {
    if (resolver_) resolver_->dropFades();
    waveFlash_.reset();
    return;
  }
  if (waveFlash_ && waveFlash_->command() == key) return;
  AdvRef<AdvSprite> drawer = makeEffectDrawer("effect_wave_flash", kAdvSpriteShaderWaveFlash, false);
  waveFlash_ = makeAdvEffectWaveFlash(player_, key, drawer.get());
}

void AdvTimelineScene::setBackgroundGaussianKey(EffectGaussianCommand* key) {
  if (!key) {
    backgroundGaussian_.reset();
    return;
  }
  // The blur tracks for background and characters work alike but hold separate effects, so one can
  // change or end without touching the other.
  if (backgroundGaussian_ && backgroundGaussian_->command() == key) return;
  backgroundGaussian_ = makeAdvEffectGaussian(key);
}

void AdvTimelineScene::setCharaGaussianKey(EffectGaussianCommand* key) {
  if (!key) {
    charaGaussian_.reset();
    return;
  }
  if (charaGaussian_ && charaGaussian_->command() == key) return;
  charaGaussian_ = makeAdvEffectGaussian(key);
}

void AdvTimelineScene::setFogKey(FogCommand* key) {
  if (!key) {
    // Resetting the whole block turns fog off and clears the old colour, densities and depths
    // together.
    fog_ = Fog{};
    return;
  }
  // No effect object is kept, so the values are copied anew on every call. Colours go from 0..255
  // to 0..1: 128 becomes about 0.502.
  fog_.on = true;
  fog_.color = {key->color.x * kColourScale, key->color.y * kColourScale, key->color.z * kColourScale,
                key->color.w * kColourScale};
  fog_.densityNear = key->density_near;
  fog_.densityFar = key->density_far;
  fog_.depthNear = key->depth_near;
  fog_.depthFar = key->depth_far;
}

// The scene's staff roll object stays in place; a key starts it and an empty track clears it.
// There is no same-key test here, so start receives the key on every call while it is current.
void AdvTimelineScene::setStaffRollKey(StaffrollCommand* key) {
  if (!staffRoll_) return;
  if (key) {
    staffRoll_->start(key);
  } else {
    staffRoll_->clear();
  }
}

}  // namespace brisk::game
