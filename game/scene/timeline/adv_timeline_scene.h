#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/player/adv_counted.h"
#include "game/player/adv_player.h"
#include "game/scene/adv_holder.h"
#include "game/scene/chara/adv_effect_gaussian.h"
#include "game/scene/draw/adv_sprite.h"
#include "game/scene/objects/adv_camera.h"
#include "game/script/adv_types.h"

struct zvkBufferData;
struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvBackground;
class AdvChara;
class AdvEffectFade;
class AdvEffectFlash;
class AdvEffectTear;
class AdvEffectWaveFlash;
class AdvLane;
class AdvLaneResolver;
class AdvLighting;
class AdvShooting;
class AdvShootingHud;
class AdvStaffRoll;
class AnimationCommand;
class BgCommand;
class CameraRotationCommand;
class CharaCommand;
class EffectBreathCommand;
class EffectFadeCommand;
class EffectFlashCommand;
class EffectGaussianCommand;
class EffectTearCommand;
class EffectWaveFlashCommand;
class FogCommand;
class StaffrollCommand;

// A frame-colour block of a scene: the colour the sprite shaders multiply by (b2) and its 16-byte
// "UB_DrawFrame" buffer, uploaded while recording when the colour changed.
struct AdvDrawFrameColor {
  bool dirty = false;
  std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};
  AdvGpuBuffer buffer;

  // Stores the colour and marks the block when it differs.
  void set(const std::array<float, 4>& value);
};

// The roll a "camera_rotation" key gives the scene's camera: rot degrees reached over duration
// milliseconds, then held.
class AdvCameraRotation : public AdvCounted {
 public:
  AdvCameraRotation(AdvPlayer* player, CameraRotationCommand* key) : player_(player), key_(key) {}
  // The roll (radians) at the elapsed time.
  float roll() const;
  CameraRotationCommand* key() const { return key_; }
  float elapsed = 0.0f;  // seconds

 private:
  AdvPlayer* player_;
  CameraRotationCommand* key_;
};

// The placement a timeline gives a character at its current key of a "chara" definition.
struct AdvCharaKey {
  AdvVec3 position;
  AdvVec3 rotation;  // degrees
  float scale = 1.0f;
  float opacity = 1.0f;
  float sortOffset = 0.0f;
  std::array<float, 4> color{};  // the definition's fog colour over 255
  bool mask = false;             // the definition's mask
};

// One drawable scene of a timeline: a camera, a background, the characters by name, the screen
// effects, the staff roll, the shooting HUD and gunfire. Every frame the timeline hands it the current
// key of each of its tracks through the setters (none when a track has no key), then calls update;
// when drawing, record writes the whole picture into the first render texture (shared by the
// timeline's two scenes), characters marked as masks first drawing into the second, which ordinary
// drawing samples as its mask. Counted.
class AdvTimelineScene : public AdvCounted {
 public:
  // The name that addresses the camera in the name-based operations.
  static constexpr const char* kCameraName = "背景";
  // Characters nearer than this view depth are not drawn.
  static constexpr float kNearestDrawnDepth = 64.0f;

  // The texture slots are the player's and are read at each use. timeline and resolver are not owned.
  AdvTimelineScene(AdvPlayer* player, AdvLane* timeline, const AdvTexture* firstTexture,
                   const AdvTexture* secondTexture, AdvLaneResolver* resolver);
  ~AdvTimelineScene() override;

  // ---- objects by name (the camera's name addresses the camera; an unknown name does nothing)
  void clearObjectAnimations(const std::string& name);
  void attachObjectAnimations(const std::string& name, AdvAnimationHost& host,
                              const std::set<const AnimationCommand*>& animations);
  // The camera, then the characters in name order; flagOut takes the looping flag of the last check.
  bool isAnimationPlaying(const AnimationCommand* animation, bool* flagOut = nullptr) const;
  bool setAnimationStopMode(const AnimationCommand* animation, int32_t mode);
  void setCharaStopMode(int32_t mode);
  void removeChara(const std::string& name);
  float getBaseOpacity(const std::string& name, float fallback) const;
  void setCharaOpacity(const std::string& name, float opacity);
  // Records every character's current opacity (another scene's, also set on ours of the same name).
  void takeOpacities(const AdvTimelineScene* other);
  void setCharaAnimationRate(const std::string& name, float framesPerSecond);
  // Makes, replaces or moves the character of the definition's id.
  void applyCharaKey(CharaCommand* definition, const AdvCharaKey& key, bool firstScene, int32_t variant);

  // ---- camera and background
  void placeCamera(float viewWidth, float viewHeight, const AdvVec3& position, const AdvVec3& rotation,
                   float distance, float exposure);
  void copyCamera(const AdvCamera& camera);
  void resetCameraShift();
  // False for none or the current background's own definition.
  bool setBackground(BgCommand* definition);
  void setCameraRotationKey(CameraRotationCommand* key);
  // Stops the background's movie while the player asks for it this frame.
  void stopBackgroundMovie();
  void dropFade();

  // ---- effect keys (none: the track has no key this frame)
  void setBreathKey(EffectBreathCommand* key);
  void setFadeKey(EffectFadeCommand* key);
  void setFlashKey(EffectFlashCommand* key);
  void setTearKey(EffectTearCommand* key);
  void setWaveFlashKey(EffectWaveFlashCommand* key);
  void setBackgroundGaussianKey(EffectGaussianCommand* key);
  void setCharaGaussianKey(EffectGaussianCommand* key);
  void setFogKey(FogCommand* key);
  void setStaffRollKey(StaffrollCommand* key);

