#pragma once

// The zvk graphics API: a flat, record-driven interface whose back end replays on the project's
// Direct3D-11-shaped GPU layer. Every entry that can fail returns a zvkStatus and writes one
// error line naming the status; argument records start with a 32-bit code naming the record and
// its revision, and exactly that code is accepted.

#include <cstddef>
#include <cstdint>

#include "zu/foundation/api.h"

struct zuKey;

namespace platform::gpu {
class Device;
class DeviceContext;
class SamplerState;
class SwapChain;
class Texture;
class Buffer;
class Resource;
class ShaderResourceView;
class UnorderedAccessView;
class RenderTargetView;
class DepthStencilView;
}  // namespace platform::gpu

namespace platform::window {
class Window;
}

// ---- Status codes ----------------------------------------------------------------------------

using zvkStatus = int32_t;
constexpr zvkStatus zvkSUCCESS = 0;
constexpr zvkStatus zvkTIMEOUT = 1;
constexpr zvkStatus zvkERROR_INTERNAL = -100;
constexpr zvkStatus zvkERROR_INVALID_OP = -99;
constexpr zvkStatus zvkERROR_INVALID_ARGS = -98;
constexpr zvkStatus zvkERROR_VERSION_MISMATCH = -97;
constexpr zvkStatus zvkERROR_OUTOFMEMORY = -96;
constexpr zvkStatus zvkERROR_NOTSUPPORTED = -95;
constexpr zvkStatus zvkERROR_NOTIMPLEMENTED = -94;
constexpr zvkStatus zvkERROR_NOTFOUND = -93;
constexpr zvkStatus zvkERROR_BROKENDATA = -92;
// A swap chain that no longer matches its surface; this back end never returns it.
constexpr zvkStatus zvkERROR_OUTOFDATE = -91;

// ---- Record codes ----------------------------------------------------------------------------

constexpr uint32_t zvkCREATE_BUFFER_ARGS_CODE = 1001;
constexpr uint32_t zvkCREATE_COMPUTE_PIPELINE_ARGS_CODE = 1201;
constexpr uint32_t zvkCREATE_DESCRIPTOR_SET_ARGS_CODE = 1304;
constexpr uint32_t zvkCREATE_GRAPHICS_PIPELINE_ARGS_CODE = 1401;
constexpr uint32_t zvkCREATE_INSTANCE_ARGS_CODE = 1506;
constexpr uint32_t zvkCREATE_QUERY_POOL_ARGS_CODE = 1900;
constexpr uint32_t zvkCMD_COPY_QUERY_POOL_RESULTS_ARGS_CODE = 5000;
constexpr uint32_t zvkGET_QUERY_POOL_RESULTS_ARGS_CODE = 5100;
constexpr uint32_t zvkCREATE_SEMAPHORE_ARGS_CODE = 5700;
constexpr uint32_t zvkCREATE_RENDER_PASS_ARGS_CODE = 1603;
constexpr uint32_t zvkCREATE_SHADER_ARGS_CODE = 1700;
constexpr uint32_t zvkCREATE_SAMPLER_ARGS_CODE = 5200;
constexpr uint32_t zvkSAMPLER_DESC_CODE = 5500;
constexpr uint32_t zvkCREATE_TEXTURE_ARGS_CODE = 1802;
constexpr uint32_t zvkBUFFER_DESC_CODE = 5301;
constexpr uint32_t zvkTEXTURE_DESC_CODE = 5400;
constexpr uint32_t zvkMEMORY_UTILIZATION_STATUS_CODE = 5602;
constexpr uint32_t zvkDEVICE_CAPS_CODE = 5803;

// ---- Handles ---------------------------------------------------------------------------------

struct zvkInstanceData;
struct zvkTextureData;
struct zvkBufferData;
struct zvkSamplerData;
struct zvkShaderData;
struct zvkRenderPassData;
struct zvkDescriptorSetData;
struct zvkPipelineData;
struct zvkQueryPoolData;
struct zvkSemaphoreData;

namespace zvk {
using Instance = zvkInstanceData;
using Texture = zvkTextureData;
}  // namespace zvk

// ---- Formats ---------------------------------------------------------------------------------

enum class zvkFormat : int32_t {
  UNDEFINED = -1,
  B5G6R5_UNORM = 0, B5G5R5A1_UNORM, R8_UNORM, R8_SNORM, R8_UINT, R8_SINT, R8G8_UNORM, R8G8_SNORM, R8G8_UINT,
  R8G8_SINT, R8G8B8A8_UNORM, R8G8B8A8_SNORM, R8G8B8A8_UINT, R8G8B8A8_SINT, R8G8B8A8_SRGB, B8G8R8A8_UNORM,
  A8B8G8R8_UNORM, A8B8G8R8_SNORM, A8B8G8R8_UINT, A8B8G8R8_SINT, A8B8G8R8_SRGB, A2R10G10B10_UNORM,
  A2R10G10B10_UINT, A2B10G10R10_UNORM, A2B10G10R10_UINT, R16_UNORM, R16_SNORM, R16_UINT, R16_SINT, R16_FLOAT,
  R16G16_UNORM, R16G16_SNORM, R16G16_UINT, R16G16_SINT, R16G16_FLOAT, R16G16B16A16_UNORM, R16G16B16A16_SNORM,
  R16G16B16A16_UINT, R16G16B16A16_SINT, R16G16B16A16_FLOAT, R32_UINT, R32_SINT, R32_FLOAT, R32G32_UINT,
  R32G32_SINT, R32G32_FLOAT, R32G32B32_UINT, R32G32B32_SINT, R32G32B32_FLOAT, R32G32B32A32_UINT,
  R32G32B32A32_SINT, R32G32B32A32_FLOAT, D16_UNORM, X8_D24_UNORM, D32_FLOAT, D24_UNORM_S8_UINT,
  BC1_RGB_UNORM, BC1_RGB_SRGB, BC1_RGBA_UNORM, BC1_RGBA_SRGB, BC2_UNORM, BC2_SRGB, BC3_UNORM, BC3_SRGB,
  BC4_UNORM, BC4_SNORM, BC5_UNORM, BC5_SNORM, BC6H_UFLOAT, BC6H_SFLOAT, BC7_UNORM, BC7_SRGB, B8G8R8A8_SRGB,
  D32_FLOAT_S8_UINT,
  ETC2_R8G8B8A1_SRGB, ETC2_R8G8B8A1_UNORM, ETC2_R8G8B8A8_SRGB, ETC2_R8G8B8A8_UNORM, ETC2_R8G8B8_SRGB,
  ETC2_R8G8B8_UNORM, EAC_R11_UNORM, EAC_R11_SNORM, EAC_R11G11_UNORM, EAC_R11G11_SNORM,
  ASTC_4x4_SRGB, ASTC_4x4_UNORM, ASTC_5x4_SRGB, ASTC_5x4_UNORM, ASTC_5x5_SRGB, ASTC_5x5_UNORM, ASTC_6x5_SRGB,
  ASTC_6x5_UNORM, ASTC_6x6_SRGB, ASTC_6x6_UNORM, ASTC_8x5_SRGB, ASTC_8x5_UNORM, ASTC_8x6_SRGB, ASTC_8x6_UNORM,
  ASTC_8x8_SRGB, ASTC_8x8_UNORM, ASTC_10x5_SRGB, ASTC_10x5_UNORM, ASTC_10x6_SRGB, ASTC_10x6_UNORM,
  ASTC_10x8_SRGB, ASTC_10x8_UNORM, ASTC_10x10_SRGB, ASTC_10x10_UNORM, ASTC_12x10_SRGB, ASTC_12x10_UNORM,
  ASTC_12x12_SRGB, ASTC_12x12_UNORM,
  ASTC_4x4_SFLOAT, ASTC_5x4_SFLOAT, ASTC_5x5_SFLOAT, ASTC_6x5_SFLOAT, ASTC_6x6_SFLOAT, ASTC_8x5_SFLOAT,
  ASTC_8x6_SFLOAT, ASTC_8x8_SFLOAT, ASTC_10x5_SFLOAT, ASTC_10x6_SFLOAT, ASTC_10x8_SFLOAT, ASTC_10x10_SFLOAT,
  ASTC_12x10_SFLOAT, ASTC_12x12_SFLOAT,
};
constexpr int32_t zvkFORMAT_COUNT = 126;

