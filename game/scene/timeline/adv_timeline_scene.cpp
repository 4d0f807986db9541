/*
 * Holds the objects of one timeline scene and turns them into a picture each frame. An update
 * moves the camera, light, background and characters on, then files what is to be drawn by depth,
 * with masking characters in a list of their own. Recording comes after it and reads those lists:
 * it uploads changed colours, fills the mask texture, then draws the background, the filed objects
 * from far to near, and the effects over them. Setting a background that does not inherit starts
 * the scene afresh, which drops the characters and most effects.
 */
#include "game/scene/timeline/adv_timeline_scene.h"

#include <algorithm>
#include <cmath>

#include "game/scene/chara/adv_chara.h"
#include "game/scene/chara/adv_effect_fade.h"
#include "game/scene/chara/adv_effect_flash.h"
#include "game/scene/chara/adv_effect_tear.h"
#include "game/scene/chara/adv_lighting.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/objects/adv_background.h"
#include "game/scene/timeline/adv_item_sprite.h"
#include "game/scene/timeline/adv_staff_roll.h"
#include "game/script/adv_script_engine.h"
#include "game/script/image_commands.h"
#include "game/script/scene_commands.h"
#include "game/shooting/adv_shooting.h"
#include "game/shooting/adv_shooting_hud.h"