  // ---- what the timeline waits for
  bool isBackgroundDone(const std::string& name);
  bool isBackgroundMovieDone();
  bool isStaffRollDone() const;
  bool isSettled();
  // The commands the background and the characters are made from, and those of the animations the
  // camera and the characters play.
  void collectDefinitions(std::set<ScenarioCommand*>& into) const;
  // Looks every character's body image up again (a ready movie gets its texture).
  void resolveCharaImages();

  // ---- the frame
  // dt counts as 0 while held in mode 0.
  void update(float deltaSeconds, int32_t mode, bool hold);
  void record(zvkCommandBufferData* commandBuffer);
  // Drops the camera rotation, the characters and the effects but a fade with an image pattern.
  void reset();

  // ---- reading
  using Charas = std::map<std::string, AdvRef<AdvChara>>;
  AdvPlayer* player() const { return player_; }
  AdvLane* timeline() const { return timeline_; }
  AdvCamera& camera() { return camera_; }
  const AdvCamera& camera() const { return camera_; }
  AdvBackground* background() const { return background_.get(); }
  const Charas& charas() const { return charas_; }
  AdvChara* chara(const std::string& name) const;
  const std::map<std::string, float>& baseOpacities() const { return baseOpacities_; }
  const AdvDrawList& drawList() const { return drawList_; }
  const std::vector<AdvRef<AdvChara>>& maskList() const { return maskList_; }
  AdvLighting* lighting() const { return lighting_.get(); }
  AdvCameraRotation* cameraRotation() const { return cameraRotation_.get(); }
  EffectBreathCommand* breathKey() const { return breathKey_; }
  AdvEffectFlash* flash() const { return flash_.get(); }
  AdvEffectTear* tear() const { return tear_.get(); }
  AdvEffectFade* fade() const { return fade_.get(); }
  AdvEffectWaveFlash* waveFlash() const { return waveFlash_.get(); }
  AdvEffectGaussian* backgroundGaussian() const { return backgroundGaussian_.get(); }
  AdvEffectGaussian* charaGaussian() const { return charaGaussian_.get(); }
  AdvShootingHud* hud() const { return hud_.get(); }
  AdvShooting* shooting() const { return shooting_.get(); }
  AdvStaffRoll* staffRoll() const { return staffRoll_.get(); }
  const AdvDrawFrameColor& frameColor(int index) const { return frameColors_[static_cast<size_t>(index - 1)]; }
  zvkTextureData* firstTexture() const { return firstTexture_ ? firstTexture_->get() : nullptr; }
  zvkTextureData* secondTexture() const { return secondTexture_ ? secondTexture_->get() : nullptr; }

  struct Fog {
    bool on = false;
    std::array<float, 4> color{};
    float densityNear = 0.0f;
    float densityFar = 0.0f;
    float depthNear = 0.0f;
    float depthFar = 0.0f;
  };
  const Fog& fog() const { return fog_; }
  // The added colour's alpha fog gives an object at that view depth (a step at the near depth when
  // both depths are equal).
  static float fogAlpha(const Fog& fog, float depth);

 private:
  AdvObject* object(const std::string& name);
  // The character a key without an image of its own falls back on: the 16 x 16 placeholder.
  void givePlaceholder(AdvChara& chara);
  // The body drawer and parts of a character whose definition names its image.
  void giveImages(AdvChara& chara, CharaCommand* definition, const AdvCharaKey& key, AdvVec3& position);
  void updateCharas(float deltaSeconds);
  void fileSprites();
  // The new sprite drawer of a flash effect: the whole logical screen into the first texture.
  AdvRef<AdvSprite> makeEffectDrawer(const char* name, AdvSpriteShader shader, bool coverScreen);

  AdvPlayer* player_;
  AdvLane* timeline_;
  AdvLaneResolver* resolver_;
  const AdvTexture* firstTexture_;
  const AdvTexture* secondTexture_;
  AdvCamera camera_;
  AdvRef<AdvBackground> background_;
  Charas charas_;
  std::map<std::string, float> baseOpacities_;
  AdvDrawList drawList_;
  std::vector<AdvRef<AdvChara>> maskList_;
  AdvRef<AdvLighting> lighting_;
  AdvRef<AdvCameraRotation> cameraRotation_;
  EffectBreathCommand* breathKey_ = nullptr;
  AdvRef<AdvEffectFlash> flash_;
  AdvRef<AdvEffectTear> tear_;
  AdvRef<AdvEffectFade> fade_;
  AdvRef<AdvEffectWaveFlash> waveFlash_;
  AdvRef<AdvEffectGaussian> backgroundGaussian_;
  AdvRef<AdvEffectGaussian> charaGaussian_;
  AdvRef<AdvShootingHud> hud_;
  AdvRef<AdvShooting> shooting_;
  AdvRef<AdvStaffRoll> staffRoll_;
  std::array<AdvDrawFrameColor, 3> frameColors_;
  Fog fog_;
};

AdvHolder<AdvTimelineScene> makeAdvTimelineScene(AdvPlayer* player, AdvLane* timeline, const AdvTexture* firstTexture,
                                                 const AdvTexture* secondTexture, AdvLaneResolver* resolver);

}  // namespace brisk::game