struct zvkOffset3D {
  uint32_t x, y, z;
};
struct zvkExtent3D {
  uint32_t width, height, depth;
};

ZU_API const char* zvkGetFormatName(zvkFormat format);
// First format whose name hashes to the key's CRC-32; UNDEFINED when none does.
ZU_API zvkFormat zvkFindFormatByName(const zuKey& key);
// Bytes of `mipLevels` levels of one layer, each level starting at a multiple of 4.
ZU_API uint32_t zvkGetFormatDataSize(zvkFormat format, const zvkExtent3D* extent, uint32_t mipLevels);
ZU_API uint32_t zvkGetTextureDepthPitch(zvkFormat format, uint32_t width, uint32_t height);

// ---- Memory status ---------------------------------------------------------------------------

struct zvkMemoryUtilizationPair {
  uint64_t bytes;
  uint32_t count;
  uint32_t reserved;
};

struct zvkMemoryUtilizationStatus {
  uint32_t code;   // 5602
  uint32_t reserved0;
  zvkMemoryUtilizationPair textures, attachmentTextures, stagingTextures, buffers, vertexBuffers, stagingBuffers;
  uint8_t reserved1[24];
};
static_assert(sizeof(zvkMemoryUtilizationStatus) == 128);

ZU_API zvkStatus zvkGetMemoryUtilizationStatus(zvkInstanceData* instance, zvkMemoryUtilizationStatus* status);
ZU_API void zvkMemoryAllocationTest();

// ---- Instance --------------------------------------------------------------------------------

// Severity 3 for errors, 2 warnings, 1 information, 0 below.
using zvkLogCallback = void (*)(const char* message, int32_t severity, void* userData);

struct zvkCreateInstanceArgs {
  uint32_t code;        // 1506
  zvkFormat format;     // -2: B8G8R8A8_UNORM
  platform::window::Window* window;   // null: no swap chain, an off-screen back buffer
  uint16_t width;
  uint16_t height;
  uint8_t debugLayer;
  uint8_t loadCaptureTool;
  uint8_t fullscreen;
  uint8_t vsync;
  uint8_t diagnostic;
  uint8_t preferContext1;
  zvkLogCallback logCallback;
  void* logUserData;
  const char** adapterName;   // may be null; receives the adapter text (owned by the instance)
};

struct zvkDeviceCaps {
  uint32_t code;   // 5803
  uint16_t surfaceWidth, surfaceHeight;
  uint16_t backBufferWidth, backBufferHeight;
  uint32_t reserved0;
  uint64_t displayMemoryBytes;
  uint64_t dedicatedMemoryBytes;
  uint8_t caps[4];
  uint8_t context1;
  // 1 when a 2-D R8G8B8A8_SNORM texture can be a colour attachment, and when a 2-D D24_UNORM_S8_UINT
  // one can be a depth attachment.
  uint8_t snormColorAttachment;
  uint8_t depth24Stencil8Attachment;
  uint32_t reserved1;
  uint32_t constantBufferOffsetAlignment;   // bytes between the starts of constant-buffer views
};

ZU_API zvkStatus zvkCreateInstance(const zvkCreateInstanceArgs* args, zvkInstanceData** instance);
ZU_API zvkStatus zvkDestroyInstance(zvkInstanceData* instance);
ZU_API zvkStatus zvkDeviceWaitIdle(zvkInstanceData* instance);
ZU_API zvkStatus zvkQueueWaitIdle(zvkInstanceData* instance);
ZU_API zvkStatus zvkGetDeviceCaps(zvkInstanceData* instance, zvkDeviceCaps* caps);
// Copies the back-buffer texture into the swap chain and shows it; -99 without a window.
ZU_API zvkStatus zvkPresentSwapchain(zvkInstanceData* instance);
// Re-creates the back-buffer texture at the new size (handles to the old one become invalid).
ZU_API zvkStatus zvkResizeSwapchain(zvkInstanceData* instance, uint32_t width, uint32_t height);
// Present calls so far; ~0u for null.
ZU_API uint32_t zvkGetPresentIndex(zvkInstanceData* instance);
ZU_API zvkTextureData* zvkGetSwapchainTexture(zvkInstanceData* instance);
ZU_API platform::gpu::Device* zvkGetNativeDeviceDX11(zvkInstanceData* instance);
ZU_API platform::gpu::SwapChain* zvkGetNativeSwapchainDX11(zvkInstanceData* instance);
ZU_API zvkStatus zvkReportLiveDeviceObjectsDX11(zvkInstanceData* instance);
ZU_API zvkStatus zvkRenderDocCaptureFrame();
ZU_API zvkStatus zvkRenderDocCaptureFileName(char* buffer, uint32_t length);
ZU_API zvkStatus zvkCreateSwapchainAndroid(zvkInstanceData* instance, void* window);
ZU_API zvkStatus zvkDestroySwapchainAndroid(zvkInstanceData* instance);
ZU_API zvkStatus zvkGetSurfaceSize(zvkInstanceData* instance, uint32_t* width, uint32_t* height);

