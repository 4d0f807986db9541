#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/player/adv_counted.h"
#include "game/scene/draw/adv_geometry.h"
#include "game/scene/objects/adv_object.h"
#include "zu/zvk/zvk.h"

struct zvkBufferData;
struct zvkCommandBufferData;
struct zvkTextureData;

namespace brisk::game {

class AdvBackground;
class AdvCamera;
class AdvImagePlayer;
class AdvImageSource;
class AdvParticle;
class AdvPlayer;
class CharaCommand;
struct AdvCameraState;
struct AdvParticleParam;

// The parts of a character, in drawing order (later ones over earlier ones), each named by one image
// attribute of the "chara" command.
enum AdvCharaPartIndex : int32_t {
  kAdvCharaBody = 0,        // "img_base"
  kAdvCharaFace = 1,        // "img_face"
  kAdvCharaMouth = 2,       // "img_mouth"
  kAdvCharaEyeBase = 3,     // "img_eye_base"
  kAdvCharaEyeLeft = 4,     // "img_eye_left"
  kAdvCharaEyeRight = 5,    // "img_eye_right"
  kAdvCharaEyeOutline = 6,  // "img_eye_outline"
  kAdvCharaEyebrow = 7,     // "img_eyebrow"
  kAdvCharaCheek = 8,       // "img_cheek"
  kAdvCharaExtra = 9,       // "img_ex0"
};
constexpr int32_t kAdvCharaPartCount = 10;

// One part: its animated image, its drawn size and its centre relative to the body's centre (pixels,
// x to the right, y up).
struct AdvCharaPart {
  AdvRef<AdvImagePlayer> imagePlayer;
  AdvVec2 size;
  AdvVec2 position;
};

// What the scene knows of the body when it places the face parts: the body's layout centre and size
// (pixels), and the camera the image variants are chosen for (null: none).
struct AdvCharaLayout {
  AdvVec2 bodyCentre;
  AdvVec2 bodySize;
  const AdvCameraState* camera = nullptr;
};

// A character standing picture: a body and up to nine face parts, each an image player, drawn either
// part by part straight onto the scene's target or, when partial opacity or an added colour would
// show overlapping parts through each other, first composed into a texture of its own ("AdvChara")
// that one drawer shows. It blinks, moves its mouth with the voice that speaks for it, carries
// particle emitters (its breath among them) and builds its matrix against the scene's background
// and camera. The scene makes it from a "chara" command and calls, each frame, refreshComposite,
// updateAnimation, computeMatrix and applyColours, then draws or records it. Counted.
class AdvChara : public AdvObject {
 public:
  static constexpr const char* kBreathEmitter = "__system_breath_effect__";

  // One emitter for every "particle" child of the command. The command must outlive the character.
  AdvChara(AdvPlayer* player, CharaCommand* command);
  // Releases the emitters, the part drawers and the parts, then the composite texture.
  ~AdvChara() override;
  AdvChara(const AdvChara&) = delete;
  AdvChara& operator=(const AdvChara&) = delete;

  // ---- parts and drawers
  // Adds or replaces a part with a new image player of the source. Without a composite the part gets
  // its drawer: the body's is the scene's (partDrawer 0), the others are new "AdvCharaParts" drawers
  // with the body drawer's shaders, origin at offset - anchor (the eyes: at offset, their mask moved
  // by the anchor).
  void setPart(int32_t index, AdvImageSource* source, const AdvVec2& size, const AdvVec2& position,
               const AdvVec2& offset, const AdvVec2& anchor);
  // Places a face part by its image and layout record against the body; nothing for an empty name.
  void placeFacePart(const AdvCharaLayout& layout, CharaCommand* command, int32_t index, const std::string& image,
                     const AdvVec2& anchor);
  // On: a width x height "AdvChara" texture shown by a new "AdvCharaAll" drawer copied from the body
  // drawer. Off: per-part drawing with the body drawer as part drawer 0. Either way the size is kept,
  // the blink timer restarts and the parts are drawn again.
  void setComposite(AdvSprite* bodyDrawer, int32_t width, int32_t height, bool on);
  // The composite is needed when opacity below 1 would show more than one part through another, or an
  // added colour would tint the mouth or the eyes over the face; never for a mask character.
  bool needsComposite() const;
  // Switches the composite on or off as needsComposite says (before the animation step, each frame).
  void refreshComposite();
  // The frame-colour block, the opacity and the added colour to the drawers and emitters.
  void applyColours(zvkBufferData* frameColourBuffer);
  void setPartsFps(float framesPerSecond);
  AdvRef<AdvImagePlayer> findPart(int32_t index) const;
  bool hasEmitter(const std::string& name) const;
  // A new emitter under the name, replacing one of that name.
  void attachEmitter(AdvImageSource* image, const AdvParticleParam& param, const std::string& name);

