// The flat interface's data, instance and per-frame functions. Set-up and teardown are in
// spfxengine_setup.cpp.

#include "spfxengine/spfxengine.h"

#include "spark/spfxengine/src/engine/data_holder.h"
#include "spark/spfxengine/src/engine/instance_holder.h"
#include "spark/spfxengine/src/engine/light_listener.h"
#include "spark/spfxengine/src/engine/spfxengine_module.h"
#include "spark/spfxengine/src/engine/spfxengine_state.h"

namespace SPFXEngine {

namespace {

// The cast checks nothing: the handle must be one that createInstance returned and that is still
// held. Null stays null.
InstanceHolder::Instance* asInstance(InstanceHandle instance) {
  return static_cast<InstanceHolder::Instance*>(instance);
}

}  // namespace

// --- data ---

DataHandle loadData(const char* name, const void* data, uint32_t size, bool copy, const char* secondName,
                    const void* secondData, uint32_t secondSize, bool secondCopy, const char* sourceFile, int32_t line,
                    const char* tag) {
  // Null here means that the holder made no entry. A load that has neither finished nor failed, as
  // when the loader's queue is held, still returns its handle, and isDataSettled tells when it is
  // done.
  DataHandle handle =
      DataHolder::load(name, data, size, copy, secondName, secondData, secondSize, secondCopy, sourceFile, line, tag);
  // The load has run when the loader returns: images the kit refused give no data (the entry goes).
  if (handle && DataHolder::stateOf(handle) == DataHolder::kFailed) {
    DataHolder::release(handle);
    return nullptr;
  }
  return handle;
}

DataHandle findData(const char* name) { return DataHolder::find(name); }

void releaseData(DataHandle data) { DataHolder::release(data); }

bool isDataSettled(DataHandle data) {
  // Null counts as settled, so a caller that polls until its data is settled does not wait forever
  // on a load that gave no handle. Failed counts too, so settled does not mean usable.
  if (!data) return true;
  int32_t state = DataHolder::stateOf(data);
  return state == DataHolder::kLoaded || state == DataHolder::kFailed;
}

uint32_t getDataValue(DataHandle data) {
  uint64_t kitData = DataHolder::kitDataOf(data);
  const KitCalls* kit = module().kit;
  // Data without a kit object yet, or a missing kit table, gives an empty mask and no call into
  // the kit.
  return kitData != 0 && kit ? kit->dataTriggerMask(kitData) : 0;
}

// --- instances ---

InstanceHandle createInstance(DataHandle data, const InstanceCallbacks* callbacks, void* user, const char* sourceFile,
                              int32_t line, const char* tag) {
  return InstanceHolder::create(data, callbacks, user, sourceFile, line, tag);
}

void releaseInstance(InstanceHandle instance) { InstanceHolder::release(asInstance(instance)); }

void playInstance(InstanceHandle instance, float speed, uint8_t flag) {
  InstanceHolder::play(asInstance(instance), speed, flag);
}

void stopInstance(InstanceHandle instance) { InstanceHolder::stop(asInstance(instance)); }

uint8_t getInstanceState(InstanceHandle instance) { return InstanceHolder::state(asInstance(instance)); }

void sendInstanceEvent(InstanceHandle instance, uint8_t event) {
  InstanceHolder::sendEvent(asInstance(instance), event);
}

void setInstanceTransform(InstanceHandle instance, const float matrix[16], uint8_t flag0, uint8_t flag1,
                          uint8_t flag2) {
  InstanceHolder::setTransform(asInstance(instance), matrix, flag0, flag1, flag2);
}

void setInstanceColor(InstanceHandle instance, float red, float green, float blue) {
  InstanceHolder::setColor(asInstance(instance), red, green, blue);
}

void setInstanceSpeed(InstanceHandle instance, float speed) { InstanceHolder::setSpeed(asInstance(instance), speed); }

void setInstanceFrameSkip(InstanceHandle instance, int32_t frames) {
  InstanceHolder::setFrameSkip(asInstance(instance), frames);
}

void setInstanceHidden(InstanceHandle instance, int32_t bit, bool visible) {
  InstanceHolder::setHidden(asInstance(instance), bit, visible);
}

void setInstanceGroup(InstanceHandle instance, int32_t group) { InstanceHolder::setGroup(asInstance(instance), group); }

void setInstanceRange(InstanceHandle instance, int32_t first, int32_t second) {
  InstanceHolder::setRange(asInstance(instance), first, second);
}

// --- the frame ---

void update(float deltaFrames, const float* const viewMatrices[16]) {
  Module& state = module();
  if (!state.initialized) return;
  // Instances come first, then the data clean-up, and the kit steps last, so it works on instances
  // and data as the two holders leave them for this frame.
  InstanceHolder::update();
  DataHolder::cleanup();
  sprite_particles::UpdateRecord record;
  record.deltaFrames = deltaFrames;
  // Copies the sixteen pointers, not the matrices behind them, so those must stay valid while the
  // kit updates. With null the record keeps its default entries.
  if (viewMatrices)
    for (int i = 0; i < 16; ++i) record.viewMatrices[i] = viewMatrices[i];
  state.kit->update(record);
}

void render(int32_t viewIndex, int32_t value, int32_t width, int32_t height, const float* viewMatrix,
            const float* projectionMatrix, const float* thirdMatrix, const float lightDirection[3],
            const float lightColor[3], const float ambientColor[3], platform::gpu::ShaderResourceView* colorSource,
            platform::gpu::ShaderResourceView* depthSource, void* user) {
  Module& state = module();
  if (!state.initialized) return;
  // A colour that is not given leaves the light listener's last one in place. The record below
  // treats the same null differently and gets zeros: with a null lightColor the listener keeps its
  // old colour while the record says 0, 0, 0.
  if (state.light) {
    if (lightColor) state.light->setLightColor(lightColor);
    if (ambientColor) state.light->setAmbientColor(ambientColor);
  }
  sprite_particles::RenderRecord record;
  // Set-up can succeed without a device, and the record's two sources then keep their defaults.
  // With a device, the record takes what the device returns for each view and not the host's view
  // itself.
  if (state.device) {
    record.colorSource = state.device->setColorSource(colorSource);
    record.depthSource = state.device->setDepthSource(depthSource);
  }
  record.value = value;
  record.width = width;
  record.height = height;
  // The target is taken to be as large as the view: 1280 by 720 fills both pairs with the same
  // numbers.
  record.targetWidth = width;
  record.targetHeight = height;
  // The three matrices go in as pointers and are passed on without a null check, while the colours
  // and the direction below are copied by value.
  record.viewMatrix = viewMatrix;
  record.projectionMatrix = projectionMatrix;
  record.thirdMatrix = thirdMatrix;
  record.userPointer = user;
  for (int i = 0; i < 3; ++i) {
    record.ambientColor[i] = ambientColor ? ambientColor[i] : 0.0f;
    record.lightDirection[i] = lightDirection ? lightDirection[i] : 0.0f;
    record.lightColor[i] = lightColor ? lightColor[i] : 0.0f;
  }
  // Hands the record to the kit under this view index; drawing is asked for separately through
  // drawGroups.
  state.kit->setUpRender(viewIndex, record);
}

void drawGroups(uint16_t groupMask, int32_t argument) {
  Module& state = module();
  if (state.initialized) state.kit->drawGroups(groupMask, argument);
}

void endFrame() {
  Module& state = module();
  if (!state.initialized) return;
  // The device's pass over resources waiting for release runs before the kit closes its frame. A
  // factory may leave endFrame null, and then only the kit's part runs.
  if (state.device && state.deviceFactory->endFrame) state.deviceFactory->endFrame(state.device);
  state.kit->endFrame();
}

void compactCache() {
  Module& state = module();
  if (state.initialized) state.kit->compactCache();
}

bool hasVisibleInstances(int32_t group, uint16_t layerMask, int32_t argument) {
  Module& state = module();
  // The initialized test comes first because the kit table is chosen only during set-up; before
  // that the answer is false.
  return state.initialized && state.kit->hasVisibleInstances(group, layerMask, argument);
}

void preRecord(void* commandBuffer, uint64_t frameCounter, uint64_t olderFrameCounter) {
  Module& state = module();
  // Being initialized is not enough here, since a set-up in a mode other than 1 builds no device.
  if (state.initialized && state.device) state.device->preRecord(commandBuffer, frameCounter, olderFrameCounter);
}

void postRecord() {
  Module& state = module();
  if (state.initialized && state.device) state.device->postRecord();
}

void getStatistics(sprite_particles::Statistics* statistics, sprite_particles::PeakStatistics* peaks) {
  Module& state = module();
  // Once set up, both pointers go to the kit as they are, null included. Otherwise each record
  // that was given is zeroed, so the caller never reads stale figures.
  if (state.initialized) {
    state.kit->getStatistics(statistics, peaks);
    return;
  }
  if (statistics) *statistics = {};
  if (peaks) *peaks = {};
}

void getDeviceStatistics(DeviceStatistics* statistics) {
  if (!statistics) return;
  *statistics = {};
  Module& state = module();
  // The record has already been cleared, so leaving here reports zero bytes for all three kinds of
  // memory.
  if (!state.initialized || !state.device) return;
  statistics->vertexMemory = state.device->vertexBufferBytes();
  statistics->indexMemory = state.device->indexBufferBytes();
  statistics->textureMemory = state.device->textureBytes();
}

}  // namespace SPFXEngine
