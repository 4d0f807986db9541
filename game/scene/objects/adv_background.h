#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/player/adv_counted.h"
#include "game/scene/objects/adv_object.h"

struct zvkBufferData;
struct zvkCommandBufferData;

namespace brisk::game {

class AdvCamera;
class AdvImagePlayer;
class AdvPlayer;
class BgCommand;
struct AdvCameraKey;

// The "bg" command's projection keywords.
enum AdvProjection : int32_t {
  kAdvProjectionDefault = 0,  // also "deform"
  kAdvProjectionScroll = 1,
  kAdvProjectionBillboard = 2,
  kAdvProjectionPolygon = 3,
  kAdvProjectionScrollChara = 4,
  kAdvProjectionBillboardChara = 5,
  kAdvProjectionPolygonChara = 6,
};

// The background of a timeline scene: a still, an image animation or a movie placed by its "bg"
// command and the layout record of its image, drawn through one sprite fed by an image player. The
// command's projection picks the matrix: a flat screen plane under the camera's orthographic view
// (kept inside the view by asking the camera for a rotation shift), a billboard in a fixed perspective,
// or, with "model_implace", a floor plane of a model scene. It also carries the fog the scene gives the
// characters in front of it, and holds the player's movie hold while its opening movie plays.
class AdvBackground : public AdvObject {
 public:
  // noHold: the background neither takes nor gives back the movie hold (one made only to correct
  // camera keys). The command must outlive the background.
  AdvBackground(AdvPlayer* player, BgCommand* command, bool noHold);
  ~AdvBackground() override;
  AdvBackground(const AdvBackground&) = delete;
  AdvBackground& operator=(const AdvBackground&) = delete;

  // The object's step, then the image player's.
  void update(float deltaSeconds);
  // Hands a new frame of the image player to the sprite, then prepares the sprite.
  void prepare(zvkCommandBufferData* commandBuffer) override;
  // prepare, then the sprite alone in its own render pass.
  void draw(zvkCommandBufferData* commandBuffer) override;
  // The scene's frame-colour buffer, the opacity and the added colour.
  void applyColours(zvkBufferData* extraUniformBuffer);
  // The sprite's matrix for the camera by the projection; a 2-D background may ask the camera for a
  // rotation shift.
  void applyCamera(AdvCamera& camera);
  // Corrects a 2-D background's camera key so that the key's camera stays inside the picture (written
  // into the key's rotation override).
  void fitCameraKey(AdvCameraKey& key) const;

  // The scene's fog in place of the layout record's: colour, densities near and far, depths near and far.
  void setFog(const std::array<float, 4>& color, float ratioNear, float ratioFar, float distanceNear,
              float distanceFar);

  bool isPolygon() const;
  bool isBillboard() const;
  const std::string& mediaName() const;
  // A still counts as finished.
  bool isMovieFinished();
  void stopMovie();

  const BgCommand* command() const { return command_; }
  AdvImagePlayer* imagePlayer() const { return imagePlayer_.get(); }
  bool holdTaken() const { return holdTaken_; }
  const std::array<float, 4>& fogColor() const { return fogColor_; }
  float fogRatioNear() const { return fogRatioNear_; }
  float fogRatioFar() const { return fogRatioFar_; }
  float fogDistanceNear() const { return fogDistanceNear_; }
  float fogDistanceFar() const { return fogDistanceFar_; }
  float animationScale() const { return animationScale_; }

 private:
  AdvMat4 screenPlaneMatrix(AdvCamera& camera);
  AdvMat4 billboardMatrix(const AdvCamera& camera) const;
  AdvMat4 modelPlaneMatrix(const AdvCamera& camera) const;
  void takeFrame();

  AdvPlayer* player_;
  BgCommand* command_;
  bool noHold_;
  AdvRef<AdvImagePlayer> imagePlayer_;
  bool holdTaken_ = false;
  // A camera correction that came out no number was refused (its line is written once).
  bool correctionRefused_ = false;
  std::array<float, 4> fogColor_{};
  float fogRatioNear_ = 0.0f;
  float fogRatioFar_ = 0.0f;
  float fogDistanceNear_ = 0.0f;
  float fogDistanceFar_ = 0.0f;
  float animationScale_ = 1.0f;
  // The sprite's quad size (pixels of the image as placed).
  float width_ = 0.0f;
  float height_ = 0.0f;
};

}  // namespace brisk::game
