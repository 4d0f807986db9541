#pragma once

// The material that shows a movie as its albedo texture: a 60-byte parameter block of its own, a
// movie player from the movie-player manager and, unless the player brings one, a texture its frames
// are uploaded into. Its table holds 20 keys it uses and 59 keys of the PBR vocabulary that read
// empty and ignore writes with a debug line.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/materialbase.h"
#include "zu/gfx/movieplayer.h"

namespace zu::gfx::scene {

struct zuMovieParameterBlock {
  float emissive[3] = {0, 0, 0};
  float emissiveScale = 1.0f;
  float albedoColor[4] = {1, 1, 1, 1};
  float alphaTestSign = -1.0f;
  float useDepthFade = 0;
  float depthFadeStart = 0;
  float depthFadePower = 0;
  float addBlendScale = 0;
  float alphaTestThreshold = 0.0001f;
  int32_t albedoUVChannel = 0;
};
static_assert(sizeof(zuMovieParameterBlock) == 60);
static_assert(offsetof(zuMovieParameterBlock, emissiveScale) == 12);
static_assert(offsetof(zuMovieParameterBlock, albedoColor) == 16);
static_assert(offsetof(zuMovieParameterBlock, alphaTestSign) == 32);
static_assert(offsetof(zuMovieParameterBlock, useDepthFade) == 36);
static_assert(offsetof(zuMovieParameterBlock, addBlendScale) == 48);
static_assert(offsetof(zuMovieParameterBlock, alphaTestThreshold) == 52);
static_assert(offsetof(zuMovieParameterBlock, albedoUVChannel) == 56);

// The movie layout of an element's parameter area (byte offsets within the element).
namespace zuMovieElement {
constexpr size_t kAlbedoUVChannel = 264, kDepthFadeAndCulling = 268, kDepthFadeStart = 320, kDepthFadePower = 324,
                 kAddBlendScale = 328, kEmissiveColor = 428, kEmissiveColorIntensity = 440, kEmissiveScale = 444;
}  // namespace zuMovieElement

class zuMovieMaterial : public zuMaterialBase {
public:
  zuMovieMaterial();
  ~zuMovieMaterial() override;

  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table);

  bool create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
              void* common) override;
  void teardown() override;
  void setAlphaTest(bool on) override { setAlphaTestIn(on, &params_.alphaTestSign); }
  void setAlphaTestThreshold(float t) override { setAlphaTestThresholdIn(t, &params_.alphaTestThreshold); }
  uint32_t parameterBlockSize() const override { return sizeof(zuMovieParameterBlock); }
  const void* parameterBlock() const override { return &params_; }
  void setDepthFadeStart(float v) override { params_.depthFadeStart = v; }
  float getDepthFadeStart() const override { return params_.depthFadeStart; }
  void setDepthFadePower(float v) override { params_.depthFadePower = v; }
  float getDepthFadePower() const override { return params_.depthFadePower; }
  void setAddBlendScale(float v) override;
  float getAddBlendScale() const override { return params_.addBlendScale; }
  void setAlbedoColor(const float* v) override;
  const float* getAlbedoColor() const override { return params_.albedoColor; }
  void setVisible(bool visible) override;
  void setEmissiveColor(const float* rgb) override { setEmissiveColorIn(rgb, params_.emissive); }
  void setEmissiveColorIntensity(float v) override { setEmissiveColorIntensityIn(v, params_.emissive); }
  void setEmissiveScale(float v) override { setEmissiveScaleIn(v, &params_.emissiveScale); }
  bool usesDepthFade() const override { return params_.useDepthFade > 0; }
  int32_t getAlbedoUVChannel() const override { return params_.albedoUVChannel; }

  // The texture the movie's frames land in: the material's own, else the player's, else null.
  zuTexture* getMovieTexture() const;
  zuMoviePlayer* moviePlayer() const { return moviePlayer_; }
  uint32_t movieId() const { return movieId_; }
  const zuMovieParameterBlock& params() const { return params_; }

private:
  zuMovieParameterBlock params_;
  zuGrab<zuTexture> movieTexture_;
  zuMoviePlayer* moviePlayer_ = nullptr;
  uint32_t movieId_ = 0;
};

}  // namespace zu::gfx::scene
