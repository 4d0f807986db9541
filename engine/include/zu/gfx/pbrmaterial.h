/*
 * Holds the shading state of one material as a ready-to-copy constant block, plus the texture
 * positions and the one value the block cannot give back. Values arrive through the virtual
 * setters, one by one from callers or from an element's parameter area through applyElement, and
 * nearly all inline getters read straight from the block. parameterBlock and parameterBlockSize
 * then hand the whole block out as raw bytes. Because it leaves as bytes, member order and size
 * are part of the contract, and the assertions below the struct pin them at compile time.
 */
#pragma once

// The standard physically based material: every shading setting lives in one 304-byte constant block
// in the layout the PBR shaders read, next to the texture positions of its eleven slots. Its keys
// ("AlbedoColor", "Roughness", "useNormalTexture" ...) read and write the block by name.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/materialbase.h"

namespace zu::gfx::scene {

// The vectors of four floats each start on a multiple of 16, and smaller members are grouped to
// fill the space between them. A new member must take over existing space or move every offset
// after it.
struct zuPBRParameterBlock {
  uint8_t head[32] = {};   // the renderer's per-draw part
  // Three floats take bytes 32 to 43, so emissiveScale fills the last four bytes of the same 16
  // and albedoColor starts at 48.
  float emissive[3] = {0, 0, 0};   // colour times intensity
  float emissiveScale = 1.0f;
  float albedoColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float sssColor[4] = {0, 0, 0, 0};
  float uvOffset01[4] = {0, 0, 0, 0};
  float uvOffset23[4] = {0, 0, 0, 0};
  float uvScale01[4] = {1, 1, 1, 1};
  float uvScale23[4] = {1, 1, 1, 1};
  float roughness = 0;
  float metallic = 0;
  float sss = 0;
  float alphaTestSign = -1.0f;
  // Flags kept as floats and tested with "> 0". The ten fill bytes 160 to 199; the flag for the
  // anisotropy map is apart from them, at 240.
  float useAlbedoTexture = 0, useAlbedoDetailTexture = 0, useNormalTexture = 0, useNormalDetailTexture = 0,
        useAOTexture = 0, useRoughnessTexture = 0, useMetallicTexture = 0, useSSSTexture = 0, useLightMap = 0,
        useStaticShadowMap = 0;
  // Holds bytes 200 to 203. Without it displacementInverseTriangleSize would slide from 204 to 200
  // and the assertions would fail.
  float reserved200 = 1.0f;
  float displacementInverseTriangleSize = 1.0f;
  float displacementHeightScale = 0;
  float displacementHeightOffset = 0;
  float useDepthFade = 0;
  float depthFadeStart = 0;
  float depthFadePower = 0;
  float addBlendScale = 1.0f;
  float bloomScale = 1.0f;
  float aniso = 0;
  float useAnisoMap = 0;
  float alphaTestThreshold = 0.0001f;
  // Entry 0 is the albedo channel and entry 1 the albedo detail channel, as the getters below read
  // them. Eleven four-byte entries run from 248 to 291, and the three words after them bring the
  // block to 304 bytes, which is 19 times 16.
  int32_t uvChannels[11] = {};
  int32_t reserved292 = 0;
  uint32_t reserved296 = 0xFFFFFFFF;
  int32_t reserved300 = 0;
};
// Only some offsets are checked, so two unlisted neighbours of equal size, such as metallic and
// sss, could change places without an error here. Keep their order by hand.
static_assert(sizeof(zuPBRParameterBlock) == 304);
static_assert(offsetof(zuPBRParameterBlock, emissive) == 32);
static_assert(offsetof(zuPBRParameterBlock, emissiveScale) == 44);
static_assert(offsetof(zuPBRParameterBlock, albedoColor) == 48);
static_assert(offsetof(zuPBRParameterBlock, sssColor) == 64);
static_assert(offsetof(zuPBRParameterBlock, uvOffset01) == 80);
static_assert(offsetof(zuPBRParameterBlock, uvOffset23) == 96);
static_assert(offsetof(zuPBRParameterBlock, uvScale01) == 112);
static_assert(offsetof(zuPBRParameterBlock, uvScale23) == 128);
static_assert(offsetof(zuPBRParameterBlock, roughness) == 144);
static_assert(offsetof(zuPBRParameterBlock, alphaTestSign) == 156);
static_assert(offsetof(zuPBRParameterBlock, useAlbedoTexture) == 160);
static_assert(offsetof(zuPBRParameterBlock, useRoughnessTexture) == 180);
static_assert(offsetof(zuPBRParameterBlock, useMetallicTexture) == 184);
static_assert(offsetof(zuPBRParameterBlock, useStaticShadowMap) == 196);
static_assert(offsetof(zuPBRParameterBlock, displacementInverseTriangleSize) == 204);
static_assert(offsetof(zuPBRParameterBlock, useDepthFade) == 216);
static_assert(offsetof(zuPBRParameterBlock, addBlendScale) == 228);
static_assert(offsetof(zuPBRParameterBlock, useAnisoMap) == 240);
static_assert(offsetof(zuPBRParameterBlock, alphaTestThreshold) == 244);
static_assert(offsetof(zuPBRParameterBlock, uvChannels) == 248);
static_assert(offsetof(zuPBRParameterBlock, reserved296) == 296);

// The PBR layout of an element's parameter area (byte offsets within the element).
namespace zuPBRElement {
// These positions differ from those of the parameter block, so values have to be moved field by
// field. kSSSColor has only four bytes before kRoughness, while the block's sssColor is four
// floats; kUVOffset01 does have the full 16 bytes (332 to 348). From kUVChannels to the next entry
// is 40 bytes, room for ten four-byte channels, and the anisotropy map's channel has its own place
// at 312.
constexpr size_t kTextureEnableMask = 264, kUVChannels = 268, kDepthFadeAndCulling = 308, kAnisoMapUVChannel = 312,
                 kSSSColor = 316, kRoughness = 320, kMetallic = 324, kSSS = 328, kUVOffset01 = 332,
                 kUVOffset23 = 348, kUVScale01 = 364, kUVScale23 = 380, kDisplacementHeightScale = 396,
                 kDisplacementHeightOffset = 400, kDisplacementDesiredTriangleSize = 404, kDepthFadeStart = 408,
                 kDepthFadePower = 412, kAddBlendScale = 416, kBloomScale = 420, kAniso = 424, kEmissiveColor = 428,
                 kEmissiveColorIntensity = 440, kEmissiveScale = 444;
}  // namespace zuPBRElement

class zuPBRMaterial : public zuMaterialBase {
public:
  zuPBRMaterial();
  ~zuPBRMaterial() override = default;

