/*
 * Creates and tears down the zvk instance, answers questions about its device and swap chain, and
 * keeps the books on buffer and texture memory. Creation builds the device and then the back
 * buffer, and a failure in either goes through the same teardown as a normal destroy. Registering
 * a buffer or texture adds its bytes to the instance's counters under countersLock and, on a
 * diagnostic instance, also lists it in a process-wide registry. The dump and status calls read
 * those books under the same lock. Present, resize and capture calls are passed on to the DX11
 * instance or the capture tool.
 */
#include <sys/utsname.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/device_context.h"
#include "platform/window/window.h"
#include "zu/foundation/assert.h"
#include "zu/pack/packwriter.h"
#include "engine/zvk/src/dx11/zvk_dx11_capturetool.h"
#include "engine/zvk/src/zvk_format.h"
#include "engine/zvk/src/zvk_internal.h"

namespace {

// Gives the registry maps the order of zuInternedString::compare, so a dump walks the objects in
// that order. Objects with equal names are allowed, which is why the maps are multimaps.
struct NameLess {
  bool operator()(const zuInternedString& a, const zuInternedString& b) const {
    return zuInternedString::compare(a, b) < 0;
  }
};

template <class T>
struct LiveEntry {
  // Not owned. The dump reads the object through this pointer, so the entry has to be erased
  // before the object is freed.
  T* object;
  // Value of the registry's generation when the object was listed; a diff dump compares it with
  // the current one.
  uint32_t generation;
};

// The live-object registry: one for the process, changed only under the counters lock of the one
// diagnostic instance.
struct LiveObjectRegistry {
  std::multimap<zuInternedString, LiveEntry<zvkBufferData>, NameLess> buffers;
  std::multimap<zuInternedString, LiveEntry<zvkTextureData>, NameLess> textures;
  // Number of dumps written so far, full or diff.
  uint32_t generation = 0;
};

// Built on the first call, which C++ makes safe between threads; changes to the contents still
// need the lock.
LiveObjectRegistry& registry() {
  static LiveObjectRegistry r;
  return r;
}

// Counts the bytes of one object into (`in`) or out of a counter.
void count(zvkMemoryCounter& c, uint64_t bytes, bool in) {
  // Unsigned arithmetic: the bytes taken out must equal the bytes put in, or the total wraps round
  // to a huge number. Both directions compute the size from the object's description, so that must
  // not change while the object is counted.
  c.bytes = in ? c.bytes + bytes : c.bytes - bytes;
  c.count = in ? c.count + 1 : c.count - 1;
}

// One factor is widened before multiplying: 65536 elements of 65536 bytes give 4294967296, which
// would wrap to 0 in 32 bits.
uint64_t bufferBytes(const zvkBufferData* buffer) {
  const zvkBufferDesc& d = buffer->dx11.desc();
  return uint64_t(d.elementSize) * d.elementCount;
}

// Searches the whole map by pointer rather than by name, since several objects may share a name
// and only this one may go. The cost is linear in the number of live objects. An object that was
// not listed ends in the assert.
template <class Map, class T>
void eraseEntry(Map& map, T* object) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->second.object == object) {
      map.erase(it);
      return;
    }
  }
  zuASSERT(false);
}

// Folds the engine's log levels into the four severities handed to the user's callback: 250
// becomes 1, 399 becomes 2, 400 and above become 3, and anything below 200 becomes 0.
int logSeverity(int level) {
  if (level >= 400) return 3;
  if (level >= 300) return 2;
  if (level >= 200) return 1;
  return 0;
}