  // ---- animation (blinking, lip sync, breath, emitters, scrolling)
  void updateAnimation(float deltaSeconds);
  // The next automatic blink 2.0 to 7.2 s on, less what the old timer overran; -1 (never) when the
  // command says "eyeblink" off.
  void resetBlinkTimer();
  // A new record starts its scripted blink ("eye_blink_param", "eye_blink_pause").
  void setCommand(CharaCommand* command);
  // Part 0's animation starts again.
  void restartBody();

  // ---- projection
  // The view-projection by the background's kind (polygon, billboard, else the screen plane) to the
  // drawers; keeps the signed view depth.
  void computeMatrix(const AdvBackground* background, const AdvCamera& camera, const AdvChara* parent);

  // ---- scene object
  void prepare(zvkCommandBufferData* commandBuffer) override;
  void draw(zvkCommandBufferData* commandBuffer) override;
  const AdvPassState* record(zvkCommandBufferData* commandBuffer, const AdvPassState* previous) override;
  void setTarget(zvkTextureData* target, zvkTextureData* mask) override;
  void setLevel(float level) override;
  void adjustPlacement(AdvVec3& position, AdvVec3& rotation, AdvVec3& scale) override;
  bool propertyHook(AdvVec3& value, const std::string& channelName, const AdvVec3& base, int32_t mode) override;
  void rotationIn(AdvVec3& out, const AdvVec3& in) const override;
  void rotationOut(AdvVec3& out, const AdvVec3& in) const override;

  // ---- state the scene reads and sets
  CharaCommand* command() const { return command_; }
  AdvPlayer* player() const { return player_; }
  const std::map<int32_t, AdvCharaPart>& parts() const { return parts_; }
  const std::map<int32_t, AdvRef<AdvSprite>>& partDrawers() const { return partDrawers_; }
  const std::map<std::string, AdvRef<AdvParticle>>& emitters() const { return emitters_; }
  zvkTextureData* compositeTexture() const { return compositeTexture_.get(); }
  int32_t compositeWidth() const { return compositeWidth_; }
  int32_t compositeHeight() const { return compositeHeight_; }
  bool isPartsDirty() const { return partsDirty_; }
  float rotationUnit() const { return rotationUnit_; }

  AdvVec3 spriteOffset;
  float depth = 0.0f;
  float sortOffset = 0.0f;
  int32_t projection = 0;
  AdvVec2 scrollSpeed;
  bool maskTarget = false;
  int32_t bodyVariant = 0;
  float blinkTimer = 0.0f;
  int32_t blinkParam = 0;
  int32_t blinkPause = 0;
  int32_t blinkState = 0;
  CharaCommand* blinkCommand = nullptr;

 private:
  // The drawer the emitters follow: the composite's, else the body's.
  AdvSprite* ownerDrawer() const;
  void updateBlink(float deltaSeconds);
  void updateMouth(int32_t level);
  void renderComposite(zvkCommandBufferData* commandBuffer);

  CharaCommand* command_;
  AdvPlayer* player_;
  // Script rotation units per turn, chosen from the episode when the character is made.
  float rotationUnit_;
  zvk::UniqueTexture compositeTexture_;
  std::map<int32_t, AdvCharaPart> parts_;
  bool partsDirty_ = true;
  int32_t compositeWidth_ = 16;
  int32_t compositeHeight_ = 16;
  std::map<int32_t, AdvRef<AdvSprite>> partDrawers_;
  std::map<std::string, AdvRef<AdvParticle>> emitters_;
};

}  // namespace brisk::game
