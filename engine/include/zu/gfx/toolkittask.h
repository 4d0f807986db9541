#pragma once

// The base of the pass's post-effect tasks. A task is constructed without GPU work, initialised once
// with the device, the pass's render-state set and the toolkit holder (building its pipelines), then
// rendered any number of times from its source texture into a destination framebuffer. It is a GPU
// object: its owner never deletes it but hands it to the releaser, and the collector runs
// `terminate` (the task's destroy step) and then the destructor.
//
// What every full-screen task shares: the pipeline set-up (one triangle from the vertex index, no
// blending, no depth, the state set's samplers at pixel slots 0-3), the G-buffer bindings a pixel
// shader declares at slots 0-5, and the draw of the triangle.

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/texture.h"

class zuBuffer;
class zuContext;
class zuDevice;
class zuFramebuffer;
class zuPipeline;
class zuPipelineCreateInfo;
class zuRenderPass;
class zuRenderStateSet;
class zuShader;
class zuToolkitResourceHolder;

class zuToolkitTask : public zuDeviceObject {
public:
  // The vertex shader of every full-screen task (the holder's table entry).
  static constexpr int32_t kFullScreenVertexShader = 1;
  // Pixel texture slots: the G-buffer's RT0-RT4 at 0-4 and the scene depth at 5, the source at 8.
  static constexpr int32_t kGBufferSlotCount = 6, kSourceSlot = 8;
  // The pass's draw records at pixel texture slot 15; its per-frame post-effect block (holder
  // constant buffer 3) at pixel constant-buffer slot 2.
  static constexpr int32_t kDrawParameterSlot = 15, kPostEffectBlockSlot = 2, kPostEffectBlock = 3;

  zuToolkitTask() = default;
  ~zuToolkitTask() override;

  // The collector's destroy step.
  void releaseNative() final { terminate(); }
  // Gives back the task's pipelines, buffers and CPU blocks and drops its references; the task may
  // be initialised again afterwards.
  virtual void terminate() = 0;
  virtual bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) = 0;
  // Draws into `destination` (null: the task's own target).
  virtual void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) = 0;
  virtual bool isEnabled() const { return true; }

  // The texture the task samples: one reference held on it; the same texture again changes nothing,
  // null clears the source.
  void setSrc(zuTexture* texture);
  zuTexture* src() const { return src_.get(); }

  bool initialized() const { return initialized_; }
  void setInitialized(bool value) { initialized_ = value; }

  // The rectangle of the source the task samples: offset and scale of the texture coordinates.
  void setTexCoordRect(float offsetX, float offsetY, float scaleX, float scaleY) {
    uvOffset_[0] = offsetX, uvOffset_[1] = offsetY;
    uvScale_[0] = scaleX, uvScale_[1] = scaleY;
  }
  const float* uvOffset() const { return uvOffset_; }
  const float* uvScale() const { return uvScale_; }

  // The render pass full-screen tasks are built for: that of the first entry of the holder's double
  // buffer 0 (the post-effect ping-pong format). The double buffer's current index is left as it is,
  // so a task first initialised in the middle of the chain does not disturb it. Null without one.
  static zuRenderPass* postEffectRenderPass(zuToolkitResourceHolder* holder);

  // The common full-screen state into `info`: the render pass, blend entry 0 (no blending, every
  // channel), no depth or stencil, rasterizer entry 0, triangle list, the holder's full-screen vertex
  // shader with the frame's block (holder constant buffer 0) at vertex slot 0, the pixel shader, the
  // samplers 3, 5, 6 and 3 of the state set at pixel slots 0-3, and the G-buffer the shader declares.
  static void setupFullScreenPipeline(zuPipelineCreateInfo& info, zuRenderPass* renderPass, zuRenderStateSet* states,
                                      zuShader* pixelShader, zuToolkitResourceHolder* holder);
  // For each pixel texture slot 0-5 the shader's reflection declares: slots 0-4 the G-buffer's colour
  // attachments 0-4 (holder render target 0), slot 5 the scene depth (holder texture 0), each with the
  // sampler slot the reflection pairs it with (0 when none). Undeclared slots stay unbound.
  static void bindGBufferTextures(zuPipelineCreateInfo& info, zuShader* pixelShader, zuToolkitResourceHolder* holder);
  // The inputs a task sets before each render, declared with placeholders: the source at slot 8 with
  // the holder's black texture and, for a task that reads them, the draw records at slot 15 with the
  // holder's buffer 0.
  static void bindInputPlaceholders(zuPipelineCreateInfo& info, zuToolkitResourceHolder* holder, bool drawParameters);
  // The pipeline of a full-screen task that reads the pass's post-effect block: the common set-up
  // into the post-effect render pass with the holder's pixel shader `pixelShader`, the block at pixel
  // constant-buffer slot 2 and the input placeholders.
  static zuPipeline* createPostEffectPipeline(zuDevice* device, zuRenderStateSet* states,
                                              zuToolkitResourceHolder* holder, int32_t pixelShader,
                                              bool drawParameters);
  // The draw records a render binds: `drawParameters`, or the holder's placeholder without them.
  static zuBuffer* drawParametersOrPlaceholder(zuBuffer* drawParameters, zuToolkitResourceHolder* holder);
  // Binds the pipeline and draws the three vertices of the full-screen triangle (no vertex buffer).
  static void drawFullScreen(zuContext* context, zuPipeline* pipeline);
  // A full-screen task's draw into `destination`, its pipeline bound and updated: the viewport and
  // scissor of the destination's render-target group (depth 0-1), its render pass begun without
  // clearing, the triangle, the render pass ended.
  static void renderFullScreen(zuRenderStateSet* states, zuContext* context, zuFramebuffer* destination,
                               zuPipeline* pipeline);

protected:
  zuGrab<zuTexture> src_;
  bool initialized_ = false;
  float uvOffset_[2] = {0.0f, 0.0f};
  float uvScale_[2] = {1.0f, 1.0f};
};