  static const TypeInfo* getTypeInfoStatic();
  // Virtual, so a call through a base pointer still gets this class's record; a subclass with its
  // own type record has to override it again.
  const TypeInfo* getTypeInfo() const override { return getTypeInfoStatic(); }
  static void registerProperties(zu::sg::zuPropertyTable* table);

  bool create(zuDevice* device, const zuMaterialElement* element, const zuModelResource* resource,
              void* common) override;
  // The helper is given the field's address because the position of the value is known only to
  // this class's block.
  void setAlphaTest(bool on) override { setAlphaTestIn(on, &params_.alphaTestSign); }
  void setAlphaTestThreshold(float t) override { setAlphaTestThresholdIn(t, &params_.alphaTestThreshold); }
  bool needsSubsurface() const override;
  uint32_t parameterBlockSize() const override { return sizeof(zuPBRParameterBlock); }
  // Points at the live member, not a copy: later setter calls show through it, and it is valid
  // only as long as the material.
  const void* parameterBlock() const override { return &params_; }
  // A slot below 0 or at kTextureSlots and beyond gives -1 instead of reading outside the array.
  int32_t textureIndex(int32_t slot) const override {
    return slot >= 0 && slot < kTextureSlots ? textureIndices_[slot] : -1;
  }
  void setDepthFadeStart(float v) override { params_.depthFadeStart = v; }
  float getDepthFadeStart() const override { return params_.depthFadeStart; }
  void setDepthFadePower(float v) override { params_.depthFadePower = v; }
  float getDepthFadePower() const override { return params_.depthFadePower; }
  void setAddBlendScale(float v) override;
  float getAddBlendScale() const override { return params_.addBlendScale; }
  // The vector setters read four floats from the pointer without a null check, so the caller must
  // pass a full array.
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
  void setMetallic(float v) override { params_.metallic = v; }
  float getMetallic() const override { return params_.metallic; }
  void setRoughness(float v) override { params_.roughness = v; }
  float getRoughness() const override { return params_.roughness; }
  void setSSS(float v) override { params_.sss = v; }
  float getSSS() const override { return params_.sss; }
  void setSSSColor(const float* v) override { copy4(params_.sssColor, v); }
  const float* getSSSColor() const override { return params_.sssColor; }
  void setAniso(float v) override { params_.aniso = v; }
  float getAniso() const override { return params_.aniso; }
  void setDisplacementHeightScale(float v) override { params_.displacementHeightScale = v; }
  float getDisplacementHeightScale() const override { return params_.displacementHeightScale; }
  void setDisplacementHeightOffset(float v) override { params_.displacementHeightOffset = v; }
  float getDisplacementHeightOffset() const override { return params_.displacementHeightOffset; }
  // The block holds the reciprocal (0 gives positive infinity).
  void setDisplacementDesiredTriangleSize(float v) override;
  float getDisplacementDesiredTriangleSize() const override { return displacementDesiredTriangleSize_; }
  // Colour and intensity both go to the same three floats, since the block keeps only their
  // product: colour (1, 0.5, 0) at intensity 2 is stored as (2, 1, 0). Neither factor can be
  // recovered from the block alone.
  void setEmissiveColor(const float* rgb) override { setEmissiveColorIn(rgb, params_.emissive); }
  void setEmissiveColorIntensity(float v) override { setEmissiveColorIntensityIn(v, params_.emissive); }
  void setEmissiveScale(float v) override { setEmissiveScaleIn(v, &params_.emissiveScale); }
  bool usesAlbedoTexture() const override { return params_.useAlbedoTexture > 0; }
  bool usesAlbedoDetailTexture() const override { return params_.useAlbedoDetailTexture > 0; }
  bool usesDepthFade() const override { return params_.useDepthFade > 0; }
  int32_t getAlbedoUVChannel() const override { return params_.uvChannels[0]; }
  int32_t getAlbedoDetailUVChannel() const override { return params_.uvChannels[1]; }

  // Unlike textureIndex this does no range check; the caller must stay below kTextureSlots.
  const int32_t* textureIndices() const { return textureIndices_; }
  const zuPBRParameterBlock& params() const { return params_; }

protected:
  // The element's values through the virtual setters, so that a subclass's overrides take part.
  void applyElement(const zuMaterialElement* element);
  static void copy4(float* to, const float* from) {
    for (int i = 0; i < 4; ++i) to[i] = from[i];
  }

  int32_t textureIndices_[kTextureSlots];
  zuPBRParameterBlock params_;
  // The size as it was set, for the getter, because the block has only the reciprocal: a size of 4
  // is 0.25 there. Code that writes the block's field directly would leave this value behind.
  float displacementDesiredTriangleSize_ = 0.0f;
};

}  // namespace zu::gfx::scene