// ---- Textures --------------------------------------------------------------------------------

struct zvkTextureUsage {
  enum : uint32_t {
    ATTACHMENT_BIT = 1,   // render target or depth-stencil target, chosen by the format
    STORAGE_BIT = 2,      // unordered access from compute shaders
    CUBE_BIT = 4,         // exactly 6 layers
    STAGING_BIT = 8,      // host-readable and host-writable copy texture; nothing else
  };
};

struct zvkTextureDesc {
  uint32_t code;   // 5400
  zvkFormat format;
  zvkExtent3D extent;
  uint32_t mipLevels;   // 0 on creation: the full chain
  uint32_t arrayLayers;
  uint32_t usage;       // zvkTextureUsage bits
  uint8_t immutable;
};

struct zvkCreateTextureArgs {
  uint32_t code;   // 1802
  zvkTextureDesc desc;
  uint32_t dataSize;
  const void* data;   // level blocks in order, each starting at a multiple of 4 bytes; may be null
  const char* name;
};

struct zvkTextureSubresource {
  uint32_t mipLevel, baseArrayLayer, layerCount;
};
struct zvkTextureSubresourceRange {
  uint32_t baseMipLevel, levelCount, baseArrayLayer, layerCount;
};

ZU_API zvkStatus zvkCreateTexture(zvkInstanceData* instance, const zvkCreateTextureArgs* args, zvkTextureData** texture);
ZU_API zvkStatus zvkDestroyTexture(zvkTextureData* texture);
ZU_API zvkStatus zvkResizeTexture(const zvkCreateTextureArgs* args, zvkTextureData* texture);
ZU_API zvkStatus zvkUpdateTexture(zvkTextureData* texture, const zvkTextureSubresource* subresource,
                                  const zvkOffset3D* offset, const zvkExtent3D* extent, uint32_t srcDataSize,
                                  const void* srcData);
ZU_API zvkStatus zvkReadTexture(zvkTextureData* texture, const zvkTextureSubresource* subresource,
                                const zvkOffset3D* offset, const zvkExtent3D* extent, uint32_t dstDataSize,
                                void* dstData);
// Live textures by creation serial (each creation, a resize's included, takes a new serial). An
// address that arrives as a number (a property value, a debug request) is only used once it is found
// here: 0 when the address is no live texture. The serial gives the texture back while it lives.
ZU_API uint64_t zvkFindLiveTextureSerial(uint64_t address);
zvkTextureData* zvkFindTextureBySerial(uint64_t serial);
ZU_API zvkStatus zvkCheckFormatSupport(zvkInstanceData* instance, const zvkTextureDesc* desc);
// Creates a texture from a `.txb` image: args->data and args->dataSize hold the file's bytes, the
// name names the texture; the description is read from the file.
ZU_API zvkStatus zvkCreateTextureFromFileImage(zvkInstanceData* instance, const zvkCreateTextureArgs* args,
                                               zvkTextureData** result);
ZU_API int32_t zvkGetSwapchainIndex(zvkTextureData* texture);
ZU_API const zvkTextureDesc* zvkGetTextureDesc(zvkTextureData* texture);
ZU_API platform::gpu::Texture* zvkGetNativeTextureResourceDX11(zvkTextureData* texture);
ZU_API platform::gpu::ShaderResourceView* zvkGetNativeTextureShaderResourceViewDX11(zvkTextureData* texture);
ZU_API platform::gpu::UnorderedAccessView* zvkGetNativeTextureUnorderedAccessViewDX11(zvkTextureData* texture);
ZU_API platform::gpu::RenderTargetView* zvkGetNativeRenderTargetViewDX11(zvkTextureData* texture);
ZU_API platform::gpu::DepthStencilView* zvkGetNativeDepthStencilViewDX11(zvkTextureData* texture);

namespace zvk {

// Owns one zvk object and destroys it with `Destroy` when it goes.
template <class T, zvkStatus (*Destroy)(T*)>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(T* object) : object_(object) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& o) noexcept : object_(o.object_) { o.object_ = nullptr; }
  UniqueHandle& operator=(UniqueHandle&& o) noexcept {
    if (this != &o) {
      reset();
      object_ = o.object_;
      o.object_ = nullptr;
    }
    return *this;
  }
  ~UniqueHandle() { reset(); }
  void reset() {
    if (object_) Destroy(object_);
    object_ = nullptr;
  }
  T* get() const { return object_; }
  // Gives the handle up to the caller, who destroys it.
  T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

using UniqueTexture = UniqueHandle<zvkTextureData, zvkDestroyTexture>;

// Empty when creation fails (the reason is in the log).
ZU_API UniqueTexture createUniqueTexture(zvkInstanceData* instance, const zvkCreateTextureArgs* args);

}  // namespace zvk

// ---- Buffers ---------------------------------------------------------------------------------

struct zvkBufferUsage {
  enum : uint32_t {
    CONSTANT_BIT = 0x01,
    STRUCTURED_BIT = 0x02,
    RAW_BIT = 0x04,
    INDEX_BIT = 0x08,
    VERTEX_BIT = 0x10,
    INDIRECT_BIT = 0x20,
    STAGING_BIT = 0x40,
  };
};

// 0 GPU memory, 1 immutable (initial data required), 2 host-writable, 3 host-readable (staging).
struct zvkBufferMemory {
  enum : uint32_t { GPU = 0, IMMUTABLE = 1, HOST_WRITABLE = 2, HOST_READABLE = 3 };
};

struct zvkBufferDesc {
  uint32_t code;   // 5301
  uint32_t elementSize;
  uint32_t elementCount;
  uint32_t usage;
  uint32_t memory;
};

struct zvkCreateBufferArgs {
  uint32_t code;   // 1001
  zvkBufferDesc desc;
  const void* data;   // the whole buffer, or null
  const char* name;
};

ZU_API zvkStatus zvkCreateBuffer(zvkInstanceData* instance, const zvkCreateBufferArgs* args, zvkBufferData** buffer);
ZU_API zvkStatus zvkDestroyBuffer(zvkBufferData* buffer);
ZU_API zvkStatus zvkReadBuffer(zvkBufferData* buffer, uint32_t offset, uint32_t size, void* dstData);
ZU_API zvkStatus zvkUpdateBuffer(zvkBufferData* buffer, uint32_t offset, uint32_t size, const void* srcData);
ZU_API const zvkBufferDesc* zvkGetBufferDesc(zvkBufferData* buffer);
ZU_API platform::gpu::ShaderResourceView* zvkGetNativeBufferShaderResourceViewDX11(zvkBufferData* buffer);
ZU_API platform::gpu::UnorderedAccessView* zvkGetNativeBufferUnorderedAccessViewDX11(zvkBufferData* buffer);

