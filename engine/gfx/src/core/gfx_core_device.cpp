/*
 * Creates the zvk instance, keeps a set of render objects for each swap chain texture, builds GPU
 * objects for callers and resizes the tracked ones. An object dies in steps:
 * zuDeviceObject::release drops its count, the process-wide releaser forwards it to
 * zuDevice::releaseObject, which takes it off the device's lists and queues it in the collector,
 * and present() or terminate() empties the queue. The recursive mutex_ guards those lists, the
 * shared pipeline entries and the resize callbacks. initialise() has to succeed before frames are
 * presented or the swap chain is resized, and terminate() runs while the instance still exists.
 */
#include "zu/gfx/device.h"

#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gpu/swap_chain.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/gfx/gpuprofiler.h"

namespace {

// How often a resize that reports an out-of-date swap chain is tried again before giving up.
constexpr int kMaxResizeRetries = 8;

// The process's releaser: forwards every hand-over to the device while one exists.
class DeviceReleaser final : public zuDeviceObjectReleaser {
public:
  DeviceReleaser() { zuStonPtr<zuDeviceObjectReleaser>::set(this); }
  ~DeviceReleaser() override { zuStonPtr<zuDeviceObjectReleaser>::clear(this); }

  void release(zuDeviceObject* object) override {
    // Loaded once into a local, so that the test and the call below use the same pointer even if
    // the device is changed on another thread in between.
    zuDevice* impl = device.load();
    if (!impl) {
      zuAssertionFailure("impl", __FILE__, __LINE__);
      return;
    }
    impl->releaseObject(object);
  }

  std::atomic<zuDevice*> device{nullptr};
};

// Lets code without a device pointer reach the current device. Each call goes through checked()
// and falls back to a neutral result when there is no device: null, an empty string, 0, or no
// action.
class DeviceServices final : public zuDeviceServices {
public:
  DeviceServices() { zuStonPtr<zuDeviceServices>::set(this); }
  ~DeviceServices() override { zuStonPtr<zuDeviceServices>::clear(this); }

  zuContext* getBackBufferContext() override {
    zuDevice* impl = checked();
    return impl ? impl->getBackBufferContext() : nullptr;
  }
  const char* getAdapterDescription() override {
    zuDevice* impl = checked();
    return impl ? impl->adapterDescription().c_str() : "";
  }
  int32_t setFullscreenState(bool fullscreen) override {
    zuDevice* impl = checked();
    if (!impl) return 0;
    // The native swap chain is looked up on each call, so no pointer to it is kept here. The
    // result is 0 both without a device and without a native swap chain.
    platform::gpu::SwapChain* swapChain = zvkGetNativeSwapchainDX11(impl->getZvkInstance());
    return swapChain ? swapChain->setFullscreenState(fullscreen, nullptr) : 0;
  }
  void releaseGraphicsPipelineEntry(zvkPipelineData* pipeline) override {
    if (zuDevice* impl = checked()) impl->releaseGraphicsPipelineEntry(pipeline);
  }
  void releaseComputePipelineEntry(zvkPipelineData* pipeline) override {
    if (zuDevice* impl = checked()) impl->releaseComputePipelineEntry(pipeline);
  }

  std::atomic<zuDevice*> device{nullptr};

private:
  // Reports a missing device but still returns null, so each caller has to test the result before
  // using it.
  zuDevice* checked() {
    zuDevice* impl = device.load();
    if (!impl) zuAssertionFailure("impl", __FILE__, __LINE__);
    return impl;
  }
};

// Both register themselves while static objects are constructed, but hold no device until a
// zuDevice constructor stores itself in them.
DeviceReleaser gReleaser;
DeviceServices gServices;

}  // namespace

// ---- Release ---------------------------------------------------------------------------------

void zuHandToReleaser(zuDeviceObject* object) {
  if (zuDeviceObjectReleaser* releaser = zuStonPtr<zuDeviceObjectReleaser>().checked()) releaser->release(object);
}

// True means that the object was handed over and the caller must not touch it again. False means
// that it was null or that other references remain. Only resources carry a count here; any other
// object is handed over on the first call.
bool zuDeviceObject::release(zuDeviceObject* object) {
  if (!object) return false;
  if (zuDeviceResource* resource = object->asResource()) {
    // fetch_sub gives the value before the subtraction, so 1 marks the last reference. With a
    // count of 2, the first release sees 2 and stops, the second sees 1 and goes on.
    if (resource->count_.fetch_sub(1) != 1) return false;
  }
  zuHandToReleaser(object);
  return true;
}

