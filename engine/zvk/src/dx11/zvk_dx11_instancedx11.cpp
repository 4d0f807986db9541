/*
 * Drives the GPU device behind a zvk instance, from creation through drawing support and
 * presenting to teardown. createDevice_() has to succeed before createBackBuffer_(), because the
 * back buffer is sized from the swap chain, or from the stored width and height when there is no
 * window. The immediate-context operations share one pattern: settle the submit queue, take the
 * device lock, then issue the call. Presenting copies the back-buffer texture into the swap chain,
 * shows it, and then advances a small state machine that picks a display mode for fullscreen.
 * destroy() undoes this in a fixed order and leaves device_ null.
 */
#include "engine/zvk/src/dx11/zvk_dx11_instancedx11.h"

#include <cstdio>
#include <numeric>
#include <vector>

#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"
#include "platform/gpu/blend_state.h"
#include "platform/gpu/buffer.h"
#include "platform/gpu/depth_stencil_state.h"
#include "platform/gpu/depth_stencil_view.h"
#include "platform/gpu/device_context.h"
#include "platform/gpu/input_layout.h"
#include "platform/gpu/query.h"
#include "platform/gpu/rasterizer_state.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/sampler_state.h"
#include "platform/gpu/shader.h"
#include "platform/gpu/shader_resource_view.h"
#include "platform/gpu/swap_chain.h"
#include "platform/gpu/texture.h"
#include "platform/gpu/unordered_access_view.h"
#include "platform/window/window.h"
#include "zu/foundation/assert.h"