// ---- Samplers --------------------------------------------------------------------------------

enum class zvkFilter : int32_t { POINT = 0, LINEAR = 1, ANISOTROPIC = 2 };
enum class zvkAddressMode : int32_t { REPEAT = 0, MIRRORED_REPEAT = 1, CLAMP_TO_EDGE = 2 };
// NEVER also means the sampler does not compare.
enum class zvkCompareOp : int32_t {
  NEVER = 0, LESS = 1, EQUAL = 2, LESS_OR_EQUAL = 3, GREATER = 4, NOT_EQUAL = 5, GREATER_OR_EQUAL = 6, ALWAYS = 7,
};

struct zvkSamplerDesc {
  uint32_t code;   // 5500
  zvkFilter filter;
  zvkAddressMode addressMode;   // all three coordinates
  zvkCompareOp compareOp;
};

struct zvkCreateSamplerArgs {
  uint32_t code;   // 5200
  zvkSamplerDesc desc;
};

ZU_API zvkStatus zvkCreateSampler(zvkInstanceData* instance, const zvkCreateSamplerArgs* args, zvkSamplerData** sampler);
ZU_API zvkStatus zvkDestroySampler(zvkSamplerData* sampler);
ZU_API platform::gpu::SamplerState* zvkGetNativeSamplerStateDX11(zvkSamplerData* sampler);
ZU_API const zvkSamplerDesc* zvkGetSamplerDesc(zvkSamplerData* sampler);

// ---- Shaders ---------------------------------------------------------------------------------

// Stage numbers; the stage bit is 1 << stage.
enum class zvkShaderStage : uint32_t { VERTEX = 0, GEOMETRY = 1, HULL = 2, DOMAIN = 3, PIXEL = 4, COMPUTE = 5 };

struct zvkCreateShaderArgs {
  uint32_t code;   // 1700
  zvkShaderStage stage;
  uint32_t codeSize;   // bytes
  const void* shaderCode;   // one stage's SPIR-V module
  const char* name;
};

ZU_API zvkStatus zvkCreateShader(zvkInstanceData* instance, const zvkCreateShaderArgs* args, zvkShaderData** shader);
ZU_API zvkStatus zvkDestroyShader(zvkShaderData* shader);

// ---- Render passes ---------------------------------------------------------------------------

constexpr uint32_t zvkMAX_COLORATTACHMENT_COUNT = 16;

// Four floats for a colour; a float depth and a u32 whose low byte is the stencil for depth.
union zvkClearValue {
  float color[4];
  struct {
    float depth;
    uint32_t stencil;
  } depthStencil;
};
static_assert(sizeof(zvkClearValue) == 16);

struct zvkRenderPassAttachment {
  zvkTextureData* texture = nullptr;
  uint32_t mipLevel = 0;
  uint32_t baseArrayLayer = 0;
  uint32_t layerCount = 1;
  uint32_t loadOp = 0;   // 1 clears the attachment when the pass begins
  uint32_t reserved = 0;
};

struct zvkCreateRenderPassArgs {
  uint32_t code = zvkCREATE_RENDER_PASS_ARGS_CODE;
  uint32_t colorAttachmentCount = 0;
  zvkRenderPassAttachment colorAttachments[zvkMAX_COLORATTACHMENT_COUNT];
  zvkRenderPassAttachment depthAttachment;   // used when its texture is set
};

ZU_API zvkStatus zvkCreateRenderPass(zvkInstanceData* instance, const zvkCreateRenderPassArgs* args,
                                     zvkRenderPassData** renderPass);
ZU_API zvkStatus zvkDestroyRenderPass(zvkRenderPassData* renderPass);
ZU_API const zvkRenderPassAttachment* zvkGetRenderPassColorAttachments(zvkRenderPassData* renderPass, int32_t* count);
ZU_API const zvkRenderPassAttachment* zvkGetRenderPassDepthAttachment(zvkRenderPassData* renderPass);
ZU_API platform::gpu::RenderTargetView* const* zvkGetRenderPassNativeRenderTargetViewsDX11(zvkRenderPassData* renderPass,
                                                                                         int32_t* count);
ZU_API platform::gpu::DepthStencilView* zvkGetRenderPassNativeDepthStencilViewDX11(zvkRenderPassData* renderPass);

// ---- Descriptor sets -------------------------------------------------------------------------

struct zvkStorage {
  enum : uint32_t {
    NONE = 0,         // constant buffers, sampled textures, samplers
    READ_ONLY = 1,    // through a shader-resource view
    READ_WRITE = 2,   // through an unordered-access view (compute only)
  };
};

struct zvkDescriptorDynamicRange {
  uint32_t offset;   // not used by this back end
  uint32_t range;    // bytes
};

// One binding: `count` consecutive slots from `binding` in every stage of `stages` (1 << stage).
// A single pointer serves count 1; otherwise the matching array. Buffers, dynamic buffers and
// textures-with-or-without-samplers exclude each other.
struct zvkDescriptorItem {
  uint16_t binding = 0;
  uint16_t count = 1;
  uint32_t stages = 0;
  zvkBufferData* buffer = nullptr;
  zvkBufferData* dynamicBuffer = nullptr;
  zvkTextureData* texture = nullptr;
  zvkSamplerData* sampler = nullptr;
  zvkBufferData* const* buffers = nullptr;
  zvkBufferData* const* dynamicBuffers = nullptr;
  zvkTextureData* const* textures = nullptr;
  zvkSamplerData* const* samplers = nullptr;
  uint32_t storage = zvkStorage::NONE;
  zvkTextureSubresourceRange range{0, 0xFFFF, 0, 0x7FFF};
  const zvkDescriptorDynamicRange* dynamicRanges = nullptr;
};

struct zvkCreateDescriptorSetArgs {
  uint32_t code;   // 1304
  uint32_t itemCount;   // 1 to 254
  const zvkDescriptorItem* items;
};

ZU_API zvkStatus zvkCreateDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs* args,
                                        zvkDescriptorSetData** descriptorSet);
// Replaces the set's items, checked as creation checks them.
ZU_API zvkStatus zvkUpdateDescriptorSet(zvkInstanceData* instance, const zvkCreateDescriptorSetArgs* args,
                                        zvkDescriptorSetData** descriptorSet);