void zuDevice::releaseObject(zuDeviceObject* object) {
  // The mutex has to be recursive: createGraphicsPipeline and createComputePipeline hand a failed
  // pipeline to the releaser while they hold it, and that call arrives here on the same thread.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!object) return;
  // The lists hold bare pointers that resizeSwapchain walks, so an object leaves its list before
  // it can be destroyed. An object that was never listed, such as a compute pipeline, simply isn't
  // found by the erase.
  switch (object->kind()) {
    case zuDeviceObject::KIND_OTHER:
      break;
    case zuDeviceObject::KIND_RENDER_TARGET_GROUP:
      renderTargetGroups_.erase(static_cast<zuRenderTargetGroup*>(object));
      break;
    case zuDeviceObject::KIND_RENDER_PASS:
      renderPasses_.erase(static_cast<zuRenderPass*>(object));
      break;
    case zuDeviceObject::KIND_PIPELINE:
      pipelines_.erase(object);
      break;
    default:
      zuLogError("<DEBUG_ASSERT> false");
      break;
  }
  if (!collector_) {
    // After terminate nothing collects any more: the object goes now rather than never.
    zuLogError("<zuDevice::releaseObject> no garbage collector: the object is destroyed at once");
    object->releaseNative();
    delete object;
    return;
  }
  // Destruction is put off because the GPU may still be using the object. This code runs the
  // collector from present(), initialise() and terminate().
  collector_->push(object);
}

namespace {
// Shared by the whole process rather than held per device. It is applied again after each
// zvkGetDeviceCaps, because the query would otherwise overwrite the changed values.
void (*gCapsOverride)(zvkDeviceCaps& caps) = nullptr;
}  // namespace

// ---- Lifecycle -------------------------------------------------------------------------------

zuDevice::BackBuffer::~BackBuffer() = default;

zuDevice::zuDevice() {
  caps_.code = zvkDEVICE_CAPS_CODE;
  graphicsPipelineEntries_.reserve(256);
  computePipelineEntries_.reserve(4);
  gReleaser.device.store(this);
  gServices.device.store(this);
}

// The order matters. terminate() runs while the releaser still points here, so that what it lets
// go can reach the collector. The pipeline entries follow, and the instance goes last because the
// zvk pipelines belong to it.
zuDevice::~zuDevice() {
  // Objects still held here could no longer reach a collector once the releaser lets go.
  if (collector_ || context_ || !backBuffers_.empty()) terminate();
  adapterDescription_.clear();
  gReleaser.device.store(nullptr);
  gServices.device.store(nullptr);
  // Entries still here belong to pipelines that were never released.
  for (zuSharedGraphicsPipeline* entry : graphicsPipelineEntries_) {
    zvkDestroyPipeline(entry->pipeline);
    delete entry;
  }
  for (zuSharedComputePipeline* entry : computePipelineEntries_) {
    zvkDestroyPipeline(entry->pipeline);
    delete entry;
  }
  graphicsPipelineEntries_.clear();
  computePipelineEntries_.clear();
  if (instance_) zvkDestroyInstance(instance_);
  instance_ = nullptr;
}

