#pragma once

// The one owner of the GPU resources the deferred pass and its post-effect tasks share: the
// toolkit's vertex, pixel and compute shaders, seven constant buffers, two small read/write buffers,
// seven ping-pong double buffers, three constant-buffer factories for per-draw data, and the 19
// textures and 44 render targets made on first request. Users name every resource by its index.
//
// Textures: 0 the scene depth (D24S8, else D32S8), 1 random 2-D, 2 random 3-D, 3 the HiZ pyramid,
// 4 the read/write depth, 5 the variance shadow maps, 6 the shadow depth array, 7 the bokeh shape
// and 8 the lens dirt (each the black texture when its file is missing), 9 black, 10 grey, 11 dark
// grey, 12 white, 13 the environment BRDF table (drawn when it is made), 14-18 the G-buffer's five
// colour targets RT0-RT4 (from render target 0).
// Render targets: 0 the G-buffer, 1 and 2 the G-buffer over the forward and the post-effect colour,
// 3 diffuse and specular, 4 specular alone, 5 radiance and irradiance, 6-8 SSAO, screen-space shadow
// and the one-channel blur, 9 the HiZ pyramid, 10 the previous static depth, 11 the SSR depth, 12-14
// the SSR results, 15-19 glare, 20-22 and 24-26 the velocity tiles, 28 the variance shadow maps over
// the shadow depth, 29-32 composite alpha and refraction (each with a second buffer without depth),
// 33 occlusion queries, 34 and 35 forward, 36 the decal lights' view of the G-buffer, 37-42 the six
// cube faces, 43 a one-channel temporary. 23 and 27 hold nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zu/foundation/memorybuffer.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/constantbufferfactory.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/resourceholder.h"
#include "zu/zvk/zvk.h"

class zuContext;
class zuDevice;
class zuRenderBuffer;
class zuRenderStateSet;
class zuShader;
class zuTexture;

// Two render buffers of one description and the index of the one holding the current image; users
// read and set `current_` themselves to ping-pong between them.
struct zuDoubleBuffer {
  zuDoubleBuffer();
  ~zuDoubleBuffer();
  zuDoubleBuffer(const zuDoubleBuffer&) = delete;
  zuDoubleBuffer& operator=(const zuDoubleBuffer&) = delete;

  // One colour attachment each, no depth, 1 layer, 1 mip, kept contents. With two names or more the
  // first buffer takes the first and the second the second; otherwise neither is named.
  bool create(zuDevice* device, uint32_t width, uint32_t height, uint32_t reserveWidth, uint32_t reserveHeight,
              zvkFormat format, uint32_t sizeRule, float scale, const char* const* names, uint32_t nameCount,
              bool storage);
  void release();

  std::unique_ptr<zuRenderBuffer> buffers_[2];
  uint32_t current_ = 0;
};

class zuToolkitResourceHolder final : public zuIResourceHolder {
public:
  static constexpr int32_t kVertexShaderCount = 5, kPixelShaderCount = 100, kComputeShaderCount = 10,
                           kConstantBufferCount = 7, kTextureCount = 19, kRenderTargetCount = 44,
                           kDoubleBufferCount = 7, kBufferCount = 2, kFactoryCount = 3;
  // The table names; each shader is "res://shaders/" + name + ".vso", ".pso" or ".cso".
  static const char* const kVertexShaderNames[kVertexShaderCount];
  static const char* const kPixelShaderNames[kPixelShaderCount];
  static const char* const kComputeShaderNames[kComputeShaderCount];
  static const uint32_t kConstantBufferSizes[kConstantBufferCount];
  // Textures 14-18 are the G-buffer's RT0-RT4.
  static constexpr int32_t kFirstGBufferTexture = 14;

  // The G-buffer's normal target: R8G8B8A8_SNORM, or R8G8B8A8_UNORM holding n x 0.5 + 0.5 on a device
  // that cannot render the signed form (ZU_GBUFFER_NORMAL_UNORM of the shaders' shared include).
  static zvkFormat gbufferNormalFormat(const zuDevice* device);
  // The depth-stencil format of a width x height depth texture: D24_UNORM_S8_UINT where the device
  // renders it, else D32_FLOAT_S8_UINT where the device supports that at the size, else UNDEFINED.
  static zvkFormat depthStencilFormat(zuDevice* device, uint32_t width, uint32_t height);

