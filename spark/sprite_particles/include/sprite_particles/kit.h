#pragma once

// The sprite particle kit: effects read from the kit's own files (N".vfxb" for the emitters, N".desktop.vfxt"
// for their texture), simulated on the CPU and drawn as camera-facing sprites through the host's
// device. The host sets the kit up once (initialize), makes kit data from the bytes of an effect's two
// files, makes instances of that data, steers them, and once per frame updates the kit, sets up each
// render view and draws groups of draw layers.
//
// Handles are 64-bit: 0 is none; a valid instance handle has a non-zero upper half. Every call taking
// a handle ignores a stale or unknown one (answering 0 or false). Everything runs on the host's render
// thread; the kit spreads its own work over the job processor.

#include <cstdint>

#include "sprite_particles/allocator.h"
#include "sprite_particles/device.h"
#include "sprite_particles/jobs.h"
#include "sprite_particles/listeners.h"

namespace sprite_particles {

using KitDataHandle = uint64_t;
using KitInstanceHandle = uint64_t;
using MessageCallback = void (*)(const char* message);

struct InitializeParameter {
  Device* device = nullptr;
  LightListener* lightListener = nullptr;
  JobProcessor* jobProcessor = nullptr;
  // Seeds the particles' random streams: the same seed and the same calls give the same particles.
  int32_t seed = 0;
  uint32_t objectMaxCount = 0;    // kit data objects alive at once
  uint32_t instanceMaxCount = 0;  // instances alive at once
  uint32_t unitMemoryBytes = 0;   // particle storage
  uint32_t vertexMemoryBytes = 0; // sprite vertices of one frame
  uint32_t cacheMemoryBytes = 0;  // per-frame scratch (sort keys, draw commands)
  uint32_t indexMemoryBytes = 0;  // sprite indices
  uint8_t hostFlag2 = 0;
  // The longest simulation step, in sixtieths of a second: a longer frame is simulated in steps no
  // longer than this (0: one step per frame).
  float maxStepFrames = 0.0f;
  uint8_t hostFlag3 = 0;
  float hostValue2 = 0.0f;
  uint8_t deviceFlag = 0;
  uint8_t hostFlag1 = 0;
  // Where the kit's set-up messages go; null: nowhere.
  MessageCallback messageCallback = nullptr;
  // The host's fog answer, a function (output rgba, centre, second point, 16-float matrix) that writes
  // the fog colour and the fog amount for the centre at the distance between the two points; null: no fog.
  void* hostPointer = nullptr;
};

// Sets the kit up on the allocator (setUpAllocator first). Refused (false), in this order, without a
// light listener, without a device, with an object or an instance capacity of 0, or when already set up.
bool initialize(const InitializeParameter& parameter);
// Destroys every instance and data object and lets the device, listener and processor go.
void finalize();
bool isInitialized();

// --- data ---
// Kit data from the bytes of an effect's ".vfxb" and ".desktop.vfxt" files (copied; the caller's
// bytes may go when this returns). The listener is kept (one reference) for the data's life. 0 when
// the bytes are refused or the object capacity is full.
KitDataHandle createData(const void* effect, uint32_t effectSize, const void* texture, uint32_t textureSize,
                         DataListener* listener);
void addDataReference(KitDataHandle data);
// Drops one reference; the data goes with the last (instances hold one each).
void releaseData(KitDataHandle data);
// Bit n - 1 set for each trigger n (1-32) the effect defines; 0 for a stale handle.
uint32_t dataTriggerMask(KitDataHandle data);
// The effect's name as its ".vfxb" file gives it; empty for a stale handle.
const char* dataName(KitDataHandle data);

// --- instances ---
// 0 when the data is stale or the instance capacity is full. The listener is kept for the
// instance's life.
KitInstanceHandle createInstance(KitDataHandle data, InstanceListener* listener);
void destroyInstance(KitInstanceHandle instance);
void startInstance(KitInstanceHandle instance, int32_t startPosition);
void playInstance(KitInstanceHandle instance, float speed, uint8_t flag);
// Stops emitting at once and lets no particle live on.
void stopInstance(KitInstanceHandle instance);
// True while the instance emits or any of its particles lives.
bool isInstancePlaying(KitInstanceHandle instance);
// Draw layer 0-15.
void setInstanceGroup(KitInstanceHandle instance, int32_t group);
// 16 floats, row-major (rows X, Y, Z, translation); the flags are the host's, passed through.
void setInstanceTransform(KitInstanceHandle instance, const float matrix[16], const uint8_t flags[3]);
void setInstanceColor(KitInstanceHandle instance, const float rgba[4]);
void setInstanceParameter(KitInstanceHandle instance, int32_t index, float value);
void setInstanceStartByte(KitInstanceHandle instance, uint8_t value);
void setInstanceRange(KitInstanceHandle instance, int32_t first, int32_t second);
void setInstanceSpeed(KitInstanceHandle instance, float speed);
void setInstanceSlotSwitch(KitInstanceHandle instance, int32_t slot, bool on);
void setInstanceSlotValue(KitInstanceHandle instance, int32_t value);
// Bit n set: emitters of display bit n are hidden.
void setInstanceHiddenMask(KitInstanceHandle instance, uint16_t mask);
void setInstanceFrameSkip(KitInstanceHandle instance, int32_t frames);
// Trigger events (1-32) start the emitters waiting for them.
void sendInstanceEvent(KitInstanceHandle instance, uint8_t event);

// --- the frame ---
struct UpdateRecord {
  float deltaFrames = 0.0f;  // sixtieths of a second
  // View matrices (16 floats each), one per draw layer.
  const float* viewMatrices[16] = {};
};
void update(const UpdateRecord& record);

// One render view: group 0 (the scene), 1 (the screen) or 2 (the effect layers).
struct RenderRecord {
  Texture* colorSource = nullptr;
  Texture* depthSource = nullptr;
  int32_t value = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t targetWidth = 0;
  int32_t targetHeight = 0;
  const float* viewMatrix = nullptr;        // 16 floats
  const float* projectionMatrix = nullptr;  // 16 floats
  const float* thirdMatrix = nullptr;       // may be null
  void* userPointer = nullptr;
  float ambientColor[3] = {};
  float lightDirection[3] = {};
  float lightColor[3] = {};
};
void setUpRender(int32_t group, const RenderRecord& record);
// Draws the instances of the current view whose draw layer is in `layerMask`, layer after layer in
// ascending bit order, between the device's begin and end.
void drawGroups(uint16_t layerMask, int32_t argument);
// Whether an instance of `group` whose draw layer is in `layerMask` has something to draw.
bool hasVisibleInstances(int32_t group, uint16_t layerMask, int32_t argument);
void endFrame();
// Gives back per-frame scratch memory the last frames no longer need.
void compactCache();

// --- statistics ---
struct Statistics {
  // Rows: the kit's 8 kinds of draw; columns: the 16 draw layers.
  uint32_t drawPrimitiveCount[8][16] = {};
  uint32_t drawCallCount[8][16] = {};
  uint32_t drawCommandUseSize[8][16] = {};
  uint32_t unitUseCount = 0;
  uint32_t unitMemoryUseBytes = 0;
  uint32_t cacheMemoryUseBytes = 0;
  uint32_t vertexMemoryUseBytes = 0;
  uint32_t indexMemoryUseBytes = 0;
  uint32_t unitMaxCount = 0;
  uint32_t unitMemoryMaxBytes = 0;
  uint32_t cacheMemoryMaxBytes = 0;
  uint32_t vertexMemoryMaxBytes = 0;
  uint32_t indexMemoryMaxBytes = 0;
  uint32_t maxUnitMemoryUseBytes = 0;
  uint32_t maxCacheMemoryUseBytes = 0;
  uint32_t maxVertexMemoryUseBytes = 0;
  uint32_t maxIndexMemoryUseBytes = 0;
  uint32_t objectCount = 0;
  uint32_t objectMaxCount = 0;
  uint32_t instanceCount = 0;
  uint32_t instanceMaxCount = 0;
  uint32_t playingInstanceCount = 0;
  uint32_t drawRequestCount = 0;
  uint32_t drawCount = 0;
};
struct PeakStatistics {
  uint32_t drawCallMaxCount = 0;
  uint32_t drawPrimitiveMaxCount = 0;
  uint32_t unitUseMaxCount = 0;
};
// The counts of the last drawn frame; zero outside set-up.
void getStatistics(Statistics* statistics, PeakStatistics* peaks);

// --- the editor link ---
// Starts the communicator's line threads over the host's listener (one reference kept); false when
// it already runs or the record has no listener. Frames arriving on the data line replace the named
// effect's data at the next update.
bool startCommunicator(const EditorLinkRecord& record);
// Stops and joins the line threads and lets the listener go (finalize does it too).
void stopCommunicator();

}  // namespace sprite_particles
