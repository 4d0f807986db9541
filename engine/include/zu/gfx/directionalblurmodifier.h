#pragma once

// The directional blur, the stack's second modifier (kind 9): blurs along one screen direction by a
// length that the mask texture's red channel (at the screen position times the UV scale plus the UV
// offset) scales; 4 to 32 taps as the radial blur. The direction, strength, mask and texel term are
// the scene layer's directional-blur parameters; without a direction (both parts under 0.01) or
// with a scale under 0.1 the modifier is not effective and the stack skips it. Without a mask the
// holder's white texture stands in. The 48-byte block is written by writeGlobalValues and pushed at
// each render.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/directionalblur.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/staticmodifier.h"

class zuPipeline;

class zuDirectionalBlur final : public zuStaticModifier {
public:
  // The holder's pixel shader "directionalblur" and its white texture.
  static constexpr int32_t kPixelShader = 96, kWhiteTexture = 12;

  zuDirectionalBlur() = default;
  ~zuDirectionalBlur() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;
  int32_t getType() const override { return zuMODIFIER_DIRECTIONALBLUR; }
  bool isEffective() const override { return parameters_.active(); }
  // param0 direction and scale; param1 the mask's UV offset and scale; param2 the texel diagonal and
  // its reciprocal.
  void writeGlobalValues(uint8_t* globalValues) override;

  void setParameters(const float uvOffsetScale[4], float dirX, float dirY, float scale, uint32_t width,
                     uint32_t height) {
    parameters_.setParameters(uvOffsetScale, dirX, dirY, scale, width, height);
  }
  // The mask by name through the texture loader (".txb" added when missing); 4 characters or fewer
  // clears it.
  void setMaskTexture(const char* name) { parameters_.setMaskTexture(name); }
  // The renderer's per-kind setters: direction x, y and scale, the UV offset and scale; the mask.
  void setDirectionalBlur(const float params[3], const float uvOffsetScale[4], uint32_t width,
                          uint32_t height) override;
  void setDirectionalBlurTexture(const char* name) override { setMaskTexture(name); }

  const zu::gfx::scene::zuDirectionalBlurParameters& parameters() const { return parameters_; }
  // The mask the next render binds: the loaded one, else the default.
  zuTexture* currentMask() const;
  const zuPostEffectPushConstantPS& block() const { return block_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  zuGrab<zuTexture> defaultMask_;
  zu::gfx::scene::zuDirectionalBlurParameters parameters_;
  zuPostEffectPushConstantPS block_ = {};
};