// May be called again on a live device: objects of the old instance are dropped and collected
// first, then the new instance is made and the old one destroyed. On failure it returns false and
// leaves instance_ null.
bool zuDevice::initialise(const zuDeviceSettings& settings) {
  vsync_ = settings.vsync;
  if (instance_) {
    // Objects of the old instance go before it does.
    backBuffers_.clear();
    context_.reset();
    // Dropping the back buffers and the context only queues their objects. Collecting here
    // destroys them while the old instance still exists.
    if (collector_) collector_->collect();
  }
  if (!collector_) collector_ = new zuGarbageCollector(mutex_);

  const char* adapterName = nullptr;
  zvkCreateInstanceArgs args{};
  args.code = zvkCREATE_INSTANCE_ARGS_CODE;
  args.format = static_cast<zvkFormat>(-2);
  args.window = settings.window;
  // The size fields are 16 bits wide, so a width or height up to 65535 passes through unchanged.
  args.width = static_cast<uint16_t>(settings.width);
  args.height = static_cast<uint16_t>(settings.height);
  args.debugLayer = settings.debugLayer;
  args.loadCaptureTool = settings.frameCapture;
  args.fullscreen = settings.fullscreen;
  args.vsync = settings.vsync;
  args.diagnostic = settings.diagnostics;
  args.preferContext1 = 1;
  args.adapterName = &adapterName;
  zvkInstanceData* instance = nullptr;
  zvkCreateInstance(&args, &instance);
  // Runs whether or not the new instance was made, so the old one is gone in both cases.
  if (instance_) zvkDestroyInstance(instance_);
  instance_ = instance;
  if (!instance_) {
    zuAssertionFailure("!\"zvkの初期化に失敗\"", __FILE__, __LINE__);
    return false;
  }
  // Copied into a string of the device, because getAdapterDescription() hands out a pointer into
  // it. That pointer holds until the string is changed or cleared.
  if (adapterName) adapterDescription_ = adapterName;
  caps_ = {};
  // Clearing the structure also cleared its code, which has to be back in place before zvk is
  // given the structure.
  caps_.code = zvkDEVICE_CAPS_CODE;
  zvkGetDeviceCaps(instance_, &caps_);
  if (gCapsOverride) gCapsOverride(caps_);

  const int32_t level = 0;
  context_.reset(createContext(&level));
  backBuffers_.clear();
  makeBackBuffer();
  return true;
}

// The GPU is idle before anything goes. The back buffers and the context release into the
// collector, so it is emptied and deleted after them. The instance and the pipeline entries stay
// until the destructor. A second call finds nothing left to release.
void zuDevice::terminate() {
  if (instance_) zvkDeviceWaitIdle(instance_);
  backBuffers_.clear();
  context_.reset();
  if (collector_) {
    collector_->collect();
    delete collector_;
    collector_ = nullptr;
  }
}

// ---- Back buffers ----------------------------------------------------------------------------

zuDevice::BackBuffer* zuDevice::currentBackBuffer() {
  if (!instance_) return nullptr;
  // Records are keyed by the texture the swap chain shows at the moment. With several swap
  // textures the answer changes from frame to frame, and it is null for a texture that has no
  // record yet.
  auto it = backBuffers_.find(zvkGetSwapchainTexture(instance_));
  return it == backBuffers_.end() ? nullptr : it->second.get();
}

// Builds a context, colour and depth textures, a group, a pass and a framebuffer around the
// current swap texture. The record enters backBuffers_ only at the end, so an early return drops
// the unfinished set and currentBackBuffer() goes on returning null for that texture.
void zuDevice::makeBackBuffer() {
  auto record = std::make_unique<BackBuffer>();
  const int32_t level = 0;
  record->context.reset(createContext(&level));
  zvkTextureData* swapTexture = zvkGetSwapchainTexture(instance_);
  if (!swapTexture) {
    zuAssertionFailure("false", __FILE__, __LINE__);
    return;
  }
  record->colorTexture.reset(new zuTexture);
  record->colorTexture->createFromZvkTexture(this, swapTexture, true, false, "");
  const uint32_t width = record->colorTexture->getWidth();
  const uint32_t height = record->colorTexture->getHeight();

  zvkTextureDesc desc{};
  desc.code = zvkTEXTURE_DESC_CODE;
  desc.format = zvkFormat::UNDEFINED;
  desc.extent = {width, height, 1};
  desc.mipLevels = 1;
  desc.arrayLayers = 1;
  desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  // The first format the device accepts wins. If the 24-bit depth format is refused, the 32-bit
  // float one is tried, and both carry 8 bits of stencil. If neither is accepted, the format stays
  // UNDEFINED and the check below gives up.
  for (zvkFormat candidate : {zvkFormat::D24_UNORM_S8_UINT, zvkFormat::D32_FLOAT_S8_UINT}) {
    zvkTextureDesc probe = desc;
    probe.format = candidate;
    if (zvkCheckFormatSupport(instance_, &probe) == zvkSUCCESS) {
      desc.format = candidate;
      break;
    }
  }
  if (desc.format == zvkFormat::UNDEFINED) {
    zuAssertionFailure("zvkFormat::UNDEFINED != desc.format", __FILE__, __LINE__);
    return;
  }
  // Width and height come from the swap texture itself, not from the requested window size, so
  // that the depth texture matches the colour texture it is used with.
  zuTexture2DDesc depthDesc{width, height, 1, 1, desc.format, zvkFormat::UNDEFINED, 1, 0,
                            zuTextureUsage::DEFAULT, zuBindFlags::DEPTH_STENCIL, 0, 0, nullptr};
  record->depthTexture.reset(new zuTexture);
  record->depthTexture->create2D(this, depthDesc, nullptr);

  // createRenderTargetGroup also lists this group with the device, so resizeSwapchain visits it
  // along with the callers' groups. The attachments are set before the pass is created from the
  // group, and the framebuffer needs both.
  record->renderTargetGroup.reset(createRenderTargetGroup(zuSIZE_RULE_FIXED, 1.0f, {0, 0, width, height, 0.0f, 1.0f}));
  record->renderTargetGroup->setColorAttachment(0, record->colorTexture.get(), 0, 0);
  record->renderTargetGroup->setDepthAttachment(record->depthTexture.get(), 0, 0);
  record->renderPass.reset(createRenderPass(record->renderTargetGroup.get(), {0, 0, 1}));
  record->framebuffer.reset(createFramebuffer(record->renderPass.get(), record->renderTargetGroup.get()));
  backBuffers_[swapTexture] = std::move(record);
}

