#pragma once

// The deferred lighting of the G-buffer: task 29 of the deferred pass, run in four modes the pass
// picks before each call.
//   0 basic lights   the directional light, the ambient irradiance and the point, area and spot lights
//                    of the light manager into holder render target 3 (diffuse, specular) in one pass;
//   3 extra lights   one additive pass into the same target per IES light and per projective spot
//                    light (their textures differ per light);
//   2 image lights   the composite of the two sums with the environment's specular, the screen-space
//                    reflections, occlusion and emissive into the pass's current colour buffer;
//   1 for the SSR    the same composite without reflections into holder render target 13, which the
//                    next frame's screen-space reflections read.
// Modes 1 and 2 draw into a render pass the pass has begun. For the debug views that show lighting
// without albedo (13-16), each mode first copies the albedo target white (keeping its flags) with the
// pass's copy task and reads that copy instead.

#include <cstddef>
#include <cstdint>

#include "zu/gfx/buffer.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/toolkittask.h"

class zuCopyTask;
class zuLightManager;
class zuPipeline;
class zuShader;

class zuPBRDeferredResolver final : public zuToolkitTask {
public:
  enum Mode : int32_t { MODE_BASIC_LIGHTS = 0, MODE_IBL_FOR_SSR = 1, MODE_IBL = 2, MODE_EX_LIGHTS = 3 };
  // The holder's pixel shaders: deferredbasiclights_separate, deferred, deferred_ssr,
  // ieslight_separate, projectivespotlight_separate.
  static constexpr int32_t kBasicLightsShader = 9, kIBLShader = 7, kIBLForSSRShader = 8, kIESLightShader = 12,
                           kProjectiveSpotLightShader = 14;

  // The image-light modes' pushed block (pixel stage, register 2): peParam0 = (reflection weight,
  // occlusion colour blend, a, b); the other two records are not read.
  struct IBLParams {
    float peParam0[4];
    float peParam1[4];
    float peParam2[4];
  };
  static_assert(sizeof(IBLParams) == 48);
  static_assert(offsetof(IBLParams, peParam0) == 0 && offsetof(IBLParams, peParam1) == 16 &&
                offsetof(IBLParams, peParam2) == 32);

  // One IES or projective spot light's pushed block (pixel stage, register 7).
  struct ExLightParams {
    float transform[16];   // rows: the light's x, y and z axes, then its position
    float colorAndIntensity[4];
    float param[4];        // IES: shadow, distance limit, mask; projective: cone degrees, aspect, mask, signed limit
  };
  static_assert(sizeof(ExLightParams) == 96);
  static_assert(offsetof(ExLightParams, colorAndIntensity) == 64 && offsetof(ExLightParams, param) == 80);

  // The views that light a white surface (the albedo replaced by its white copy).
  static bool isWhiteAlbedoView(int32_t debugView) { return debugView >= 13 && debugView <= 16; }
  // peParam0 of mode 1 (`ssr` false) and mode 2 for the view, the reflection switch and the blend.
  static IBLParams iblParams(int32_t mode, int32_t debugView, bool ssrEnabled, float ssaoColorBlendRatio);

  explicit zuPBRDeferredResolver(zuLightManager* lightManager);
  ~zuPBRDeferredResolver() override;

  // Builds the five pipelines. A missing light manager or a second call fails
  // "lightManager_ && !basicLightPipeline_ && !iblPipeline_".
  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // The current mode into `destination`; a mode outside 0-3 fails "false" and draws nothing.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  // Gives back every pipeline and drops the light manager and the inputs.
  void terminate() override;

  void setMode(int32_t mode) { mode_ = mode; }
  int32_t mode() const { return mode_; }
  void setDebugView(int32_t view) { debugView_ = view; }
  int32_t debugView() const { return debugView_; }
  void setSSREnabled(bool enabled) { ssrEnabled_ = enabled; }
  bool ssrEnabled() const { return ssrEnabled_; }
  void setSSAOColorBlendRatio(float ratio) { ssaoColorBlendRatio_ = ratio; }
  float ssaoColorBlendRatio() const { return ssaoColorBlendRatio_; }
  // The forward-drawn colour (modes 1 and 2) and the reflections (mode 2); null: the black texture.
  void setForward(zuTexture* texture);
  void setSSR(zuTexture* texture);
  zuTexture* forward() const { return forward_.get(); }
  zuTexture* ssr() const { return ssr_.get(); }
  // The pass's draw records (one reference held).
  void setDrawParameter(zuBuffer* buffer);
  zuBuffer* drawParameter() const { return drawParameter_.get(); }
  // The pass's copy task, borrowed for the white albedo.
  void setCopyTask(zuCopyTask* task) { copyTask_ = task; }
  zuCopyTask* copyTask() const { return copyTask_; }
  zuLightManager* lightManager() const { return lightManager_; }

  zuPipeline* basicLightPipeline() const { return basicLightPipeline_.get(); }
  zuPipeline* sunOnlyPipeline() const { return sunOnlyPipeline_.get(); }
  zuPipeline* iblPipeline() const { return iblPipeline_.get(); }
  zuPipeline* iblPipelineForSSR() const { return iblPipelineForSSR_.get(); }
  zuPipeline* iesLightPipeline() const { return iesLightPipeline_.get(); }
  zuPipeline* projectiveSpotLightPipeline() const { return projectiveSpotLightPipeline_.get(); }

private:
  void renderBasicLights_(zuDevice* device, zuContext* context, zuFramebuffer* destination, int32_t debugView);
  void renderExLights_(zuDevice* device, zuContext* context, zuFramebuffer* destination, int32_t debugView);
  void renderIBLForSSR_(zuDevice* device, zuContext* context, zuFramebuffer* destination, int32_t debugView);
  void renderIBL_(zuDevice* device, zuContext* context, zuFramebuffer* destination, int32_t debugView);
  // Binds the albedo the view needs at slot 0 of the pipelines: for views 13-16 a white copy of it
  // (with its flags) drawn into the other half of the post-effect double buffer; otherwise the
  // albedo target itself. `restart`: the caller's render pass on `destination` is open; it is ended
  // before the copy and begun again after it.
  void bindAlbedo_(zuDevice* device, zuContext* context, int32_t debugView, zuPipeline* const* pipelines,
                   uint32_t count, zuFramebuffer* restart);
  void drawIBL_(zuDevice* device, zuContext* context, zuFramebuffer* destination, int32_t debugView, bool withSSR);

  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> basicLightPipeline_;
  // The same lights' pass for frames without point, area or spot lights (deferredbasiclights_sun.pso,
  // made by the resolver itself: the holder's table is the designed one); null where the build has
  // no such shader, and the full pass draws every frame.
  zuDeviceObjectOwner<zuShader> sunOnlyShader_;
  zuDeviceObjectOwner<zuPipeline> sunOnlyPipeline_;
  zuDeviceObjectOwner<zuPipeline> iblPipeline_;
  zuDeviceObjectOwner<zuPipeline> iblPipelineForSSR_;
  zuDeviceObjectOwner<zuPipeline> iesLightPipeline_;
  zuDeviceObjectOwner<zuPipeline> projectiveSpotLightPipeline_;
  bool ssrEnabled_ = false;
  zuGrab<zuTexture> forward_;
  zuGrab<zuTexture> ssr_;
  float ssaoColorBlendRatio_ = 0.0f;
  zuLightManager* lightManager_ = nullptr;
  zuCopyTask* copyTask_ = nullptr;
  int32_t debugView_ = 0;
  int32_t mode_ = MODE_BASIC_LIGHTS;
  zuGrab<zuBuffer> drawParameter_;
};