ZU_API zvkStatus zvkDestroyDescriptorSet(zvkDescriptorSetData* descriptorSet);
// There is no Vulkan back end: these return null for any handle.
ZU_API void* zvkGetNativeDescriptorSetVK(void* handle);
ZU_API void* zvkGetNativeDescriptorSetLayoutVK(void* handle);

// ---- Pipelines -------------------------------------------------------------------------------

constexpr uint32_t zvkMAX_PUSHCONSTANTS_SIZE = 128;

enum class zvkPrimitiveTopology : int32_t {
  UNDEFINED = -1, POINT_LIST = 0, LINE_LIST, LINE_STRIP, TRIANGLE_LIST, TRIANGLE_STRIP, LINE_LIST_WITH_ADJACENCY,
  LINE_STRIP_WITH_ADJACENCY, TRIANGLE_LIST_WITH_ADJACENCY, TRIANGLE_STRIP_WITH_ADJACENCY, PATCH_LIST,
};
enum class zvkPolygonMode : int32_t { FILL = 0, LINE = 1 };
enum class zvkCullMode : int32_t { NONE = 0, FRONT = 1, BACK = 2 };
enum class zvkStencilOp : int32_t {
  KEEP = 0, ZERO, REPLACE, INCREMENT_AND_CLAMP, DECREMENT_AND_CLAMP, INVERT, INCREMENT_AND_WRAP, DECREMENT_AND_WRAP,
};
enum class zvkBlendOp : int32_t { ADD = 0, SUBTRACT, REVERSE_SUBTRACT, MIN, MAX };
enum class zvkBlendFactor : int32_t {
  ZERO = 0, ONE, SRC_COLOR, ONE_MINUS_SRC_COLOR, DST_COLOR, ONE_MINUS_DST_COLOR, SRC_ALPHA, ONE_MINUS_SRC_ALPHA,
  DST_ALPHA, ONE_MINUS_DST_ALPHA, CONSTANT_COLOR, ONE_MINUS_CONSTANT_COLOR, SRC_ALPHA_SATURATE, SRC1_COLOR,
  ONE_MINUS_SRC1_COLOR, SRC1_ALPHA, ONE_MINUS_SRC1_ALPHA,
};

struct zvkPushConstantRange {
  uint32_t stageFlags = 0;
  uint32_t offset = 0;   // must be 0
  uint32_t size = 0;
};

struct zvkPipelineLayoutDesc {
  uint32_t setLayoutCount = 0;   // at most 8
  void* setLayouts[8] = {};      // not read by this back end
  uint32_t pushConstantRangeCount = 0;   // 0 or 1
  zvkPushConstantRange pushConstantRanges[8];
  uint32_t pushConstantSlot = 0xFFFFFFFFu;   // constant-buffer register of the push constants; ~0u none
};

struct zvkStencilOpState {
  zvkStencilOp failOp = zvkStencilOp::KEEP;
  zvkStencilOp passOp = zvkStencilOp::KEEP;
  zvkStencilOp depthFailOp = zvkStencilOp::KEEP;
  zvkCompareOp compareOp = zvkCompareOp::ALWAYS;
  uint32_t compareMask = 0, writeMask = 0, reference = 0;   // not read: masks 0xFF, reference from the commands
};

struct zvkColorBlendAttachment {
  uint8_t blendEnable = 0;
  zvkBlendFactor srcColorBlendFactor = zvkBlendFactor::SRC_ALPHA;
  zvkBlendFactor dstColorBlendFactor = zvkBlendFactor::ONE_MINUS_SRC_ALPHA;
  zvkBlendOp colorBlendOp = zvkBlendOp::ADD;
  zvkBlendFactor srcAlphaBlendFactor = zvkBlendFactor::ONE;
  zvkBlendFactor dstAlphaBlendFactor = zvkBlendFactor::ZERO;
  zvkBlendOp alphaBlendOp = zvkBlendOp::ADD;
  uint8_t colorWriteMask = 0xF;
};

struct zvkVertexBinding {
  uint32_t binding;   // vertex-buffer slot
  uint32_t stride;
  uint32_t inputRate;   // 0 per vertex, 1 per instance
};

// Shaders take attribute `location` through the semantic LOCATION with that index.
struct zvkVertexAttribute {
  uint32_t location;
  uint32_t binding;
  zvkFormat format;
  uint32_t offset;
};

struct zvkCreateGraphicsPipelineArgs {
  uint32_t code = zvkCREATE_GRAPHICS_PIPELINE_ARGS_CODE;
  zvkShaderData* shaders[5] = {};
  uint32_t shaderCount = 0;
  const zvkVertexBinding* vertexBindings = nullptr;
  uint32_t vertexBindingCount = 0;
  const zvkVertexAttribute* vertexAttributes = nullptr;
  uint32_t vertexAttributeCount = 0;
  zvkPrimitiveTopology topology = zvkPrimitiveTopology::UNDEFINED;
  uint8_t primitiveRestartEnable = 0;
  uint32_t patchControlPoints = 0;
  uint8_t depthClampEnable = 0;
  uint8_t rasterizerDiscardEnable = 0;
  zvkPolygonMode polygonMode = zvkPolygonMode::FILL;
  zvkCullMode cullMode = zvkCullMode::BACK;
  uint8_t frontFace = 1;   // non-zero: counter-clockwise triangles face front
  uint8_t depthBiasEnable = 0;
  float depthBiasConstantFactor = 0, depthBiasClamp = 0, depthBiasSlopeFactor = 0;
  float lineWidth = 1.0f;
  uint8_t depthTestEnable = 0;
  uint8_t depthWriteEnable = 0;
  zvkCompareOp depthCompareOp = zvkCompareOp::LESS_OR_EQUAL;
  uint8_t depthBoundsTestEnable = 0;
  uint8_t stencilTestEnable = 0;
  zvkStencilOpState front, back;
  float minDepthBounds = 0.0f, maxDepthBounds = 1.0f;
  uint32_t attachmentCount = 0;   // at most 16; Direct3D 11 blends the first 8
  zvkColorBlendAttachment attachments[16];
  float blendConstants[4] = {0, 0, 0, 0};
  zvkPipelineLayoutDesc layout;
  uint64_t renderPass = 0;   // not read by this back end
};

struct zvkCreateComputePipelineArgs {
  uint32_t code = zvkCREATE_COMPUTE_PIPELINE_ARGS_CODE;
  zvkShaderData* shader = nullptr;
  zvkPipelineLayoutDesc layout;
};

ZU_API zvkStatus zvkCreateGraphicsPipeline(zvkInstanceData* instance, const zvkCreateGraphicsPipelineArgs* args,
                                           zvkPipelineData** pipeline);