// This getter and the four below return null when there is no record for the current swap texture.
// The objects belong to that record and are dropped when the swap chain changes size, so fetch
// them again rather than keep the pointers.
zuContext* zuDevice::getBackBufferContext() {
  BackBuffer* record = currentBackBuffer();
  return record ? record->context.get() : nullptr;
}
zuTexture* zuDevice::getBackBufferTexture() {
  BackBuffer* record = currentBackBuffer();
  return record ? record->colorTexture.get() : nullptr;
}
zuFramebuffer* zuDevice::getBackBufferFramebuffer() {
  BackBuffer* record = currentBackBuffer();
  return record ? record->framebuffer.get() : nullptr;
}
zuRenderPass* zuDevice::getBackBufferRenderPass() {
  BackBuffer* record = currentBackBuffer();
  return record ? record->renderPass.get() : nullptr;
}
zuRenderTargetGroup* zuDevice::getBackBufferRenderTargetGroup() {
  BackBuffer* record = currentBackBuffer();
  return record ? record->renderTargetGroup.get() : nullptr;
}

uint32_t zuDevice::getMaxTextureSize(const char* name) const {
  // Without a limiter the bound is 4096. The DDS loader uses it to skip large levels of single 2-D
  // images: one of 8192 x 8192 with mips starts at its 4096 level.
  return textureSizeLimiter_ ? textureSizeLimiter_->maxTextureSize(name) : 4096;
}

// ---- Frames and resizes ----------------------------------------------------------------------

void zuDevice::present(bool skipPresent) {
  // The frame's commands are submitted before the swap chain is presented. Submitting and
  // collecting take place even when the present itself is skipped.
  if (zuContext* context = getBackBufferContext()) context->submit();
  if (!skipPresent) {
    zuGpuProfiler* profiler = zuGpuProfiler::instance();
    // -1 stands for no open scope. The end below tests this value and not the enabled flag, so a
    // scope that was opened is closed even if profiling is switched off in between.
    const int32_t scope = profiler && profiler->enabled ? profiler->beginScope(nullptr, "zvkPresentSwapchain()") : -1;
    zvkPresentSwapchain(instance_);
    // Presenting can move the swap chain on to a texture not seen before. Its record is made here,
    // the first time it comes up.
    if (!currentBackBuffer()) makeBackBuffer();
    if (scope >= 0) profiler->endScope(nullptr, scope);
  }
  if (collector_ && !collector_->isEmpty()) collector_->collect();
}

