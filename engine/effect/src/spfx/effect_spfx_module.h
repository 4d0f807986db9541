#pragma once

// What the effect back end's units share: the process-wide module state (one back end per process),
// the kit configuration it starts the wrapper with, and the callbacks the kit calls back through.

#include <atomic>
#include <cstring>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

#include "spfxengine/spfxengine.h"
#include "zu/foundation/reference.h"
#include "zu/fs/fileprovider.h"
#include "zu/fx/fxinstance.h"
#include "zu/fx/spfx.h"

namespace zu::fx::spfx {

// What an effect instance keeps: its effect's key and triggers, the wrapper's data and instance
// handles, and what was asked of it before its kit instance existed.
struct zuFXInstanceSPFX::State {
  zuFileKey fileKey;
  float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t startTrigger = 0;
  int32_t stopTrigger = 0;
  SPFXEngine::DataHandle data = nullptr;
  SPFXEngine::InstanceHandle instance = nullptr;
  SPFXEngine::InstanceCallbacks callbacks;
  uint32_t definedTriggers = 0;
  zuFXInstanceOwner* owner = nullptr;
  float speed = 1.0f;
  int32_t waitingTrigger = 0;
  uint8_t playWaiting = 0;
  uint8_t playMode = 0;
  uint8_t visible = 1;
  int32_t mask = 0;
  int32_t drawLayer = -1;
  uint32_t generation = 0;  // the set-up the handles were taken under

  // The file key as text for messages (at most its 16 bytes).
  struct Name {
    char text[17];
  };
  Name name() const {
    Name n{};
    std::memcpy(n.text, fileKey.bytes, sizeof(fileKey.bytes));
    return n;
  }
  bool defines(int32_t trigger) const { return (definedTriggers >> (uint32_t(trigger - 1) & 31u)) & 1u; }
};

}  // namespace zu::fx::spfx

namespace zu::fx::spfx::detail {

// Rows (-1, 0, 0, 0), (0, 1, 0, 0), (0, 0, -1, 0), (0, 0, -1, 1): the camera of the screen's effects.
extern const float kFixedScreenView[16];

struct ModuleState {
  // Held by Initialize, Finalize, instance creation, the statistics dump and every touch of the
  // collision results.
  std::mutex lock;
  std::atomic<zvkInstanceData*> instance{nullptr};  // non-null exactly while set up
  // Counts the set-ups: handles of the wrapper taken under an earlier one name nothing any more.
  std::atomic<uint32_t> generation{0};
  void* workBuffer = nullptr;
  uint32_t workBufferSize = 0;

  int32_t screenWidth = 1280;
  int32_t screenHeight = 720;
  float viewMatrix[16] = {};
  float projectionMatrix[16] = {};
  float screenProjectionMatrix[16] = {};
  float lightDirection[4] = {};
  float lightColor[4] = {};
  float ambientColor[4] = {};
  float viewportScale[4] = {};
  platform::gpu::ShaderResourceView* colorSource = nullptr;
  zuTexture* depthSource = nullptr;
  int32_t playingCount = 0;

  // Creation order. Taken before `lock` when both are held; the per-frame update walks the list
  // without it (creation and removal come from the render thread).
  std::mutex listLock;
  std::list<zuGrab<zuFXInstanceSPFX>> live;

  // A deque keeps every record where it is while more are appended: the kit reads a record after
  // the callback that handed it out has returned, until the next update empties the store.
  std::deque<sprite_particles::CollisionResult> collisions;

  std::mutex fogLock;
  FogQuery fogQuery;
  const void* fogQueryOwner = nullptr;
  std::atomic<PlaySoundProc> playSound{nullptr};

  // The cache of preloaded effect data, under its own lock.
  std::mutex cacheLock;
  std::vector<SPFXEngine::DataHandle> cache;
};
ModuleState& module();
inline bool initialized() { return module().instance.load(std::memory_order_acquire) != nullptr; }

// Resets the screen size and the light values to those of a fresh set-up.
void resetFrameValues(ModuleState& m);
// The kit's work buffer size: "spark_memory" of the configuration's "system" in MiB (default 32);
// a value of 0 or less, or above 4095, is refused with a line and the default taken.
uint32_t workBufferBytes();
// The wrapper's configuration for a device over `device` and the work buffer.
void fillConfig(SPFXEngine::Config& config, SPFXEngine::DeviceDescription& description, platform::gpu::Device* device,
                void* workBuffer, uint32_t workBufferSize);

// The kit's callbacks.
sprite_particles::CollisionResult* collisionCallback(const sprite_particles::CollisionQuery& query,
                                                     sprite_particles::CollisionResult** result,
                                                     sprite_particles::CollisionResult** second);
void collisionNotice(void* argument);
void fogCallback(float output[4], const float centre[3], const float second[3], const float matrix[16]);
int32_t playSoundCallback(void* first, void* second, void* third, const char* soundName, int32_t value,
                          const float* position);
// A whole file for the kit: the bytes are an engine allocation the caller then owns (zuMemoryRelease);
// false, null and 0 for a missing or empty file.
bool loadFileCallback(const char* path, void** bytes, uint32_t* size);
// The texture file of an effect: "<folder>/<name>.desktop.vfxt", or "<name>.desktop.vfxt" without a
// folder, read as loadFileCallback does.
bool loadEffectFileCallback(const char* name, void** bytes, uint32_t* size, const char* folder);
void* passFirstArgument(void* first, void* second);
void* ignoreThreeArguments(void* first, void* second, void* third);
void* ignoreFourArguments(void* first, void* second, void* third, void* fourth);

// Empties the collision results (the store keeps its capacity), under the module lock.
void clearCollisionResults();

}  // namespace zu::fx::spfx::detail
