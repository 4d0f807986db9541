// A stand-in for the frame-capture tool's shared library, built only for the tests. It exports the
// tool's entry point, hands out a table laid out as interface version 1.3.0 (written by entry
// index, independently of the engine's declaration) and records what the engine asks of it.

#include <cstring>

#include "engine/zvk/tests/fake_capture_tool/fake_capture_tool.h"

namespace {

using fake_capture_tool::State;

State g_state;

enum Entry {
  kGetApiVersion = 0,
  kSetCaptureOptionU32 = 1,
  kMaskOverlayBits = 8,
  kRemoveHooks = 9,
  kGetNumCaptures = 13,
  kGetCapture = 14,
  kTriggerCapture = 15,
  kIsTargetControlConnected = 16,
  kEntryCount = 24,
};

void getApiVersion(int* major, int* minor, int* patch) {
  if (major) *major = g_state.versionMajor;
  if (minor) *minor = g_state.versionMinor;
  if (patch) *patch = g_state.versionPatch;
}

int setCaptureOptionU32(uint32_t option, uint32_t value) {
  g_state.optionCalls += 1;
  if (option >= uint32_t(fake_capture_tool::kOptionCount)) return 0;
  g_state.options[option] = value;
  g_state.optionsSetMask |= 1u << option;
  return 1;
}

void maskOverlayBits(uint32_t andMask, uint32_t orMask) {
  g_state.overlayCalls += 1;
  g_state.overlayAnd = andMask;
  g_state.overlayOr = orMask;
}

void removeHooks() { g_state.removeHooksCount += 1; }

uint32_t getNumCaptures() { return uint32_t(g_state.captureCount); }

// As the tool does: the length written is the path's length; a name buffer receives the whole path
// with its terminator, whatever the length slot says.
uint32_t getCapture(uint32_t index, char* fileName, uint32_t* pathLength, uint64_t* timestamp) {
  if (index >= uint32_t(g_state.captureCount)) return 0;
  const char* path = g_state.captures[index];
  if (fileName) {
    g_state.nameCalls += 1;
    g_state.lastLengthSlot = pathLength ? *pathLength : 0;
    std::memcpy(fileName, path, std::strlen(path) + 1);
  }
  if (pathLength) *pathLength = uint32_t(std::strlen(path));
  if (timestamp) *timestamp = 1000 + index;
  return 1;
}

void triggerCapture() { g_state.triggerCount += 1; }

uint32_t isTargetControlConnected() { return g_state.targetControlConnected; }

void unexpected() { g_state.unexpectedCalls += 1; }

void* g_table[kEntryCount];

}  // namespace

extern "C" __attribute__((visibility("default"))) State* fakeCaptureToolState() { return &g_state; }

extern "C" __attribute__((visibility("default"))) int RENDERDOC_GetAPI(int version, void** table) {
  g_state.getApiCalls += 1;
  g_state.versionAsked = version;
  for (void*& entry : g_table) entry = reinterpret_cast<void*>(&unexpected);
  g_table[kGetApiVersion] = reinterpret_cast<void*>(&getApiVersion);
  g_table[kSetCaptureOptionU32] = reinterpret_cast<void*>(&setCaptureOptionU32);
  g_table[kMaskOverlayBits] = reinterpret_cast<void*>(&maskOverlayBits);
  g_table[kRemoveHooks] = reinterpret_cast<void*>(&removeHooks);
  g_table[kGetNumCaptures] = reinterpret_cast<void*>(&getNumCaptures);
  g_table[kGetCapture] = reinterpret_cast<void*>(&getCapture);
  g_table[kTriggerCapture] = reinterpret_cast<void*>(&triggerCapture);
  g_table[kIsTargetControlConnected] = reinterpret_cast<void*>(&isTargetControlConnected);
  if (table) *table = g_state.giveTable ? g_table : nullptr;
  return g_state.getApiResult;
}