// The running kernel's release numbers, in place of the system library's file version.
void logSystemVersion() {
  struct utsname u {};
  int parts[4] = {0, 0, 0, 0};
  // Parsing stops at the first character that does not fit, and the remaining parts stay 0:
  // "5.15.0-91-generic" gives 5.15.0.0. If uname fails, all four are 0 and the system name is
  // empty.
  if (uname(&u) == 0) std::sscanf(u.release, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
  zuLogDebug("[zvk]winver: %d.%d.%d.%d (%s)", parts[0], parts[1], parts[2], parts[3], u.sysname);
}

// Shared by zvkDestroyInstance and the failure path of zvkCreateInstance, so it must cope with an
// instance whose device or back buffer was not made.
void destroyInstanceObject(zvkInstanceData* instance) {
  // Goes first: taking the link's lock waits for a debug-server method that holds it, and later
  // ones find no instance. The link itself is shared and may outlive the instance.
  if (instance->rpcLink) {
    std::lock_guard<std::mutex> lock(instance->rpcLink->lock);
    instance->rpcLink->instance = nullptr;
  }
  instance->dx11.destroy();
  // Restored after the device is destroyed, so lines logged during that teardown still reach the
  // user's callback. The flag matters because without a callback nothing was saved to put back.
  if (instance->logSinkInstalled) {
    zuSetLogSink(instance->savedLogSink);
    zuLogSetLevelThreshold(instance->savedLogThreshold);
    zuLogSetUdpOutput(instance->savedLogUdp);
  }
  zvk::freeObject(instance);
}

}  // namespace

const char* zvkGetStatusName(zvkStatus status) {
  switch (status) {
    case zvkSUCCESS: return "zvkSUCCESS";
    case zvkTIMEOUT: return "zvkTIMEOUT";
    case zvkERROR_INTERNAL: return "zvkERROR_INTERNAL";
    case zvkERROR_INVALID_OP: return "zvkERROR_INVALID_OP";
    case zvkERROR_INVALID_ARGS: return "zvkERROR_INVALID_ARGS";
    case zvkERROR_VERSION_MISMATCH: return "zvkERROR_VERSION_MISMATCH";
    case zvkERROR_OUTOFMEMORY: return "zvkERROR_OUTOFMEMORY";
    case zvkERROR_NOTSUPPORTED: return "zvkERROR_NOTSUPPORTED";
    case zvkERROR_NOTIMPLEMENTED: return "zvkERROR_NOTIMPLEMENTED";
    case zvkERROR_NOTFOUND: return "zvkERROR_NOTFOUND";
    case zvkERROR_BROKENDATA: return "zvkERROR_BROKENDATA";
    default: break;
  }
  zuDEBUG_ASSERT(false);
  return "(unknown error)";
}

// The format's first conversion is expected to be the status name, which the caller passes itself;
// `status` is only returned, so a caller can log and return in one statement.
zvkStatus zvkFail(zvkStatus status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zuLogV(zuLOG_ERROR, format, args);
  va_end(args);
  return status;
}

namespace {

// Lists (or unlists) the object in the live-object registry of a diagnostic instance.
template <class T, class Map>
void listObject(zvkInstanceData* instance, Map& map, T* object, bool in, uint32_t counted) {
  // The counters are kept for all instances, the registry for diagnostic ones only.
  if (!instance->diagnostic) return;
  if (in)
    map.emplace(object->name, LiveEntry<T>{object, registry().generation});
  else
    eraseEntry(map, object);
  // The caller has already updated its counter, so both numbers must agree here. They do so only
  // while a single diagnostic instance feeds the process-wide maps.
  zuASSERT(counted == map.size());
}

// Adds or removes one buffer, with counters and registry changed under one lock so a dump cannot
// see them disagree. The registration and its removal have to come in pairs.
void trackBuffer(zvkInstanceData* instance, zvkBufferData* buffer, bool in) {
  std::lock_guard<std::mutex> lock(instance->countersLock);
  zvkMemoryUtilization& m = instance->memoryUtilization;
  uint64_t bytes = bufferBytes(buffer);
  uint32_t usage = buffer->dx11.desc().usage;
  count(m.buffers, bytes, in);
  // The narrower counters overlap: a 1024-byte buffer with both the vertex and the staging bit
  // adds 1024 to the total, to vertexBuffers and to stagingBuffers. They cannot be summed to get
  // the total.
  if (usage & zvkBufferUsage::VERTEX_BIT) count(m.vertexBuffers, bytes, in);
  if (usage & zvkBufferUsage::STAGING_BIT) count(m.stagingBuffers, bytes, in);
  listObject(instance, registry().buffers, buffer, in, m.buffers.count);
}

void trackTexture(zvkInstanceData* instance, zvkTextureData* texture, bool in) {
  std::lock_guard<std::mutex> lock(instance->countersLock);
  zvkMemoryUtilization& m = instance->memoryUtilization;
  // A reference into the texture, so the description must still be the one it was registered with
  // when the texture is taken out again.
  const zvkTextureDesc& desc = texture->dx11.desc();
  uint64_t bytes = zvkTextureDataSize(desc);
  count(m.textures, bytes, in);
  if (desc.usage & zvkTextureUsage::ATTACHMENT_BIT) count(m.attachmentTextures, bytes, in);
  if (desc.usage & zvkTextureUsage::STAGING_BIT) count(m.stagingTextures, bytes, in);
  listObject(instance, registry().textures, texture, in, m.textures.count);
  // Lets the texture's owner tell whether there is still an entry to remove.
  texture->registered = in;
}

}  // namespace