namespace brisk::game {

namespace {

constexpr float kDegreesToRadians = 0.0174532924f;
// The view the camera rotation rebuilds the camera for.
constexpr float kRotationViewWidth = 1024.0f;
constexpr float kRotationViewHeight = 600.0f;
// HUD elements are filed in front of the camera, each key a little nearer.
constexpr float kHudKeyStep = 0.01f;

// Compares whole names, so a pattern that merely begins with a colour does not count. reset uses
// this to choose which fades to drop.
bool isColourPattern(const std::string& pattern) {
  static const char* const kColours[] = {"white", "black", "blue", "gray", "green", "red", "yellow"};
  return std::any_of(std::begin(kColours), std::end(kColours), [&](const char* c) { return pattern == c; });
}

}  // namespace

// ---- frame-colour blocks and the camera rotation

void AdvDrawFrameColor::set(const std::array<float, 4>& value) {
  // An unchanged colour leaves dirty alone, which saves record an upload; a changed one reaches
  // the GPU at the next record.
  if (value == color) return;
  color = value;
  dirty = true;
}

// elapsed is in seconds and the key's duration in milliseconds. With a duration of 2000 and a rot
// of 90, half a second gives a progress of 0.25 and so 22.5 degrees, about 0.39 radians. Past the
// end the full angle is held.
float AdvCameraRotation::roll() const {
  if (!key_) return 0.0f;
  // A rotation without a duration is at its end at once.
  const float progress = key_->duration > 0.0f ? std::min(elapsed * 1000.0f / key_->duration, 1.0f) : 1.0f;
  return progress * key_->rot * kDegreesToRadians;
}

// ---- construction

AdvTimelineScene::AdvTimelineScene(AdvPlayer* player, AdvLane* timeline, const AdvTexture* firstTexture,
                                   const AdvTexture* secondTexture, AdvLaneResolver* resolver)
    : player_(player),
      timeline_(timeline),
      resolver_(resolver),
      firstTexture_(firstTexture),
      secondTexture_(secondTexture),
      hud_(makeAdvHolder<AdvShootingHud>(player)),
      shooting_(makeAdvHolder<AdvShooting>(player)),
      staffRoll_(makeAdvHolder<AdvStaffRoll>(player)) {
  // Each block gets its own buffer, filled with its starting colour. update keeps block 0 white
  // and puts the light into blocks 1 and 2: the background uses 1, while characters, HUD elements
  // and credits use 2.
  for (AdvDrawFrameColor& block : frameColors_) {
    block.buffer = makeUniformBuffer("UB_DrawFrame", advDrawInstance(), sizeof(block.color), block.color.data());
  }
}

AdvTimelineScene::~AdvTimelineScene() = default;

AdvHolder<AdvTimelineScene> makeAdvTimelineScene(AdvPlayer* player, AdvLane* timeline, const AdvTexture* firstTexture,
                                                 const AdvTexture* secondTexture, AdvLaneResolver* resolver) {
  return makeAdvHolder<AdvTimelineScene>(player, timeline, firstTexture, secondTexture, resolver);
}

// ---- objects by name

AdvChara* AdvTimelineScene::chara(const std::string& name) const {
  const auto found = charas_.find(name);
  return found == charas_.end() ? nullptr : found->second.get();
}

AdvObject* AdvTimelineScene::object(const std::string& name) {
  // The camera's name is tested first, so a character of the same name could not be reached
  // through here.
  if (name == kCameraName) return &camera_;
  return chara(name);
}

void AdvTimelineScene::clearObjectAnimations(const std::string& name) {
  if (AdvObject* found = object(name)) found->clearAnimations();
}

void AdvTimelineScene::attachObjectAnimations(const std::string& name, AdvAnimationHost& host,
                                              const std::set<const AnimationCommand*>& animations) {
  if (AdvObject* found = object(name)) found->attachAnimations(host, animations);
}

// Asks the camera first and then the characters, stopping at the first that plays the animation.
// The flag handed out is the one left by the objects asked, and stays false if none of them sets
// it.
bool AdvTimelineScene::isAnimationPlaying(const AnimationCommand* animation, bool* flagOut) const {
  bool looping = false;
  const auto check = [&](const AdvObject& candidate) { return candidate.isAnimationPlaying(animation, looping); };
  bool playing = check(camera_);
  for (auto it = charas_.begin(); !playing && it != charas_.end(); ++it) {
    if (it->second) playing = check(*it->second);
  }
  if (flagOut) *flagOut = looping;
  return playing;
}

// The first object that accepts the mode ends the search, with the camera asked before the
// characters.
bool AdvTimelineScene::setAnimationStopMode(const AnimationCommand* animation, int32_t mode) {
  if (camera_.setStopMode(animation, mode)) return true;
  for (auto& [name, chara] : charas_) {
    if (chara && chara->setStopMode(animation, mode)) return true;
  }
  return false;
}

// Applies to the characters alone; the camera's animations keep their mode.
void AdvTimelineScene::setCharaStopMode(int32_t mode) {
  for (auto& [name, chara] : charas_) {
    if (chara) chara->setStopModeAll(mode);
  }
}

// An unknown name is ignored. A character filed by the last update stays in the draw or mask list
// until the next update rebuilds them.
void AdvTimelineScene::removeChara(const std::string& name) { charas_.erase(name); }

float AdvTimelineScene::getBaseOpacity(const std::string& name, float fallback) const {
  const auto found = baseOpacities_.find(name);
  return found == baseOpacities_.end() ? fallback : found->second;
}

void AdvTimelineScene::setCharaOpacity(const std::string& name, float opacity) {
  if (AdvChara* found = chara(name)) found->opacity = opacity;
}

// With another scene given, its opacities become the base values here and are also set on
// characters of the same name. If "a" stands at 0.5 there, both the base and this scene's "a"
// become 0.5. Without one, the scene's own opacities are noted and no character changes.
void AdvTimelineScene::takeOpacities(const AdvTimelineScene* other) {
  baseOpacities_.clear();
  const Charas& source = other ? other->charas_ : charas_;
  for (const auto& [name, chara] : source) {
    if (!chara) continue;
    baseOpacities_[name] = chara->opacity;
    if (other) setCharaOpacity(name, chara->opacity);
  }
}

void AdvTimelineScene::setCharaAnimationRate(const std::string& name, float framesPerSecond) {
  if (AdvChara* found = chara(name)) found->setPartsFps(framesPerSecond);
}

// ---- camera and background

void AdvTimelineScene::placeCamera(float viewWidth, float viewHeight, const AdvVec3& position,
                                   const AdvVec3& rotation, float distance, float exposure) {
  // While a camera rotation is set, update replaces this view size with the rotation's fixed one.
  camera_.setViewSize(viewWidth, viewHeight);
  camera_.setBasePosition(position);
  camera_.setBaseRotation(rotation);
  camera_.setDistance(distance);
  camera_.setExposure(exposure);
}

void AdvTimelineScene::copyCamera(const AdvCamera& camera) { camera_ = camera; }

void AdvTimelineScene::resetCameraShift() { camera_.resetShift(); }

// Returns true when the background was replaced, and false for a null definition, for the one
// already shown or when none could be made.
bool AdvTimelineScene::setBackground(BgCommand* definition) {
  if (!definition || (background_ && background_->command() == definition)) return false;
  background_ = makeAdvHolder<AdvBackground>(player_, definition, false);
  if (!background_) return false;
  background_->setTarget(firstTexture(), secondTexture());
  // An inheriting background keeps the light, the characters, the effects and the camera's
  // animations. Any other takes its own light and clears the rest through reset.
  if (definition->inherit) return true;
  std::shared_ptr<const AdvLightSpec> light;
  if (player_ && player_->scriptEngine) light = player_->scriptEngine->findLight(definition->light);
  lighting_ = makeAdvLighting(std::move(light));
  camera_.clearAnimations();
  reset();
  return true;
}

void AdvTimelineScene::setCameraRotationKey(CameraRotationCommand* key) {
  // A repeated key is ignored so that its elapsed time runs on. A null key does not end the
  // rotation; reset does that.
  if (!key || (cameraRotation_ && cameraRotation_->key() == key)) return;
  cameraRotation_ = makeAdvHolder<AdvCameraRotation>(player_, key);
}

void AdvTimelineScene::stopBackgroundMovie() {
  if (background_) background_->stopMovie();
}

// Drops the fade whatever its pattern, unlike reset, which spares those not named after a colour.
void AdvTimelineScene::dropFade() { fade_.reset(); }

// ---- what the timeline waits for

bool AdvTimelineScene::isBackgroundDone(const std::string& name) {
  // Not done just while a movie of this very name is still running. Waiting for "a" while "b"
  // plays returns true at once.
  return !(background_ && !background_->isMovieFinished() && background_->mediaName() == name);
}

bool AdvTimelineScene::isBackgroundMovieDone() { return !background_ || background_->isMovieFinished(); }

bool AdvTimelineScene::isStaffRollDone() const { return !staffRoll_ || staffRoll_->isDone(); }

bool AdvTimelineScene::isSettled() { return isBackgroundMovieDone() && isStaffRollDone(); }

// Gathers the commands that the background, the camera and the characters still point to. The
// casts remove const only to fit the set's type; nothing is changed through them here, and a
// command used twice is entered once.
void AdvTimelineScene::collectDefinitions(std::set<ScenarioCommand*>& into) const {
  if (background_ && background_->command()) into.insert(const_cast<BgCommand*>(background_->command()));
  // The animations the objects play hold their commands too, after the lane has let go of them.
  const auto animationsOf = [&into](const AdvObject& object) {
    for (const AnimationCommand* animation : object.animationKeys()) into.insert(const_cast<AnimationCommand*>(animation));
  };
  animationsOf(camera_);
  for (const auto& [name, chara] : charas_) {
    if (!chara) continue;
    if (chara->command()) into.insert(chara->command());
    animationsOf(*chara);
  }
}

void AdvTimelineScene::resolveCharaImages() {
  if (!player_) return;
  for (const auto& [name, chara] : charas_) {
    CharaCommand* command = chara ? chara->command() : nullptr;
    if (!command || command->img_base.empty()) continue;
    // The source found is not kept: the call is made for the lookup itself.
    player_->findImageSource(player_->buildCharaPath(command, command->img_base, nullptr), false);
  }
}

// ---- the frame

float AdvTimelineScene::fogAlpha(const Fog& fog, float depth) {
  float share;
  // Equal distances would divide by zero, so the fog becomes a step there. Otherwise it is a
  // straight ramp: distances 10 and 30 with densities 0.2 and 0.8 give 0.5 at depth 20, and 0.8
  // from depth 30 on.
  if (fog.depthFar == fog.depthNear) {
    share = depth >= fog.depthNear ? 1.0f : 0.0f;
  } else {
    share = std::clamp((depth - fog.depthNear) / (fog.depthFar - fog.depthNear), 0.0f, 1.0f);
  }
  return share * (fog.densityFar - fog.densityNear) + fog.densityNear;
}

void AdvTimelineScene::update(float deltaSeconds, int32_t mode, bool hold) {
  // A hold stops time in mode 0 alone. Even with a step of 0 the rest of the update runs, because
  // record needs the lists it rebuilds.
  const float dt = hold && mode == 0 ? 0.0f : deltaSeconds;
  const int32_t projection = background_ && background_->command() ? background_->command()->projection : 0;
  camera_.update(dt, projection == kAdvProjectionScroll || projection == kAdvProjectionScrollChara);

  std::array<float, 4> light{1.0f, 1.0f, 1.0f, 1.0f};
  if (lighting_) {
    lighting_->update(dt);
    const auto& c = lighting_->color();
    light = {c[0], c[1], c[2], 1.0f};
  }
  frameColors_[0].set({1.0f, 1.0f, 1.0f, 1.0f});
  frameColors_[1].set(light);
  frameColors_[2].set(light);

  if (background_) {
    if (fog_.on) {
      background_->setFog(fog_.color, fog_.densityNear, fog_.densityFar, fog_.depthNear, fog_.depthFar);
    }
    background_->update(dt);
    background_->applyCamera(camera_);
    background_->applyColours(frameColors_[1].buffer.get());
  }

  // Comes after the background's update, as the characters read its fog and are placed with its
  // help.
  updateCharas(dt);

  // The roll is taken before elapsed moves on, so the first frame shows the rotation's start. It
  // is set after the background and characters were given the camera, but before the gunfire and
  // the HUD are.
  if (cameraRotation_) {
    camera_.setRoll(cameraRotation_->roll());
    camera_.setViewSize(kRotationViewWidth, kRotationViewHeight);
    cameraRotation_->elapsed += dt;
  }

  drawList_.clear();
  maskList_.clear();
  for (const auto& [name, chara] : charas_) {
    // Written as a negated comparison so that a depth that is not a number is skipped as well.
    if (!chara || !(chara->depth >= kNearestDrawnDepth)) continue;
    if (chara->maskTarget) {
      maskList_.push_back(chara);
    } else {
      // Filed by depth plus offset. record walks the list backwards, so larger keys are drawn
      // first and nearer objects cover them.
      drawList_.emplace(chara->depth + chara->sortOffset, AdvRef<AdvObject>(chara.get()));
    }
  }

  if (shooting_) {
    shooting_->update(dt, camera_);
    // Inactive gunfire draws nothing: its vertices are made again in the update of its first active
    // frame, before that frame's draw.
    if (shooting_->isActive()) shooting_->buildGeometry(camera_);
  }
  if (flash_) flash_->update(dt);
  if (tear_) tear_->update(dt);
  if (fade_) fade_->update(dt);
  if (waveFlash_) waveFlash_->update(dt);

  const float front = std::fabs(camera_.currentPosition().z);
  if (hud_) {
    hud_->buildShootingHud(dt, &camera_);
    hud_->updateProjection();
    for (const auto& [index, item] : hud_->elements()) {
      if (!item) continue;
      item->setFrameColorBuffer(frameColors_[2].buffer.get());
      // With the camera at a distance of 10, element 3 gets the key 9.97 and is drawn after
      // element 2 at 9.98. The credits below are filed at 10 itself, so elements with an index
      // above 0 are drawn over them.
      drawList_.emplace(front - static_cast<float>(index) * kHudKeyStep, AdvRef<AdvObject>(item.get()));
    }
  }
  if (staffRoll_) {
    // update must run first because it makes and releases sprites. Those made in the roll's first
    // frame get their colour buffer from the call below, and the list is filled last, from the
    // sprites that remain.
    staffRoll_->update(dt);
    staffRoll_->updateCamera();
    staffRoll_->setFrameColorBuffer(frameColors_[2].buffer.get());
    staffRoll_->forEachSprite([&](AdvItemSprite* sprite) {
      if (sprite) drawList_.emplace(front, AdvRef<AdvObject>(sprite));
    });
  }
}

void AdvTimelineScene::updateCharas(float dt) {
  for (const auto& [name, chara] : charas_) {
    if (!chara) continue;
    CharaCommand* definition = chara->command();
    const AdvChara* parent = nullptr;
    if (auto* parentCommand = dynamic_cast<CharaCommand*>(definition ? definition->getParent() : nullptr)) {
      parent = this->chara(parentCommand->id);
    }
    // Fog is mixed in as an additive colour, so it is applied just where the alpha shows that none
    // is in use. The values are read back from the background, which was given fog_ earlier in the
    // update if that is on.
    if (chara->addColor[3] == 0.0f && chara->projection == 0 && background_ &&
        (background_->fogRatioNear() > 0.0f || background_->fogRatioFar() > 0.0f)) {
      const Fog fog{true,
                    background_->fogColor(),
                    background_->fogRatioNear(),
                    background_->fogRatioFar(),
                    background_->fogDistanceNear(),
                    background_->fogDistanceFar()};
      const auto& c = fog.color;
      chara->addColor = {c[0], c[1], c[2], fogAlpha(fog, chara->depth)};
    }
    chara->refreshComposite();
    chara->updateAnimation(dt);
    chara->computeMatrix(background_.get(), camera_, parent);
    chara->applyColours(frameColors_[2].buffer.get());
  }
}

void AdvTimelineScene::record(zvkCommandBufferData* commandBuffer) {
  for (AdvDrawFrameColor& block : frameColors_) {
    if (!block.dirty) continue;
    advgpu::updateBuffer(commandBuffer, block.buffer.get(), sizeof(block.color), block.color.data());
    block.dirty = false;
  }
  zvkTextureData* first = firstTexture();
  zvkTextureData* second = secondTexture();

  // The mask: white (nothing masked) unless a character draws into it.
  if (maskList_.empty()) {
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    clearTextureToColor(player_, commandBuffer, second, white);
  } else {
    advgpu::markerBegin(commandBuffer, "StencilMask");
    clearTextureToZero(player_, commandBuffer, first);
    clearTextureToZero(player_, commandBuffer, second);
    zvkTextureData* white = player_ ? player_->getWhiteTexture() : nullptr;
    for (const AdvRef<AdvChara>& chara : maskList_) {
      // The second texture is being drawn into here, so plain white stands in for it as the mask
      // of these characters.
      chara->setTarget(second, white);
      chara->draw(commandBuffer);
    }
    advgpu::markerEnd(commandBuffer);
  }

  // Every upload before the first pass.
  if (!drawList_.empty() && !charaGaussian_) {
    // Targets are set here for the later record calls, which are given none. With charaGaussian_
    // present this is skipped, as that object is handed the whole list and both textures itself.
    for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
      it->second->setTarget(first, second);
      it->second->prepare(commandBuffer);
    }
  }

