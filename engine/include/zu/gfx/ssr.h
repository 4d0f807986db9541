#pragma once

// The screen-space reflections: `zuDownsampleSSR` (slot 13) builds the chain of the half-size lit
// image "Deferred Result For SSR" one level a call, and `zuSSR` (slot 35) traces each pixel's
// reflection ray against the scene depth into "SSR Ray Traced Result" ("SSR RayTrace") and resolves
// the hits with last frame's result into this frame's final result ("SSR Resolve"). The pass hands
// `zuSSR` the view's two final results (alternating by the frame counter's parity), its previous
// depth and the draw records before every render; the deferred resolver then reads
// `getResultTexture`.

#include <cstdint>

#include "zu/gfx/deviceobject.h"
#include "zu/gfx/posteffectinputs.h"
#include "zu/gfx/toolkittask.h"

class zuBuffer;
class zuPipeline;
class zuRenderBuffer;
class zuTexture;

class zuSSR final : public zuToolkitTask, public zuSSRParameters {
public:
  static constexpr int32_t kRayPixelShader = 36, kResolvePixelShader = 37;   // "ssreflection", "..._resolve"
  static constexpr int32_t kRayTraced = 12, kDeferredForSSR = 13;           // holder render targets
  static constexpr int32_t kPlaceholder = 9;                                 // holder texture (black)
  static constexpr int32_t kRecord = 32;                                     // of the post-effect block
  static constexpr float kLevelBound = 4.0f;                                 // param2.y: the top level
  // Four (x, y) pixel offsets a row; row 0 while the history is invalid, else row (counter AND 15).
  static constexpr int8_t kJitter[16][8] = {
      {0, 0, 0, -2, -2, 2, 2, 2},   {0, 0, -3, -3, 3, -3, 0, 3},  {0, 0, -1, 0, 1, -1, 1, 1},
      {0, 0, -2, -2, -2, 2, 2, 0},  {0, 0, -3, 0, 3, -2, 3, 2},   {0, 0, 0, -3, -3, 3, 3, 3},
      {0, 0, 0, 2, -1, -2, 1, 2},   {0, 0, -3, -2, -3, 2, 3, 0},  {0, 0, -2, 0, 2, 3, 2, -3},
      {0, 0, 0, 1, -3, -1, 3, -1},  {0, 0, 0, -1, -3, 1, 3, 1},   {0, 0, 1, 0, -1, -3, -1, 3},
      {0, 0, -1, 2, -2, -3, 2, -3}, {0, 0, -2, -2, -2, 3, 2, 1},  {0, 0, -1, -1, 2, -1, 1, 2},
      {0, 0, -1, 1, 1, 3, 2, -2}};

  zuSSR() = default;
  ~zuSSR() override;

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // Both passes (`destination` is not used); the result is then this frame's final result.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  // Record 32 of the pass's CPU copy of the post-effect block: the jitter row in normalised-device
  // units of the reserved size, the history weight (0 when invalid) and the level bound 4.
  void writeGlobalValues(uint8_t* block, uint32_t reserveWidth, uint32_t reserveHeight, uint8_t frameCounter,
                         bool historyInvalid) override;

  // Set by the pass before every render (all borrowed).
  void setResults(zuRenderBuffer* current, zuRenderBuffer* previous) {
    ssrFinalResult_ = current;
    prevSsrFinalResult_ = previous;
  }
  void setPreviousDepth(zuTexture* texture) { prevDepth_ = texture; }
  void setDrawParameter(zuBuffer* buffer) { drawParameter_ = buffer; }
  zuRenderBuffer* currentResult() const { return ssrFinalResult_; }
  zuRenderBuffer* previousResult() const { return prevSsrFinalResult_; }
  zuTexture* previousDepth() const { return prevDepth_; }
  zuBuffer* drawParameter() const { return drawParameter_; }

  // The last resolved result (the holder's placeholder before the first).
  zuTexture* getResultTexture() const { return resultTexture_; }
  zuPipeline* rayPipeline() const { return rayPipeline_.get(); }
  zuPipeline* resolvePipeline() const { return resolvePipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> rayPipeline_, resolvePipeline_;
  zuTexture* resultTexture_ = nullptr;
  zuTexture* prevDepth_ = nullptr;
  zuRenderBuffer* prevSsrFinalResult_ = nullptr;
  zuRenderBuffer* ssrFinalResult_ = nullptr;
  zuBuffer* drawParameter_ = nullptr;
};

class zuDownsampleSSR final : public zuToolkitTask {
public:
  static constexpr int32_t kPixelShader = 25;   // "downsample_ssr"
  static constexpr uint32_t kPushSize = 48;

  zuDownsampleSSR() = default;
  ~zuDownsampleSSR() override;

  // The pushed block for a source level of inWidth x inHeight.
  struct Params {
    float p[kPushSize / 4] = {};
  };
  static Params params(uint32_t inWidth, uint32_t inHeight);

  bool initialize(zuDevice* device, zuRenderStateSet* states, zuToolkitResourceHolder* holder) override;
  // From the source (the texture showing the level read) into the render pass `destination`
  // follows, over outWidth x outHeight.
  void render(zuDevice* device, zuContext* context, zuFramebuffer* destination) override;
  void terminate() override;

  void setSizes(uint32_t inWidth, uint32_t inHeight, uint32_t outWidth, uint32_t outHeight) {
    inWidth_ = inWidth, inHeight_ = inHeight, outWidth_ = outWidth, outHeight_ = outHeight;
  }
  uint32_t inWidth() const { return inWidth_; }
  uint32_t inHeight() const { return inHeight_; }
  uint32_t outWidth() const { return outWidth_; }
  uint32_t outHeight() const { return outHeight_; }
  zuPipeline* pipeline() const { return pipeline_.get(); }

private:
  zuRenderStateSet* stateSets_ = nullptr;
  zuToolkitResourceHolder* resHolder_ = nullptr;
  zuDeviceObjectOwner<zuPipeline> pipeline_;
  uint32_t inWidth_ = 0, inHeight_ = 0, outWidth_ = 0, outHeight_ = 0;
};
