// The flat interface's set-up and teardown, the editor link's start and the callback setters.

#include <ctime>
#include <optional>

#include "spark/spfxengine/src/engine/allocator.h"
#include "spark/spfxengine/src/engine/data_holder.h"
#include "spark/spfxengine/src/engine/device/device_builtins.h"
#include "spark/spfxengine/src/engine/instance_holder.h"
#include "spark/spfxengine/src/engine/light_listener.h"
#include "spark/spfxengine/src/engine/listener_callbacks.h"
#include "spark/spfxengine/src/engine/resource_loader.h"
#include "spfxengine/spfxengine.h"
#include "spark/spfxengine/src/engine/spfxengine_services.h"
#include "spark/spfxengine/src/engine/spfxengine_state.h"

namespace SPFXEngine {

namespace {

// Both overrides are read only when initialize runs, so a change during a running set-up takes
// effect at the next one. Only the pointers are kept, so the tables must outlive their use.
const KitCalls* gKitOverride = nullptr;
const DeviceFactory* gDeviceFactoryOverride = nullptr;
// Optional, so that 0 can be a fixed seed too.
std::optional<int32_t> gFixedSeed;

int32_t calendarSeed() {
  if (gFixedSeed) return *gFixedSeed;
  // Keeps the low 32 bits of the time: 4294967301 gives 5. Values above 2147483647 come out
  // negative.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr)) & 0xFFFFFFFFu));
}

void fillParameter(const Config& config, Module& state, sprite_particles::InitializeParameter& parameter) {
  // Cleared first, because the record lives in the module and may still hold the values of an
  // earlier set-up.
  parameter = {};
  parameter.device = state.device;
  parameter.lightListener = state.light;
  parameter.jobProcessor = state.jobs;
  parameter.seed = calendarSeed();
  parameter.objectMaxCount = config.objectCapacity;
  parameter.instanceMaxCount = config.instanceCapacity;
  parameter.unitMemoryBytes = config.kitSize1;
  // The kit's record takes the vertex memory (size 3) before the cache memory (size 2).
  parameter.vertexMemoryBytes = config.kitSize3;
  parameter.cacheMemoryBytes = config.kitSize2;
  parameter.indexMemoryBytes = config.kitSize4;
  parameter.hostFlag2 = config.kitFlag2;
  parameter.maxStepFrames = config.kitValue1;
  parameter.hostFlag3 = config.kitFlag3;
  parameter.hostValue2 = config.kitValue2;
  parameter.deviceFlag = config.deviceFlag;
  parameter.hostFlag1 = config.kitFlag1;
  parameter.messageCallback = nullptr;  // the kit's set-up messages are never printed
  parameter.hostPointer = config.kitHostPointer;
}

// What a set-up has done so far, so a failure gives back exactly that.
struct SetUpSteps {
  bool compiler = false;
  bool allocator = false;
  // Set only when this set-up built the device, so a failure does not release one that was there
  // before.
  bool deviceBuilt = false;
  bool holders = false;
};

// Undoes a failed set-up. The flags cover steps that leave no pointer to test; the processor and
// the light listener are judged by their pointers, which are null if set-up never reached them.
void unwind(Module& state, const SetUpSteps& done) {
  if (done.holders) {
    InstanceHolder::teardown();
    DataHolder::teardown();
    ResourceLoader::teardown();
  }
  stopJobProcessor(state.jobs, state.simpleJobs);
  state.jobs = nullptr;
  if (state.light) state.light->release();
  state.light = nullptr;
  if (done.deviceBuilt && state.device) {
    state.device->release();
    state.device = nullptr;
  }
  // Comes after the holders, processor, light listener and device, since all of them were made
  // while the allocator was up and may hold its memory.
  if (done.allocator) state.kit->releaseAllocator();
  if (done.compiler) DirectX11::freeShaderCompiler();
  // Of the listener callbacks only this one is set by initialize, so the others stay as the host
  // left them.
  listenerCallbacks().findData = nullptr;
  for (void*& callback : state.hostCallbacks) callback = nullptr;
}

}  // namespace

// Built on the first call, so it does not depend on the order in which other static objects are
// constructed.
Module& module() {
  static Module state;
  return state;
}

void useKitCallsForTesting(const KitCalls* kit) { gKitOverride = kit; }
void useDeviceFactoryForTesting(const DeviceFactory* factory) { gDeviceFactoryOverride = factory; }
// The seed is copied, so the caller's variable may go away at once, unlike the two tables above.
void fixSeedForTesting(const int32_t* seed) { gFixedSeed = seed ? std::optional<int32_t>(*seed) : std::nullopt; }

bool isInitialized() { return module().initialized; }
sprite_particles::Device* keptDevice() { return module().device; }
Listenner* lightListener() { return module().light; }
sprite_particles::JobProcessor* jobProcessor() { return module().jobs; }
bool hasCommunicatorListener() { return module().editorLink.listener != nullptr; }
void* const* hostCallbacks() { return module().hostCallbacks; }

bool initialize(const Config& config) {
  Module& state = module();
  // One wrapper per process: a second set-up touches nothing of the first.
  if (state.initialized) return false;
  // The choice holds until finalize, which must shut down the same kit that was set up here.
  state.kit = gKitOverride ? gKitOverride : &kitFunctions();
  state.deviceFactory = gDeviceFactoryOverride ? gDeviceFactoryOverride : &kitDeviceFactory();
  SetUpSteps done;

  // Nothing has been done yet that needs undoing, so this failure returns without unwind.
  if (!DirectX11::loadShaderCompiler()) return false;
  done.compiler = true;

  if (!state.kit->setUpAllocator(memoryRecordFor(config))) {
    unwind(state, done);
    return false;
  }
  done.allocator = true;

  // Only mode 1 replaces the device; other modes carry on with whatever device the module holds,
  // which may be none. Without a description the device becomes null and set-up goes on.
  if (config.deviceMode == 1) {
    if (state.device) state.device->release();
    state.device =
        config.deviceDescription ? state.deviceFactory->create(*config.deviceDescription, config.deviceFlag) : nullptr;
    done.deviceBuilt = state.device != nullptr;
  }

  state.light = Listenner::create();
  for (int i = 0; i < 5; ++i) state.hostCallbacks[i] = config.hostCallbacks[i];
  listenerCallbacks().findData = reinterpret_cast<FindDataCallback>(config.hostCallbacks[3]);

  state.simpleJobs = config.simpleJobs != 0;
  state.jobs = startJobProcessor(state.simpleJobs);
  // Must follow the device, light listener and job processor, because it copies their pointers out
  // of the module.
  fillParameter(config, state, state.parameter);

  // Raised before the calls, so that if the second holder fails the first is still torn down. The
  // teardowns must therefore cope with a holder that was never initialised.
  done.holders = true;
  if (!DataHolder::initialise(*state.kit) || !InstanceHolder::initialise(*state.kit) || !ResourceLoader::initialise()) {
    unwind(state, done);
    return false;
  }

  if (!state.kit->initialize(state.parameter)) {
    unwind(state, done);
    return false;
  }
  // Set last, so the per-frame functions do nothing until the kit is ready.
  state.initialized = true;
  return true;
}

void finalize() {
  Module& state = module();
  if (!state.initialized) return;
  // The holders go while the kit still works. What the kit was given, namely the link's listener,
  // light, device and processor, goes only after the kit has finished with it, and the allocator
  // after all of those.
  InstanceHolder::teardown();
  DataHolder::teardown();
  ResourceLoader::teardown();
  state.kit->finalize();
  if (state.editorLink.listener) state.editorLink.listener->release();
  state.editorLink = {};
  if (state.light) state.light->release();
  state.light = nullptr;
  if (state.device) state.device->release();
  state.device = nullptr;
  stopJobProcessor(state.jobs, state.simpleJobs);
  state.jobs = nullptr;
  state.kit->releaseAllocator();
  DirectX11::freeShaderCompiler();
  // Clears the host's callbacks as well, so they have to be set again after a new initialize.
  listenerCallbacks() = {};
  for (void*& callback : state.hostCallbacks) callback = nullptr;
  state.initialized = false;
}

void startCommunicator(uint16_t port) {
  Module& state = module();
  // Port 0 means no link, and a second call changes nothing while a link is up.
  if (!state.initialized || port == 0 || state.editorLink.listener) return;
  state.editorLink = {};
  // Null for a base port above 65530 or when memory runs out. The link then stays empty and a
  // later call can try again.
  state.editorLink.listener = createCommunicatorListener(port);
  // A link the kit does not start is given up, so a later call may try again.
  if (state.editorLink.listener && !state.kit->startCommunicator(state.editorLink)) {
    state.editorLink.listener->release();
    state.editorLink = {};
  }
}

void setCollisionCallbacks(CollisionQueryCallback query, CollisionNoticeCallback notice) {
  listenerCallbacks().collisionQuery = query;
  listenerCallbacks().collisionNotice = notice;
}

void setListenerCallbacks(DataCallback1 data1, DataCallback2 data2, SoundCallback sound, InstanceCallback4 instance4) {
  // All four are replaced together, so a null argument switches that callback off and does not
  // keep the earlier one.
  ListenerCallbacks& callbacks = listenerCallbacks();
  callbacks.data1 = data1;
  callbacks.data2 = data2;
  callbacks.sound = sound;
  callbacks.instance4 = instance4;
}

}  // namespace SPFXEngine