// Works in three stages: tracked render targets are resized to the render size, the callbacks run,
// and the swap chain is rebuilt if its size differs. The mutex is held throughout, and because it
// is recursive a callback may register or remove callbacks on this thread.
void zuDevice::resizeSwapchain(uint32_t renderWidth, uint32_t renderHeight, uint32_t swapchainWidth,
                               uint32_t swapchainHeight) {
  zvkDeviceWaitIdle(instance_);
  std::lock_guard<std::recursive_mutex> lock(mutex_);

  // Textures to grow, each once, with the reserve size of the last group naming it.
  std::vector<std::pair<zuTexture*, std::pair<uint32_t, uint32_t>>> grow;
  // A texture can be attached to several groups but must be resized once. If one group asks for
  // 1920 x 1080 and a later one for 2048 x 1152, the list holds a single entry with 2048 x 1152.
  auto enter = [&grow](zuTexture* texture, uint32_t width, uint32_t height) {
    if (!texture) return;
    for (auto& entry : grow)
      if (entry.first == texture) {
        entry.second = {width, height};
        return;
      }
    grow.push_back({texture, {width, height}});
  };
  for (auto& [group, unused] : renderTargetGroups_) {
    const zuResizeResult size = group->computeResize(renderWidth, renderHeight);
    // Each group takes its new size, even when its textures are already large enough. Only groups
    // that must grow add their attachments to the list.
    group->applyResize(size);
    if (!size.mustGrow) continue;
    for (uint32_t i = 0; i < group->colorCount(); ++i) enter(group->colorAttachment(i), size.reserveWidth, size.reserveHeight);
    enter(group->depthAttachment(), size.reserveWidth, size.reserveHeight);
  }
  if (!grow.empty()) {
    // Textures come first, then the passes that use them as attachments, then the pipeline
    // bindings. All passes and listed pipelines are redone, not just those whose textures changed.
    for (auto& [texture, extent] : grow) texture->resize(this, extent.first, extent.second);
    for (auto& [pass, unused] : renderPasses_) pass->rebuild(this);
    for (auto& [pipeline, unused] : pipelines_) static_cast<zuPipeline*>(pipeline)->refreshBindings(this);
  }

  // A snapshot: a callback may take itself (or another) off while they run.
  const auto callbacks = resizeCallbacks_;
  // Callbacks receive the render size, not the swap chain size, and run before the swap chain is
  // touched. One that is removed by an earlier callback still runs this time, because the loop
  // walks the copy.
  for (const auto& [handle, callback] : callbacks) callback(this, renderWidth, renderHeight);

  // caps_ holds the back buffer size from the last query, refreshed at the end of this method. An
  // unchanged size leaves the swap chain and its records alone.
  if (swapchainWidth != caps_.backBufferWidth || swapchainHeight != caps_.backBufferHeight) {
    for (auto& [texture, record] : backBuffers_) {
      // Users go before what they use: the framebuffer before the group and the pass it was made
      // from, and the colour texture, which wraps the swap texture, after the group and the
      // context.
      record->framebuffer.reset();
      record->renderTargetGroup.reset();
      record->depthTexture.reset();
      record->context.reset();
      record->colorTexture.reset();
      if (record->renderPass) record->renderPass->releaseNative();
      record->renderPass.reset();
    }
    backBuffers_.clear();
    zuLogDebug("zvkResizeSwapcahin(%d, %d) %d", int(swapchainWidth), int(swapchainHeight), 0);
    int retries = 0;
    zvkStatus status;
    while ((status = zvkResizeSwapchain(instance_, swapchainWidth, swapchainHeight)) != zvkSUCCESS) {
      // Only an out-of-date swap chain is worth another try; any other error ends the loop at
      // once. With a limit of 8 retries, zvkResizeSwapchain is called at most nine times.
      if (status != zvkERROR_OUTOFDATE || retries >= kMaxResizeRetries) {
        // The swap chain keeps its old size; the record below is made for it.
        zvkReportLiveDeviceObjectsDX11(instance_);
        zuAssertionFailure("false", __FILE__, __LINE__);
        break;
      }
      zuLogDebug("zvkResizeSwapchain() is zvkERROR_OUTOFDATE");
      uint32_t width = 0, height = 0;
      // The surface may have changed size since the caller measured it, so the next try uses its
      // present size. The final size can therefore differ from the arguments. If this query fails,
      // the same size is tried again.
      if (zvkGetSurfaceSize(instance_, &width, &height) == zvkSUCCESS) {
        swapchainWidth = width;
        swapchainHeight = height;
        zvkDeviceWaitIdle(instance_);
      }
      ++retries;
      zuLogDebug("zvkResizeSwapcahin(%d, %d) %d", int(swapchainWidth), int(swapchainHeight), retries);
    }
    if (status == zvkSUCCESS) zuLogDebug("zvkResizeSwapchian() %d is completed!", retries);
    makeBackBuffer();
  }
  // Brings the back buffer size in caps_ up to date for the comparison in the next resize.
  zvkGetDeviceCaps(instance_, &caps_);
  if (gCapsOverride) gCapsOverride(caps_);
}

