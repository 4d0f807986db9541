// The back end's module state, the camera and light values the renderer feeds it each frame, and
// the configuration it sets the wrapper up with.

#include <cmath>
#include <cstring>

#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "zu/foundation/configmanager.h"
#include "zu/foundation/log.h"
#include "zu/gfx/texture.h"
#include "zu/pack/packvar.h"
#include "zu/zvk/zvk.h"

namespace zu::fx::spfx {

namespace detail {

// With row vectors the last row is the translation, so a point (x, y, z) becomes (-x, y, -z - 1)
// and the origin lands at (0, 0, -1). The extern declaration in the header is what gives this
// constant external linkage.
const float kFixedScreenView[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, -1, 1};

ModuleState& module() {
  static ModuleState* state = new ModuleState;  // outlives every static that may still reach it
  return *state;
}

// The matrices and the viewport scale are left alone, so they carry over from one set-up to the
// next until their setters are called.
void resetFrameValues(ModuleState& m) {
  m.screenWidth = 1280;
  m.screenHeight = 720;
  // The length of (0, -2, -3) is the root of 4 + 9, about 3.606. The direction becomes roughly (0,
  // -0.555, -0.832), and the fourth component is divided as well, giving 0.277.
  const float length = std::sqrt(13.0f);
  const float direction[4] = {0.0f / length, -2.0f / length, -3.0f / length, 1.0f / length};
  std::memcpy(m.lightDirection, direction, sizeof(direction));
  const float white[4] = {1, 1, 1, 1};
  std::memcpy(m.lightColor, white, sizeof(white));
  const float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  std::memcpy(m.ambientColor, ambient, sizeof(ambient));
}

uint32_t workBufferBytes() {
  // 4095 MiB is 4293918720 bytes and still fits 32 bits, while 4096 MiB would be 2^32 and wrap to
  // 0. The range is checked in 64 bits before the narrowing.
  constexpr int64_t kDefaultMiB = 32, kLargestMiB = 4095;
  const zuPackVar system = zuConfigManager::get(zuKey("system"));
  const int64_t mib = system.findValue(zuKey("spark_memory")).toInt(kDefaultMiB);
  if (mib <= 0 || mib > kLargestMiB) {
    zuLogWarn("<zu::fx::spfx::Initialize()> spark_memory(%lld) is out of 1-%lld: %lld MiB are used",
              static_cast<long long>(mib), static_cast<long long>(kLargestMiB), static_cast<long long>(kDefaultMiB));
    return uint32_t(kDefaultMiB << 20);
  }
  return uint32_t(mib << 20);
}

void fillConfig(SPFXEngine::Config& config, SPFXEngine::DeviceDescription& description, platform::gpu::Device* device,
                void* workBuffer, uint32_t workBufferSize) {
  // Both structures are reset first, so a field not set below has its default whatever the caller
  // left in it.
  config = SPFXEngine::Config();
  description = SPFXEngine::DeviceDescription();
  description.device = device;
  config.deviceMode = 1;
  config.deviceDescription = &description;
  config.objectCapacity = 1024;
  config.instanceCapacity = 1024;
  config.kitSize1 = 0x100200;
  config.kitSize2 = 0x20000;
  config.kitSize3 = 0x801000;
  config.kitSize4 = 0x100000;
  config.simpleJobs = 0;
  config.kitValue1 = 2.0f;
  config.kitValue2 = 0.0f;
  // The casts drop the function types, so the compiler no longer notices when a callback's
  // signature drifts from what the kit calls.
  config.hostCallbacks[0] = reinterpret_cast<void*>(&loadFileCallback);
  config.hostCallbacks[2] = reinterpret_cast<void*>(&loadEffectFileCallback);
  config.kitHostPointer = reinterpret_cast<void*>(&fogCallback);
  config.memoryMode = 0;
  // Only the pointer is passed on. The buffer stays the module's to release, in Initialize on
  // failure or in Finalize.
  config.buffer = workBuffer;
  config.bufferSize = workBufferSize;
}

}  // namespace detail

using detail::module;

void setViewMatrix(const float matrix[16]) {
  // A null matrix keeps the previous one. The 64 bytes are copied, so the caller's array need not
  // outlive the call.
  if (matrix) std::memcpy(module().viewMatrix, matrix, 64);
}
void setProjectionMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(module().projectionMatrix, matrix, 64);
}
void setScreenProjectionMatrix(const float matrix[16]) {
  if (matrix) std::memcpy(module().screenProjectionMatrix, matrix, 64);
}
void setViewportScale(const float scale[4]) {
  if (scale) std::memcpy(module().viewportScale, scale, 16);
}
void setScreenSize(int32_t width, int32_t height) {
  module().screenWidth = width;
  module().screenHeight = height;
}
void setLightDirection(const float direction[4]) {
  if (direction) std::memcpy(module().lightDirection, direction, 16);
}
// The intensity in the fourth component goes into the colour.
void setLightColor(const float color[4]) {
  if (!color) return;
  float* c = module().lightColor;
  // For example (1, 0.5, 0.25) with intensity 0.5 is stored as (0.5, 0.25, 0.125, 1). Nothing is
  // clamped, so an intensity above 1 can give components above 1.
  c[0] = color[0] * color[3], c[1] = color[1] * color[3], c[2] = color[2] * color[3], c[3] = 1.0f;
}
void setAmbientColor(const float color[4]) {
  if (color) std::memcpy(module().ambientColor, color, 16);
}

void setFogQuery(FogQuery query, const void* owner) {
  detail::ModuleState& m = module();
  std::lock_guard<std::mutex> hold(m.fogLock);
  m.fogQuery = std::move(query);
  // Tested after the move, so installing an empty query also forgets the owner. The owner is only
  // ever compared, never dereferenced.
  m.fogQueryOwner = m.fogQuery ? owner : nullptr;
}

void clearFogQuery(const void* owner) {
  detail::ModuleState& m = module();
  std::lock_guard<std::mutex> hold(m.fogLock);
  // A former owner that clears late leaves the query of its successor in place.
  if (m.fogQueryOwner != owner) return;
  m.fogQuery = nullptr;
  m.fogQueryOwner = nullptr;
}

// The pointer is atomic, so it can be replaced without a lock while another thread loads it.
void setPlaySoundProc(PlaySoundProc procedure) { module().playSound.store(procedure); }

}  // namespace zu::fx::spfx
