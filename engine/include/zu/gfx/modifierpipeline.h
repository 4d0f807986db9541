#pragma once

// The full-screen pipeline of a single-pass colour or blur modifier and its draw: the common task
// set-up on the post-effect render pass, with the modifier's parameters at pixel slot 2 either in a
// constant buffer or as pushed bytes, the frame's block at pixel slot 0 where the shader reads the
// screen sizes, the source and draw-record placeholders, and one texture of its own at slot 9.

#include <cstdint>

class zuBuffer;
class zuConstantBuffer;
class zuContext;
class zuDevice;
class zuFramebuffer;
class zuPipeline;
class zuRenderStateSet;
class zuTexture;
class zuToolkitResourceHolder;

struct zuModifierPipelineDesc {
  int32_t pixelShader = 0;              // the holder's pixel shader table entry
  zuConstantBuffer* parameters = nullptr;   // at pixel constant-buffer slot 2, or
  uint32_t pushBytes = 0;               // that many bytes pushed at register slot 2
  bool frameBlock = false;              // the holder's constant buffer 0 at pixel slot 0
  bool drawParameters = false;          // the draw records at slot 15 (placeholder until render)
  zuTexture* sourcePlaceholder = nullptr;   // at slot 8 until render; null: the holder's black texture
  int32_t sourceSampler = 0;            // the sampler slot the shader reads the source through
  zuTexture* extraTexture = nullptr;    // at slot 9 with sampler slot 1, when set
};

// Pixel texture slot of a modifier's own texture (mask or table); the shader pairs it with sampler 1.
constexpr int32_t zuMODIFIER_EXTRA_TEXTURE_SLOT = 9;

zuPipeline* zuCreateModifierPipeline(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder,
                                     const zuModifierPipelineDesc& desc);

// One draw of a modifier: the source at slot 8 (paired with `sourceSampler`), the draw records at slot 15 when `drawParameters`
// is set (the holder's placeholder for none), the pipeline updated, `pushBytes` of `push` pushed to
// the pixel stage, then the full-screen triangle into `destination`.
void zuRenderModifier(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder, zuContext* context,
                      zuFramebuffer* destination, zuPipeline* pipeline, zuTexture* source, int32_t sourceSampler, bool drawParameters,
                      zuBuffer* drawParameterBuffer, const void* push, uint32_t pushBytes);
