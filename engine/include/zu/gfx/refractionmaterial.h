#pragma once

// The material of see-through surfaces that bend what lies behind them: a 192-byte constant block in
// the layout the refraction shaders read (albedo, roughness and metallic, four UV vectors, texture
// switches, tessellation, the refraction ratio, alpha test and seven UV channels) beside the texture
// positions of its seven slots. Its table holds 52 keys it uses and 28 keys of the material family
// that read empty and ignore writes with a debug line.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/materialbase.h"

namespace zu::gfx::scene {

struct zuRefractionParameterBlock {
  float emissive[3] = {0, 0, 0};   // colour times intensity
  float emissiveScale = 1.0f;
  float albedoColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float uvOffset01[4] = {0, 0, 0, 0};
  float uvOffset23[4] = {0, 0, 0, 0};
  float uvScale01[4] = {1, 1, 1, 1};
  float uvScale23[4] = {1, 1, 1, 1};
  float roughness = 0;
  float metallic = 0;
  float reserved104 = 0;
  float alphaTestSign = -1.0f;
  float useAlbedoTexture = 1, useAlbedoDetailTexture = 0, useNormalTexture = 1, useNormalDetailTexture = 0;
  float useAOTexture = 1, useRoughnessTexture = 1, useMetallicTexture = 1, reserved140 = 0;
  float tessellationFactor = 1.0f;   // the reciprocal of the desired triangle size; 0 for the least
  float heightScale = 0;
  float heightOffset = 0;
  float refractionRatio = 0;
  float alphaTestThreshold = 0.0001f;
  // albedo, albedo detail, normal, normal detail, ambient occlusion, metallic (kept, never read),
  // roughness
  int32_t uvChannels[7] = {};
};
static_assert(sizeof(zuRefractionParameterBlock) == 192);
static_assert(offsetof(zuRefractionParameterBlock, albedoColor) == 16);
static_assert(offsetof(zuRefractionParameterBlock, uvOffset01) == 32);
static_assert(offsetof(zuRefractionParameterBlock, uvScale23) == 80);
static_assert(offsetof(zuRefractionParameterBlock, roughness) == 96);
static_assert(offsetof(zuRefractionParameterBlock, alphaTestSign) == 108);
static_assert(offsetof(zuRefractionParameterBlock, useAlbedoTexture) == 112);
static_assert(offsetof(zuRefractionParameterBlock, useAOTexture) == 128);
static_assert(offsetof(zuRefractionParameterBlock, tessellationFactor) == 144);
static_assert(offsetof(zuRefractionParameterBlock, refractionRatio) == 156);
static_assert(offsetof(zuRefractionParameterBlock, alphaTestThreshold) == 160);
static_assert(offsetof(zuRefractionParameterBlock, uvChannels) == 164);

// The refraction layout of an element's parameter area (byte offsets within the element).
namespace zuRefractionElement {
constexpr size_t kTextureEnableMask = 264, kUVChannels = 268, kCulling = 296, kRoughness = 320, kMetallic = 324,
                 kUVOffset01 = 328, kUVOffset23 = 344, kUVScale01 = 360, kUVScale23 = 376, kHeightScale = 392,
                 kHeightOffset = 396, kTessellationFactor = 400, kRefractionRatio = 404, kEmissiveColor = 428,
                 kEmissiveColorIntensity = 440, kEmissiveScale = 444;
}  // namespace zuRefractionElement

class zuRefractionMaterial : public zuMaterialBase {
public:
  static constexpr int kTextureCount = 7;   // albedo ... roughness, the first seven slots

  zuRefractionMaterial();
  ~zuRefractionMaterial() override = default;

  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table);

  bool create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
              void* common) override;
  void setAlphaTest(bool on) override { setAlphaTestIn(on, &params_.alphaTestSign); }
  void setAlphaTestThreshold(float t) override { setAlphaTestThresholdIn(t, &params_.alphaTestThreshold); }
  uint32_t parameterBlockSize() const override { return sizeof(zuRefractionParameterBlock); }
  const void* parameterBlock() const override { return &params_; }
  int32_t textureIndex(int32_t slot) const override;
  void setUVOffset01(const float* v) override { copy4(params_.uvOffset01, v); }
  const float* getUVOffset01() const override { return params_.uvOffset01; }
  void setUVOffset23(const float* v) override { copy4(params_.uvOffset23, v); }
  const float* getUVOffset23() const override { return params_.uvOffset23; }
  void setUVScale01(const float* v) override { copy4(params_.uvScale01, v); }
  const float* getUVScale01() const override { return params_.uvScale01; }
  void setUVScale23(const float* v) override { copy4(params_.uvScale23, v); }
  const float* getUVScale23() const override { return params_.uvScale23; }
  void setAlbedoColor(const float* v) override { copy4(params_.albedoColor, v); }
  const float* getAlbedoColor() const override { return params_.albedoColor; }
  void setMetallic(float v) override { params_.metallic = v; }
  float getMetallic() const override { return params_.metallic; }
  void setRoughness(float v) override { params_.roughness = v; }
  float getRoughness() const override { return params_.roughness; }
  void setDisplacementHeightScale(float v) override { params_.heightScale = v; }
  float getDisplacementHeightScale() const override { return params_.heightScale; }
  void setDisplacementHeightOffset(float v) override { params_.heightOffset = v; }
  float getDisplacementHeightOffset() const override { return params_.heightOffset; }
  // The block keeps the reciprocal; a size of 0 or less (or not a number) keeps 0, which the hull
  // stage draws with the least tessellation.
  void setDisplacementDesiredTriangleSize(float v) override;
  float getDisplacementDesiredTriangleSize() const override { return desiredTriangleSize_; }
  void setRefractionRatio(float v) override { params_.refractionRatio = v; }
  float getRefractionRatio() const override { return params_.refractionRatio; }
  void setEmissiveColor(const float* rgb) override { setEmissiveColorIn(rgb, params_.emissive); }
  void setEmissiveColorIntensity(float v) override { setEmissiveColorIntensityIn(v, params_.emissive); }
  void setEmissiveScale(float v) override { setEmissiveScaleIn(v, &params_.emissiveScale); }
  bool usesAlbedoTexture() const override { return params_.useAlbedoTexture > 0; }
  bool usesAlbedoDetailTexture() const override { return params_.useAlbedoDetailTexture > 0; }
  int32_t getAlbedoUVChannel() const override { return params_.uvChannels[0]; }
  int32_t getAlbedoDetailUVChannel() const override { return params_.uvChannels[1]; }

  const int32_t* textureIndices() const { return textureIndices_; }
  const zuRefractionParameterBlock& params() const { return params_; }

private:
  static void copy4(float* to, const float* from) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
  }

  int32_t textureIndices_[kTextureCount];
  zuRefractionParameterBlock params_;
  float desiredTriangleSize_ = 0.0f;
};

}  // namespace zu::gfx::scene