ZU_API zvkStatus zvkCreateComputePipeline(zvkInstanceData* instance, const zvkCreateComputePipelineArgs* args,
                                          zvkPipelineData** pipeline);
ZU_API zvkStatus zvkDestroyPipeline(zvkPipelineData* pipeline);

// ---- Query pools and semaphores --------------------------------------------------------------

// Occlusion and timestamp results are 8 bytes; timestamp-disjoint 16 (u64 frequency, then the flag).
enum class zvkQueryType : int32_t { UNDEFINED = -1, OCCLUSION = 0, TIMESTAMP = 1, TIMESTAMP_DISJOINT = 2 };

struct zvkCreateQueryPoolArgs {
  uint32_t code;   // 1900
  zvkQueryType queryType;
  uint32_t queryCount;
};

struct zvkGetQueryPoolResultsArgs {
  uint32_t code;   // 5100
  uint32_t firstQuery;
  uint32_t queryCount;
  uint32_t dataSize;   // bytes at data
  void* data;
  uint32_t stride;     // bytes between results; the size of one result
};

struct zvkCmdCopyQueryPoolResultsArgs {
  uint32_t code;   // 5000
  uint32_t firstQuery;
  uint32_t queryCount;
  zvkBufferData* dstBuffer;
  uint32_t dstOffset;
  uint32_t stride;
};

struct zvkCreateSemaphoreArgs {
  uint32_t code;   // 5700
};

ZU_API zvkStatus zvkCreateQueryPool(zvkInstanceData* instance, const zvkCreateQueryPoolArgs* args,
                                    zvkQueryPoolData** queryPool);
ZU_API zvkStatus zvkDestroyQueryPool(zvkQueryPoolData* queryPool);
// Waits for the results (a bounded while); queries never issued are refused.
ZU_API zvkStatus zvkGetQueryPoolResults(zvkQueryPoolData* queryPool, const zvkGetQueryPoolResultsArgs* args);
// The same without waiting: zvkTIMEOUT while a result is not there yet (also while the recording that
// issues it has not been submitted).
ZU_API zvkStatus zvkPollQueryPoolResults(zvkQueryPoolData* queryPool, const zvkGetQueryPoolResultsArgs* args);
ZU_API zvkStatus zvkCreateSemaphore(zvkInstanceData* instance, const zvkCreateSemaphoreArgs* args,
                                    zvkSemaphoreData** semaphore);
ZU_API zvkStatus zvkDestroySemaphore(zvkSemaphoreData* semaphore);

// ---- Command buffers -------------------------------------------------------------------------

struct zvkCommandBufferData;

constexpr uint32_t zvkCREATE_COMMAND_BUFFER_ARGS_CODE = 1100;
constexpr uint32_t zvkBEGIN_COMMAND_BUFFER_ARGS_CODE = 2001;
constexpr uint32_t zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE = 2102;
constexpr uint32_t zvkWAIT_COMMAND_BUFFERS_ARGS_CODE = 2200;
constexpr uint32_t zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE = 3001;
constexpr uint32_t zvkCMD_DRAW_ARGS_CODE = 3401;
constexpr uint32_t zvkCMD_DRAW_INDEXED_ARGS_CODE = 3501;
constexpr uint32_t zvkCMD_PUSH_CONSTANTS_ARGS_CODE = 3901;
constexpr uint32_t zvkCMD_UPDATE_BUFFER_ARGS_CODE = 4001;
constexpr uint32_t zvkCMD_COPY_BUFFER_ARGS_CODE = 4101;

struct zvkCreateCommandBufferArgs {
  uint32_t code;   // 1100
  uint8_t secondary;
  uint32_t reserved;
};

struct zvkBeginCommandBufferArgs {
  uint32_t code;   // 2001; not tested
  zvkRenderPassData* renderPass;   // required for a secondary, null for a primary
  uint8_t flag;
};

struct zvkSubmitCommandBufferArgs {
  uint32_t code;   // 2102; the rest is not read: replay is immediate
  uint64_t reserved0;
  uint32_t waitCount;
  const void* waitList;
  uint64_t reserved1;
};

struct zvkWaitCommandBuffersArgs {
  uint32_t code;   // 2200
  uint8_t waitAll;
  uint64_t timeout;   // only 0 and ~0ull are accepted; neither shortens the wait
};

struct zvkRect2D {
  int32_t x, y;
  uint32_t width, height;
};

struct zvkViewport {
  int32_t x, y;
  uint32_t width, height;
  float minDepth, maxDepth;
};

struct zvkCmdBeginRenderPassArgs {
  uint32_t code;   // 3001; not tested
  zvkRect2D renderArea;   // not used by this back end
  uint32_t clearValueCount;
  const zvkClearValue* clearValues;
  uint8_t useSecondary;
};

struct zvkCmdDrawArgs {
  uint32_t code;   // 3401
  uint32_t vertexCount, instanceCount, firstVertex, firstInstance;
};

struct zvkCmdDrawIndexedArgs {
  uint32_t code;   // 3501
  uint32_t indexCount, instanceCount, firstIndex;
  int32_t vertexOffset;
  uint32_t firstInstance;
};

struct zvkCmdPushConstantsArgs {
  uint32_t code;   // 3901
  zvkPipelineData* pipeline;
  uint32_t stageFlags;   // 1 << zvkShaderStage
  uint32_t offset;
  uint32_t size;   // offset + size at most zvkMAX_PUSHCONSTANTS_SIZE
  const void* data;
};

struct zvkCmdUpdateBufferArgs {
  uint32_t code;   // 4001
  zvkBufferData* buffer;
  uint32_t dstOffset;
  uint32_t dataSize;   // 1 to 0x10000
  const void* data;
};

struct zvkBufferCopyRegion {
  uint32_t srcOffset, dstOffset, size;
};

struct zvkCmdCopyBufferArgs {
  uint32_t code;   // 4101
  zvkBufferData* srcBuffer;
  zvkBufferData* dstBuffer;
  uint32_t regionCount;   // 0: the whole buffer
  const zvkBufferCopyRegion* regions;
};

ZU_API zvkStatus zvkCreateCommandBuffer(zvkInstanceData* instance, const zvkCreateCommandBufferArgs* args,
                                        zvkCommandBufferData** commandBuffer);
