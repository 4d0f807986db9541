/*
 * Animates two overlays by writing colours into a held sprite drawer during update and submitting
 * that drawer during draw. The flash passes its state to draw through the drawer's multiplied
 * alpha alone; the wave flash also needs a source set beforehand, which it copies into its own
 * texture. Update therefore has to run before the draw that shows its result.
 */
#include "game/scene/chara/adv_effect_flash.h"

#include <algorithm>
#include <cmath>

#include "game/scene/chara/adv_screen_effect.h"
#include "game/scene/draw/adv_render_texture.h"

namespace brisk::game {

// ---- flash

AdvEffectFlash::AdvEffectFlash(EffectFlashCommand* command, AdvSprite* drawer) : command_(command), drawer_(drawer) {}

bool AdvEffectFlash::isFinished() const {
  if (!command_ || command_->repeat <= 0) return false;
  // The sum is taken in 64 bits so that two large values cannot overflow. Duration 100, interval
  // 200 and repeat 3 finish at 900 ms.
  const int64_t period = int64_t{command_->duration} + command_->interval;
  return period > 0 && static_cast<double>(elapsed_) * 1000.0 >= static_cast<double>(command_->repeat) * period;
}

void AdvEffectFlash::setAlpha(float alpha) {
  if (!drawer_) return;
  const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
  drawer_->setMulColor(color);
}

void AdvEffectFlash::update(float frameSeconds) {
  if (!command_) return;
  const int64_t duration = command_->duration;
  const int64_t period = duration + command_->interval;
  // Without a period there is no phase to be in: a flash would turn on and off every frame.
  if (period <= 0 || isFinished()) {
    pulse_ = 0.0f;
    setAlpha(0.0f);
    return;
  }
  const int64_t milliseconds = static_cast<int64_t>(elapsed_ * 1000.0f);
  if (milliseconds % period < duration) {
    // The initial pulse_ of -1 is not 0, so the first update starts no pulse: it only brings the
    // value up to 0, and the next update in an on phase starts one.
    if (pulse_ == 0.0f) pulse_ = kPulseSeconds;
    // At 1/60 s a frame and intensity 1, the alpha of one pulse runs 0.05, 0.0375, 0.025, 0.0125.
    setAlpha(command_->intensity * pulse_ * 14.999999f * 0.05f);
    pulse_ = std::max(pulse_ - frameSeconds, 0.0f);
  } else {
    setAlpha(0.0f);
    pulse_ = 0.0f;
  }
  // Time moves on after the phase is used, so the first update sees 0; the early return above
  // stops the clock once the flash has finished.
  elapsed_ += frameSeconds;
}

void AdvEffectFlash::draw(zvkCommandBufferData* commandBuffer) {
  if (!drawer_ || drawer_->uniforms().mulColor[3] <= 0.0f) return;
  drawer_->setBlendMode(kAdvBlendAdd);
  drawer_->draw(commandBuffer);
}

// ---- wave flash

AdvEffectWaveFlash::AdvEffectWaveFlash(AdvPlayer* player, EffectWaveFlashCommand* command, AdvSprite* drawer)
    : player_(player), command_(command), drawer_(drawer) {
  waveTexture_ = makeScreenSizedTexture(player_, "AdvEffectWaveFlash");
  if (drawer_) {
    drawer_->setSize(2.0f, 2.0f);
    drawer_->setOrigin(1.0f, 1.0f);
    if (waveTexture_) drawer_->setTexture(waveTexture_.get());
  }
  // 1 / 0.001 over the cycle in milliseconds, as single precision makes it.
  if (command_ && command_->cycle > 0) frequency_ = 999.99994f / static_cast<float>(command_->cycle);
}

AdvEffectWaveFlash::~AdvEffectWaveFlash() {
  waveTexture_.reset();
  drawer_.reset();
}

void AdvEffectWaveFlash::update(float frameSeconds) {
  if (!command_) return;
  const float cycle = static_cast<float>(command_->cycle) * 0.001f;
  float wave = 0.0f;
  if (command_->cycle > 0) {
    phase_ += frameSeconds;
    // A phase exactly equal to the cycle is kept, which is harmless because the wave is 0 there
    // too.
    if (phase_ > cycle) phase_ = std::fmod(phase_, cycle);
    // With a cycle of 2000 ms the frequency is about 0.5, so a phase of 0.5 s gives 0.5 and a
    // phase of 1 s gives the peak, 1.
    wave = 1.0f - std::fabs(frequency_ * phase_ * 2.0f - 1.0f);
  }
  if (!drawer_) return;
  // Only alpha carries the brightness swing: a volume of 128 takes it from 0.5 at wave 0 to 1.5 at
  // wave 1.
  const float mul[4] = {0.0f, 0.0f, 0.0f,
                        (2.0f * wave - 1.0f) * static_cast<float>(command_->volume) / 256.0f + 1.0f};
  const AdvVec4& on = command_->col1;
  const AdvVec4& off = command_->col1_2;
  const auto mix = [wave](float from, float to) { return ((1.0f - wave) * from + wave * to) * 0.003921569f; };
  const float add[4] = {mix(off.x, on.x), mix(off.y, on.y), mix(off.z, on.z), mix(off.w, on.w)};
  drawer_->setMulColor(mul);
  drawer_->setAddColor(add);
}

void AdvEffectWaveFlash::draw(zvkCommandBufferData* commandBuffer) {
  if (!source_ || !drawer_) return;
  if (waveTexture_) {
    renderToTexture(player_, commandBuffer, "wave_flash_copy", waveTexture_.get(), source_, nullptr, kAdvBlendOpaque,
                    true, 0, kAdvNoClip);
  }
  // The mode is set on the drawer and not put back afterwards.
  if (command_ && command_->operation == 0) drawer_->setBlendMode(kAdvBlendAdd);
  drawer_->draw(commandBuffer);
}

AdvHolder<AdvEffectFlash> makeAdvEffectFlash(EffectFlashCommand* command, AdvSprite* drawer) {
  return makeAdvHolder<AdvEffectFlash>(command, drawer);
}

AdvHolder<AdvEffectWaveFlash> makeAdvEffectWaveFlash(AdvPlayer* player, EffectWaveFlashCommand* command,
                                                     AdvSprite* drawer) {
  return makeAdvHolder<AdvEffectWaveFlash>(player, command, drawer);
}

}  // namespace brisk::game
