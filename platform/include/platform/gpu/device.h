#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/object.h"
#include "platform/gpu/types.h"

namespace platform::gpu {

class Resource;
class Buffer;
class Texture;
class ShaderResourceView;
class RenderTargetView;
class DepthStencilView;
class UnorderedAccessView;
class SamplerState;
class BlendState;
class RasterizerState;
class DepthStencilState;
class InputLayout;
class Shader;
class Query;
class SwapChain;
class DeviceContext;
class GlAccess;
struct SwapChainDesc;
class LiveObjectRegistry;

// How grave a message of the GL driver is (the KHR_debug severities).
enum class DebugMessageSeverity : uint32_t { HIGH, MEDIUM, LOW, NOTIFICATION };
// Receives the driver's messages of a debug device, on the thread whose GL call caused them.
using DebugMessageCallback = void (*)(DebugMessageSeverity severity, const char* message, void* user);

struct DeviceDesc {
  // A debug device: a GL context with the debug flag, the driver's messages delivered (to
  // `debugMessageCallback`, or faults only to stderr without one) and a list of live objects.
  bool debug = false;
  DebugMessageCallback debugMessageCallback = nullptr;
  void* debugMessageUser = nullptr;
  // Reported as dedicated video memory where GL does not tell; callers choose image quality by it.
  uint64_t videoMemoryBytes = 512ull << 20;
};

struct AdapterDesc {
  std::string description;   // GL_RENDERER
  uint32_t vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
  uint64_t dedicatedVideoMemory = 0, dedicatedSystemMemory = 0, sharedSystemMemory = 0;
  uint32_t luidLow = 0;
};

// One object a debug device still holds: its kind (the interface it stands for, "Texture2D",
// "Buffer", "VertexShader" ...), its debug name and its reference count.
struct LiveObject {
  std::string kind;
  std::string name;
  uint32_t refs = 0;
};

// The device: creates resources, views, state objects, shaders and queries, and owns the immediate
// context and the one GL context all GL work runs on.
//
// Threading: every method of the device, its objects and its immediate context may be called from
// any thread. Each takes the device's recursive lock, which makes the GL context current on the
// calling thread for as long as the outermost hold lasts (see GlAccess). Callers that issue many
// calls in a row (a command-stream replay) hold lock() around them to pay for the switch once.
class Device final : public Object {
 public:
  static Result create(const DeviceDesc& desc, Device** device);

  Result createBuffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** buffer);
  Result createTexture2D(const Texture2DDesc& desc, const SubresourceData* initial, Texture** texture);
  Result createTexture3D(const Texture3DDesc& desc, const SubresourceData* initial, Texture** texture);
  // A null description views the whole resource in its own format.
  Result createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc, ShaderResourceView** view);
  Result createRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc, RenderTargetView** view);
  Result createDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc, DepthStencilView** view);
  Result createUnorderedAccessView(Resource* resource, const UnorderedAccessViewDesc* desc, UnorderedAccessView** view);
  Result createSamplerState(const SamplerDesc& desc, SamplerState** state);
  Result createBlendState1(const BlendDesc1& desc, BlendState** state);
  Result createRasterizerState(const RasterizerDesc& desc, RasterizerState** state);
  Result createDepthStencilState(const DepthStencilDesc& desc, DepthStencilState** state);
  // `vertexShaderCode` is the SPIR-V the vertex shader was made from: elements meet its inputs by
  // semantic name and index.
  Result createInputLayout(const InputElementDesc* elements, uint32_t count, const void* vertexShaderCode,
                           size_t codeSize, InputLayout** layout);
  // Code is SPIR-V compiled from HLSL (with the hlsl_functionality1 semantics for vertex inputs).
  Result createShader(ShaderStage stage, const void* code, size_t codeSize, Shader** shader);
  Result createQuery(const QueryDesc& desc, Query** query);
  Result createSwapChain(const SwapChainDesc& desc, SwapChain** swapChain);

  Result checkFormatSupport(Format format, uint32_t* support);
  AdapterDesc adapterDesc() const { return adapter_; }
  // Made with the debug flag: keeps the live-object list.
  bool isDebug() const { return live_ != nullptr; }
  // The GL context carries the debug flag (asked of GL after creation).
  bool hasDebugContext() const { return debugContext_; }
  // The objects this device made that are still alive, oldest first. False (and an empty list)
  // unless this is a debug device.
  bool liveObjects(std::vector<LiveObject>* out) const;
  DeviceContext* immediateContext() const { return context_.get(); }

  // The GL lock, for holding it across many calls. Recursive.
  void lock();
  void unlock();
  // Whether the calling thread holds the GL lock now.
  bool heldByCaller() const;
  GlAccess& gl() const { return *gl_; }

  // Layer-internal: views going away take their framebuffers with them.
  void forgetView(uint64_t viewId);
  uint64_t nextViewId() { return ++viewIds_; }
  uint32_t emptyVertexArray() const { return emptyVao_; }
  LiveObjectRegistry* liveObjectRegistry() const { return live_.get(); }

 private:
  explicit Device(const DeviceDesc& desc);
  ~Device() override;
  Result initialise();
  Result makeTexture(Texture2DDesc desc, uint32_t depth, bool is3D, const SubresourceData* initial, Texture** out);

  // First, so that it outlives every object the other members let go of.
  std::unique_ptr<LiveObjectRegistry> live_;
  DeviceDesc desc_;
  bool debugContext_ = false;
  std::unique_ptr<GlAccess> gl_;
  std::unique_ptr<DeviceContext> context_;
  AdapterDesc adapter_;
  uint64_t viewIds_ = 0;
  uint32_t emptyVao_ = 0;
};

// Holds the device's GL lock for a scope.
class DeviceLock {
 public:
  explicit DeviceLock(Device& device) : device_(device) { device_.lock(); }
  ~DeviceLock() { device_.unlock(); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
 private:
  Device& device_;
};

}  // namespace platform::gpu
