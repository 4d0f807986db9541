#pragma once

// A light on a scene-graph node: the parameters of one of nine kinds, its placement taken from the
// joint or transform piece of its node, up to four textures it loads itself (on the calling thread or
// on the global job manager) and the actors a one-shot decal applies to. It draws nothing: the
// framework light manager collects it each frame and hands it to the deferred pass in the form its
// kind needs. Its reflected properties depend on its kind: each kind answers one of five type records
// (the light's own and four chained to it), so a spot finds "coneAngle" and a point light does not.

#include <atomic>
#include <cstdint>
#include <vector>

#include "zu/foundation/reference.h"
#include "zu/gfx/texture.h"
#include "zu/sg/node.h"
#include "zu/sg/piece.h"
#include "zu/sg/transformpiece.h"

namespace zu::gfx::scene {
class zuModelLight;
}

namespace zu::amf {

class zuActorPiece;

class zuLightPiece : public zu::sg::zuMatterTrait<zuLightPiece, zu::sg::zuPiece> {
public:
  enum Type : uint8_t {
    DIRECTIONAL = 0,
    SPOT = 1,
    POINT = 2,
    AREA = 3,
    IES = 4,
    HEMISPHERE = 5,
    PROJECTIVESPOT = 6,
    GAME_POINT = 7,
    DECAL = 8,
  };
  static constexpr uint8_t kTypeCount = 9;
  static constexpr int kTextureSlots = 4;

  zuLightPiece();
  ~zuLightPiece() override;

  // A new light at the head of the node's pieces (the node holds its only reference), with the
  // definition's values when one is given (a GAME_POINT's radius goes to its distance limit).
  static zuLightPiece* create(zu::sg::zuNode* node, const zu::gfx::scene::zuModelLight* definition);
  // A node named "transform" with a transform piece and a light of default values; null when no
  // piece could be made. The caller adds it to a scene.
  static zuGrab<zu::sg::zuNode> createWithNode();

  // The record of the current kind (null for a kind outside the nine: such a light is no light piece).
  const TypeInfo* getTypeInfo() const override;
  // Empties the actor list, releases the textures and the placement source, then leaves the node.
  void destroy() override;

  // ---- Parameters (plain fields: no clamping, no notification) ----------------------------------
  uint8_t lightType() const { return lightType_; }
  // A kind above DECAL is refused with a warning (false; the kind is kept).
  bool setLightType(uint8_t type);
  // "DIRECTIONAL" ... "DECAL"; "(unknown)" for a kind outside the nine.
  const char* lightTypeAsName() const;
  const float* color() const { return color_; }
  void setColor(const float rgba[4]);
  float intensity() const { return intensity_; }
  void setIntensity(float v) { intensity_ = v; }
  float priority() const { return priority_; }
  void setPriority(float v) { priority_ = v; }
  float distanceLimit() const { return distanceLimit_; }
  void setDistanceLimit(float v) { distanceLimit_ = v; }
  bool isCastShadow() const { return castShadow_; }
  void setCastShadow(bool on) { castShadow_ = on; }
  bool isActive() const { return active_; }
  void setActive(bool on) { active_ = on; }
  uint32_t cullingMask() const { return cullingMask_; }
  void setCullingMask(uint32_t mask) { cullingMask_ = mask; }
  // A GAME_POINT keeps its radius in the distance limit; every other kind in its own field.
  float radius() const { return lightType_ == GAME_POINT ? distanceLimit_ : radius_; }
  void setRadius(float v) { (lightType_ == GAME_POINT ? distanceLimit_ : radius_) = v; }
  float innerRadius() const { return innerRadius_; }
  void setInnerRadius(float v) { innerRadius_ = v; }
  // The full cone angle in radians.
  float coneAngle() const { return coneAngle_; }
  void setConeAngle(float radians) { coneAngle_ = radians; }
  const float* startSize() const { return startSize_; }
  void setStartSize(const float v[4]);
  const float* endSize() const { return endSize_; }
  void setEndSize(const float v[4]);
  const float* uvOffsetScale() const { return uvOffsetScale_; }
  void setUVOffsetScale(const float v[4]);
  float thickness() const { return thickness_; }
  void setThickness(float v) { thickness_ = v; }
  bool isOneshot() const { return oneshot_; }
  void setOneshot(bool on) { oneshot_ = on; }
  bool oneshotFired() const { return oneshotFired_; }
  void markOneshotFired() { oneshotFired_ = true; }

