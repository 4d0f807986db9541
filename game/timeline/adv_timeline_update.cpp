// A lane's evaluation: every frame each track is read at the lane's tick and its keys handed to the
// "from" scene (layer 0) and the "to" scene (layer 1), the compositor given the frame's blend.

#include <algorithm>
#include <cmath>
#include <set>
#include <span>
#include <string_view>

#include "game/dataspec/adv_game_config.h"
#include "game/player/adv_player.h"
#include "game/scene/draw/adv_geometry.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/timeline/adv_timeline_scene.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_shooting.h"
#include "game/shooting/adv_shooting_hud.h"
#include "game/timeline/adv_timeline.h"

namespace brisk::game {

namespace {

// A chara's "transition": 0 fade, 1 move, 2 step.
int32_t transitionOf(const ScenarioCommand* command) {
  // A null command or one of another type counts as 0, so it is treated as a fade.
  const auto* chara = dynamic_cast<const CharaCommand*>(command);
  return chara ? chara->transition : 0;
}

// Works on each component and does not clamp f: from 0 to 10, an f of 1.5 gives 15.
AdvVec3 lerp(const AdvVec3& a, const AdvVec3& b, float f) {
  return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

float lerp(float a, float b, float f) { return a + (b - a) * f; }

// The camera's easing of the factor b.
float cameraWeight(int32_t interp, float b) {
  // Curves 1 to 4 start slowly and 5 to 7 end slowly. At b = 0.5 they give 0.5, 0.25, 0.0625,
  // about 0.004, then 0.75, 0.9375 and about 0.996. An unknown number gives 0, which leaves the
  // camera on the previous pose.
  switch (interp) {
    // applyCamera handles interp 0 as a cut and returns before it asks for a weight, so this value
    // does not reach its blend.
    case 0: return 1.0f;
    case 1: return b;
    case 2: return b * b;
    case 3: return (b * b) * (b * b);
    case 4: return std::pow(b, 8.0f);
    case 5: return 1.0f - (1.0f - b) * (1.0f - b);
    case 6: return 1.0f - std::pow(1.0f - b, 4.0f);
    case 7: return 1.0f - std::pow(1.0f - b, 8.0f);
    default: return 0.0f;
  }
}

// The spline point of a window: the points that exist, the inner previous one standing in for a
// missing one as the scene's curve does.
AdvVec3 splineOf(const AdvVec3* pp, const AdvVec3* p, const AdvVec3* n, const AdvVec3* nn, float tension, float t) {
  // bezierSegment takes the next point by reference, so a null one has to be caught here. The
  // curve then rests on the previous point, or on the origin when that is missing too. The two
  // outer points may stay null and are passed on as they are.
  if (!n) return p ? *p : AdvVec3{};
  return bezierSegment(pp, p, *n, nn, tension, t);
}

// Scripts may give any number: what is no number (or overflowed on the way) reaches the scenes as
// the fallback.
float orElse(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Each component is replaced separately, so {NaN, 2, 3} becomes {0, 2, 3} and the usable axes
// survive.
AdvVec3 orZero(const AdvVec3& v) { return {orElse(v.x, 0.0f), orElse(v.y, 0.0f), orElse(v.z, 0.0f)}; }

// The animation commands of a track's set, as a scene takes them.
std::set<const AnimationCommand*> animationsOf(const AdvCommandSet& set) {
  // Null entries and commands of other types are dropped, so the result can be empty even when the
  // track's set is not.
  std::set<const AnimationCommand*> animations;
  for (ScenarioCommand* command : set) {
    if (const auto* animation = dynamic_cast<const AnimationCommand*>(command)) animations.insert(animation);
  }
  return animations;
}

}  // namespace

// A null or foreign command yields the defaults of AdvCameraPose: origin, zoom 720, exposure 0.
// The y here is still the script's own. Unlike charaStateOf, this function does not negate it, and
// applyCamera does so once the pose is worked out.
AdvCameraPose cameraPoseOf(const ScenarioCommand* command) {
  AdvCameraPose pose;
  if (const auto* camera = dynamic_cast<const CameraCommand*>(command)) {
    pose.position = camera->pos;
    pose.rotation = camera->rot;
    pose.zoom = camera->zoom;
    pose.exposure = camera->exposure;
  }
  return pose;
}

AdvCharaState charaStateOf(const ScenarioCommand* command) {
  AdvCharaState state;
  if (const auto* chara = dynamic_cast<const CharaCommand*>(command)) {
    // The sign of y is flipped at the source, so blends and splines built from these states are
    // already in the drawer's direction and must not flip it again.
    state.position = {chara->pos.x, -chara->pos.y, chara->pos.z};
    state.rotation = chara->rot;
    state.scale = chara->scale;
    state.opacity = chara->opacity;
    state.zsort = chara->zsort;
    // The factor is 1/255: a channel of 51 becomes 0.2 and 255 becomes 1. Values outside 0 to 255
    // are not clamped.
    state.fog = {chara->fog.x * 0.003921569f, chara->fog.y * 0.003921569f, chara->fog.z * 0.003921569f,
                 chara->fog.w * 0.003921569f};
    state.mask = chara->mask;
  }
  return state;
}

// A missing command takes part as a default state, at the origin with scale and opacity 1.
// Rotation is blended as plain numbers without taking the shorter way round: from 350 to 10 at f =
// 0.5 gives 180, not 0.
AdvCharaState blendCharaState(const ScenarioCommand* a, const ScenarioCommand* b, float f) {
  const AdvCharaState from = charaStateOf(a);
  const AdvCharaState to = charaStateOf(b);
  AdvCharaState state;
  state.position = lerp(from.position, to.position, f);
  state.rotation = lerp(from.rotation, to.rotation, f);
  state.scale = lerp(from.scale, to.scale, f);
  state.opacity = lerp(from.opacity, to.opacity, f);
  state.zsort = lerp(from.zsort, to.zsort, f);
  for (size_t i = 0; i < 4; ++i) state.fog[i] = lerp(from.fog[i], to.fog[i], f);
  state.mask = to.mask;
  return state;
}

// Works in two passes. Scale, opacity, zsort, fog and mask come from a straight blend or from a
// single key. Position and rotation are then overwritten by the spline whenever there is a next
// key.
AdvCharaState splineCharaState(const AdvKeyWindow<ScenarioCommand*>& window, float f) {
  const ScenarioCommand* a = window.previous;
  const ScenarioCommand* b = window.next;
  AdvCharaState state;
  const auto* next = dynamic_cast<const CharaCommand*>(b);
  // A step (transition 2) falls through to the last branch and takes the next key's scale,
  // opacity, fog and mask for the whole window. Its position and rotation still follow the curve
  // below.
  if (a && b && !(next && next->transition == 2)) {
    state = blendCharaState(a, b, f);
  } else if (a && !b) {
    state = charaStateOf(a);
  } else {
    state = charaStateOf(b);
  }
  // Smoothing counts only when the next key has a non-negative mn_duration and an mn_interp of 0;
  // otherwise the tension is 0. An mn_smooth of 1 gives 0.333.
  const float tension =
      next && next->mn_duration >= 0 && next->mn_interp == 0 ? next->mn_smooth * 0.333f : 0.0f;
  const AdvCharaState spp = charaStateOf(window.beforePrevious), sp = charaStateOf(a), sn = charaStateOf(b),
                      snn = charaStateOf(window.afterNext);
  // charaStateOf turns a missing command into a state at the origin, which the curve would take
  // for a real point. Passing null instead lets splineOf know that the point does not exist. The
  // pointers refer to the locals above, so they hold only within this call.
  auto point = [](const ScenarioCommand* c, const AdvVec3& v) { return c ? &v : nullptr; };
  if (b) {
    state.position = splineOf(point(window.beforePrevious, spp.position), point(a, sp.position), &sn.position,
                              point(window.afterNext, snn.position), tension, f);
    state.rotation = splineOf(point(window.beforePrevious, spp.rotation), point(a, sp.rotation), &sn.rotation,
                              point(window.afterNext, snn.rotation), tension, f);
  }
  return state;
}

// The values are copied unchecked; showChara replaces those that are not finite before a layer
// gets the key.
AdvCharaKey toCharaKey(const AdvCharaState& state) {
  AdvCharaKey key;
  key.position = state.position;
  key.rotation = state.rotation;
  key.scale = state.scale;
  key.opacity = state.opacity;
  key.sortOffset = state.zsort;
  key.color = state.fog;
  key.mask = state.mask;
  return key;
}

// ---- the layers

void AdvTimeline::setLayerPose(int index, const AdvCameraPose& pose) {
  // A lane can lack its layers, in which case nothing happens. Values that are not finite fall
  // back to the defaults of AdvCameraPose, so one bad number in a script does not spoil the rest
  // of the pose.
  if (AdvTimelineScene* layer = layers_[index].get()) {
    layer->placeCamera(width_, height_, orZero(pose.position), orZero(pose.rotation), orElse(pose.zoom, 720.0f),
                       orElse(pose.exposure, 0.0f));
  }
}

void AdvTimeline::showChara(int index, ScenarioCommand* command, const AdvCharaState& state, int32_t loopCount) {
  AdvTimelineScene* layer = layers_[index].get();
  auto* chara = dynamic_cast<CharaCommand*>(command);
  // Callers may pass any command: null or one that is not a chara shows nothing.
  if (!layer || !chara) return;
  AdvCharaKey key = toCharaKey(state);
  // The check comes last because blending and splines can overflow even when both keys hold finite
  // numbers. Scale and opacity fall back to 1, which keeps the chara visible, and the rest to 0.
  key.position = orZero(key.position);
  key.rotation = orZero(key.rotation);
  key.scale = orElse(key.scale, 1.0f);
  key.opacity = orElse(key.opacity, 1.0f);
  key.sortOffset = orElse(key.sortOffset, 0.0f);
  for (float& channel : key.color) channel = orElse(channel, 0.0f);
  // The third argument tells the scene whether it is the "from" layer.
  layer->applyCharaKey(chara, key, index == 0, loopCount);
}

// ---- the tracks

void AdvTimeline::applyBackground() {
  AdvKeyWindow<ScenarioCommand*> w;
  // frozenTick() lets a held lane keep its background and camera at evalTick_ while the tracks
  // read at tick_ run on.
  const float f = keys_.background.evaluate(frozenTick(), endTick_, loopStart_, w);
  ScenarioCommand* show[2] = {nullptr, nullptr};
  if (w.previous) {
    // With both keys present, f = 0 shows the previous one in both layers, a value between 0 and 1
    // shows previous and next, and f = 1 shows the next one in both. Once the transition is over,
    // the two pictures therefore share one background.
    show[0] = f >= 1.0f && w.next ? w.next : w.previous;
    show[1] = w.next && f > 0.0f ? w.next : w.previous;
  } else if (w.next) {
    // The first background has nothing to blend from, so both layers take it at once, even at f =
    // 0.
    show[0] = show[1] = w.next;
  }
  for (int i = 0; i < 2; ++i) {
    if (layers_[i] && show[i]) layers_[i]->setBackground(dynamic_cast<BgCommand*>(show[i]));
  }
}

void AdvTimeline::applyCameraRotation() {
  AdvKeyWindow<ScenarioCommand*> w;
  // The blend factor is not used: each layer gets its own key. A missing key is passed on as null,
  // whereas applyBackground leaves the layer alone in that case.
  keys_.cameraRotation.evaluate(tick_, endTick_, loopStart_, w);
  if (layers_[0]) layers_[0]->setCameraRotationKey(dynamic_cast<CameraRotationCommand*>(w.previous));
  if (layers_[1]) layers_[1]->setCameraRotationKey(dynamic_cast<CameraRotationCommand*>(w.next));
}

void AdvTimeline::applyCamera() {
  AdvKeyWindow<ScenarioCommand*> w;
  const float b = keys_.camera.evaluate(frozenTick(), endTick_, loopStart_, w);
  const auto* next = dynamic_cast<const CameraCommand*>(w.next);
  AdvCameraPose pose;
  // A next key with a non-negative duration follows the spline, whatever its interp says. The
  // previous key may be missing here, since splineOf accepts null for it.
  if (next && next->duration >= 0) {
    const AdvCameraPose pp = cameraPoseOf(w.beforePrevious), p = cameraPoseOf(w.previous), n = cameraPoseOf(w.next),
                        nn = cameraPoseOf(w.afterNext);
    const float tension = next->smooth * 0.333f;
    auto at = [](const ScenarioCommand* c, const AdvVec3& v) { return c ? &v : nullptr; };
    pose.position = splineOf(at(w.beforePrevious, pp.position), at(w.previous, p.position), &n.position,
                             at(w.afterNext, nn.position), tension, b);
    pose.rotation = splineOf(at(w.beforePrevious, pp.rotation), at(w.previous, p.rotation), &n.rotation,
                             at(w.afterNext, nn.rotation), tension, b);
    // The spline works on vectors only, so the zoom is copied into all three components and x is
    // read back.
    const AdvVec3 zpp{pp.zoom, pp.zoom, pp.zoom}, zp{p.zoom, p.zoom, p.zoom}, zn{n.zoom, n.zoom, n.zoom},
        znn{nn.zoom, nn.zoom, nn.zoom};
    pose.zoom = splineOf(at(w.beforePrevious, zpp), at(w.previous, zp), &zn, at(w.afterNext, znn), tension, b).x;
    // Exposure does not follow the curve; it takes the next key's value from the start of the
    // window.
    pose.exposure = n.exposure;
  } else if (w.previous && next) {
    const AdvCameraPose p = cameraPoseOf(w.previous), n = cameraPoseOf(w.next);
    // This branch returns early, so it flips y on its own copies and ignores cameraToBothLayers_
    // and move_way. Only the exposure is blended: from 0 to 1 at b = 0.25 the compositor gets
    // 0.25.
    if (next->interp == 0) {
      // A cut: each layer shows its own end of it.
      AdvCameraPose from = p, to = n;
      from.position.y = -from.position.y;
      to.position.y = -to.position.y;
      setLayerPose(0, from);
      setLayerPose(1, to);
      if (compositor_) compositor_->setCameraValue(orElse(lerp(p.exposure, n.exposure, b), 0.0f));
      blurRequested_ = false;
      return;
    }
    // One eased weight drives position, rotation, zoom and exposure, so they arrive together.
    const float weight = cameraWeight(next->interp, b);
    pose.position = lerp(p.position, n.position, weight);
    pose.rotation = lerp(p.rotation, n.rotation, weight);
    pose.zoom = lerp(p.zoom, n.zoom, weight);
    pose.exposure = lerp(p.exposure, n.exposure, weight);
  } else if (w.previous) {
    pose = cameraPoseOf(w.previous);
  } else if (w.next) {
    // A lone next key with a negative duration has nothing to move from, so its pose applies at
    // once, whatever b is.
    pose = cameraPoseOf(w.next);
  } else {
    // Without camera keys the layers keep their pose, and blurRequested_ keeps its last value too.
    return;
  }

  // The single flip of y for every branch that gets this far. It comes after the interpolation,
  // which ran on the script's own values.
  pose.position.y = -pose.position.y;
  blurRequested_ = false;
  if (cameraToBothLayers_ || !next) {
    // Without a next command there is no move_way: both layers keep to the pose.
    setLayerPose(0, pose);
  } else {
    // Ways 0 and 2 move both layers, and 3 does the same and asks for blur. Way 1 leaves layer 0
    // where it was and moves only layer 1. Any other value moves neither layer and updates just
    // the compositor's camera value.
    switch (next->move_way) {
      case 0:
      case 2:
        setLayerPose(0, pose);
        break;
      case 1:
        break;
      case 3:
        blurRequested_ = true;
        setLayerPose(0, pose);
        break;
      default:
        if (compositor_) compositor_->setCameraValue(orElse(pose.exposure, 0.0f));
        return;
    }
  }
  setLayerPose(1, pose);
  if (compositor_) compositor_->setCameraValue(orElse(pose.exposure, 0.0f));
}

void AdvTimeline::applyCharas() {
  for (auto& [id, P] : keys_.charaByName) {
    // The chara track leads the loop: a motion track whose name has no chara track is not read.
    auto motion = keys_.charaMotionByName.find(id);
    const AdvCommandTrack* Q = motion == keys_.charaMotionByName.end() ? nullptr : &motion->second;
    AdvKeyWindow<ScenarioCommand*> w;
    int32_t loopCount = 0;
    // Evaluated even when a motion track takes over below, because that branch still passes on
    // this loop count.
    const float f = P.evaluate(tick_, endTick_, loopStart_, w, &loopCount);
    ScenarioCommand* a = w.previous;
    ScenarioCommand* b = w.next;
    // A path needs at least two keys; with fewer, the chara's own track decides.
    if (!Q || Q->size() < 2) {
      if (a && b) {
        if (f >= 1.0f) {
          const AdvCharaState state = charaStateOf(b);
          const auto* to = dynamic_cast<const CharaCommand*>(b);
          // At the end of the transition layer 0 normally switches to the new command. If that
          // command has ignore_image or rotation_only set, layer 0 stays with the previous command
          // and only takes over the new placement.
          const bool keepA = to && (to->ignore_image || to->rotation_only);
          showChara(0, keepA ? a : b, state, loopCount);
          showChara(1, b, state, loopCount);
        } else if (f > 0.0f) {
          const int32_t transition = transitionOf(b);
          // For a move both layers get the same command and the same blended state, so the two
          // pictures agree and the chara travels instead of cross-fading. From x = 0 to x = 100 at
          // f = 0.25 both show it at 25.
          if (transition == 1) {
            const AdvCharaState state = blendCharaState(a, b, f);
            showChara(0, b, state, loopCount);
            showChara(1, b, state, loopCount);
          } else if (transition == 2) {
            showChara(0, b, charaStateOf(b), loopCount);
            showChara(1, b, charaStateOf(b), loopCount);
          } else {
            // For a fade each layer shows its own key unblended, and mixing the two pictures is
            // left to the compositor.
            showChara(0, a, charaStateOf(a), loopCount);
            showChara(1, b, charaStateOf(b), loopCount);
          }
        } else {
          showChara(0, a, charaStateOf(a), loopCount);
          showChara(1, a, charaStateOf(a), loopCount);
        }
      } else if (b) {
        // A chara that has no earlier key is given to the "to" layer only, and not before its
        // transition has begun.
        if (f > 0.0f) showChara(1, b, charaStateOf(b), loopCount);
      } else if (a) {
        showChara(0, a, charaStateOf(a), loopCount);
      }
      continue;
    }

    AdvKeyWindow<ScenarioCommand*> m;
    const float g = Q->evaluate(tick_, endTick_, loopStart_, m);
    // The placement comes from the path alone. Both layers get this one state, so even in a fade
    // the old and new commands sit at the same point of the curve.
    const AdvCharaState state = splineCharaState(m, g);
    a = m.previous;
    b = m.next;
    if (a && b) {
      if (g >= 1.0f) {
        showChara(0, b, state, loopCount);
        showChara(1, b, state, loopCount);
      } else if (g > 0.0f) {
        // Only the command differs between the layers here: a move shows the next one in both,
        // while other transitions keep the previous one in layer 0.
        showChara(0, transitionOf(b) == 1 ? b : a, state, loopCount);
        showChara(1, b, state, loopCount);
      } else {
        showChara(0, a, state, loopCount);
        showChara(1, a, state, loopCount);
      }
    } else if (a) {
      showChara(0, a, state, loopCount);
    } else if (b && g > 0.0f) {
      showChara(1, b, state, loopCount);
    }
  }
}

void AdvTimeline::applyAnimations() {
  AdvTimelineScene* layer0 = layers_[0].get();
  AdvTimelineScene* layer1 = layers_[1].get();
  if (!layer0 || !layer1) return;
  // The player hosts the animations: its script clock moves them, and it keeps their play states. An
  // object that already plays a command keeps its player; one made since gets its own.
  AdvKeyWindow<AdvCommandSet>& w = animationWindow_;
  for (const auto& [target, track] : keys_.animationByName) {
    // The window is a member shared by all targets, so its sets are valid only until the next pass
    // of the loop. The factor is ignored, since animations are not blended.
    track.evaluate(tick_, endTick_, loopStart_, w);
    // A coming set goes to both layers, so both pictures play the same animations. Without a
    // player nothing is attached, but the target is not cleared either.
    if (!w.next.empty()) {
      if (player_) {
        const std::set<const AnimationCommand*> next = animationsOf(w.next);
        layer0->attachObjectAnimations(target, *player_, next);
        layer1->attachObjectAnimations(target, *player_, next);
      }
      continue;
    }
    // This reads the background that applyBackground set earlier in the same pass, so the
    // background step has to stay ahead of this one.
    const BgCommand* background = layer1->background() ? layer1->background()->command() : nullptr;
    // With no coming set, layer 1 drops the target's animations unless its background has inherit
    // set. Layer 0 still gets the previous set, so the "from" picture keeps its animations.
    if (!(background && background->inherit)) layer1->clearObjectAnimations(target);
    if (player_ && !w.previous.empty()) layer0->attachObjectAnimations(target, *player_, animationsOf(w.previous));
  }
}

void AdvTimeline::applyCharaOpacities() {
  AdvTimelineScene* layer1 = layers_[1].get();
  for (auto& [id, track] : keys_.charaOpacityByName) {
    AdvKeyWindow<ScenarioCommand*> w;
    const float f = track.evaluate(tick_, endTick_, loopStart_, w);
    const ScenarioCommand* a = w.previous;
    const ScenarioCommand* b = w.next;
    // The opacity the "to" scene has on record for this chara, or 1 without that scene. The
    // init-capture is there because C++17 does not let a lambda capture a structured binding
    // directly.
    auto recorded = [&, &name = id] { return layer1 ? layer1->getBaseOpacity(name, 1.0f) : 1.0f; };
    // The lookup accepts both kinds of command, as a key may be a full chara command or a bare
    // opacity change. Anything else counts as fully opaque.
    auto opacityOf = [](const ScenarioCommand* c) {
      if (const auto* chara = dynamic_cast<const CharaCommand*>(c)) return chara->opacity;
      const auto* opacity = dynamic_cast<const CharaOpacityCommand*>(c);
      return opacity ? opacity->opacity : 1.0f;
    };
    auto hasId = [](const ScenarioCommand* c) {
      if (const auto* chara = dynamic_cast<const CharaCommand*>(c)) return !chara->id.empty();
      const auto* opacity = dynamic_cast<const CharaOpacityCommand*>(c);
      return opacity && !opacity->id.empty();
    };
    // The starting value is the previous key's opacity if that key has an id, and the recorded one
    // otherwise. With no key at all the chara is skipped and its opacity stays as it is.
    float previous;
    if (a) {
      previous = hasId(a) ? opacityOf(a) : recorded();
    } else if (b) {
      previous = recorded();
    } else {
      continue;
    }
    // A next key that is missing or has no id repeats the starting value, so the blend below stays
    // constant for any f.
    const float next = b && hasId(b) ? opacityOf(b) : previous;
    const auto* change = dynamic_cast<const CharaOpacityCommand*>(b);
    const bool immediate = change && change->transition == "immediate";
    // From 1 to 0.2 at f = 0.5 the result is 0.6. An "immediate" change gives 0.2 already at f =
    // 0.
    const float value = immediate ? next : lerp(previous, next, f);
    if (layer1) layer1->setCharaOpacity(id, orElse(value, 1.0f));
  }
}

void AdvTimeline::applyMovieSpeeds() {
  for (auto& [name, track] : keys_.movieSpeedByName) {
    AdvKeyWindow<ScenarioCommand*> w;
    track.evaluate(tick_, endTick_, loopStart_, w);
    const ScenarioCommand* keysOf[2] = {w.previous, w.next};
    for (int i = 0; i < 2; ++i) {
      // Missing keys and commands of other types are skipped, so a layer keeps its earlier rate.
      // The target is the id inside the command, not the name of the track.
      const auto* speed = dynamic_cast<const MovieSpeedCommand*>(keysOf[i]);
      if (layers_[i] && speed) layers_[i]->setCharaAnimationRate(speed->id, speed->fps);
    }
  }
}

void AdvTimeline::applyCharaRemovals() {
  for (auto& [id, track] : keys_.charaRemovalByName) {
    AdvKeyWindow<ScenarioCommand*> w;
    track.evaluate(tick_, endTick_, loopStart_, w);
    // The removal reaches the "to" layer while its key is still the next one, and the "from" layer
    // only once it has become the previous one. During the transition the chara thus remains in
    // the old picture. applyTracks runs this after applyCharas, which may have just shown the
    // chara.
    if (layers_[0] && w.previous) layers_[0]->removeChara(id);
    if (layers_[1] && w.next) layers_[1]->removeChara(id);
  }
}

// Command has to be named by the caller, while Apply is deduced. The previous key goes to layer 0
// and the next to layer 1. A missing key or one of another type arrives as null, so the callback
// must pass null to a setter that accepts it.
template <typename Command, typename Apply>
void AdvTimeline::splitToLayers(const AdvCommandTrack& track, Apply apply) {
  AdvKeyWindow<ScenarioCommand*> w;
  track.evaluate(tick_, endTick_, loopStart_, w);
  if (layers_[0]) apply(*layers_[0], dynamic_cast<Command*>(w.previous));
  if (layers_[1]) apply(*layers_[1], dynamic_cast<Command*>(w.next));
}

void AdvTimeline::applyEffects() {
  // These setters run on every pass, with null when the window has no key for that layer.
  splitToLayers<EffectBreathCommand>(keys_.breath, [](AdvTimelineScene& l, auto* c) { l.setBreathKey(c); });
  splitToLayers<EffectFlashCommand>(keys_.flash, [](AdvTimelineScene& l, auto* c) { l.setFlashKey(c); });
  splitToLayers<EffectTearCommand>(keys_.tear, [](AdvTimelineScene& l, auto* c) { l.setTearKey(c); });
  splitToLayers<EffectFadeCommand>(keys_.fade, [](AdvTimelineScene& l, auto* c) { l.setFadeKey(c); });
  splitToLayers<EffectWaveFlashCommand>(keys_.waveFlash, [](AdvTimelineScene& l, auto* c) { l.setWaveFlashKey(c); });
}

void AdvTimeline::applyGaussians() {
  // Both blurs use the same command class; the track a command was filed in decides whether it
  // reaches the background or the charas.
  splitToLayers<EffectGaussianCommand>(keys_.gaussianImage,
                                       [](AdvTimelineScene& l, auto* c) { l.setBackgroundGaussianKey(c); });
  splitToLayers<EffectGaussianCommand>(keys_.gaussianChara,
                                       [](AdvTimelineScene& l, auto* c) { l.setCharaGaussianKey(c); });
}

void AdvTimeline::applyFog() {
  AdvKeyWindow<ScenarioCommand*> w;
  keys_.fog.evaluate(tick_, endTick_, loopStart_, w);
  // Unlike the effects, a missing key is not handed on as null. With only a previous key, layer 1
  // keeps the fog it has. With only a next key, both layers take it at once, so there is no fog
  // change between the pictures.
  if (w.previous) {
    if (layers_[0]) layers_[0]->setFogKey(dynamic_cast<FogCommand*>(w.previous));
    if (layers_[1] && w.next) layers_[1]->setFogKey(dynamic_cast<FogCommand*>(w.next));
  } else if (w.next) {
    for (const auto& layer : layers_) {
      if (layer) layer->setFogKey(dynamic_cast<FogCommand*>(w.next));
    }
  }
}

void AdvTimeline::applyHud() {
  // The setter is passed as a member pointer, so one lambda serves every HUD track. Layers without
  // a HUD are skipped, and the others also get null for a missing key, so each setter has to
  // accept it.
  const auto hud = [this](const AdvCommandTrack& track, void (AdvShootingHud::*set)(ScenarioCommand*)) {
    AdvKeyWindow<ScenarioCommand*> w;
    track.evaluate(tick_, endTick_, loopStart_, w);
    ScenarioCommand* keysOf[2] = {w.previous, w.next};
    for (int i = 0; i < 2; ++i) {
      if (layers_[i] && layers_[i]->hud()) (layers_[i]->hud()->*set)(keysOf[i]);
    }
  };
  hud(keys_.hudGaugeSetup, &AdvShootingHud::setGaugeSetup);
  hud(keys_.hudGaugeUpdate, &AdvShootingHud::setGaugeUpdate);
  hud(keys_.hudRadarSetup, &AdvShootingHud::setRadarSetup);
  hud(keys_.hudStatusSetup, &AdvShootingHud::setStatusSetup);
  hud(keys_.hudStatusUpdate, &AdvShootingHud::setStatusUpdate);
  hud(keys_.hudWeaponSetup, &AdvShootingHud::setWeaponSetup);
  hud(keys_.hudWeaponUpdate, &AdvShootingHud::setWeaponUpdate);
  hud(keys_.hudOptionSetup, &AdvShootingHud::setOptionSetup);
}

void AdvTimeline::applyShooting() {
  // The same split as in applyHud, for layers that have a shooting scene.
  const auto shoot = [this](const AdvCommandTrack& track, void (AdvShooting::*set)(ScenarioCommand*)) {
    AdvKeyWindow<ScenarioCommand*> w;
    track.evaluate(tick_, endTick_, loopStart_, w);
    ScenarioCommand* keysOf[2] = {w.previous, w.next};
    for (int i = 0; i < 2; ++i) {
      if (layers_[i] && layers_[i]->shooting()) (layers_[i]->shooting()->*set)(keysOf[i]);
    }
  };
  shoot(keys_.shootingEnv, &AdvShooting::setEnvironment);
  // All numbers share one setter, called once per track in ascending order. A track without a key
  // on one side sends null, so a single pass may mix commands and nulls.
  for (const auto& [number, track] : keys_.shootingBullets) shoot(track, &AdvShooting::setBullet);
  shoot(keys_.shootingBegin, &AdvShooting::setBegin);
  shoot(keys_.shootingEnd, &AdvShooting::setEnd);
}

void AdvTimeline::applyStaffRoll() {
  splitToLayers<StaffrollCommand>(keys_.staffRoll, [](AdvTimelineScene& l, auto* c) { l.setStaffRollKey(c); });
}

void AdvTimeline::applyTracks(bool extraLane) {
  using Step = void (AdvTimeline::*)();
  // A name for the trace and the step to run; the order of the entries is the order of evaluation.
  struct Track {
    const char* name;
    Step apply;
  };
  // The order carries dependencies: animations look at the background set before them, and
  // removals follow the charas. The two compositor steps come last, after the camera step has
  // handed over its camera value.
  static constexpr Track kLane[] = {
      {"background", &AdvTimeline::applyBackground},   {"camera rotation", &AdvTimeline::applyCameraRotation},
      {"camera", &AdvTimeline::applyCamera},           {"charas", &AdvTimeline::applyCharas},
      {"animations", &AdvTimeline::applyAnimations},   {"chara opacity", &AdvTimeline::applyCharaOpacities},
      {"movie speed", &AdvTimeline::applyMovieSpeeds}, {"chara removal", &AdvTimeline::applyCharaRemovals},
      {"effects", &AdvTimeline::applyEffects},         {"gaussian", &AdvTimeline::applyGaussians},
      {"fog", &AdvTimeline::applyFog},                 {"hud", &AdvTimeline::applyHud},
      {"shooting", &AdvTimeline::applyShooting},       {"staff roll", &AdvTimeline::applyStaffRoll},
      {"compositor", &AdvTimeline::applyCompositor},   {"composition fade", &AdvTimeline::applyCompositionFade},
  };
  // An extra lane shows only its scene: no effects, HUD, shooting or staff roll, its animations
  // before its charas.
  static constexpr Track kExtraLane[] = {
      {"background", &AdvTimeline::applyBackground},     {"camera rotation", &AdvTimeline::applyCameraRotation},
      {"camera", &AdvTimeline::applyCamera},             {"animations", &AdvTimeline::applyAnimations},
      {"charas", &AdvTimeline::applyCharas},             {"chara opacity", &AdvTimeline::applyCharaOpacities},
      {"movie speed", &AdvTimeline::applyMovieSpeeds},   {"chara removal", &AdvTimeline::applyCharaRemovals},
      {"compositor", &AdvTimeline::applyCompositor},     {"composition fade", &AdvTimeline::applyCompositionFade},
  };
  // The two tables differ in length, 16 and 10 entries, so a span gives them one common type. The
  // tables are static, so the view stays valid.
  const std::span<const Track> tracks = extraLane ? std::span<const Track>(kExtraLane) : std::span<const Track>(kLane);
  for (const Track& track : tracks) {
    // The name is written before the step runs, so if a step crashes, the last name traced is the
    // one to look at.
    if (traceEvaluation) advLog(100, "apply %s", track.name);
    (this->*track.apply)();
  }
}

}  // namespace brisk::game