ZU_API zvkStatus zvkDestroyCommandBuffer(zvkCommandBufferData* commandBuffer);
ZU_API zvkStatus zvkBeginCommandBuffer(zvkCommandBufferData* commandBuffer, const zvkBeginCommandBufferArgs* args);
ZU_API zvkStatus zvkEndCommandBuffer(zvkCommandBufferData* commandBuffer);
// Replays the recorded commands now, then clears every binding of the context.
ZU_API zvkStatus zvkSubmitCommandBuffer(zvkCommandBufferData* commandBuffer, const zvkSubmitCommandBufferArgs* args);
// Returns once no submit of the buffers is running (only the first unless waitAll).
ZU_API zvkStatus zvkWaitCommandBuffers(uint32_t count, zvkCommandBufferData* const* commandBuffers,
                                       const zvkWaitCommandBuffersArgs* args);
ZU_API void* zvkGetNativeCommandBufferVK(zvkCommandBufferData* commandBuffer);

ZU_API zvkStatus zvkCmdBeginRenderPass(zvkCommandBufferData* commandBuffer, zvkRenderPassData* renderPass,
                                       const zvkCmdBeginRenderPassArgs* args);
ZU_API zvkStatus zvkCmdEndRenderPass(zvkCommandBufferData* commandBuffer);
ZU_API zvkStatus zvkCmdBindPipeline(zvkCommandBufferData* commandBuffer, zvkPipelineData* pipeline);
ZU_API zvkStatus zvkCmdBindDescriptorSets(zvkCommandBufferData* commandBuffer, uint32_t firstSet, uint32_t setCount,
                                          zvkDescriptorSetData* const* sets, uint32_t offsetCount,
                                          const uint32_t* dynamicOffsets);
ZU_API zvkStatus zvkCmdBindVertexBuffer(zvkCommandBufferData* commandBuffer, uint32_t binding, zvkBufferData* buffer,
                                        uint32_t offset);
// Index type 0: 16-bit, 1: 32-bit.
ZU_API zvkStatus zvkCmdBindIndexBuffer(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer, uint32_t offset,
                                       uint32_t indexType);
ZU_API zvkStatus zvkCmdDraw(zvkCommandBufferData* commandBuffer, const zvkCmdDrawArgs* args);
ZU_API zvkStatus zvkCmdDrawIndexed(zvkCommandBufferData* commandBuffer, const zvkCmdDrawIndexedArgs* args);
ZU_API zvkStatus zvkCmdDispatch(zvkCommandBufferData* commandBuffer, uint32_t x, uint32_t y, uint32_t z);
ZU_API zvkStatus zvkCmdSetViewport(zvkCommandBufferData* commandBuffer, const zvkViewport* viewport);
ZU_API zvkStatus zvkCmdSetScissor(zvkCommandBufferData* commandBuffer, const zvkRect2D* rect);
ZU_API zvkStatus zvkCmdSetStencilReference(zvkCommandBufferData* commandBuffer, uint32_t reference);
ZU_API zvkStatus zvkCmdPushConstants(zvkCommandBufferData* commandBuffer, const zvkCmdPushConstantsArgs* args);
ZU_API zvkStatus zvkCmdUpdateBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdUpdateBufferArgs* args);
ZU_API zvkStatus zvkCmdCopyBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdCopyBufferArgs* args);
ZU_API zvkStatus zvkCmdBeginQuery(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t query);
ZU_API zvkStatus zvkCmdEndQuery(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool, uint32_t query);
ZU_API zvkStatus zvkCmdWriteTimestamp(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool,
                                      uint32_t query);
ZU_API zvkStatus zvkCmdCopyQueryPoolResults(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool,
                                            const zvkCmdCopyQueryPoolResultsArgs* args);
// Calls `function(value, user)` on the submitting thread at this point of the replay.
ZU_API zvkStatus zvkCmdPushFunction(zvkCommandBufferData* commandBuffer, void (*function)(uint32_t value, void* user),
                                    uint32_t value, void* user);

constexpr uint32_t zvkCMD_DRAW_INDIRECT_ARGS_CODE = 3601;
constexpr uint32_t zvkCMD_DRAW_INDEXED_INDIRECT_ARGS_CODE = 3701;
constexpr uint32_t zvkCMD_CLEAR_ATTACHMENTS_ARGS_CODE = 4500;

// Draw arguments as the GPU layer reads them: 16 bytes per draw, 20 per indexed draw.
struct zvkCmdDrawIndirectArgs {
  uint32_t code;   // 3601, or 3701 for the indexed form
  zvkBufferData* buffer;   // with the indirect usage
  uint32_t offset;
  uint32_t drawCount;
  uint32_t stride;
};
using zvkCmdDrawIndexedIndirectArgs = zvkCmdDrawIndirectArgs;

// The depth attachment comes after the colour ones.
struct zvkClearAttachment {
  uint32_t attachment;
  zvkClearValue value;
};

struct zvkCmdClearAttachmentsArgs {
  uint32_t code;   // 4500
  uint32_t itemCount;
  const zvkClearAttachment* items;
};

ZU_API zvkStatus zvkCmdDrawIndirect(zvkCommandBufferData* commandBuffer, const zvkCmdDrawIndirectArgs* args);
ZU_API zvkStatus zvkCmdDrawIndexedIndirect(zvkCommandBufferData* commandBuffer,
                                           const zvkCmdDrawIndexedIndirectArgs* args);
ZU_API zvkStatus zvkCmdDispatchIndirect(zvkCommandBufferData* commandBuffer, zvkBufferData* buffer, uint32_t offset);
// Only inside a render pass.
ZU_API zvkStatus zvkCmdClearAttachments(zvkCommandBufferData* commandBuffer, const zvkCmdClearAttachmentsArgs* args);
// Replays secondary buffers inside a render pass begun with useSecondary; they are read at each
// submit of this buffer, so re-recording one changes what the next submit replays.
ZU_API zvkStatus zvkCmdExecuteCommands(zvkCommandBufferData* commandBuffer, uint32_t count,
                                       zvkCommandBufferData* const* secondaries);

constexpr uint32_t zvkCMD_BLIT_TEXTURE_ARGS_CODE = 3101;
constexpr uint32_t zvkCMD_FILL_BUFFER_ARGS_CODE = 3801;
constexpr uint32_t zvkCMD_DEBUG_MARKER_ARGS_CODE = 3300;

struct zvkCmdBlitTextureArgs {
  uint32_t code;   // 3101
  zvkTextureData* srcTexture;
  zvkTextureData* dstTexture;
};

struct zvkCmdFillBufferArgs {
  uint32_t code;   // 3801
  zvkBufferData* buffer;
  uint32_t offset;
  uint32_t size;   // non-zero
  uint32_t data;
};

struct zvkCmdDebugMarkerArgs {
  uint32_t code;   // 3300; not tested
  const char* name;
  float color[4];
};

