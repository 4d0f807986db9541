#pragma once

// The effects kit's wrapper: the one place that talks to the sprite particle kit. It sets the kit up
// with a device over the host's graphics device, a light listener, a job processor and the data and
// instance registries; loads effect data; creates, steers and releases effect instances; drives the
// kit once per frame and once per render view; and takes everything down again. One wrapper per
// process. Every function taking a handle does nothing (or answers zero or false) for a null handle.

#include <cstdint>

#include "sprite_particles/kit.h"

namespace platform::gpu {
class Device;
class ShaderResourceView;
}  // namespace platform::gpu

namespace SPFXEngine {

using HostCallback = void (*)();

// What the device is built over.
struct DeviceDescription {
  const void* shaderPackage = nullptr;  // precompiled shaders (magic 0x20160817), or null
  void* reserved = nullptr;
  platform::gpu::Device* device = nullptr;
};

// Data-listener callback 3: the data of another effect by name. True with a handle (which the
// caller releases) when there is one.
using FindDataCallback = bool (*)(const char* name, void** dataHandle);

struct Config {
  int32_t deviceMode = 0;  // 1: build a new device; other values reuse the one kept from an earlier set-up
  const DeviceDescription* deviceDescription = nullptr;
  uint32_t objectCapacity = 0;
  uint32_t instanceCapacity = 0;
  uint32_t kitSize1 = 0;  // unit memory
  uint32_t kitSize2 = 0;  // cache memory
  uint32_t kitSize3 = 0;  // vertex memory
  uint32_t kitSize4 = 0;  // index memory
  uint8_t simpleJobs = 0;  // non-zero: run the kit's jobs on the caller only
  uint8_t reserved = 0;
  uint8_t deviceFlag = 0;
  uint8_t kitFlag1 = 0;
  uint8_t kitFlag2 = 0;
  float kitValue1 = 0.0f;
  uint8_t kitFlag3 = 0;
  float kitValue2 = 0.0f;
  void* hostCallbacks[5] = {};  // kept; callback 3 (a FindDataCallback) serves the data listeners
  void* kitHostPointer = nullptr;
  int32_t memoryMode = 0;  // 0: the kit works inside `buffer`; 1: through the two host functions
  void* buffer = nullptr;  // mode 0
  uint32_t bufferSize = 0;  // mode 0
  sprite_particles::HostAllocateFunction allocate = nullptr;  // mode 1
  sprite_particles::HostReleaseFunction release = nullptr;     // mode 1
};

// The kit's callback table for an instance: callback 0 (an instance event), the two bind-target
// look-ups, the two id encoders, the bind-target matrix, then one value passed through.
struct InstanceCallbacks {
  void (*event)(void* first, void* second, void* user, void* third) = nullptr;
  uint32_t (*lookUpA)(void* user) = nullptr;
  uint32_t (*lookUpB)(void* user) = nullptr;
  uint32_t (*encodeA)(void* user, uint32_t id) = nullptr;
  uint32_t (*encodeB)(void* user, uint32_t id) = nullptr;
  bool (*matrix)(void* user, uint32_t id, const char* jointName, float matrix[16], uint8_t flags[3]) = nullptr;
  uint64_t value = 0;
};

// Listener callbacks shared by every data and instance listener.
using DataCallback1 = void* (*)(void* first, void* second);
using DataCallback2 = void* (*)(void* first, void* second, void* third);
using SoundCallback = int32_t (*)(void* first, void* second, void* third, const char* soundName, int32_t value,
                                  const float* position);
using InstanceCallback4 = void* (*)(void* first, void* second, void* third, void* fourth);
using CollisionQueryCallback = sprite_particles::CollisionResult* (*)(const sprite_particles::CollisionQuery& query,
                                                                      sprite_particles::CollisionResult** result,
                                                                      sprite_particles::CollisionResult** second);
using CollisionNoticeCallback = void (*)(void* argument);

struct DeviceStatistics {
  int32_t vertexMemory = 0;
  int32_t indexMemory = 0;
  int32_t textureMemory = 0;
};

using DataHandle = void*;
using InstanceHandle = void*;

bool initialize(const Config& config);
void finalize();
void startCommunicator(uint16_t port);
void setCollisionCallbacks(CollisionQueryCallback query, CollisionNoticeCallback notice);
void setListenerCallbacks(DataCallback1 data1, DataCallback2 data2, SoundCallback sound, InstanceCallback4 instance4);

DataHandle loadData(const char* name, const void* data, uint32_t size, bool copy, const char* secondName,
                    const void* secondData, uint32_t secondSize, bool secondCopy, const char* sourceFile, int32_t line,
                    const char* tag);
DataHandle findData(const char* name);
void releaseData(DataHandle data);
bool isDataSettled(DataHandle data);
uint32_t getDataValue(DataHandle data);

InstanceHandle createInstance(DataHandle data, const InstanceCallbacks* callbacks, void* user, const char* sourceFile,
                              int32_t line, const char* tag);
void releaseInstance(InstanceHandle instance);
void playInstance(InstanceHandle instance, float speed, uint8_t flag);
void stopInstance(InstanceHandle instance);
uint8_t getInstanceState(InstanceHandle instance);
void sendInstanceEvent(InstanceHandle instance, uint8_t event);
void setInstanceTransform(InstanceHandle instance, const float matrix[16], uint8_t flag0, uint8_t flag1,
                          uint8_t flag2);
void setInstanceColor(InstanceHandle instance, float red, float green, float blue);
void setInstanceSpeed(InstanceHandle instance, float speed);
void setInstanceFrameSkip(InstanceHandle instance, int32_t frames);
void setInstanceHidden(InstanceHandle instance, int32_t bit, bool visible);
void setInstanceGroup(InstanceHandle instance, int32_t group);
void setInstanceRange(InstanceHandle instance, int32_t first, int32_t second);

void update(float deltaFrames, const float* const viewMatrices[16]);
void render(int32_t viewIndex, int32_t value, int32_t width, int32_t height, const float* viewMatrix,
            const float* projectionMatrix, const float* thirdMatrix, const float lightDirection[3],
            const float lightColor[3], const float ambientColor[3], platform::gpu::ShaderResourceView* colorSource,
            platform::gpu::ShaderResourceView* depthSource, void* user);
void drawGroups(uint16_t groupMask, int32_t argument);
void endFrame();
void compactCache();
bool hasVisibleInstances(int32_t group, uint16_t layerMask, int32_t argument);
// The device's hooks around the host's recording of a command buffer that draws effects.
void preRecord(void* commandBuffer, uint64_t frameCounter, uint64_t olderFrameCounter);
void postRecord();
void getStatistics(sprite_particles::Statistics* statistics, sprite_particles::PeakStatistics* peaks);
void getDeviceStatistics(DeviceStatistics* statistics);

}  // namespace SPFXEngine
