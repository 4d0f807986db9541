#pragma once

// The unlit material: a surface shows its albedo colour, or its albedo texture, blended with an
// optional detail texture, scaled by an additive-blend scale and, when blended, lifted by an emissive
// colour and faded against the scene behind it. Its constant block holds 148 bytes in the layout the
// colour-only shaders read (their buffer is 160 bytes; the rest is padding no one writes). Its table
// holds 40 keys it uses and 39 keys of the material family that read empty and ignore writes with a
// debug line.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/materialbase.h"

namespace zu::gfx::scene {

struct zuColorOnlyParameterBlock {
  float emissive[3] = {0, 0, 0};   // colour times intensity
  float emissiveScale = 1.0f;
  float albedoColor[4] = {1, 1, 1, 1};
  // Every offset and scale starts at 1, the offsets too.
  float uvOffset01[4] = {1, 1, 1, 1};
  float uvOffset23[4] = {1, 1, 1, 1};
  float uvScale01[4] = {1, 1, 1, 1};
  float uvScale23[4] = {1, 1, 1, 1};
  float alphaTestSign = -1.0f;
  float useAlbedoTexture = 0;
  float useAlbedoDetailTexture = 0;
  float useDepthFade = 0;
  float depthFadeStart = 0;
  float depthFadePower = 0;
  float addBlendScale = 1.0f;
  float bloomScale = 1.0f;
  float alphaTestThreshold = 0.0001f;
  int32_t albedoUVChannel = 0;
  int32_t albedoDetailUVChannel = 0;
  uint32_t objectId = 0;                    // written by the mesh at upload (the draw's id + 1)
  uint32_t posteffectCullingMask = 0xFFFFFFFF;   // written by the mesh at upload
};
static_assert(sizeof(zuColorOnlyParameterBlock) == 148);
static_assert(offsetof(zuColorOnlyParameterBlock, albedoColor) == 16);
static_assert(offsetof(zuColorOnlyParameterBlock, uvOffset01) == 32);
static_assert(offsetof(zuColorOnlyParameterBlock, uvScale23) == 80);
static_assert(offsetof(zuColorOnlyParameterBlock, alphaTestSign) == 96);
static_assert(offsetof(zuColorOnlyParameterBlock, useDepthFade) == 108);
static_assert(offsetof(zuColorOnlyParameterBlock, addBlendScale) == 120);
static_assert(offsetof(zuColorOnlyParameterBlock, alphaTestThreshold) == 128);
static_assert(offsetof(zuColorOnlyParameterBlock, objectId) == 140);
static_assert(offsetof(zuColorOnlyParameterBlock, posteffectCullingMask) == 144);

// The colour-only layout of an element's parameter area (byte offsets within the element): the PBR
// element's fields that the class reads, at the PBR element's places.
namespace zuColorOnlyElement {
constexpr size_t kTextureEnableMask = 264, kAlbedoUVChannel = 268, kAlbedoDetailUVChannel = 272,
                 kDepthFadeAndCulling = 308, kUVOffset01 = 332, kUVOffset23 = 348, kUVScale01 = 364,
                 kUVScale23 = 380, kDepthFadeStart = 408, kDepthFadePower = 412, kAddBlendScale = 416,
                 kBloomScale = 420, kEmissiveColor = 428, kEmissiveColorIntensity = 440, kEmissiveScale = 444;
}  // namespace zuColorOnlyElement

class zuColorOnlyMaterial : public zuMaterialBase {
public:
  static constexpr int kTextureCount = 2;   // albedo, albedo detail

  zuColorOnlyMaterial();
  ~zuColorOnlyMaterial() override = default;

  static const TypeInfo* getTypeInfoStatic();
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table);

  bool create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
              void* common) override;
  void setAlphaTest(bool on) override { setAlphaTestIn(on, &params_.alphaTestSign); }
  void setAlphaTestThreshold(float t) override { setAlphaTestThresholdIn(t, &params_.alphaTestThreshold); }
  uint32_t parameterBlockSize() const override { return sizeof(zuColorOnlyParameterBlock); }
  const void* parameterBlock() const override { return &params_; }
  int32_t textureIndex(int32_t slot) const override;
  void setDepthFadeStart(float v) override { params_.depthFadeStart = v; }
  float getDepthFadeStart() const override { return params_.depthFadeStart; }
  void setDepthFadePower(float v) override { params_.depthFadePower = v; }
  float getDepthFadePower() const override { return params_.depthFadePower; }
  // Stored only while the blend mode is one of the additive ones (2, 3).
  void setAddBlendScale(float v) override;
  float getAddBlendScale() const override { return params_.addBlendScale; }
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
  void setBloomScale(float v) override { params_.bloomScale = v; }
  float getBloomScale() const override { return params_.bloomScale; }
  void setEmissiveColor(const float* rgb) override { setEmissiveColorIn(rgb, params_.emissive); }
  void setEmissiveColorIntensity(float v) override { setEmissiveColorIntensityIn(v, params_.emissive); }
  void setEmissiveScale(float v) override { setEmissiveScaleIn(v, &params_.emissiveScale); }
  bool usesAlbedoTexture() const override { return params_.useAlbedoTexture > 0; }
  bool usesAlbedoDetailTexture() const override { return params_.useAlbedoDetailTexture > 0; }
  bool usesDepthFade() const override { return params_.useDepthFade > 0; }
  int32_t getAlbedoUVChannel() const override { return params_.albedoUVChannel; }
  int32_t getAlbedoDetailUVChannel() const override { return params_.albedoDetailUVChannel; }

  const int32_t* textureIndices() const { return textureIndices_; }
  const zuColorOnlyParameterBlock& params() const { return params_; }

private:
  static void copy4(float* to, const float* from) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
  }

  int32_t textureIndices_[kTextureCount];
  zuColorOnlyParameterBlock params_;
};

}  // namespace zu::gfx::scene
