#pragma once

// What every zvk entry shares: object tags, status names, the failure line, object allocation, the
// instance's memory counters and the process-wide live-object registry.

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "engine/zvk/src/dx11/zvk_dx11_bufferdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_descriptorsetdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_instancedx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_pipelinedx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_querypooldx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_renderpassdx11.h"
#include "engine/zvk/src/dx11/zvk_dx11_texturedx11.h"
#include "zu/foundation/internedstring.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memorybuffer.h"
#include "zu/foundation/memory.h"
#include "zu/zvk/zvk.h"

class zuPackWriter;

namespace zvk {

// Eight ASCII bytes, no terminator, at the start of every object.
using Tag = char[8];
inline constexpr char kTagInstance[] = "ZVKINSTA";
inline constexpr char kTagTexture[] = "ZVKTEXTR";
inline constexpr char kTagBuffer[] = "ZVKBUFFR";
inline constexpr char kTagSampler[] = "ZVKSAMPL";
inline constexpr char kTagShader[] = "ZVKSHADR";
inline constexpr char kTagRenderPass[] = "ZVKRNDPS";
inline constexpr char kTagDescriptorSet[] = "ZVKDTSET";
inline constexpr char kTagPipeline[] = "ZVKPIPEL";
inline constexpr char kTagQueryPool[] = "ZVKQUERY";
inline constexpr char kTagSemaphore[] = "ZVKSEMAP";

template <class T>
bool hasTag(const T* object, const char (&tag)[9]) {
  return object && std::memcmp(object, tag, 8) == 0;
}

// Objects come from the engine allocator, zero-filled, with their tag written.
template <class T>
T* allocateObject(const char (&tag)[9]) {
  void* block = zuMemoryAllocate(sizeof(T), alignof(T));
  if (!block) return nullptr;
  std::memset(block, 0, sizeof(T));
  T* object = new (block) T();
  std::memcpy(object->tag, tag, 8);
  return object;
}

template <class T>
void freeObject(T* object) {
  if (!object) return;
  object->~T();
  zuMemoryRelease(object);
}

}  // namespace zvk

// The name text of a status; "(unknown error)" (after a debug-assert line) for any other value.
const char* zvkGetStatusName(zvkStatus status);

// Writes `format` at error level with the status name as its first argument, returns the status.
zvkStatus zvkFail(zvkStatus status, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The status name of zvkERROR_INVALID_ARGS, for the many lines whose format takes it first.
inline constexpr char kInvalid[] = "zvkERROR_INVALID_ARGS";

// Writes the bare "[<status name>]" line, returns the status.
inline zvkStatus zvkFail(zvkStatus status) { return zvkFail(status, "[%s]", zvkGetStatusName(status)); }

struct zvkMemoryCounter {
  uint64_t bytes = 0;
  uint32_t count = 0;
};

struct zvkMemoryUtilization {
  zvkMemoryCounter textures, attachmentTextures, stagingTextures, buffers, vertexBuffers, stagingBuffers;
};

// What the debug-server methods reach an instance through: zvkDestroyInstance clears `instance`
// under `lock`, so a method called afterwards finds it gone instead of touching freed memory.
struct zvkRpcLink {
  std::mutex lock;
  zvkInstanceData* instance = nullptr;
};

struct zvkInstanceData {
  zvk::Tag tag;
  uint8_t diagnostic = 0;
  uint8_t debugLayer = 0;
  std::mutex countersLock;
  zvkMemoryUtilization memoryUtilization;   // guarded by countersLock
  uint32_t presentCount = 0;
  zvk::InstanceDX11 dx11;
  // The log settings a diagnostic instance replaced, put back when it is destroyed.
  bool logSinkInstalled = false;
  zuLogSink savedLogSink;
  int savedLogThreshold = 0;
  bool savedLogUdp = false;
  std::shared_ptr<zvkRpcLink> rpcLink;   // made when the debug-server methods are registered
};

struct zvkTextureData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zuInternedString name;
  zvk::TextureDX11 dx11;
  bool registered = false;   // counted and listed; false after a failed re-creation
  uint64_t serial = 0;       // zvk_serial.h
};

struct zvkBufferData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zuInternedString name;
  zvk::BufferDX11 dx11;
};

struct zvkSamplerData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zvkSamplerDesc desc{zvkSAMPLER_DESC_CODE, zvkFilter::POINT, zvkAddressMode::REPEAT, zvkCompareOp::NEVER};
  platform::gpu::SamplerState* state = nullptr;
};

struct zvkShaderData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zuInternedString name;
  int32_t stage = -1;
  platform::gpu::Shader* shader = nullptr;
  zuMemoryBuffer::Handle code;   // vertex shaders only: what input layouts are made against
  uint64_t serial = 0;           // zvk_serial.h
};

struct zvkRenderPassData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zvk::RenderPassDX11 dx11;
};

struct zvkDescriptorSetData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zvk::DescriptorSetDX11 dx11;
};

struct zvkPipelineData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zvk::PipelineDX11 dx11;
};

struct zvkQueryPoolData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  zvk::QueryPoolDX11 dx11;
};

struct zvkSemaphoreData {
  zvk::Tag tag;
  zvkInstanceData* instance = nullptr;
  uint64_t reserved = 0;
};

// The sampler-state description of a zvk sampler description.
platform::gpu::SamplerDesc zvkSamplerStateDesc(const zvkSamplerDesc& desc);

namespace zvk {
// zvkCmdUpdateBuffer without the copy: the replay reads the bytes where `args->data` points, so the
// caller keeps them unchanged until the buffer's replay is done (zvkWaitCommandBuffers).
zvkStatus cmdUpdateBufferInPlace(zvkCommandBufferData* commandBuffer, const zvkCmdUpdateBufferArgs* args);

// Waits until every command buffer submitted on `instance` has been replayed: what an object's
// destruction or an immediate operation must do first (null: nothing to wait for).
inline void settleSubmissions(zvkInstanceData* instance) {
  if (instance) instance->dx11.submits().settle();
}
}  // namespace zvk

void zvkRegisterBuffer(zvkInstanceData* instance, zvkBufferData* buffer);
void zvkUnregisterBuffer(zvkInstanceData* instance, zvkBufferData* buffer);
void zvkRegisterTexture(zvkInstanceData* instance, zvkTextureData* texture);
void zvkUnregisterTexture(zvkInstanceData* instance, zvkTextureData* texture);

// zvkCreateTexture with a swap-chain index: 0 or more marks the instance's own back buffer made
// without a window.
zvkStatus zvkCreateTextureInternal(zvkInstanceData* instance, const zvkCreateTextureArgs* args,
                                   zvkTextureData** texture, int32_t swapchainIndex);

// Bytes a texture counts with: layers × data size of its levels.
uint32_t zvkTextureDataSize(const zvkTextureDesc& desc);

// Writes the counters and the live objects (all, or only those registered since the last dump).
void zvkDumpMemoryUtilization(zvkInstanceData* instance, zuPackWriter& writer, bool diff);
// Entries of the live-object registry: buffers and textures.
size_t zvkLiveBufferCount();
size_t zvkLiveTextureCount();
