#pragma once

// The rendering pass's shared objects as scene drawables see them: the render context handed to model
// creation, mesh set-up and the quad's pipeline; the scene's common resources fetched by number
// (shaders, input layouts, default textures, shared buffers and targets); and the light manager's
// constant buffers and local-light lists. The two resource holders have headers of their own.
// The pass implements them; every getter answers null for what it does not have, after its own line.

#include <cstdint>

class zuBlendState;
class zuBuffer;
class zuDepthStencilState;
class zuRasterizerState;
class zuRenderBuffer;
class zuRenderPass;
class zuSampler;
class zuSceneCommonResourceHolder;   // zu/gfx/scenecommonresourceholder.h
class zuShader;
class zuTexture;
class zuToolkitResourceHolder;   // zu/gfx/toolkitresourceholder.h
class zuVertexFormat;

// Up to four local lights of one list that touch a sphere.
struct zuLocalLightList {
  static constexpr uint32_t kMaxLights = 4;
  uint32_t count = 0;
  zuTexture* textures[kMaxLights * 2] = {};   // one per light (two for list 2)
  uint32_t packedIndices = 0;                 // four 8-bit light indices, the first in the top byte
};

class zuLightManager {
public:
  virtual ~zuLightManager() = default;
  // The buffer bound at pixel constant slot 3, 6, 7, 8, 9 or 10; null for other slots.
  virtual zuBuffer* getConstantBuffer(uint32_t slot) = 0;
  // List 0, 1 or 2 of the lights of `layer` touching the sphere. More than four are cut to four
  // with a line.
  virtual zuLocalLightList queryLocalLights(uint32_t list, uint32_t layer, const float* centre, float radius) = 0;
};

class zuRenderContext {
public:
  enum PassTarget : int32_t { GBUFFER, ABUFFER, SHADOW, COLOR_ONLY, ZPREPASS, LIGHTWEIGHT, kPassTargetCount };
  static constexpr int32_t kCascadeCount = 4, kLightingBufferCount = 6;

  virtual ~zuRenderContext() = default;
  virtual zuSceneCommonResourceHolder* commonResources() = 0;
  // The shared state set. Blend states by number (0 opaque, 1-3 the blend types, 7 decal) and
  // alternative; depth-stencil states by test, write and alternative table; rasterizer states and
  // samplers 0-7.
  virtual zuBlendState* getBlendState(int32_t number, int32_t alternative) = 0;
  virtual zuDepthStencilState* getDepthStencilState(bool test, bool write, int32_t alternative) = 0;
  virtual zuRasterizerState* getRasterizerState(int32_t number) = 0;
  virtual zuSampler* getSampler(int32_t number) = 0;
  // Constant buffers: the frame's global block (slot 0 of every stage), the custom materials' block
  // (pixel slot 4), the shadow cascades' blocks and the six of the lighting set.
  virtual zuBuffer* globalConstants() = 0;
  virtual zuBuffer* customConstants() = 0;
  virtual zuBuffer* cascadeConstants(int32_t cascade) = 0;
  virtual zuBuffer* lightingConstants(int32_t n) = 0;
  virtual zuRenderPass* getRenderPass(PassTarget target) = 0;
  // Environment textures 0 and 1, the lighting result, the two textures of kind-7 materials, the
  // shadow pass's texture and the texture sampled at pixel slot 80.
  virtual zuTexture* environmentTexture(int32_t n) = 0;
  virtual zuTexture* lightingResultTexture() = 0;
  virtual zuTexture* customLightingTexture(int32_t n) = 0;
  virtual zuTexture* shadowTexture() = 0;
  virtual zuTexture* slot80Texture() = 0;
  virtual zuLightManager* lightManager() = 0;
  // The render pass of the output target (the quads draw into it).
  virtual zuRenderPass* outputRenderPass() = 0;
  // 1 asks the mesh set-up to rebuild the main pipelines.
  virtual int32_t rebuildRequest() const = 0;
  virtual bool wireframe() const = 0;
};