  // The render pass left open by the last object, or null. Passing it along lets the next object
  // go on in the same pass instead of opening a new one.
  const AdvPassState* state = nullptr;
  if (background_) {
    if (backgroundGaussian_) {
      backgroundGaussian_->drawBackground(commandBuffer, player_, background_.get(), first, second);
    } else {
      background_->setTarget(first, second);
      background_->prepare(commandBuffer);
      state = background_->record(commandBuffer, nullptr);
    }
  }
  // Does nothing when no pass is open, so it can be called on every path.
  const auto endPass = [&]() {
    if (state) advgpu::endRenderPass(commandBuffer);
    state = nullptr;
  };

  // A tear of the background alone has to be drawn between the background and the objects. The
  // open pass is ended first because the tear is recorded outside it.
  if (tear_ && tear_->bgOnly()) {
    endPass();
    tear_->setTarget(first);
    tear_->draw(commandBuffer);
  }

  if (drawList_.empty()) {
    endPass();
  } else if (charaGaussian_) {
    endPass();
    charaGaussian_->drawList(commandBuffer, player_, drawList_, first, second);
  } else {
    for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
      // A null result leaves state as it was, so a pass opened earlier is still ended below.
      if (const AdvPassState* left = it->second->record(commandBuffer, state)) state = left;
    }
    endPass();
  }

  // From here the order decides what covers what: gunfire lies over the HUD and the credits, which
  // were in the draw list, and the fade comes last to cover everything. The wave flash takes the
  // picture drawn so far as its source.
  if (shooting_) {
    shooting_->setTarget(first);
    shooting_->draw(commandBuffer);
  }
  if (flash_) flash_->draw(commandBuffer);
  if (waveFlash_) {
    waveFlash_->setSource(first);
    waveFlash_->draw(commandBuffer);
  }
  if (tear_ && !tear_->bgOnly()) {
    tear_->setTarget(first);
    tear_->draw(commandBuffer);
  }
  if (fade_) {
    fade_->setTarget(first);
    fade_->draw(commandBuffer);
  }
}

// Leaves the background, light, camera, HUD, gunfire and staff roll in place. The draw and mask
// lists are not touched either; the next update rebuilds them.
void AdvTimelineScene::reset() {
  cameraRotation_.reset();
  charas_.clear();
  flash_.reset();
  tear_.reset();
  waveFlash_.reset();
  backgroundGaussian_.reset();
  charaGaussian_.reset();
  // A fade to a plain colour ends with the old scene, while one with another pattern runs on over
  // the new background.
  if (fade_ && fade_->command() && isColourPattern(fade_->command()->pattern)) fade_.reset();
}

}  // namespace brisk::game