namespace zvk {

namespace {

// Drops one reference and clears the caller's pointer, so a second call on the same variable does
// nothing.
template <class T>
void safeRelease(T*& object) {
  if (object) object->release();
  object = nullptr;
}

// Byte counts rounded up to whole KiB, then to whole MiB.
int mebibytes(uint64_t bytes) {
  // Both divisions round up, so 1 byte reports as 1 MiB and 1048577 bytes become 1025 KiB, then 2
  // MiB. Zero stays 0.
  uint64_t kib = (bytes + 1023) / 1024;
  return static_cast<int>((kib + 1023) / 1024);
}

// Passes the object through so that a create method can name and return it in one expression. A
// null object comes back as null, and a null or empty name leaves the object unnamed.
template <class T>
T* named(T* object, const char* name) {
  if (object && name && *name) object->setDebugName(name);
  return object;
}

// The driver's messages of a debug device, by their severity.
void logDriverMessage(gpu::DebugMessageSeverity severity, const char* message, void*) {
  switch (severity) {
    case gpu::DebugMessageSeverity::HIGH: zuLogError("[zvk]<GL> %s", message); break;
    case gpu::DebugMessageSeverity::MEDIUM: zuLogWarn("[zvk]<GL> %s", message); break;
    default: zuLogDebug("[zvk]<GL> %s", message); break;
  }
}

}  // namespace

// Stores the arguments, then makes the device, the context and, for a window, the swap chain. Each
// failure path releases what was already made and leaves device_ null, which destroy() reads as
// nothing to do.
zvkStatus InstanceDX11::createDevice_(const zvkCreateInstanceArgs& args) {
  window_ = args.window;
  width_ = args.width;
  height_ = args.height;
  debugLayer_ = args.debugLayer;

  gpu::DeviceDesc desc;
  desc.debug = args.debugLayer != 0;
  desc.debugMessageCallback = logDriverMessage;
  gpu::Result r = gpu::Device::create(desc, &device_);
  if (gpu::failed(r) || !device_) {
    zuLogError("<D3D11CreateDevice()> is failed.");
    device_ = nullptr;
    return zvkERROR_INTERNAL;
  }
  featureLevel_ = 0xb100;
  device_->setDebugName("[zvk]<InstanceDX11::createDevice_()>");

  // The layer's immediate context takes constant buffers with offsets, so it always is the
  // "context 1" kind.
  context_ = device_->immediateContext();
  // The context pointer is borrowed: neither this method nor destroy() releases it, they just drop
  // it before the device goes.
  if (!context_) {
    zuLogError("GetImmediateContext(ID3D11DeviceContext) is failed.");
    safeRelease(device_);
    return zvkERROR_INTERNAL;
  }
  context1_ = true;
  zuLogInfo("Got an ID3D11DeviceContext1.");

  // Without a window format_ stays UNDEFINED and swapChain_ stays null; the other methods test
  // swapChain_ to tell the two kinds of instance apart.
  if (window_) {
    format_ = args.format;
    gpu::SwapChainDesc sc;
    sc.bufferDesc.width = width_;
    sc.bufferDesc.height = height_;
    sc.bufferDesc.refreshNumerator = 60;
    sc.bufferDesc.refreshDenominator = 1;
    sc.bufferDesc.format = zvkToDxgiFormat(format_);
    sc.bufferDesc.scaling = gpu::ModeScaling::STRETCHED;
    sc.bufferUsage = 0x20;
    // The buffer count and the flags below are repeated as literals in resizeSwapchain(), so a
    // change here has to be made there too.
    sc.bufferCount = 1;
    sc.outputWindow = window_;
    sc.windowed = !args.fullscreen;
    sc.swapEffect = 0;
    // Mode switching is what lets resizeTarget() in the fullscreen step change the display's
    // resolution.
    sc.flags = 2;   // allow mode switch
    r = device_->createSwapChain(sc, &swapChain_);
    if (gpu::failed(r) || !swapChain_) {
      zuLogError("<IDXGIFactory::CreateSwapChain()> is failed.");
      swapChain_ = nullptr;
      context_ = nullptr;
      safeRelease(device_);
      return zvkERROR_INTERNAL;
    }
    swapChain_->setDebugName("[zvk]<InstanceDX11::createDevice_()>");
  }

  gpu::AdapterDesc adapter = device_->adapterDesc();
  // Display memory counts dedicated plus shared memory: 8192 MiB dedicated and 4096 MiB shared
  // give 12288 MiB.
  displayMemory_ = adapter.dedicatedVideoMemory + adapter.sharedSystemMemory;
  dedicatedMemory_ = adapter.dedicatedVideoMemory;
  zuLogDebug(">>>>>> adapter: %2d >>>>>>", static_cast<int>(adapter.luidLow));
  zuLogDebug("Name: %s", adapter.description.c_str());
  zuLogDebug("DisplayMemory: %d MiB", mebibytes(displayMemory_));
  zuLogDebug("DedicatedMemory: %d MiB", mebibytes(adapter.dedicatedVideoMemory));
  zuLogDebug("SharedMemory: %d MiB", mebibytes(adapter.sharedSystemMemory));
  zuLogDebug("SystemMemory: %d MiB", mebibytes(adapter.dedicatedSystemMemory));
  zuLogDebug("VendorId: 0x%04X", adapter.vendorId);
  zuLogDebug("DeviceId: 0x%04X", adapter.deviceId);
  zuLogDebug("SubSysId: 0x%08X", adapter.subSysId);
  zuLogDebug("Revision: 0x%04X", adapter.revision);
  zuLogDebug("<<<<<<<<<<<<<<<<<<<<<<<<<");

  char text[2048];
  // The total comes first and the dedicated part in brackets, for example
  // "Name:VRAM12288(8192)MiB". A longer description is cut to fit the array, terminator included.
  std::snprintf(text, sizeof(text), "%s:VRAM%d(%d)MiB", adapter.description.c_str(), mebibytes(displayMemory_),
                mebibytes(dedicatedMemory_));
  adapterDescription_.assign(text);
  vsync_ = args.vsync;
  if (args.adapterName) *args.adapterName = adapterDescription_.str();
  return zvkSUCCESS;
}

// Makes the texture that rendering targets, apart from the swap chain's own buffer. backBuffer_ is
// assigned on success alone, so after a failed resize it stays null and presentSwapchain() skips
// the copy.
zvkStatus InstanceDX11::createBackBuffer_(zvkInstanceData* instance) {
  if (swapChain_) {
    gpu::Texture* buffer = nullptr;
    if (gpu::failed(swapChain_->getBuffer(0, &buffer))) return zvkERROR_INTERNAL;
    // zuASSERT yields its condition, so a null buffer is both reported and turned into an error
    // return.
    if (!zuASSERT(buffer)) return zvkERROR_INTERNAL;
    buffer->setDebugName("[zvk]<InstanceDX11::createBackBuffer_()>");
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    args.desc.code = zvkTEXTURE_DESC_CODE;
    // Format and size are read from the real buffer rather than from the request, so that the
    // whole-resource copy at present time has a matching source and destination.
    args.desc.format = zvkFromDxgiFormat(buffer->format());
    args.desc.extent = {buffer->width(), buffer->height(), 1};
    args.desc.mipLevels = 1;
    args.desc.arrayLayers = 1;
    args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
    args.name = "backbuffer";
    // The buffer was needed just for its description. Giving the reference back here means none is
    // left outstanding when resizeBuffers() runs later.
    buffer->release();
    zvkTextureData* texture = nullptr;
    zvkStatus status = zvkCreateTexture(instance, &args, &texture);
    if (status != zvkSUCCESS) return status;
    backBuffer_ = texture;
    return zvkSUCCESS;
  }
  // Windowless case: there is no buffer to imitate, so the texture takes a fixed RGBA8 format and
  // the size given at creation.
  zvkCreateTextureArgs args{};
  args.code = zvkCREATE_TEXTURE_ARGS_CODE;
  args.desc.code = zvkTEXTURE_DESC_CODE;
  args.desc.format = zvkFormat::R8G8B8A8_UNORM;
  args.desc.extent = {width_, height_, 1};
  args.desc.mipLevels = 1;
  args.desc.arrayLayers = 1;
  args.desc.usage = zvkTextureUsage::ATTACHMENT_BIT;
  args.name = "backbuffer";
  zvkTextureData* texture = nullptr;
  zvkStatus status = zvkCreateTextureInternal(instance, &args, &texture, 0);
  if (status != zvkSUCCESS) return status;
  backBuffer_ = texture;
  return zvkSUCCESS;
}

// The order matters: the queue stops first, then the texture, the context state and the swap chain
// go while the device is still alive, and the device goes last. A second call returns at once
// because device_ is null.
void InstanceDX11::destroy() {
  if (!device_) return;
  submits_.stop();
  device_->lock();
  // Clearing the cached pointer makes getAnnotation() fall through to its device_ test, which then
  // returns null.
  annotation_.store(nullptr);
  if (backBuffer_) zvkDestroyTexture(backBuffer_);
  backBuffer_ = nullptr;
  if (context_) {
    // Clearing the state unbinds what the context still refers to, and the flush pushes out
    // pending work before the swap chain is released.
    context_->clearState();
    context_->flush();
  }
  context_ = nullptr;
  // DXGI does not allow a swap chain to be released while it is fullscreen, so it is put back to
  // windowed first.
  if (swapChain_) swapChain_->setFullscreenState(false, nullptr);
  safeRelease(swapChain_);
  // The lock lives in the device, so a local pointer is kept to unlock it after device_ is
  // cleared. The release must follow the unlock, as it may end the device's life.
  gpu::Device* device = device_;
  device_ = nullptr;
  device->unlock();
  device->release();
  adapterDescription_.assign(nullptr);
}

// Settling the queue first puts the submitted command buffers ahead of the copy, so the frame
// shown includes them.
zvkStatus InstanceDX11::presentSwapchain() {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  if (!swapChain_) {
    context_->flush();
    return zvkERROR_INVALID_OP;
  }
  // After a failed resize there is no back buffer, and nothing to copy.
  if (backBuffer_ && !backBuffer_->dx11.isSwapchain()) {
    gpu::Texture* tex = nullptr;
    if (gpu::failed(swapChain_->getBuffer(0, &tex))) return zvkERROR_INTERNAL;
    if (!zuASSERT(tex)) return zvkERROR_INTERNAL;
    // copyResource() settles and locks again; this nests without blocking because the device lock
    // is recursive.
    copyResource(tex, backBuffer_->dx11.resource());
    tex->release();
  }
  // A sync interval of 1 waits for the vertical blank and 0 does not.
  if (gpu::failed(swapChain_->present(vsync_ ? 1 : 0, 0))) return zvkERROR_INTERNAL;
  // Reached after a successful present. Problems inside the step are logged there and do not
  // change the status returned here.
  runFullscreenStep_();
  return zvkSUCCESS;
}

// Runs at most one transition per present, with the instance lock held by presentSwapchain().
// Windowed presents record the window size and reset to step 0; fullscreen presents wait for a
// steady size, choose a mode (step 1), then request it until the swap chain reports it (step 2).
// Steps -1 and 2 match no fullscreen branch, so nothing happens there until a windowed present
// resets them.
void InstanceDX11::runFullscreenStep_() {
  gpu::SwapChainDesc desc;
  gpu::Result r = swapChain_->getDesc(&desc);
  if (gpu::failed(r)) {
    zuLogDebug("<InstanceDX11::presentSwapchain>スワップチェーンの解像度が取得できない(hr=0x%x)", static_cast<unsigned>(r));
    return;
  }
  uint32_t width = desc.bufferDesc.width, height = desc.bufferDesc.height;
  if (desc.windowed) {
    // Only a framed window's size is a size the user chose; a borderless one may already
    // cover the display.
    if (desc.outputWindow && desc.outputWindow->bordered()) {
      windowedWidth_ = width;
      windowedHeight_ = height;
    }
    if (fullscreenStep_ != 0) {
      // A zero last size cannot equal a real fullscreen size, so the next fullscreen present
      // starts a fresh wait.
      lastWidth_ = lastHeight_ = 0;
      countdown_ = 0;
      fullscreenStep_ = 0;
      zuLogDebug("(FullscreenStep)to IDLE");
    }
    return;
  }
  if (fullscreenStep_ == 0) {
    zuLogDebug("FullscreenStep::IDLE");
    if (width == lastWidth_ && height == lastHeight_) {
      // The size has to hold still first. The first fullscreen present stores it and sets 3, the
      // next two count down to 2 and 1 and return, and the fourth reaches 0 and goes on. If a
      // lookup below fails, the counter stays at or below zero and the next present tries again.
      if (--countdown_ > 0) return;
      gpu::Output* output = nullptr;
      r = swapChain_->getContainingOutput(&output);
      if (gpu::failed(r) || !output) {
        zuLogError("<IDXGISwapChain::GetContainingOutput> is failed. (0x%x)", static_cast<unsigned>(r));
        return;
      }
      uint32_t count = 0;
      std::vector<gpu::ModeDesc> modes;
      // The first call asks for the count alone, the second fills the array. The second resize
      // trims it to the number actually written.
      r = output->getDisplayModeList(desc.bufferDesc.format, 0, &count, nullptr);
      if (!gpu::failed(r)) {
        modes.resize(count);
        r = output->getDisplayModeList(desc.bufferDesc.format, 0, &count, modes.data());
        modes.resize(count);
      }
      if (gpu::failed(r)) {
        zuLogError("<IDXGIOutput::GetDisplayModeList> is failed. (0x%x)", static_cast<unsigned>(r));
        output->release();
        return;
      }
      if (modes.empty()) {
        output->release();
        return;
      }
      // The last listed mode stands for the monitor's shape: 1920x1080 has a common divisor of
      // 120, which gives 16:9. The divisor is zero when both sides are zero, hence the guards.
      uint32_t divisor = std::gcd(modes.back().width, modes.back().height);
      uint32_t aspectW = divisor ? modes.back().width / divisor : 0;
      uint32_t aspectH = divisor ? modes.back().height / divisor : 0;
      zuLogDebug("monitor aspect = %d:%d", static_cast<int>(aspectW), static_cast<int>(aspectH));
      // Starting from the current mode keeps a usable request when no listed mode passes the
      // filter.
      gpu::ModeDesc candidate = desc.bufferDesc;
      for (const gpu::ModeDesc& m : modes) {
        bool scaling = m.scaling == gpu::ModeScaling::UNSPECIFIED || m.scaling == gpu::ModeScaling::STRETCHED;
        // Cross-multiplying compares the shapes exactly, without division, and 64 bits keep the
        // products from overflowing. For 16:9, 1280x720 gives 11520 on both sides and passes,
        // while 1366x768 gives 12294 against 12288 and is skipped.
        if (m.width == 0 || !scaling || uint64_t(m.width) * aspectH != uint64_t(m.height) * aspectW) continue;
        candidate = m;
        // Stops at the first matching mode at least as wide as the last framed window. With a
        // 1000-wide window and 16:9 modes listed as 1024, 1280 and 1920, 1024 is taken. If none is
        // wide enough, the last match stays.
        if (m.width >= windowedWidth_) break;
      }
      zuLogDebug("require width = %d / detect width = %d", static_cast<int>(windowedWidth_),
                 static_cast<int>(candidate.width));
      r = output->findClosestMatchingMode(candidate, &targetMode_, nullptr);
      output->release();
      if (gpu::failed(r)) {
        zuLogError("<IDXGIOutput::FindClosestMatchingMode> is failed. (0x%x)", static_cast<unsigned>(r));
        return;
      }
      // countdown_ is zero or less here, so the next present requests the new mode immediately if
      // the size differs.
      fullscreenStep_ = 1;
      zuLogDebug("(FullscreenStep)IDLE to ADJUST");
    } else {
      // A new size restarts the wait, so a display still changing modes is not acted on.
      lastWidth_ = width;
      lastHeight_ = height;
      countdown_ = 3;
    }
    return;
  }
  if (fullscreenStep_ == 1) {
    zuLogDebug("FullscreenStep::ADJUST");
    // Success is judged by the size the swap chain reports, not by the result of resizeTarget().
    // If the display already has the target size, no request is made.
    if (width == targetMode_.width && height == targetMode_.height) {
      uint32_t divisor = std::gcd(width, height);
      zuLogDebug("<<InstanceDX11::presentSwapchain>target is %dx%d(%d:%d)", static_cast<int>(width),
                 static_cast<int>(height), static_cast<int>(divisor ? width / divisor : 0),
                 static_cast<int>(divisor ? height / divisor : 0));
      fullscreenStep_ = 2;
      zuLogDebug("(FullscreenStep)ADJUST to FULLSCREEN");
      return;
    }
    if (--countdown_ > 0) return;
    zuLogDebug("<InstanceDX11::presentSwapchain>resize target %dx%d to %dx%d", static_cast<int>(width),
               static_cast<int>(height), static_cast<int>(targetMode_.width), static_cast<int>(targetMode_.height));
    r = swapChain_->resizeTarget(targetMode_);
    // After a failure the counter stays at or below zero, so the next present asks again. After a
    // success it becomes 10: nine presents return early, and the tenth repeats the request if the
    // size still differs.
    if (gpu::failed(r))
      zuLogDebug("<InstanceDX11::presentSwapchain>スワップチェーンの解像度が変更できない(hr=0x%x)", static_cast<unsigned>(r));
    else
      countdown_ = 10;
  }
}

// Replaces the swap chain's buffers and the back-buffer texture. An unchanged size returns success
// before the swap chain is looked at, so it also succeeds without a window.
zvkStatus InstanceDX11::resizeSwapchain(zvkInstanceData* instance, uint32_t width, uint32_t height) {
  submits_.settle();
  if (backBuffer_) {
    const zvkTextureDesc& d = backBuffer_->dx11.desc();
    if (d.extent.width == width && d.extent.height == height) return zvkSUCCESS;
  }
  // Without a window there is no swap chain to follow a new size.
  if (!swapChain_) return zvkFail(zvkERROR_INVALID_OP);
  // The old texture goes before the buffers are resized. If a later step fails, backBuffer_ stays
  // null, so the size test above is skipped and a repeated call with the same size tries again.
  if (backBuffer_) {
    zvkStatus destroyed = zvkDestroyTexture(backBuffer_);
    zuASSERT(destroyed == zvkSUCCESS);
    backBuffer_ = nullptr;
  }
  gpu::Result r = swapChain_->resizeBuffers(1, width, height, zvkToDxgiFormat(format_), 2);
  if (gpu::failed(r)) return zvkERROR_INTERNAL;
  // The stored size changes after the resize has succeeded, so a failure keeps the previous
  // values.
  width_ = static_cast<uint16_t>(width);
  height_ = static_cast<uint16_t>(height);
  return createBackBuffer_(instance);
}

gpu::BlendState* InstanceDX11::createBlendState(const gpu::BlendDesc1& desc) {
  gpu::BlendState* state = nullptr;
  if (gpu::failed(device_->createBlendState1(desc, &state)) || !state) {
    // A negated string literal is false, so the assertion fires and carries its text as the
    // message. The other create methods report the same way, and the caller gets null.
    zuASSERT(!"ID3D11Device::CreateBlendState1() is failed.");
    return nullptr;
  }
  return named(state, "[zvk]<InstanceDX11::createBlendState()>");
}

gpu::DepthStencilState* InstanceDX11::createDepthStencilState(const gpu::DepthStencilDesc& desc) {
  gpu::DepthStencilState* state = nullptr;
  if (gpu::failed(device_->createDepthStencilState(desc, &state)) || !state) {
    zuASSERT(!"ID3D11Device::CreateDepthStencilState() is failed.");
    return nullptr;
  }
  return named(state, "[zvk]<InstanceDX11::createDepthStencilState()>");
}

gpu::RasterizerState* InstanceDX11::createRasterizerState(const gpu::RasterizerDesc& desc) {
  gpu::RasterizerState* state = nullptr;
  if (gpu::failed(device_->createRasterizerState(desc, &state)) || !state) {
    zuASSERT(!"ID3D11Device::CreateRasterizerState() is failed.");
    return nullptr;
  }
  return named(state, "[zvk]<InstanceDX11::createRasterizerState()>");
}

gpu::SamplerState* InstanceDX11::createSamplerState(const gpu::SamplerDesc& desc) {
  gpu::SamplerState* state = nullptr;
  if (gpu::failed(device_->createSamplerState(desc, &state)) || !state) {
    zuASSERT(!"ID3D11DeviceContext::CreateSamplerState() is failed.");
    return nullptr;
  }
  return named(state, "[zvk]<InstanceDX11::createSamplerState()>");
}

gpu::Query* InstanceDX11::createQuery(const gpu::QueryDesc& desc) {
  gpu::Query* query = nullptr;
  if (gpu::failed(device_->createQuery(desc, &query)) || !query) {
    zuASSERT(!"ID3D11Device::CreateQuery() is failed.");
    return nullptr;
  }
  return named(query, "[zvk]<InstanceDX11::createQuery()>");
}

gpu::InputLayout* InstanceDX11::createInputLayout(const gpu::InputElementDesc* elements, uint32_t count,
                                                  const void* vertexCode, size_t vertexCodeSize) {
  // The layout is checked against the vertex shader's input signature, so that shader's code is
  // required.
  if (!zuASSERT(vertexCode)) return nullptr;
  gpu::InputLayout* layout = nullptr;
  if (gpu::failed(device_->createInputLayout(elements, count, vertexCode, vertexCodeSize, &layout)) || !layout) {
    zuASSERT(!"ID3D11Device::CreateInputLayout() is failed.");
    return nullptr;
  }
  return named(layout, "[zvk]<InstanceDX11::createInputLayout()>");
}

gpu::ShaderResourceView* InstanceDX11::createShaderResourceView(gpu::Resource* resource,
                                                                const gpu::ShaderResourceViewDesc& desc) {
  gpu::ShaderResourceView* view = nullptr;
  if (gpu::failed(device_->createShaderResourceView(resource, &desc, &view)) || !view) {
    zuASSERT(!"ID3D11DeviceContext::CreateShaderResourceView() is failed.");
    return nullptr;
  }
  return named(view, "[zvk]<InstanceDX11::createShaderResourceView()>");
}

gpu::UnorderedAccessView* InstanceDX11::createUnorderedAccessView(gpu::Resource* resource,
                                                                  const gpu::UnorderedAccessViewDesc& desc) {
  gpu::UnorderedAccessView* view = nullptr;
  if (gpu::failed(device_->createUnorderedAccessView(resource, &desc, &view)) || !view) {
    zuASSERT(!"ID3D11DeviceContext::CreateUnorderedAccessView() is failed.");
    return nullptr;
  }
  return named(view, "[zvk]<InstanceDX11::createUnorderedAccessView()>");
}

gpu::RenderTargetView* InstanceDX11::createRenderTargetView(gpu::Resource* resource,
                                                            const gpu::RenderTargetViewDesc& desc) {
  uint32_t support = 0;
  // A failed query counts as no support. Testing first turns an unsuitable format into a log line
  // and a null result, without reaching the assertion below.
  if (gpu::failed(device_->checkFormatSupport(desc.format, &support)) ||
      !(support & gpu::FORMAT_SUPPORT_RENDER_TARGET)) {
    zuLogError("DXGI_FORMAT(%d) は描画ターゲットにできません.", static_cast<int>(desc.format));
    return nullptr;
  }
  gpu::RenderTargetView* view = nullptr;
  if (gpu::failed(device_->createRenderTargetView(resource, &desc, &view)) || !view) {
    zuASSERT(!"ID3D11DeviceContext::CreateRenderTargetView() is failed.");
    return nullptr;
  }
  return named(view, "[zvk]<InstanceDX11::createRenderTargetView()>");
}

gpu::DepthStencilView* InstanceDX11::createDepthStencilView(gpu::Resource* resource,
                                                            const gpu::DepthStencilViewDesc& desc) {
  uint32_t support = 0;
  // Same gate as for render targets, but with the depth-stencil capability bit.
  if (gpu::failed(device_->checkFormatSupport(desc.format, &support)) ||
      !(support & gpu::FORMAT_SUPPORT_DEPTH_STENCIL)) {
    zuLogError("DXGI_FORMAT(%d) は深度ステンシルにできません.", static_cast<int>(desc.format));
    return nullptr;
  }
  gpu::DepthStencilView* view = nullptr;
  if (gpu::failed(device_->createDepthStencilView(resource, &desc, &view)) || !view) {
    zuASSERT(!"ID3D11DeviceContext::CreateDepthStencilView() is failed.");
    return nullptr;
  }
  return named(view, "[zvk]<InstanceDX11::createDepthStencilView()>");
}

gpu::Buffer* InstanceDX11::createBuffer(const gpu::BufferDesc& desc, const gpu::SubresourceData* initial,
                                        const char* name) {
  gpu::Buffer* buffer = nullptr;
  // A failure here returns null without a message, so reporting it is left to the caller.
  if (gpu::failed(device_->createBuffer(desc, initial, &buffer))) return nullptr;
  return named(buffer, name);
}

gpu::Texture* InstanceDX11::createTexture(const NativeTextureArgs& args, const gpu::SubresourceData* initial) {
  gpu::Texture* texture = nullptr;
  // Depth 0 or 1 makes a 2D texture, where arrayLayers applies; depth 2 or more makes a 3D one.
  // Depth 1 with 6 layers is therefore a 2D array of 6.
  if (args.depth < 2) {
    gpu::Texture2DDesc desc;
    desc.width = args.width;
    desc.height = args.height;
    desc.mipLevels = args.mipLevels;
    desc.arraySize = args.arrayLayers;
    desc.format = args.format;
    desc.sampleDesc = {1, 0};
    desc.usage = args.usage;
    desc.bindFlags = args.bindFlags;
    desc.cpuAccessFlags = args.cpuAccessFlags;
    desc.miscFlags = args.miscFlags;
    if (gpu::failed(device_->createTexture2D(desc, initial, &texture)) || !texture) {
      zuASSERT(!"ID3D11Device::CreateTexture2D() is failed.");
      return nullptr;
    }
  } else {
    // A 3D description has no array size or sample settings, so args.arrayLayers is ignored on
    // this path.
    gpu::Texture3DDesc desc;
    desc.width = args.width;
    desc.height = args.height;
    desc.depth = args.depth;
    desc.mipLevels = args.mipLevels;
    desc.format = args.format;
    desc.usage = args.usage;
    desc.bindFlags = args.bindFlags;
    desc.cpuAccessFlags = args.cpuAccessFlags;
    desc.miscFlags = args.miscFlags;
    if (gpu::failed(device_->createTexture3D(desc, initial, &texture)) || !texture) {
      zuASSERT(!"ID3D11Device::CreateTexture3D() is failed.");
      return nullptr;
    }
  }
  return named(texture, args.name);
}

gpu::Shader* InstanceDX11::createShader(gpu::ShaderStage stage, const void* code, size_t size, const char* name) {
  // Indexed by the numeric value of the stage, so the entries must stay in the order of
  // gpu::ShaderStage.
  static const char* const kFailures[] = {
      "ID3D11Device::CreateVertexShader() is failed.", "ID3D11Device::CreateGeometryShader() is failed.",
      "ID3D11Device::CreateHullShader() is failed.",   "ID3D11Device::CreateDomainShader() is failed.",
      "ID3D11Device::CreatePixelShader() is failed.",  "ID3D11Device::CreateComputeShader() is failed.",
  };
  uint32_t kind = static_cast<uint32_t>(stage);
  // Rejects a stage outside the enum before it can index the table or reach the device.
  if (kind >= gpu::kShaderStageCount) return nullptr;
  gpu::Shader* shader = nullptr;
  if (gpu::failed(device_->createShader(stage, code, size, &shader)) || !shader) {
    zuLogError("%s", kFailures[kind]);
    return nullptr;
  }
  return named(shader, name);
}

void InstanceDX11::copyResource(gpu::Resource* dst, gpu::Resource* src) {
  // Settling before the lock keeps this operation behind the command buffers submitted earlier;
  // without it the copy could overtake a replay that writes src or still reads dst. The operations
  // below do the same.
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  context_->copyResource(dst, src);
}

void InstanceDX11::copySubresourceRegion(gpu::Resource* dst, uint32_t dstSubresource, uint32_t x, uint32_t y,
                                         uint32_t z, gpu::Resource* src, uint32_t srcSubresource,
                                         const gpu::Box* box) {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  context_->copySubresourceRegion(dst, dstSubresource, x, y, z, src, srcSubresource, box);
}

void InstanceDX11::updateSubresource(gpu::Resource* dst, uint32_t subresource, const gpu::Box* box,
                                     const void* data, uint32_t rowPitch, uint32_t depthPitch) {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  context_->updateSubresource(dst, subresource, box, data, rowPitch, depthPitch);
}

gpu::Result InstanceDX11::map(gpu::Resource* resource, uint32_t subresource, gpu::Map type,
                              gpu::MappedSubresource* mapped) {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  // The lock covers the map call alone and is released on return, so it is not held while the
  // caller uses the memory. Without a do-not-wait flag, the call may block until the GPU has
  // finished with the resource.
  return context_->map(resource, subresource, type, 0, mapped);
}

void InstanceDX11::unmap(gpu::Resource* resource, uint32_t subresource) {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  context_->unmap(resource, subresource);
}

gpu::Result InstanceDX11::getQueryData(gpu::Query* query, void* data, uint32_t size) {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  // Asks once and does not loop, so a caller that needs the result has to repeat the call.
  return context_->getData(query, data, size, 0);
}

void InstanceDX11::flush() {
  submits_.settle();
  gpu::DeviceLock lock(*device_);
  context_->flush();
}

gpu::DeviceContext* InstanceDX11::getAnnotation() {
  // Every marker of a replay asks; only the first takes the lock.
  if (gpu::DeviceContext* cached = annotation_.load(std::memory_order_acquire)) return cached;
  if (!device_) return nullptr;
  gpu::DeviceLock lock(*device_);
  // The release store pairs with the acquire load above, so a thread that sees the pointer also
  // sees the writes made before it was published.
  annotation_.store(context_, std::memory_order_release);
  return context_;
}

}  // namespace zvk
