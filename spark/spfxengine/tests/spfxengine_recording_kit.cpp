#include "spfxengine_recording_kit.h"

#include <cstdarg>
#include <cstdio>

namespace spfxengine_test {

RecordingKit& recordingKit() {
  static RecordingKit kit;
  return kit;
}

namespace {

using Data = SPFXEngine::KitCalls::Data;
using Instance = SPFXEngine::KitCalls::Instance;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

void record(const std::string& line) { recordingKit().write(line); }
std::string h(uint64_t handle) { return hexHandle(handle); }

const SPFXEngine::KitCalls kRecordingCalls = {
    .setUpAllocator = [](const sprite_particles::MemoryRecord& memory) {
      recordingKit().memoryRecord = memory;
      record("setUpAllocator");
      return sprite_particles::setUpAllocator(memory);
    },
    .releaseAllocator = [] {
      record("releaseAllocator");
      sprite_particles::releaseAllocator();
    },
    .initialize = [](const sprite_particles::InitializeParameter& parameter) {
      recordingKit().initializeParameter = parameter;
      record("initialize");
      return recordingKit().initializeAnswer;
    },
    .finalize = [] { record("finalize"); },
    .update = [](const sprite_particles::UpdateRecord& update) {
      recordingKit().updateRecord = update;
      record(format("update %g", update.deltaFrames));
    },
    .setUpRender = [](int32_t group, const sprite_particles::RenderRecord& render) {
      recordingKit().renderRecord = render;
      record(format("setUpRender %d", group));
    },
    .drawGroups = [](uint16_t mask, int32_t argument) { record(format("drawGroups %x %d", mask, argument)); },
    .hasVisibleInstances = [](int32_t group, uint16_t mask, int32_t argument) {
      record(format("hasVisibleInstances %d %x %d", group, mask, argument));
      return true;
    },
    .endFrame = [] { record("endFrame"); },
    .compactCache = [] { record("compactCache"); },
    .getStatistics = [](sprite_particles::Statistics* statistics, sprite_particles::PeakStatistics*) {
      if (statistics) statistics->instanceCount = 7;
      record("getStatistics");
    },
    .startCommunicator = [](const sprite_particles::EditorLinkRecord& link) {
      recordingKit().editorLink = link;
      record("startCommunicator");
      return recordingKit().communicatorAnswer;
    },
    .createData = [](const void* effect, uint32_t effectSize, const void*, uint32_t textureSize,
                     sprite_particles::DataListener*) -> Data {
      RecordingKit& kit = recordingKit();
      const uint8_t* bytes = static_cast<const uint8_t*>(effect);
      kit.lastEffectBytes.assign(bytes, bytes + effectSize);
      Data data = kit.nextData;
      if (data) ++kit.nextData;
      record(format("createData %u %u -> %s", effectSize, textureSize, h(data).c_str()));
      return data;
    },
    .addDataReference = [](Data data) { record("addDataReference " + h(data)); },
    .releaseData = [](Data data) { record("releaseData " + h(data)); },
    .dataTriggerMask = [](Data data) -> uint32_t { return data ? 0x5u : 0u; },
    .createInstance = [](Data data, sprite_particles::InstanceListener*) -> Instance {
      RecordingKit& kit = recordingKit();
      Instance instance = data ? kit.nextInstance : 0;
      if (instance >> 32) ++kit.nextInstance;
      record("createInstance " + h(data) + " -> " + h(instance));
      return instance;
    },
    .destroyInstance = [](Instance instance) { record("destroyInstance " + h(instance)); },
    .startInstance = [](Instance instance, int32_t position) { record(format("start %s %d", h(instance).c_str(), position)); },
    .playInstance = [](Instance instance, float speed, uint8_t flag) {
      record(format("play %s %g %u", h(instance).c_str(), speed, flag));
    },
    .stopInstance = [](Instance instance) { record("stop " + h(instance)); },
    .isInstancePlaying = [](Instance) { return recordingKit().playing; },
    .setInstanceGroup = [](Instance instance, int32_t group) { record(format("group %s %d", h(instance).c_str(), group)); },
    .setInstanceTransform = [](Instance instance, const float matrix[16], const uint8_t flags[3]) {
      record(format("transform %s %g %g %g %u%u%u", h(instance).c_str(), matrix[12], matrix[13], matrix[14], flags[0],
                    flags[1], flags[2]));
    },
    .setInstanceColor = [](Instance instance, const float rgba[4]) {
      record(format("color %s %g %g %g %g", h(instance).c_str(), rgba[0], rgba[1], rgba[2], rgba[3]));
    },
    .setInstanceParameter = [](Instance instance, int32_t index, float value) {
      record(format("parameter %s %d %g", h(instance).c_str(), index, value));
    },
    .setInstanceStartByte = [](Instance instance, uint8_t value) { record(format("startByte %s %u", h(instance).c_str(), value)); },
    .setInstanceRange = [](Instance instance, int32_t first, int32_t second) {
      record(format("range %s %d %d", h(instance).c_str(), first, second));
    },
    .setInstanceSpeed = [](Instance instance, float speed) { record(format("speed %s %g", h(instance).c_str(), speed)); },
    .setInstanceSlotSwitch = [](Instance instance, int32_t slot, bool on) {
      record(format("slotSwitch %s %d %d", h(instance).c_str(), slot, on ? 1 : 0));
    },
    .setInstanceSlotValue = [](Instance instance, int32_t value) { record(format("slotValue %s %d", h(instance).c_str(), value)); },
    .setInstanceHiddenMask = [](Instance instance, uint16_t mask) { record(format("hiddenMask %s %x", h(instance).c_str(), mask)); },
    .setInstanceFrameSkip = [](Instance instance, int32_t frames) { record(format("frameSkip %s %d", h(instance).c_str(), frames)); },
    .sendInstanceEvent = [](Instance instance, uint8_t event) { record(format("event %s %u", h(instance).c_str(), event)); },
};

}  // namespace

const SPFXEngine::KitCalls& recordingKitCalls() { return kRecordingCalls; }

}  // namespace spfxengine_test
