#pragma once

// The rendering pass the graphics manager makes when the render module is enabled. This one draws no
// scene: it keeps the targets the renderer and the runtime instance work with (an RGBA8 output, render
// target 0, a D24S8 depth buffer and an R32_UINT object-id target, all at the render size), clears
// them every draw, and copies the output to the back buffer, into textures and into screenshots. The
// host's 3-D overlays are drawn into its output through the draw queue. Its views, draw statistics
// and pool figures answer as a pass with nothing to draw: zero counts. Its light lists and shadow
// cascades hold what they are given (nothing here fills them), for the renderer's light gizmos.
// What a camera's set-up hands it (the setters of zuIPBRPassSetup, its modifier stack) is recorded as
// it arrived, for reading back.

#include <cstdint>
#include <map>
#include <vector>

#include "zu/gfx/device.h"
#include "zu/gfw/passlights.h"
#include "zu/gfw/passsetuprecord.h"
#include "zu/gfx/texturesave.h"

class zuJobGroup;

namespace zu::gfw {

// The runtime's external-effect record, kept as the pass received it.
struct zuExternalEffectArg {
  float view[16], projection[16], screen[16];
  float lightDirection[4], lightColor[4], ambientColor[4];
};
static_assert(sizeof(zuExternalEffectArg) == 240);

class zuPBRRenderingPass : public zuMemoryAllocatable<zuPBRRenderingPass>, public zuRecordingPassSetup {
public:
  static constexpr uint32_t kDrawCounterCount = 9;
  static constexpr uint32_t kStatisticsCount = 11;
  static constexpr uint32_t kLutSize = 1024;

  // A view: a render target with its own size. View 0 is the main view and is never listed.
  struct View {
    uint32_t id = 0;   // 0: an empty entry
    uint8_t flags[2] = {};
    uint32_t width = 0, height = 0;
  };

  zuPBRRenderingPass();
  ~zuPBRRenderingPass() override;
  zuPBRRenderingPass(const zuPBRRenderingPass&) = delete;
  zuPBRRenderingPass& operator=(const zuPBRRenderingPass&) = delete;

  // Makes the targets at the render size; false when one of them could not be made.
  bool initialize(zuDevice* device, int32_t shadowMapSize, int32_t secondSize, float factor, int32_t width,
                  int32_t height);
  void terminate();
  // The per-frame reset of its pools: nothing is pooled here.
  void beginFrame() {}
  // Clears the output to (0, 0, 0, 1), render target 0 to zero, the depth buffer to 1 and the
  // object ids to 0; draws nothing else. Ends the frame's camera set-up.
  void draw(zuDevice* device, zuJobGroup* jobs);
  // Re-makes the targets at the new render size.
  void resize(uint32_t width, uint32_t height, int32_t a, uint64_t b);

  zuTexture* outputTexture() const { return output_.get(); }
  zuTexture* renderTarget0() const { return target0_.get(); }
  zuTexture* depthBuffer() const { return depth_.get(); }
  uint32_t renderWidth() const { return width_; }
  uint32_t renderHeight() const { return height_; }
  uint32_t lutSize() const { return kLutSize; }

  uint32_t createView(uint8_t flag0, uint8_t flag1);
  bool releaseView(uint32_t id);
  bool makeViewCurrent(uint32_t index);
  void setViewSize(uint32_t width, uint32_t height);
  uint32_t currentViewIndex() const { return currentView_; }
  const std::vector<View>& views() const { return views_; }

  // The output drawn over a rectangle of the back buffer, or over all of it.
  void copyToBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height);
  void copyToBackBuffer();
  // The output drawn over a rectangle of the texture, or over all of it; the other values are
  // accepted as the full pass takes them.
  void copyToTexture(zvkTextureData* texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t a,
                     int32_t b);
  void copyToTexture(zvkTextureData* texture, uint8_t flag, int32_t value);
  // The output at the render size, written to the path in the format its extension names.
  bool saveScreenShot(const char* path);

  zuTexture* objectIdTarget() const { return objectIds_.get(); }
  uint32_t pickedObjectId() const { return pickedObjectId_; }
  void setPickedObjectId(uint32_t id) { pickedObjectId_ = id; }

  // ---- lights and shadow cascades ----
  // The frame's lights, as handed over by the scene.
  zuPassLightLists& lights() { return lights_; }
  const zuPassLightLists& lights() const { return lights_; }
  uint32_t lightCount() const { return uint32_t(lights_.count()); }
  void dropLights() { lights_.clear(); }
  // The cascades kept for the cascade display: their view-projections (row vector x matrix), at
  // most four; a count of 0 keeps none.
  void keepShadowCascades(uint32_t count, const float (*viewProjections)[16]);
  uint32_t shadowSplitCount() const { return shadowSplitCount_; }
  // Kept cascade `index`; null, with the error line "<DEBUG_ASSERT> index < shadowSplitCount_", for
  // an index at or above the count.
  const float* shadowCascade(uint32_t index) const;
  // ---- end of lights and shadow cascades ----

  int32_t drawMode3D() const { return drawMode3D_; }
  void setDrawMode3D(int32_t mode) { drawMode3D_ = mode; }
  void resetDrawCounters();
  const uint32_t* drawCounters() const { return drawCounters_; }
  void getStatistics(uint32_t out[kStatisticsCount]) const;
  void getPoolFigures(int32_t* a, int32_t* b, uint32_t* c) const;

  void updateEffectExternal(const zuExternalEffectArg& arg) { externalEffect_ = arg; }
  const zuExternalEffectArg& externalEffect() const { return externalEffect_; }

private:
  class CopyTask;
  // Targets made for textures copied into, by texture, with the texture's creation serial.
  struct TextureTarget {
    uint64_t serial = 0;
    zuGrab<zuTexture> texture;
    zuDeviceObjectOwner<zuRenderTargetGroup> group;
    zuDeviceObjectOwner<zuRenderPass> pass;
    zuDeviceObjectOwner<zuFramebuffer> framebuffer;
  };
  bool makeTargets();
  void releaseTargets();
  zuContext* recordingContext() const;
  TextureTarget* targetFor(zvkTextureData* texture);
  void copyInto(zuContext* context, zuFramebuffer* target, const zvkViewport& viewport, bool ownRenderPass);

  zuDevice* device_ = nullptr;
  uint32_t width_ = 0, height_ = 0;
  zuGrab<zuTexture> output_, target0_, depth_, objectIds_;
  std::vector<View> views_;
  uint32_t nextViewId_ = 1;
  uint32_t currentView_ = 0;
  uint32_t mainSize_[2] = {};
  uint32_t pickedObjectId_ = 0;
  int32_t drawMode3D_ = 0;
  uint32_t drawCounters_[kDrawCounterCount] = {};
  zuExternalEffectArg externalEffect_{};
  // Lights and kept shadow cascades.
  zuPassLightLists lights_;
  uint32_t shadowSplitCount_ = 0;
  float shadowCascades_[zuPassLightLists::kMaxShadowCascades][16] = {};

  // The copy's fixed state, its shaders, and one pipeline per target format.
  zuDeviceObjectOwner<zuShader> vertexShader_, pixelShader_;
  zuDeviceObjectOwner<zuSampler> sampler_;
  zuDeviceObjectOwner<zuBlendState> blend_;
  zuDeviceObjectOwner<zuRasterizerState> rasterizer_;
  zuDeviceObjectOwner<zuDepthStencilState> depthStencil_;
  std::map<uint32_t, zuDeviceObjectOwner<zuPipeline>> pipelines_;
  std::map<zvkTextureData*, TextureTarget> textureTargets_;
};

}  // namespace zu::gfw