void zvkRegisterBuffer(zvkInstanceData* instance, zvkBufferData* buffer) { trackBuffer(instance, buffer, true); }
void zvkUnregisterBuffer(zvkInstanceData* instance, zvkBufferData* buffer) { trackBuffer(instance, buffer, false); }
void zvkRegisterTexture(zvkInstanceData* instance, zvkTextureData* texture) { trackTexture(instance, texture, true); }
void zvkUnregisterTexture(zvkInstanceData* instance, zvkTextureData* texture) {
  trackTexture(instance, texture, false);
}

size_t zvkLiveBufferCount() { return registry().buffers.size(); }
size_t zvkLiveTextureCount() { return registry().textures.size(); }

// Writes three keys, memoryUtilization, buffers and textures, so the caller must have a dictionary
// open in the writer. The counters are those of this instance, while the two lists come from the
// process-wide registry. The lock is held throughout, which keeps the listed objects from being
// unregistered midway.
void zvkDumpMemoryUtilization(zvkInstanceData* instance, zuPackWriter& w, bool diff) {
  std::lock_guard<std::mutex> lock(instance->countersLock);
  const zvkMemoryUtilization& m = instance->memoryUtilization;
  w.writeKey("memoryUtilization");
  w.beginDict();
  const std::pair<const char*, uint64_t> items[] = {
      {"bufferBytes", m.buffers.bytes},
      {"bufferCount", m.buffers.count},
      {"vertexBufferBytes", m.vertexBuffers.bytes},
      {"vertexBufferCount", m.vertexBuffers.count},
      {"stagingBufferBytes", m.stagingBuffers.bytes},
      {"stagingBufferCount", m.stagingBuffers.count},
      {"textureBytes", m.textures.bytes},
      {"textureCount", m.textures.count},
      {"attachmentTextureBytes", m.attachmentTextures.bytes},
      {"attachmentTextureCount", m.attachmentTextures.count},
      {"stagingTextureBytes", m.stagingTextures.bytes},
      {"stagingTextureCount", m.stagingTextures.count},
  };
  for (const auto& [key, value] : items) {
    w.writeKey(key);
    w.writeUInt(value);
  }
  w.end();
  LiveObjectRegistry& g = registry();
  w.writeKey("buffers");
  w.beginList();
  for (const auto& [name, entry] : g.buffers) {
    // With diff set, only objects listed since the previous dump pass. For example, A is listed at
    // generation 0, a dump raises it to 1, and B is listed at 1: the next diff dump shows B and
    // skips A.
    if (diff && entry.generation != g.generation) continue;
    w.beginDict();
    w.writeKey("debugName");
    // The name is the map key, taken when the object was registered.
    w.writeString(name.str());
    w.writeKey("memoryBytes");
    w.writeUInt(bufferBytes(entry.object));
    w.end();
  }
  w.end();
  w.writeKey("textures");
  w.beginList();
  for (const auto& [name, entry] : g.textures) {
    if (diff && entry.generation != g.generation) continue;
    const zvkTextureDesc& d = entry.object->dx11.desc();
    w.beginDict();
    w.writeKey("debugName");
    w.writeString(name.str());
    w.writeKey("memoryBytes");
    // Same size function as the counters use, so list and totals can be compared.
    w.writeUInt(zvkTextureDataSize(d));
    w.writeKey("format");
    w.writeString(zvkGetFormatName(d.format));
    w.writeKey("extent");
    const uint32_t extent[3] = {d.extent.width, d.extent.height, d.extent.depth};
    w.writeUIntArray(extent, 3);
    w.writeKey("mipLevels");
    w.writeUInt(d.mipLevels);
    w.writeKey("arrayLayers");
    w.writeUInt(d.arrayLayers);
    w.end();
  }
  w.end();
  // Moves on after a full dump as well, so a later diff starts from whichever dump came last.
  g.generation += 1;
}