// Does not touch the current caps: the function takes effect at the next initialise() or
// resizeSwapchain(). Null removes it.
void zuDevice::setCapsOverride(void (*override)(zvkDeviceCaps& caps)) { gCapsOverride = override; }

uint64_t zuDevice::registerResizeCallback(const ResizeCallback& callback) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Handles count upwards and are not given out again after a removal, so an old handle can't
  // remove a newer callback.
  resizeCallbacks_.emplace_back(++lastResizeHandle_, callback);
  return lastResizeHandle_;
}

void zuDevice::removeResizeCallback(uint64_t handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::erase_if(resizeCallbacks_, [handle](const auto& entry) { return entry.first == handle; });
}

size_t zuDevice::resizeCallbackCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return resizeCallbacks_.size();
}

// ---- Own context and immediate updates --------------------------------------------------------

void zuDevice::beginCommand() {
  if (context_) context_->beginCommand(nullptr, 0);
}

void zuDevice::endCommand() {
  if (context_) context_->endCommand();
}

zvkStatus zuDevice::updateBuffer(zuBuffer* buffer, uint32_t offset, uint32_t size, const void* data) {
  zvkBufferData* handle = buffer ? buffer->getZvkBuffer() : nullptr;
  const zvkBufferDesc* desc = handle ? zvkGetBufferDesc(handle) : nullptr;
  // Constant buffers are updated in whole units of 16 bytes. The size bound keeps the rounding
  // below from wrapping: 0xFFFFFFF0 stays as it is, while 0xFFFFFFF1 + 15 would overflow to 0.
  if (desc && (desc->usage & zvkBufferUsage::CONSTANT_BIT) && size <= 0xFFFFFFF0u) {
    // Rounds up to the next multiple of 16: 20 becomes 32, and 32 stays 32.
    const uint32_t rounded = (size + 15) & ~15u;
    // A partial update or a size that doesn't match is only logged; the update still goes ahead.
    if (offset != 0 || rounded != desc->elementSize)
      zuLogError("<DEBUG_ASSERT> 0 == dstOffset && desc->stride == dataSize && \"CONSTANTバッファは部分更新不可\"");
    if (rounded != size && data) {
      // The caller's block is `size` bytes long: the padding comes from a zeroed copy.
      std::vector<uint8_t> padded(rounded, 0);
      std::memcpy(padded.data(), data, size);
      return zvkUpdateBuffer(handle, offset, rounded, padded.data());
    }
  }
  // Reached by other kinds of buffer, by sizes that are already multiples of 16 and by null data,
  // all passed on unchanged. A null buffer arrives here as a null handle.
  return zvkUpdateBuffer(handle, offset, size, data);
}

// ---- Factories -------------------------------------------------------------------------------

zuGrab<zuTexture> zuDevice::createTexture2D(const zuTexture2DDesc& desc, const zuTextureInitData* init) {
  // Held by a zuGrab from the start, so that a failed create2D releases the texture on return and
  // the caller gets an empty zuGrab.
  zuGrab<zuTexture> texture(new zuTexture);
  if (!texture->create2D(this, desc, init)) return {};
  return texture;
}

zuGrab<zuTexture> zuDevice::createTexture3D(const zuTexture3DDesc& desc, const zuTextureInitData* init) {
  zuGrab<zuTexture> texture(new zuTexture);
  if (!texture->create3D(this, desc, init)) return {};
  return texture;
}

// The factories that return a bare pointer leave ownership to the caller. makeBackBuffer, for
// example, puts its group, pass and framebuffer straight into the record's holders.
zuBuffer* zuDevice::createBuffer(const zvkBufferDesc& desc, const zuBufferInitData* init, const char* name) {
  auto* buffer = new zuBuffer;
  buffer->create(this, desc, init, name);
  return buffer;
}

zuVertexBuffer* zuDevice::createVertexBuffer(uint32_t stride, uint32_t count, uint32_t memory,
                                             const zuBufferInitData* init) {
  auto* buffer = new zuVertexBuffer;
  buffer->create(this, stride, count, memory, init);
  return buffer;
}

