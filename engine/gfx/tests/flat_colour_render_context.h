#pragma once

// A render context over the real device for the scene tests: the shared states, constant buffers,
// render passes (all over one 64 x 64 colour target with depth) and the scene's common resources,
// with one flat-colour pixel shader for every pixel number.
// Culling views and the light manager record what they are given, so a test reads back what a
// drawable asked for and bound; the drawables push into the real queues, and per-draw constants go to
// a toolkit holder of the target's size.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zu/gfx/device.h"
#include "zu/gfx/rendercontext.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/scenecommonresourceholder.h"
#include "zu/gfx/spritepass.h"
#include "zu/gfx/toolkitresourceholder.h"

namespace gfx::testing {

// Culls the spheres its predicate names (none by default) and remembers each question.
class RecordingCullingView final : public zuCullingView {
public:
  struct Question {
    float centre[3];
    float radius;
    bool useClipTest;
    uint32_t layer;
  };
  bool isCulled(const float* centre, float radius, bool useClipTest, uint32_t layer) const override;

  std::function<bool(const Question&)> culls;
  mutable std::vector<Question> questions;
};

class RecordingLightManager final : public zuLightManager {
public:
  explicit RecordingLightManager(zuDevice* device);
  zuBuffer* getConstantBuffer(uint32_t slot) override;
  zuLocalLightList queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius) override;

  zuLocalLightList answers[3];
  uint32_t queries = 0;

private:
  zuGrab<zuConstantBuffer> buffers_[6];
};

class FlatColourRenderContext;

// The scene's common resources of the context: the real holder, with one flat-colour pixel shader
// answered for every pixel-shader number, so a frame reads back as the drawn meshes' silhouette.
class FlatColourCommonResources final : public zuSceneCommonResourceHolder {
public:
  using zuSceneCommonResourceHolder::getPixelShader;
  zuShader* getPixelShader(int32_t n) override;

private:
  friend class FlatColourRenderContext;
  zuDeviceObjectOwner<zuShader> flatPixel_;
  zuGrab<zuConstantBuffer> boxVertices_;
};

class FlatColourRenderContext final : public zuRenderContext {
public:
  static constexpr uint32_t kSize = 64;

  // Adds a test failure for every shader or object it could not make.
  explicit FlatColourRenderContext(zuDevice* device);
  ~FlatColourRenderContext() override;

  zuSceneCommonResourceHolder* commonResources() override { return &common_; }
  zuBlendState* getBlendState(int32_t number, int32_t alternative) override;
  zuDepthStencilState* getDepthStencilState(bool test, bool write, int32_t alternative) override;
  zuRasterizerState* getRasterizerState(int32_t number) override;
  zuSampler* getSampler(int32_t number) override;
  zuBuffer* globalConstants() override { return global_.get(); }
  zuBuffer* customConstants() override { return custom_.get(); }
  zuBuffer* cascadeConstants(int32_t cascade) override;
  zuBuffer* lightingConstants(int32_t n) override;
  zuRenderPass* getRenderPass(PassTarget target) override;
  zuTexture* environmentTexture(int32_t n) override;
  zuTexture* lightingResultTexture() override { return lightingResult_.get(); }
  zuTexture* customLightingTexture(int32_t n) override;
  zuTexture* shadowTexture() override { return shadow_.get(); }
  zuTexture* slot80Texture() override { return slot80_.get(); }
  zuLightManager* lightManager() override { return &lights_; }
  zuRenderPass* outputRenderPass() override { return getRenderPass(GBUFFER); }
  int32_t rebuildRequest() const override { return rebuildRequest_; }
  bool wireframe() const override { return wireframe_; }

  // The frame's block at b0 with this view-projection (row vectors) and camera position.
  void setViewProjection(const float* viewProjection, const float* cameraPosition);
  void setCascadeViewProjection(int32_t cascade, const float* viewProjection);
  zuRenderBuffer* target() const { return target_.get(); }
  FlatColourCommonResources& common() { return common_; }
  RecordingLightManager& lights() { return lights_; }
  zuToolkitResourceHolder& toolkit() { return toolkit_; }

  int32_t rebuildRequest_ = 0;
  bool wireframe_ = false;

private:
  zuDevice* device_;
  FlatColourCommonResources common_;
  RecordingLightManager lights_;
  zuToolkitResourceHolder toolkit_;
  std::unique_ptr<zuRenderBuffer> target_;
  zuGrab<zuTexture> depth_;
  std::vector<zuDeviceObjectOwner<zuBlendState>> blends_;
  std::vector<zuDeviceObjectOwner<zuDepthStencilState>> depths_;
  std::vector<zuDeviceObjectOwner<zuRasterizerState>> rasterizers_;
  std::vector<zuDeviceObjectOwner<zuSampler>> samplers_;
  zuGrab<zuConstantBuffer> global_, custom_, cascades_[kCascadeCount], lighting_[kLightingBufferCount];
  zuGrab<zuTexture> environment_[2], lightingResult_, customLighting_[2], shadow_, slot80_;
};

}  // namespace gfx::testing