  // Where the shader tables' binaries come from: the built-in table, else the workspace file.
  using ShaderLookup = zuMemoryBuffer::Handle (*)(const char* path);
  zuToolkitResourceHolder();
  // Another lookup (null: the default one).
  explicit zuToolkitResourceHolder(ShaderLookup lookup);
  ShaderLookup shaderLookup() const { return lookup_; }
  ~zuToolkitResourceHolder() override;
  zuToolkitResourceHolder(const zuToolkitResourceHolder&) = delete;
  zuToolkitResourceHolder& operator=(const zuToolkitResourceHolder&) = delete;

  // Builds everything that is not made on request, for a screen of width x height. A shader binary
  // that is not found releases the holder: the step's line is logged and the answer is false.
  bool create(zuDevice* device, uint32_t width, uint32_t height, float ssaoScale, float ssrScale, uint32_t shadowWidth,
              uint32_t shadowHeight, uint32_t cubeSize);
  // Gives every GPU object back and empties the holder; it can be created again.
  void release();

  zuShader* getVertexShader(int32_t index) override;
  zuShader* getPixelShader(const char* name) override;
  zuShader* getPixelShader(int32_t index) override;
  zuShader* getGeometryShader(int32_t index) override;
  zuShader* getHullShader(int32_t index) override;
  zuShader* getDomainShader(int32_t index) override;
  zuShader* getComputeShader(int32_t index) override;
  zuVertexFormat* getInputLayout(int32_t index) override;
  zuBuffer* getBuffer(int32_t index) override;
  zuConstantBuffer* getConstantBuffer(int32_t index) override;
  // Made on first request. Textures 14-18 make render target 0 when they are asked for first.
  zuTexture* getDefaultTexture(int32_t index) override;
  // Made on first request; 30 and 32 make 29 and 31 when they are asked for first.
  zuRenderBuffer* renderTarget(int32_t index);
  zuDoubleBuffer* getDoubleBuffer(int32_t index);

  // A view of per-draw constant data from factory `index` (0-2), valid until the next flush.
  zuGrab<zuConstantBuffer> allocateConstantBuffer(zuDevice* device, int32_t index, uint32_t bufferSize,
                                                  uint32_t dataSize, const void* data, uint32_t* offset);
  // Records the split-sum BRDF table's full-screen draw into `table` on `context` (a primary one,
  // recording, outside a render pass); false, nothing recorded, without the table's shaders.
  bool drawBrdfTable(zuDevice* device, zuContext* context, zuRenderStateSet* states, zuTexture* table);
  // Uploads what each factory holds and starts them again.
  void flushConstantBuffers(zuContext* context);
  zuConstantBufferFactory* constantBufferFactory(int32_t index);

  // Whether the slot holds its resource yet (nothing is made).
  bool hasTexture(int32_t index) const;
  bool hasRenderTarget(int32_t index) const;

private:
  bool createVertexShaders_(zuDevice* device);
  bool createPixelShaders_(zuDevice* device);
  bool createComputeShaders_(zuDevice* device);
  bool createConstantBuffers_(zuDevice* device);
  bool createTextures_(zuDevice* device, uint32_t width, uint32_t height, uint32_t shadowWidth, uint32_t shadowHeight);
  bool createTemporaryDoubleBuffers_(zuDevice* device, uint32_t width, uint32_t height);
  bool createRenderTargets_(zuDevice* device, uint32_t width, uint32_t height, float ssaoScale, float ssrScale,
                            uint32_t shadowWidth, uint32_t shadowHeight, uint32_t cubeSize);
  bool createBuffers_(zuDevice* device);

  // Makes the BRDF table's texture and draws it.
  zuGrab<zuTexture> makeBrdfTable(zuDevice* device);

  zuDeviceObjectOwner<zuShader> vertexShaders_[kVertexShaderCount];
  zuDeviceObjectOwner<zuShader> pixelShaders_[kPixelShaderCount];
  zuDeviceObjectOwner<zuShader> computeShaders_[kComputeShaderCount];
  zuGrab<zuConstantBuffer> constantBuffers_[kConstantBufferCount];
  zuGrab<zuTexture> textures_[kTextureCount];
  std::unique_ptr<zuRenderBuffer> rts_[kRenderTargetCount];
  std::unique_ptr<zuDoubleBuffer> doubleBuffers_[kDoubleBufferCount];
  zuGrab<zuBuffer> buffers_[kBufferCount];
  std::unique_ptr<zuConstantBufferFactory> cbFactories_[kFactoryCount];
  std::function<void()> textureCreators_[kTextureCount];
  std::function<void()> renderTargetCreators_[kRenderTargetCount];
  std::string velocityNames_[3][2];   // the velocity targets' names, formatted with their level
  ShaderLookup lookup_;
};