zuIndexBuffer* zuDevice::createIndexBuffer(uint32_t stride, uint32_t count, uint32_t memory,
                                           const zuBufferInitData* init) {
  auto* buffer = new zuIndexBuffer;
  buffer->create(this, stride, count, memory, init);
  return buffer;
}

zuGrab<zuConstantBuffer> zuDevice::createConstantBuffer(uint32_t size, const zuBufferInitData* init, const char* name) {
  // A size of zero gives an empty result before anything is allocated.
  if (size == 0) return {};
  zuGrab<zuConstantBuffer> buffer(new zuConstantBuffer);
  buffer->create(this, size, init, name);
  return buffer;
}

// Refers to a range of the source buffer through setSource instead of creating a buffer of its
// own.
zuGrab<zuConstantBuffer> zuDevice::createConstantBufferView(zuBuffer* source, uint32_t offset, uint32_t size) {
  zuGrab<zuConstantBuffer> buffer(new zuConstantBuffer);
  buffer->setSource(source, offset, size);
  return buffer;
}

zuBlendState* zuDevice::createBlendState(const zuBlendDesc& desc) {
  auto* state = new zuBlendState;
  state->set(this, desc);
  return state;
}

zuRasterizerState* zuDevice::createRasterizerState(const zuRasterizerDesc& desc) {
  auto* state = new zuRasterizerState;
  state->set(this, desc);
  return state;
}

zuDepthStencilState* zuDevice::createDepthStencilState(const zuDepthStencilDesc& desc) {
  auto* state = new zuDepthStencilState;
  state->set(this, desc);
  return state;
}

zuSampler* zuDevice::createSampler(const zvkSamplerDesc& desc) {
  auto* sampler = new zuSampler;
  sampler->create(this, desc);
  return sampler;
}

zuContext* zuDevice::createContext(const int32_t* level) {
  auto* context = new zuContext;
  context->initialise(this, level ? *level : 0);
  return context;
}

zuRenderTargetGroup* zuDevice::createRenderTargetGroup(uint32_t sizeRule, float scale, const zuViewportSize& viewport) {
  auto* group = new zuRenderTargetGroup;
  group->initialise(sizeRule, scale, viewport);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Listed only after initialise(), so a resize on another thread can't meet a half-made group.
  // releaseObject takes it off again.
  renderTargetGroups_[group] = group;
  return group;
}

zuRenderPass* zuDevice::createRenderPass(zuRenderTargetGroup* group, const zuSubresource& subresource) {
  auto* pass = new zuRenderPass;
  pass->create(this, group, subresource);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  renderPasses_[pass] = pass;
  return pass;
}

zuFramebuffer* zuDevice::createFramebuffer(zuRenderPass* renderPass, zuRenderTargetGroup* group) {
  auto* framebuffer = new zuFramebuffer;
  framebuffer->set(this, renderPass, group);
  return framebuffer;
}

zuPipeline* zuDevice::createGraphicsPipeline(const zuPipelineCreateInfo& info) {
  // Held for the whole creation, because createGraphics works on the entry list that the device's
  // pipelines share.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto* pipeline = new zuPipeline;
  if (!pipeline->createGraphics(this, info, graphicsPipelineEntries_)) {
    // A failed pipeline takes the normal release path instead of a plain delete. It isn't in
    // pipelines_ yet, so no resize can reach it.
    zuHandToReleaser(pipeline);
    return nullptr;
  }
  pipelines_[pipeline] = pipeline;
  return pipeline;
}

// Shares entries in the same way as graphics pipelines, but the result isn't put in pipelines_, so
// resizeSwapchain doesn't refresh its bindings.
zuPipeline* zuDevice::createComputePipeline(const zuPipelineCreateInfo& info) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto* pipeline = new zuPipeline;
  if (!pipeline->createCompute(this, info, computePipelineEntries_)) {
    zuHandToReleaser(pipeline);
    return nullptr;
  }
  return pipeline;
}

// Also reached through DeviceServices by code that has no device pointer. The lock keeps the entry
// list from changing while a pipeline is being created from it.
void zuDevice::releaseGraphicsPipelineEntry(zvkPipelineData* pipeline) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  zuReleaseGraphicsPipelineEntry(graphicsPipelineEntries_, pipeline);
}

