#pragma once

// The engine's GPU device: owns the zvk instance, its own command context, one back-buffer record
// per swap-chain texture, the registries of render-target groups, render passes and graphics
// pipelines, the resize callbacks and the garbage collector. Every GPU object is made through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zu/foundation/array.h"
#include "zu/gfx/buffer.h"
#include "zu/gfx/context.h"
#include "zu/gfx/deviceobject.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shader.h"
#include "zu/gfx/state.h"
#include "zu/gfx/texture.h"
#include "zu/zvk/zvk.h"

struct zuDeviceSettings {
  platform::window::Window* window = nullptr;   // null: windowless, an off-screen back buffer
  uint32_t width = 0, height = 0;                // the low 16 bits are used
  bool debugLayer = false;
  bool frameCapture = false;
  bool diagnostics = false;
  uint32_t reserved0 = 0, reserved1 = 0;         // the graphics manager's; not read here
  bool fullscreen = false;
  bool vsync = false;
};

// Answers the largest dimension allowed for a named texture.
class zuTextureSizeLimiter {
public:
  virtual ~zuTextureSizeLimiter() = default;
  virtual uint32_t maxTextureSize(const char* name) = 0;
};

class zuDevice;

// What GPU objects ask of the device without holding a pointer to it.
class zuDeviceServices {
public:
  virtual ~zuDeviceServices() = default;
  virtual zuContext* getBackBufferContext() = 0;
  virtual const char* getAdapterDescription() = 0;
  // Borderless fullscreen on the swap chain's window; 0 without a swap chain.
  virtual int32_t setFullscreenState(bool fullscreen) = 0;
  // Gives back a pipeline's use of a shared zvk pipeline (null does nothing).
  virtual void releaseGraphicsPipelineEntry(zvkPipelineData* pipeline) = 0;
  virtual void releaseComputePipelineEntry(zvkPipelineData* pipeline) = 0;
};

class zuDevice : public zuMemoryAllocatable<zuDevice> {
public:
  using ResizeCallback = std::function<void(zuDevice* device, uint32_t width, uint32_t height)>;

  struct BackBuffer {
    zuDeviceObjectOwner<zuContext> context;
    zuDeviceObjectOwner<zuTexture> colorTexture;
    zuDeviceObjectOwner<zuTexture> depthTexture;
    zuDeviceObjectOwner<zuFramebuffer> framebuffer;
    zuDeviceObjectOwner<zuRenderTargetGroup> renderTargetGroup;
    zuDeviceObjectOwner<zuRenderPass> renderPass;
    ~BackBuffer();
  };

  zuDevice();
  ~zuDevice();
  zuDevice(const zuDevice&) = delete;
  zuDevice& operator=(const zuDevice&) = delete;

  // False when the zvk instance could not be made (after the fatal check).
  bool initialise(const zuDeviceSettings& settings);
  void terminate();

  void present(bool skipPresent);
  void resizeSwapchain(uint32_t renderWidth, uint32_t renderHeight, uint32_t swapchainWidth, uint32_t swapchainHeight);
  // Calls `callback` after every swap-chain resize, under the device mutex, in order of registration;
  // the answer is the callback's handle (never 0), which takes it off again.
  uint64_t registerResizeCallback(const ResizeCallback& callback);
  // A handle that is not registered (0 among them) changes nothing.
  void removeResizeCallback(uint64_t handle);
  size_t resizeCallbackCount();

  zuContext* getBackBufferContext();
  zuTexture* getBackBufferTexture();
  zuFramebuffer* getBackBufferFramebuffer();
  zuRenderPass* getBackBufferRenderPass();
  zuRenderTargetGroup* getBackBufferRenderTargetGroup();
  zvkInstanceData* getZvkInstance() const { return instance_; }
  const zvkDeviceCaps& caps() const { return caps_; }
  // Applied to the capabilities every time a device reads them from zvk (null: none); lets tests
  // stand for a device without a stage the machine has.
  static void setCapsOverride(void (*override)(zvkDeviceCaps& caps));
  const std::string& adapterDescription() const { return adapterDescription_; }
  uint32_t getMaxTextureSize(const char* name) const;
  void setTextureSizeLimiter(zuTextureSizeLimiter* limiter) { textureSizeLimiter_ = limiter; }
  bool vsync() const { return vsync_; }

  // The device's own context, for work outside a frame; its users submit it themselves.
  zuContext* context() const { return context_.get(); }
  void beginCommand();
  void endCommand();

  // Writes the texture's first level to the path: ".png" as 8-bit RGBA, ".dds" in the texture's format
  // (extensions in any case); any other extension is refused with an error line. The recorded work is
  // submitted first and recording starts again afterwards. False, with an error line and no file left
  // behind, when nothing was written.
  bool saveDDSTextureToFile(zuTexture* texture, const char* path);

  // Writes a buffer at once; constant buffers take whole updates, rounded up to 16 bytes.
  zvkStatus updateBuffer(zuBuffer* buffer, uint32_t offset, uint32_t size, const void* data);

  // The device's release operation: unregisters the object and queues it on the collector.
  void releaseObject(zuDeviceObject* object);
  zuGarbageCollector* collector() const { return collector_; }