  // Texture colours: opaque white until set. A slot outside 0 to 3 is refused with a warning (false;
  // the byte form then reads 0).
  const float* textureColor(int slot) const;
  bool setTextureColor(int slot, const float rgba[4]);
  // Each component as the low 8 bits of trunc(component x 255), packed red in the low byte.
  uint32_t textureColorBytes(int slot) const;
  // The byte form read back as floats (x 1/255): the 8-bit quantised colour.
  void getTextureColor(int slot, float out[4]) const;

  // ---- Textures --------------------------------------------------------------------------------
  // The slot's texture (null for an empty slot, a slot outside 0 to 3, or a slot whose load runs).
  zuTexture* texture(int slot) const;
  zvkTextureData* getTexture(int slot) const;
  // Loads "path" (".txb" appended unless it ends so, in any case) through the texture loader into the
  // slot; the slot's previous texture goes in any case. The async form takes the slot's lock here and
  // loads on the global job manager (at once without one); the job holds a reference to the light
  // until it has stored the texture. A slot outside 0 to 3 is refused with a warning (false).
  bool setTexture(const char* path, int slot);
  bool setTextureAsync(const char* path, int slot);
  // True while a load holds one of the slot locks.
  bool isTextureBusy() const;

  // ---- One-shot decal actors --------------------------------------------------------------------
  // Appends a counted reference (the same actor twice gives two entries).
  void appendActor(zuActorPiece* actor);
  void clearActors();
  size_t actorCount() const { return actors_.size(); }
  zuActorPiece* actor(size_t index) const;

  // ---- Placement -------------------------------------------------------------------------------
  // The node's first joint piece, else its first transform piece, else none (identity). The piece
  // found is kept while it stays on this light's node. A light on a joint follows the joint's world
  // matrix, whose axis rows carry the factor 100 the renderer's values take out again.
  zu::sg::zuPiece* placementSource();
  zu::sg::zuMatrix getWorldMatrix();
  void setWorldMatrix(const zu::sg::zuMatrix& m);

  // ---- What the renderer receives, from the world matrix W on each call ---------------------------
  // W's translation row, unscaled.
  void position(float out[4]);
  // -(0.01 W.z) normalised by |0.01 W.z.xyz| (all four components).
  void direction(float out[4]);
  // The lengths of 0.01 W.x, 0.01 W.y and 0.01 W.z (each at least the smallest normal float), 1.
  void axisLengths(float out[4]);
  // A quarter turn about X applied to W with its axis rows scaled by 0.01 (translation unscaled).
  zu::sg::zuMatrix rendererMatrix();

  static void registerProperties(zu::sg::zuPropertyTable* table);

private:
  // The async load's job: steps 3 to 5 of a load, the slot locked by the caller.
  struct TextureJob;
  static void runTextureJob(void* data);
  bool slotValid_(int slot, const char* operation) const;
  void lockSlot_(int slot);
  void unlockSlot_(int slot);
  // Stores the texture in the slot, releasing the one it held (the slot locked by the caller).
  void storeTexture_(int slot, zuGrab<zuTexture> texture);
  void releaseAll_();

  uint8_t lightType_ = DIRECTIONAL;
  zuGrab<zu::sg::zuPiece> transformSource_;
  float color_[4] = {0, 0, 0, 0};
  float intensity_ = 0;
  float priority_ = 0;
  float distanceLimit_ = 0;
  bool castShadow_ = false;
  bool active_ = true;
  uint32_t cullingMask_ = 0xFFFFFFFFu;
  float radius_ = 0;
  float innerRadius_ = 0;
  float coneAngle_ = 0;
  zuGrab<zuTexture> textures_[kTextureSlots];
  float textureColors_[kTextureSlots][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  float uvOffsetScale_[4] = {0, 0, 1, 1};
  float startSize_[4] = {1, 1, 0, 1};
  float endSize_[4] = {1, 1, 1, 1};
  float thickness_ = 0;
  bool oneshotFired_ = false;
  bool oneshot_ = false;
  std::atomic<uint8_t> textureBusy_[kTextureSlots] = {};
  std::vector<zu::sg::zuPiece*> actors_;   // each holds one reference
};

}  // namespace zu::amf