// Not offered by this back end: each returns zvkERROR_NOTSUPPORTED, logging on its first call only.
ZU_API zvkStatus zvkCmdBlitTexture(zvkCommandBufferData* commandBuffer, const zvkCmdBlitTextureArgs* args);
ZU_API zvkStatus zvkCmdFillBuffer(zvkCommandBufferData* commandBuffer, const zvkCmdFillBufferArgs* args);
ZU_API zvkStatus zvkCmdResetQueryPool(zvkCommandBufferData* commandBuffer, zvkQueryPoolData* queryPool,
                                      uint32_t firstQuery, uint32_t queryCount);
// Markers are recorded only on an instance made with its diagnostic flag (elsewhere they return 0
// and record nothing); at replay they open and close a named debug group of the GPU layer.
ZU_API zvkStatus zvkCmdDebugMarkerBegin(zvkCommandBufferData* commandBuffer, const zvkCmdDebugMarkerArgs* args);
ZU_API zvkStatus zvkCmdDebugMarkerEnd(zvkCommandBufferData* commandBuffer);

// ---- Texture copies and clears -----------------------------------------------------------------

constexpr uint32_t zvkCMD_COPY_TEXTURE_ARGS_CODE = 3201;
constexpr uint32_t zvkCMD_COPY_BUFFER_TO_TEXTURE_ARGS_CODE = 4202;
constexpr uint32_t zvkCMD_COPY_TEXTURE_TO_BUFFER_ARGS_CODE = 4301;
constexpr uint32_t zvkCMD_CLEAR_TEXTURE_ARGS_CODE = 4400;

// One layer: the layer counts of the two subresources are not applied.
struct zvkTextureCopyRegion {
  zvkOffset3D srcOffset{0, 0, 0};
  zvkTextureSubresource srcSubresource{0, 0, 1};
  zvkOffset3D dstOffset{0, 0, 0};
  zvkTextureSubresource dstSubresource{0, 0, 1};
  zvkExtent3D extent{1, 1, 1};
};
static_assert(sizeof(zvkTextureCopyRegion) == 60);
static_assert(offsetof(zvkTextureCopyRegion, srcSubresource) == 12);
static_assert(offsetof(zvkTextureCopyRegion, dstOffset) == 24);
static_assert(offsetof(zvkTextureCopyRegion, dstSubresource) == 36);
static_assert(offsetof(zvkTextureCopyRegion, extent) == 48);

// The buffer holds the region's layers one after another, each `extent.depth` tightly packed slices.
struct zvkBufferTextureCopyRegion {
  uint32_t bufferOffset = 0;
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{1, 1, 1};
  zvkTextureSubresource subresource{0, 0, 1};
};
static_assert(sizeof(zvkBufferTextureCopyRegion) == 40);
static_assert(offsetof(zvkBufferTextureCopyRegion, offset) == 4);
static_assert(offsetof(zvkBufferTextureCopyRegion, extent) == 16);
static_assert(offsetof(zvkBufferTextureCopyRegion, subresource) == 28);

// As zvkBufferTextureCopyRegion, with the buffer offset last.
struct zvkTextureBufferCopyRegion {
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{1, 1, 1};
  zvkTextureSubresource subresource{0, 0, 1};
  uint32_t bufferOffset = 0;
};
static_assert(sizeof(zvkTextureBufferCopyRegion) == 40);
static_assert(offsetof(zvkTextureBufferCopyRegion, extent) == 12);
static_assert(offsetof(zvkTextureBufferCopyRegion, subresource) == 24);
static_assert(offsetof(zvkTextureBufferCopyRegion, bufferOffset) == 36);

struct zvkCmdCopyTextureArgs {
  uint32_t code;   // 3201
  zvkTextureData* srcTexture;
  zvkTextureData* dstTexture;
  uint32_t regionCount;   // 0: the whole texture (same size, layers and mip levels)
  const zvkTextureCopyRegion* regions;
};
static_assert(sizeof(zvkCmdCopyTextureArgs) == 40 && offsetof(zvkCmdCopyTextureArgs, regions) == 32);

struct zvkCmdCopyBufferToTextureArgs {
  uint32_t code;   // 4202
  zvkBufferData* srcBuffer;
  zvkTextureData* dstTexture;
  uint32_t regionCount;   // at least 1
  const zvkBufferTextureCopyRegion* regions;
};
static_assert(sizeof(zvkCmdCopyBufferToTextureArgs) == 40 && offsetof(zvkCmdCopyBufferToTextureArgs, regions) == 32);

struct zvkCmdCopyTextureToBufferArgs {
  uint32_t code;   // 4301
  zvkTextureData* srcTexture;
  zvkBufferData* dstBuffer;
  uint32_t regionCount;   // at least 1
  const zvkTextureBufferCopyRegion* regions;
};
static_assert(sizeof(zvkCmdCopyTextureToBufferArgs) == 40 && offsetof(zvkCmdCopyTextureToBufferArgs, regions) == 32);

struct zvkCmdClearTextureArgs {
  uint32_t code;   // 4400
  zvkTextureData* texture;
  zvkClearValue value;   // four floats; a depth and a stencil for depth formats
  zvkTextureSubresourceRange range;   // counts are clamped to the texture
};
static_assert(sizeof(zvkCmdClearTextureArgs) == 48 && offsetof(zvkCmdClearTextureArgs, value) == 16 &&
              offsetof(zvkCmdClearTextureArgs, range) == 32);

ZU_API zvkStatus zvkCmdCopyTexture(zvkCommandBufferData* commandBuffer, const zvkCmdCopyTextureArgs* args);
// Staged through the command buffer's scratch memory: the buffer bytes are read at replay, then
// written into the texture.
ZU_API zvkStatus zvkCmdCopyBufferToTexture(zvkCommandBufferData* commandBuffer,
                                           const zvkCmdCopyBufferToTextureArgs* args);
ZU_API zvkStatus zvkCmdCopyTextureToBuffer(zvkCommandBufferData* commandBuffer,
                                           const zvkCmdCopyTextureToBufferArgs* args);
// Outside render passes only; one clear per mip level of the range.
ZU_API zvkStatus zvkCmdClearTexture(zvkCommandBufferData* commandBuffer, const zvkCmdClearTextureArgs* args);

namespace zvk {

using UniqueCommandBuffer = UniqueHandle<zvkCommandBufferData, zvkDestroyCommandBuffer>;

// Empty when creation fails (the reason is in the log).
ZU_API UniqueCommandBuffer createUniqueCommandBuffer(zvkInstanceData* instance, const zvkCreateCommandBufferArgs* args);

}  // namespace zvk