void zuDevice::releaseComputePipelineEntry(zvkPipelineData* pipeline) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  zuReleaseComputePipelineEntry(computePipelineEntries_, pipeline);
}

zuQueryPool* zuDevice::createQueryPool(const zuQueryPool::Desc& desc) {
  auto* pool = new zuQueryPool;
  pool->create(this, desc);
  return pool;
}

zuVertexFormat* zuDevice::createVertexFormat(const zuVertexElement* elements, uint32_t count) {
  auto* format = new zuVertexFormat;
  format->setElements(elements, count);
  return format;
}

zuShader* zuDevice::createShader(zvkShaderStage stage, const void* code, uint32_t size, bool keepCode, const char* name,
                                 const char* defaultName, bool withoutMeta) {
  // Without a name from the caller, the shader carries the default name of its stage.
  const zvkCreateShaderArgs args{zvkCREATE_SHADER_ARGS_CODE, stage, size, code, name ? name : defaultName};
  auto* shader = new zuShader;
  if (withoutMeta)
    shader->createWithoutMeta(this, args, keepCode);
  else
    shader->create(this, args, keepCode);
  return shader;
}

zuShader* zuDevice::createVertexShader(const void* code, uint32_t size, const char* name) {
  // Vertex shaders have no keepCode parameter; false is passed for them.
  return createShader(zvkShaderStage::VERTEX, code, size, false, name, "gfx.device.vertexshader");
}
zuShader* zuDevice::createGeometryShader(const void* code, uint32_t size, bool keepCode, const char* name) {
  return createShader(zvkShaderStage::GEOMETRY, code, size, keepCode, name, "gfx.device.geometryshader");
}
zuShader* zuDevice::createHullShader(const void* code, uint32_t size, bool keepCode, const char* name) {
  return createShader(zvkShaderStage::HULL, code, size, keepCode, name, "gfx.device.hullshader");
}
zuShader* zuDevice::createDomainShader(const void* code, uint32_t size, bool keepCode, const char* name) {
  return createShader(zvkShaderStage::DOMAIN, code, size, keepCode, name, "gfx.device.domainshader");
}
zuShader* zuDevice::createPixelShader(const void* code, uint32_t size, bool keepCode, const char* name) {
  return createShader(zvkShaderStage::PIXEL, code, size, keepCode, name, "gfx.device.pixelshader");
}
zuShader* zuDevice::createPixelShaderWithoutMeta(const void* code, uint32_t size, bool keepCode, const char* name) {
  return createShader(zvkShaderStage::PIXEL, code, size, keepCode, name, "gfx.device.pixelshader(without meta)", true);
}
zuShader* zuDevice::createComputeShader(const void* code, uint32_t size, bool keepCode, const char* name) {
  return createShader(zvkShaderStage::COMPUTE, code, size, keepCode, name, "gfx.device.computeshader");
}

size_t zuDevice::renderTargetGroupCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return renderTargetGroups_.size();
}

size_t zuDevice::renderPassCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return renderPasses_.size();
}

// ---- Debug markers ---------------------------------------------------------------------------

namespace {
std::atomic<zuDebugMarkerListener*> markerListener{nullptr};
}

void zuDebugMarkerScope::setListener(zuDebugMarkerListener* listener) {
  // The release store pairs with the acquire loads in the scope, so a thread that sees the
  // listener also sees it fully set up. The pointer is not owned: the listener has to outlive its
  // use by open scopes.
  markerListener.store(listener, std::memory_order_release);
}

zuDebugMarkerScope::zuDebugMarkerScope(zuContext* context, const char* name) : context_(context), name_(name) {
  // A null context makes the whole scope do nothing, and the destructor makes the same test.
  if (!context_) return;
  context_->beginDebugMarker(name);
  if (zuDebugMarkerListener* listener = markerListener.load(std::memory_order_acquire)) {
    listener->markerOpened(context_, name);
  }
}

zuDebugMarkerScope::~zuDebugMarkerScope() {
  if (!context_) return;
  context_->endDebugMarker();
  // The listener is loaded afresh rather than remembered from the constructor. One set while a
  // scope is open gets a close without its open, and one taken off in between gets no close.
  if (zuDebugMarkerListener* listener = markerListener.load(std::memory_order_acquire)) {
    listener->markerClosed(context_, name_);
  }
  context_ = nullptr;
}