zvkStatus zvkGetMemoryUtilizationStatus(zvkInstanceData* instance, zvkMemoryUtilizationStatus* status) {
  if (!instance || !status) return zvkFail(zvkERROR_INVALID_ARGS);
  // The caller fills in `code` before the call; it identifies the struct layout, and nothing is
  // written when it does not match.
  if (status->code != zvkMEMORY_UTILIZATION_STATUS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  *status = zvkMemoryUtilizationStatus{};
  // The reset above overwrote the caller's code, so it is written again and the struct can be
  // passed in for another call.
  status->code = zvkMEMORY_UTILIZATION_STATUS_CODE;
  // Held for all six copies, so the figures belong to the same moment.
  std::lock_guard<std::mutex> lock(instance->countersLock);
  const zvkMemoryUtilization& m = instance->memoryUtilization;
  auto copy = [](zvkMemoryUtilizationPair& to, const zvkMemoryCounter& from) {
    to.bytes = from.bytes;
    to.count = from.count;
  };
  copy(status->textures, m.textures);
  copy(status->attachmentTextures, m.attachmentTextures);
  copy(status->stagingTextures, m.stagingTextures);
  copy(status->buffers, m.buffers);
  copy(status->vertexBuffers, m.vertexBuffers);
  copy(status->stagingBuffers, m.stagingBuffers);
  return zvkSUCCESS;
}

void zvkMemoryAllocationTest() {}

// On success the new instance is stored in *instance; on any failure nothing is left allocated
// there and the caller's pointer stays null.
zvkStatus zvkCreateInstance(const zvkCreateInstanceArgs* args, zvkInstanceData** instance) {
  if (!instance || !args) return zvkFail(zvkERROR_INVALID_ARGS);
  if (args->code != zvkCREATE_INSTANCE_ARGS_CODE) return zvkFail(zvkERROR_VERSION_MISMATCH);
  // A pointer that is already set is refused, because overwriting it could lose a live instance.
  if (*instance)
    return zvkFail(zvkERROR_INVALID_ARGS, "[%s] <zvkCreateInstance()> 結果代入先のポインタ(*instance)がクリアされていません",
                   kInvalid);
  *instance = nullptr;
  zvkCreateInstanceArgs copy = *args;
  // The format value -2 selects B8G8R8A8_UNORM. The change is made in a copy, so the caller's
  // arguments stay as they were.
  if (static_cast<int32_t>(copy.format) == -2) copy.format = zvkFormat::B8G8R8A8_UNORM;

  zvkInstanceData* object = zvk::allocateObject<zvkInstanceData>(zvk::kTagInstance);
  if (!object) return zvkFail(zvkERROR_OUTOFMEMORY);
  object->diagnostic = copy.diagnostic;
  object->debugLayer = copy.debugLayer;

  // The log settings are global to the process, so they are saved before being replaced. This
  // comes ahead of the device creation so that its messages already reach the callback.
  if (copy.diagnostic && copy.logCallback) {
    object->logSinkInstalled = true;
    object->savedLogSink = zuGetLogSink();
    object->savedLogThreshold = zuLogLevelThreshold();
    object->savedLogUdp = zuLogUdpOutput();
    zuLogSetLevelThreshold(zuLOG_DEBUG);
    zuLogSetUdpOutput(false);
    zvkLogCallback callback = copy.logCallback;
    void* user = copy.logUserData;
    // The callback and its user pointer are captured by value, so the arguments may go away after
    // this call. What the user pointer refers to must last until the instance is destroyed.
    zuSetLogSink(zuLogSink([callback, user](int level, const char* text) { callback(text, logSeverity(level), user); }));
  }
  if (copy.diagnostic) logSystemVersion();
  // Comes before the device is created, since a capture tool such as RenderDoc has to be in place
  // by then to follow the device.
  zvk::captureToolHook(copy.loadCaptureTool != 0, copy.debugLayer != 0);

  zvkStatus status = object->dx11.createDevice_(copy);
  // The back buffer needs the device, so this step is skipped when the first one failed and that
  // first status is kept.
  if (status == zvkSUCCESS) status = object->dx11.createBackBuffer_(object);
  if (status != zvkSUCCESS) {
    // Logged before the teardown, while the user's callback is still installed.
    zvkFail(status);
    destroyInstanceObject(object);
    return status;
  }
  *instance = object;
  return zvkSUCCESS;
}

// Frees the instance but cannot clear the caller's variable; it has to be set to null before it is
// passed to zvkCreateInstance again.
zvkStatus zvkDestroyInstance(zvkInstanceData* instance) {
  if (!instance) return zvkFail(zvkERROR_INVALID_ARGS);
  zvk::captureToolUnhook();
  destroyInstanceObject(instance);
  return zvkSUCCESS;
}

zvkStatus zvkDeviceWaitIdle(zvkInstanceData* instance) {
  if (!instance) return zvkFail(zvkERROR_INVALID_ARGS);
  instance->dx11.flush();
  return zvkSUCCESS;
}

zvkStatus zvkQueueWaitIdle(zvkInstanceData* instance) { return zvkDeviceWaitIdle(instance); }

namespace {

// Whether a small 2-D texture of the format can be an attachment (and be sampled).
bool attachable(zvkInstanceData* instance, zvkFormat format) {
  // The smallest ordinary case: 64 by 64, a single level and layer, so a refusal comes from the
  // format and not from the size.
  const zvkTextureDesc desc{zvkTEXTURE_DESC_CODE, format, {64, 64, 1}, 1, 1, zvkTextureUsage::ATTACHMENT_BIT, 0};
  return zvkCheckFormatSupport(instance, &desc) == zvkSUCCESS;
}

}  // namespace

// Bad arguments are reported by status alone, without a log line. As with the memory status, the
// caller sets `code` first and gets the rest overwritten.
zvkStatus zvkGetDeviceCaps(zvkInstanceData* instance, zvkDeviceCaps* caps) {
  if (!instance || !caps) return zvkERROR_INVALID_ARGS;
  if (caps->code != zvkDEVICE_CAPS_CODE) return zvkERROR_VERSION_MISMATCH;
  *caps = zvkDeviceCaps{};
  caps->code = zvkDEVICE_CAPS_CODE;
  zvk::InstanceDX11& dx = instance->dx11;
  // An instance can run without a window; the surface size then keeps its reset value.
  if (dx.window()) {
    uint32_t w = 0, h = 0;
    dx.window()->size(w, h);
    caps->surfaceWidth = static_cast<uint16_t>(w);
    caps->surfaceHeight = static_cast<uint16_t>(h);
  }
  // After a failed resize there is no back buffer: its sizes read 0.
  if (zvkTextureData* back = dx.backBuffer()) {
    caps->backBufferWidth = static_cast<uint16_t>(back->dx11.desc().extent.width);
    caps->backBufferHeight = static_cast<uint16_t>(back->dx11.desc().extent.height);
  }
  caps->displayMemoryBytes = dx.displayMemoryBytes();
  caps->dedicatedMemoryBytes = dx.dedicatedMemoryBytes();
  // These four are fixed answers, not asked of the device.
  caps->caps[0] = 1;
  caps->caps[1] = 0;
  caps->caps[2] = 1;
  caps->caps[3] = 1;
  caps->context1 = dx.hasContext1() ? 1 : 0;
  // The two format answers are tested on this device, because support for them varies.
  caps->snormColorAttachment = attachable(instance, zvkFormat::R8G8B8A8_SNORM) ? 1 : 0;
  caps->depth24Stencil8Attachment = attachable(instance, zvkFormat::D24_UNORM_S8_UINT) ? 1 : 0;
  caps->reserved1 = 0;
  // Offsets into a constant buffer must be multiples of 256 bytes: after a 300-byte block at 0,
  // the next one starts at 512.
  caps->constantBufferOffsetAlignment = 256;
  return zvkSUCCESS;
}

zvkStatus zvkPresentSwapchain(zvkInstanceData* instance) {
  if (!instance) return zvkFail(zvkERROR_INVALID_ARGS);
  // Counted before presenting, so a present that fails still advances the index.
  instance->presentCount += 1;
  return instance->dx11.presentSwapchain();
}

zvkStatus zvkResizeSwapchain(zvkInstanceData* instance, uint32_t width, uint32_t height) {
  if (!instance) return zvkFail(zvkERROR_INVALID_ARGS);
  return instance->dx11.resizeSwapchain(instance, width, height);
}

// A null instance gives 4294967295, which keeps it apart from 0, the index before the first
// present.
uint32_t zvkGetPresentIndex(zvkInstanceData* instance) { return instance ? instance->presentCount : ~0u; }

// The texture still belongs to the instance. The result is null for a null instance and also when
// a failed resize left no back buffer.
zvkTextureData* zvkGetSwapchainTexture(zvkInstanceData* instance) {
  return instance ? instance->dx11.backBuffer() : nullptr;
}

// Whoever uses the device or the swap chain itself sees every submission made so far.
platform::gpu::Device* zvkGetNativeDeviceDX11(zvkInstanceData* instance) {
  // Placed before the null test because settling accepts a null instance.
  zvk::settleSubmissions(instance);
  return instance ? instance->dx11.device() : nullptr;
}

platform::gpu::SwapChain* zvkGetNativeSwapchainDX11(zvkInstanceData* instance) {
  zvk::settleSubmissions(instance);
  return instance ? instance->dx11.swapChain() : nullptr;
}

// The debug device's report of what it still holds: one line per object (kind, debug name, count)
// and a summary by kind. Work still queued is flushed first so that nothing waits on it.
zvkStatus zvkReportLiveDeviceObjectsDX11(zvkInstanceData* instance) {
  if (!instance) return zvkFail(zvkERROR_INVALID_ARGS);
  zvk::InstanceDX11& dx = instance->dx11;
  std::vector<platform::gpu::LiveObject> objects;
  bool listed = false;
  // Flush and listing share one lock, so no other user of the context can queue work between them.
  dx.lock();
  dx.flush();
  listed = dx.device()->liveObjects(&objects);
  dx.unlock();
  // Checked only after unlocking, so the failure path cannot leave the lock held.
  if (!listed) return zvkERROR_INTERNAL;
  // A vector rather than a map keeps the kinds in the order they first appear. Objects of kinds
  // Buffer, Texture, Buffer give "Buffer 2, Texture 1"; objects are counted here, not their
  // references.
  std::vector<std::pair<std::string, uint32_t>> kinds;
  for (const platform::gpu::LiveObject& o : objects) {
    zuLogWarn("[zvk]live object: %s \"%s\" refs %u", o.kind.c_str(), o.name.c_str(), o.refs);
    auto it = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == o.kind; });
    if (it == kinds.end())
      kinds.emplace_back(o.kind, 1);
    else
      it->second += 1;
  }
  std::string summary;
  for (const auto& [kind, count] : kinds) {
    if (!summary.empty()) summary += ", ";
    summary += kind + " " + std::to_string(count);
  }
  // Written even when nothing is alive, as "0 ()", so the log shows that the report ran.
  zuLogWarn("[zvk]live objects: %zu (%s)", objects.size(), summary.c_str());
  return zvkSUCCESS;
}

zvkStatus zvkRenderDocCaptureFrame() { return zvk::captureToolTriggerCapture(); }

zvkStatus zvkRenderDocCaptureFileName(char* buffer, uint32_t length) {
  return zvk::captureToolNewestCaptureFileName(buffer, length);
}

// These three entries ignore their arguments and answer NOTSUPPORTED; zvkGetSurfaceSize leaves its
// two outputs unwritten, so callers must check the status before reading them.
zvkStatus zvkCreateSwapchainAndroid(zvkInstanceData*, void*) { return zvkERROR_NOTSUPPORTED; }
zvkStatus zvkDestroySwapchainAndroid(zvkInstanceData*) { return zvkERROR_NOTSUPPORTED; }
zvkStatus zvkGetSurfaceSize(zvkInstanceData*, uint32_t*, uint32_t*) { return zvkERROR_NOTSUPPORTED; }
