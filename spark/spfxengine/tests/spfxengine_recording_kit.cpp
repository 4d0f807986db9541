/*
 * Stands in for the kit by filling its call table with functions that turn most calls into a line
 * of text. Those lines go through recordLine into one process-wide recorder, which also keeps the
 * records passed in and supplies the answers to give back. The allocator calls are logged and then
 * passed on to the real allocator. A row resets the recorder, installs the table, drives the
 * wrapper and compares the log. A hook can run inside a call while its line is being written, so
 * what an entry does before and after that point matters.
 */
#include "spark/spfxengine/tests/spfxengine_recording_kit.h"

#include <cstdarg>
#include <cstdio>

namespace spfxengine_test {

// Built on first use and shared by the whole process, so log, answers and handles carry over from
// row to row until a row assigns a fresh recorder. There is no lock around it.
RecordingKit& recordingKit() {
  static RecordingKit kit;
  return kit;
}

namespace {

using RecordingData = SPFXEngine::KitCalls::Data;
using RecordingInstance = SPFXEngine::KitCalls::Instance;

// Declared apart from its definition because the format attribute is not accepted on the
// definition in this position. It lets the compiler check each argument against the pattern.
std::string recordingFormat(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string recordingFormat(const char* pattern, ...) {
  // Longer text is cut to 255 characters and still terminated. The return builds a string from the
  // buffer before it goes out of scope.
  char text[256];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

// The line is stored before a matching hook runs, so anything the hook causes to be logged comes
// after it.
void recordLine(const std::string& line) { recordingKit().write(line); }
// Lower-case digits with no prefix or padding: 0x10 is written as "10" and 0x100000001 as
// "100000001".
std::string recordingHex(uint64_t handle) { return hexHandle(handle); }

// Designated initialisers have to follow the declaration order of the table's fields, so a new
// entry goes where its field stands. The lambdas capture nothing; whatever they must remember
// belongs in the recorder.
const SPFXEngine::KitCalls kRecordingCalls = {
    .setUpAllocator =
        [](const sprite_particles::MemoryRecord& memory) {
          // Stored ahead of the log line so that a hook on "setUpAllocator" already sees the
          // record.
          recordingKit().memoryRecord = memory;
          recordLine("setUpAllocator");
          // The real allocator is set up here, which is why rows can check globalAllocator() as
          // well as the log.
          return sprite_particles::setUpAllocator(memory);
        },
    .releaseAllocator =
        [] {
          recordLine("releaseAllocator");
          sprite_particles::releaseAllocator();
        },
    .initialize =
        [](const sprite_particles::InitializeParameter& parameter) {
          // The record is copied, but pointers in it still lead to the caller's objects. After a
          // teardown they are good for comparing addresses.
          recordingKit().initializeParameter = parameter;
          recordLine("initialize");
          // Read after the line is written, so a hook on "initialize" can still change the answer.
          return recordingKit().initializeAnswer;
        },
    .finalize = [] { recordLine("finalize"); },
    .update =
        [](const sprite_particles::UpdateRecord& update) {
          recordingKit().updateRecord = update;
          // %g drops trailing zeros, so 2.0 is logged as "update 2".
          recordLine(recordingFormat("update %g", update.deltaFrames));
        },
    .setUpRender =
        [](int32_t group, const sprite_particles::RenderRecord& render) {
          recordingKit().renderRecord = render;
          recordLine(recordingFormat("setUpRender %d", group));
        },
    .drawGroups = [](uint16_t mask,
                     int32_t argument) { recordLine(recordingFormat("drawGroups %x %d", mask, argument)); },
    .hasVisibleInstances =
        [](int32_t group, uint16_t mask, int32_t argument) {
          // The mask is in hexadecimal, the group and the argument in decimal. The answer is true
          // whatever is asked.
          recordLine(recordingFormat("hasVisibleInstances %d %x %d", group, mask, argument));
          return true;
        },
    .endFrame = [] { recordLine("endFrame"); },
    .compactCache = [] { recordLine("compactCache"); },
    .getStatistics =
        [](sprite_particles::Statistics* statistics, sprite_particles::PeakStatistics*) {
          // Null is accepted, and the other fields stay as the caller left them. The 7 lets a row
          // tell the kit's answer from a cleared record.
          if (statistics) statistics->instanceCount = 7;
          recordLine("getStatistics");
        },
    .startCommunicator =
        [](const sprite_particles::EditorLinkRecord& link) {
          recordingKit().editorLink = link;
          recordLine("startCommunicator");
          return recordingKit().communicatorAnswer;
        },
    .createData = [](const void* effect, uint32_t effectSize, const void*, uint32_t textureSize,
                     sprite_particles::DataListener*) -> RecordingData {
      // The handle is settled before the line is written, so a hook affects the next call and not
      // this one. With the default start the first two calls give 0x10 and 0x11; a zero is not
      // advanced, so the kit goes on refusing until a row sets a new value. A refused call still
      // replaces lastEffectBytes.
      RecordingKit& kit = recordingKit();
      const uint8_t* bytes = static_cast<const uint8_t*>(effect);
      kit.lastEffectBytes.assign(bytes, bytes + effectSize);
      RecordingData data = kit.nextData;
      if (data) ++kit.nextData;
      recordLine(recordingFormat("createData %u %u -> %s", effectSize, textureSize, recordingHex(data).c_str()));
      return data;
    },
    .addDataReference = [](RecordingData data) { recordLine("addDataReference " + recordingHex(data)); },
    .releaseData = [](RecordingData data) { recordLine("releaseData " + recordingHex(data)); },
    .dataTriggerMask = [](RecordingData data) -> uint32_t { return data ? 0x5u : 0u; },
    .createInstance = [](RecordingData data, sprite_particles::InstanceListener*) -> RecordingInstance {
      // Zero data gives instance 0 and uses up no handle. Otherwise the value is returned as it
      // stands, but it moves on only if its upper half is set: 0x100000001 is followed by
      // 0x100000002, while 0x1 would be returned again and again.
      RecordingKit& kit = recordingKit();
      RecordingInstance instance = data ? kit.nextInstance : 0;
      if (instance >> 32) ++kit.nextInstance;
      recordLine("createInstance " + recordingHex(data) + " -> " + recordingHex(instance));
      return instance;
    },
    .destroyInstance = [](RecordingInstance instance) { recordLine("destroyInstance " + recordingHex(instance)); },
    .startInstance =
        [](RecordingInstance instance, int32_t position) {
          recordLine(recordingFormat("start %s %d", recordingHex(instance).c_str(), position));
        },
    .playInstance =
        [](RecordingInstance instance, float speed, uint8_t flag) {
          recordLine(recordingFormat("play %s %g %u", recordingHex(instance).c_str(), speed, flag));
        },
    .stopInstance = [](RecordingInstance instance) { recordLine("stop " + recordingHex(instance)); },
    .isInstancePlaying = [](RecordingInstance) { return recordingKit().playing; },
    .setInstanceGroup =
        [](RecordingInstance instance, int32_t group) {
          recordLine(recordingFormat("group %s %d", recordingHex(instance).c_str(), group));
        },
    .setInstanceTransform =
        [](RecordingInstance instance, const float matrix[16], const uint8_t flags[3]) {
          // Elements 12 to 14 of the matrix are logged, with the three flags run together as in
          // "101". A change in the other thirteen elements leaves the line the same.
          recordLine(recordingFormat("transform %s %g %g %g %u%u%u", recordingHex(instance).c_str(), matrix[12],
                                     matrix[13], matrix[14], flags[0], flags[1], flags[2]));
        },
    .setInstanceColor =
        [](RecordingInstance instance, const float rgba[4]) {
          recordLine(recordingFormat("color %s %g %g %g %g", recordingHex(instance).c_str(), rgba[0], rgba[1], rgba[2],
                                     rgba[3]));
        },
    .setInstanceParameter =
        [](RecordingInstance instance, int32_t index, float value) {
          recordLine(recordingFormat("parameter %s %d %g", recordingHex(instance).c_str(), index, value));
        },
    .setInstanceStartByte =
        [](RecordingInstance instance, uint8_t value) {
          recordLine(recordingFormat("startByte %s %u", recordingHex(instance).c_str(), value));
        },
    .setInstanceRange =
        [](RecordingInstance instance, int32_t first, int32_t second) {
          recordLine(recordingFormat("range %s %d %d", recordingHex(instance).c_str(), first, second));
        },
    .setInstanceSpeed =
        [](RecordingInstance instance, float speed) {
          recordLine(recordingFormat("speed %s %g", recordingHex(instance).c_str(), speed));
        },
    .setInstanceSlotSwitch =
        [](RecordingInstance instance, int32_t slot, bool on) {
          // The switch is written as 1 or 0, after the slot number.
          recordLine(recordingFormat("slotSwitch %s %d %d", recordingHex(instance).c_str(), slot, on ? 1 : 0));
        },
    .setInstanceSlotValue =
        [](RecordingInstance instance, int32_t value) {
          recordLine(recordingFormat("slotValue %s %d", recordingHex(instance).c_str(), value));
        },
    .setInstanceHiddenMask =
        [](RecordingInstance instance, uint16_t mask) {
          // Hexadecimal without a prefix, so a mask of 255 reads "ff".
          recordLine(recordingFormat("hiddenMask %s %x", recordingHex(instance).c_str(), mask));
        },
    .setInstanceFrameSkip =
        [](RecordingInstance instance, int32_t frames) {
          recordLine(recordingFormat("frameSkip %s %d", recordingHex(instance).c_str(), frames));
        },
    .sendInstanceEvent =
        [](RecordingInstance instance, uint8_t event) {
          // The event number is decimal and comes last, so rows can count lines by the prefix
          // "event " or look for one exact event.
          recordLine(recordingFormat("event %s %u", recordingHex(instance).c_str(), event));
        },
};

}  // namespace

// The table has static storage, so its address can be handed to the wrapper and stay valid across
// rows.
const SPFXEngine::KitCalls& recordingKitCalls() { return kRecordingCalls; }

}  // namespace spfxengine_test
