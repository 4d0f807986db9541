// A character's per-frame animation: blinking (automatic, or scripted by "eye_blink_param"), the
// mouth following the voice that speaks for it, the frames of its parts, its breath and other
// emitters, and the scroll of its part drawers' masks.

#include <string_view>
#include <vector>

#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "game/scene/chara/adv_chara.h"
#include "game/scene/chara/adv_chara_lip_sync.h"
#include "game/scene/draw/adv_image_player.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/timeline/adv_particle.h"
#include "game/script/image_commands.h"

namespace brisk::game {

namespace {

// Levels of the mouth: below the first it rests, below the second it half opens, above it opens wide.
constexpr int32_t kMouthMoves = 16;
constexpr int32_t kMouthWide = 64;
// Below this level the character breathes at rest.
constexpr int32_t kBreathSpeaking = 8;
constexpr int32_t kBreathRestMs = 2000;
constexpr int32_t kBreathSpeakingMs = 200;
constexpr std::string_view kOpenMouth = "開";

// Scripted blinks by "eye_blink_param".
constexpr int32_t kBlinkAutomatic = 0;
constexpr int32_t kBlinkCloseForPause = 1;
constexpr int32_t kBlinkOnceThenPause = 2;
// A scripted blink runs from start to after-first, then either straight to idle or through
// before-last to idle. Idle hands control back to the automatic timer on the next update.
enum BlinkState : int32_t { kBlinkIdle = 0, kBlinkStart = 1, kBlinkAfterFirst = 2, kBlinkBeforeLast = 3 };

// Emitters never step by more than a second, nor backwards.
float emitterDelta(float deltaSeconds) { return deltaSeconds > 1.0f ? 1.0f : (deltaSeconds > 0.0f ? deltaSeconds : 0.0f); }

}  // namespace

void AdvChara::updateAnimation(float deltaSeconds) {
  AdvObject::update(deltaSeconds, false);
  updateBlink(deltaSeconds);
  int32_t level = 0;
  if (command_ && player_ && !command_->img_base.empty() && !command_->img_mouth.empty()) {
    // Without a body or mouth image name the level stays 0, so the mouth gets no new animation and
    // the breath keeps its resting pace.
    level = charaMouthLevel(*player_, command_->id, command_->img_base, advClock().ticks());
  }
  updateMouth(level);
  for (auto& [index, part] : parts_) {
    if (!part.imagePlayer) continue;
    part.imagePlayer->advance(deltaSeconds);
    // Mouth and blink were started above, before the players advance, so their first step falls in
    // this same update. Only a new frame marks the parts for redrawing.
    if (part.imagePlayer->hasNewFrame()) partsDirty_ = true;
  }
  const auto breath = emitters_.find(kBreathEmitter);
  if (breath != emitters_.end() && breath->second) {
    breath->second->param().quantity = 1;
    breath->second->param().duration = level < kBreathSpeaking ? kBreathRestMs : kBreathSpeakingMs;
  }
  for (auto& [name, emitter] : emitters_) {
    if (emitter) emitter->update(emitterDelta(deltaSeconds), true);
  }
  for (auto& [index, drawer] : partDrawers_) {
    if (!drawer) continue;
    const float* offset = drawer->uniforms().maskOffset;
    // The scroll adds up on the stored offset, so an eye starts from the shift setPart gave it. A
    // speed of 0.5 over 0.1 s takes 0.05 off.
    drawer->setMaskOffset(offset[0] - deltaSeconds * scrollSpeed.x, offset[1] - deltaSeconds * scrollSpeed.y);
  }
}

void AdvChara::updateBlink(float deltaSeconds) {
  const auto eyeFound = parts_.find(kAdvCharaEyeOutline);
  AdvImagePlayer* eye = eyeFound != parts_.end() ? eyeFound->second.imagePlayer.get() : nullptr;
  const auto play = [eye](int32_t times, bool pingPong) {
    if (eye) eye->setRepeat(times, pingPong);
  };
  // Scripted waits count only once the eyelids' animation has ended.
  const auto eyeAtRest = [eye]() { return !eye || eye->isFinished(); };

  if (blinkParam == kBlinkAutomatic) {
    // A negative timer means no automatic blinks, and it is never counted down.
    if (blinkTimer >= 0.0f) {
      blinkTimer -= deltaSeconds;
      if (blinkTimer < 0.0f) {
        const float r = player_ ? player_->randomInRange() : 0.0f;
        // A random value of zero or more blinks twice, a negative one once; without a player it is
        // always twice.
        play(r >= 0.0f ? 2 : 1, true);
        resetBlinkTimer();
      }
    }
    return;
  }
  switch (blinkState) {
    case kBlinkIdle:
      blinkParam = kBlinkAutomatic;
      resetBlinkTimer();
      break;
    case kBlinkStart:
      blinkState = kBlinkAfterFirst;
      blinkTimer = static_cast<float>(blinkPause) * 0.001f;
      // Only the once-then-pause kind plays there and back here. The others run one way and leave
      // the eyelids on the last frame until the reverse order below.
      play(1, blinkParam == kBlinkOnceThenPause);
      break;
    case kBlinkAfterFirst:
      // The pause starts counting after the eyelids stop. A negative pause never counts down, so
      // the state stays here until setCommand brings another record.
      if (!eyeAtRest() || blinkTimer < 0.0f) break;
      blinkTimer -= deltaSeconds;
      if (blinkTimer >= 0.0f) break;
      if (blinkParam == kBlinkOnceThenPause) {
        blinkState = kBlinkIdle;
        break;
      }
      if (eye) eye->setFrameOrder(eye->makeReverseOrder());
      if (blinkParam == kBlinkCloseForPause) {
        blinkState = kBlinkIdle;
      } else {
        // Any other parameter is itself a wait in milliseconds. With a pause of 300 and a
        // parameter of 500 the eyes close, wait 0.3 s, open, wait 0.5 s and blink once more.
        blinkTimer = static_cast<float>(blinkParam) * 0.001f;
        blinkState = kBlinkBeforeLast;
      }
      break;
    case kBlinkBeforeLast:
      if (!eyeAtRest() || blinkTimer < 0.0f) break;
      blinkTimer -= deltaSeconds;
      if (blinkTimer >= 0.0f) break;
      play(1, true);
      blinkState = kBlinkIdle;
      break;
    default:
      break;
  }
}

void AdvChara::updateMouth(int32_t level) {
  const auto found = parts_.find(kAdvCharaMouth);
  if (found == parts_.end() || !found->second.imagePlayer || level < kMouthMoves) return;
  AdvImagePlayer& mouth = *found->second.imagePlayer;
  // A running mouth movement is not interrupted; a changed level takes effect only when it has
  // ended.
  if (!mouth.isFinished()) return;
  if (level < kMouthWide) {
    const bool open = command_ && command_->img_mouth.find(kOpenMouth) != std::string::npos;
    // Both orders end on frame 0, the resting mouth. Names with the marker pass through frame 2,
    // the others go no further than frame 1.
    mouth.setFrameOrder(open ? std::vector<int32_t>{1, 2, 1, 0} : std::vector<int32_t>{0, 1, 1, 0});
  } else {
    mouth.setRepeat(1, true);
  }
}

void AdvChara::resetBlinkTimer() {
  if (command_ && command_->eyeblink == 1) {
    blinkTimer = -1.0f;
    return;
  }
  const float r = player_ ? player_->randomInRange() : 0.0f;
  // Before the old timer is subtracted, r = -1 gives 2.0, r = 0 gives 4.6 and r = 1 gives 7.2
  // seconds.
  blinkTimer = 4.6f + r * 0.5f * 5.2f - blinkTimer;
}

void AdvChara::setCommand(CharaCommand* command) {
  // Passing the same record again leaves a blink in progress alone.
  if (command == blinkCommand) return;
  blinkCommand = command;
  blinkParam = command ? command->eye_blink_param : 0;
  blinkPause = command ? command->eye_blink_pause : 0;
  // With parameter 0, or no command, updateBlink takes its automatic branch and never looks at
  // this state.
  blinkState = kBlinkStart;
}

void AdvChara::restartBody() {
  const auto body = parts_.find(kAdvCharaBody);
  if (body != parts_.end() && body->second.imagePlayer) body->second.imagePlayer->setRepeat(0, false);
}

}  // namespace brisk::game