  zuGrab<zuTexture> createTexture2D(const zuTexture2DDesc& desc, const zuTextureInitData* init);
  zuGrab<zuTexture> createTexture3D(const zuTexture3DDesc& desc, const zuTextureInitData* init);
  zuBuffer* createBuffer(const zvkBufferDesc& desc, const zuBufferInitData* init, const char* name);
  zuVertexBuffer* createVertexBuffer(uint32_t stride, uint32_t count, uint32_t memory, const zuBufferInitData* init);
  zuIndexBuffer* createIndexBuffer(uint32_t stride, uint32_t count, uint32_t memory, const zuBufferInitData* init);
  zuGrab<zuConstantBuffer> createConstantBuffer(uint32_t size, const zuBufferInitData* init, const char* name);
  zuGrab<zuConstantBuffer> createConstantBufferView(zuBuffer* source, uint32_t offset, uint32_t size);
  zuBlendState* createBlendState(const zuBlendDesc& desc);
  zuRasterizerState* createRasterizerState(const zuRasterizerDesc& desc);
  zuDepthStencilState* createDepthStencilState(const zuDepthStencilDesc& desc);
  zuSampler* createSampler(const zvkSamplerDesc& desc);
  zuContext* createContext(const int32_t* level);
  zuRenderTargetGroup* createRenderTargetGroup(uint32_t sizeRule, float scale, const zuViewportSize& viewport);
  zuRenderPass* createRenderPass(zuRenderTargetGroup* group, const zuSubresource& subresource);
  zuFramebuffer* createFramebuffer(zuRenderPass* renderPass, zuRenderTargetGroup* group);
  // Null when the pipeline cannot be built (the half-made object goes to the releaser).
  zuPipeline* createGraphicsPipeline(const zuPipelineCreateInfo& info);
  zuPipeline* createComputePipeline(const zuPipelineCreateInfo& info);
  zuQueryPool* createQueryPool(const zuQueryPool::Desc& desc);
  zuVertexFormat* createVertexFormat(const zuVertexElement* elements, uint32_t count);
  zuShader* createVertexShader(const void* code, uint32_t size, const char* name);
  zuShader* createGeometryShader(const void* code, uint32_t size, bool keepCode, const char* name);
  zuShader* createHullShader(const void* code, uint32_t size, bool keepCode, const char* name);
  zuShader* createDomainShader(const void* code, uint32_t size, bool keepCode, const char* name);
  zuShader* createPixelShader(const void* code, uint32_t size, bool keepCode, const char* name);
  zuShader* createPixelShaderWithoutMeta(const void* code, uint32_t size, bool keepCode, const char* name);
  zuShader* createComputeShader(const void* code, uint32_t size, bool keepCode, const char* name);

  void releaseGraphicsPipelineEntry(zvkPipelineData* pipeline);
  void releaseComputePipelineEntry(zvkPipelineData* pipeline);
  size_t graphicsPipelineEntryCount() const { return graphicsPipelineEntries_.size(); }
  const zuSharedGraphicsPipeline* graphicsPipelineEntry(size_t index) const { return graphicsPipelineEntries_[index]; }
  size_t computePipelineEntryCount() const { return computePipelineEntries_.size(); }

  std::recursive_mutex& mutex() { return mutex_; }
  size_t renderTargetGroupCount();
  size_t renderPassCount();
  size_t backBufferCount() const { return backBuffers_.size(); }

private:
  BackBuffer* currentBackBuffer();
  zuShader* createShader(zvkShaderStage stage, const void* code, uint32_t size, bool keepCode, const char* name,
                         const char* defaultName, bool withoutMeta = false);
  void makeBackBuffer();

  zuTextureSizeLimiter* textureSizeLimiter_ = nullptr;
  zuDeviceObjectOwner<zuContext> context_;
  zuGarbageCollector* collector_ = nullptr;
  bool vsync_ = false;
  std::string adapterDescription_;
  zvkDeviceCaps caps_{};
  zvkInstanceData* instance_ = nullptr;
  std::map<zvkTextureData*, std::unique_ptr<BackBuffer>> backBuffers_;
  std::map<zuRenderTargetGroup*, zuRenderTargetGroup*> renderTargetGroups_;
  std::map<zuRenderPass*, zuRenderPass*> renderPasses_;
  std::map<zuDeviceObject*, zuDeviceObject*> pipelines_;
  zuGraphicsPipelineEntries graphicsPipelineEntries_;
  zuComputePipelineEntries computePipelineEntries_;
  std::vector<std::pair<uint64_t, ResizeCallback>> resizeCallbacks_;
  uint64_t lastResizeHandle_ = 0;
  std::recursive_mutex mutex_;
};

// Told of every marker a zuDebugMarkerScope opens and closes, on the thread that records it (the
// G-buffer jobs record on their own contexts side by side): tests read a frame's markers through it.
class zuDebugMarkerListener {
public:
  virtual void markerOpened(zuContext* context, const char* name) = 0;
  virtual void markerClosed(zuContext* context, const char* name) = 0;

protected:
  ~zuDebugMarkerListener() = default;
};

// Opens a named debug marker on a context for its lifetime. A scope without a context opens nothing.
class zuDebugMarkerScope {
public:
  zuDebugMarkerScope(zuContext* context, const char* name);
  ~zuDebugMarkerScope();
  zuDebugMarkerScope(const zuDebugMarkerScope&) = delete;
  zuDebugMarkerScope& operator=(const zuDebugMarkerScope&) = delete;

  // The one listener (nullptr: none, the default). Set and cleared while no scope is open.
  static void setListener(zuDebugMarkerListener* listener);

private:
  zuContext* context_;
  const char* name_;
};
