#pragma once

// The frame-capture tool's in-application interface, as far as the instance uses it: the table the
// tool hands out for interface version 1.3.0, and the hook kept for the whole process.
//
// The tool is a shared library that the process may already hold (it injected itself) or that the
// instance loads on request. Its table is one process-wide pointer, written only by instance
// creation and destruction.

#include <cstdint>

#include "zu/zvk/zvk.h"

namespace zvk {

// The entries of the 1.3.0 table in the tool's order. The calling convention is the platform's
// default. Entries the engine never calls are kept as opaque pointers so the offsets stay right.
struct CaptureToolApi {
  void (*getApiVersion)(int* major, int* minor, int* patch);
  int (*setCaptureOptionU32)(uint32_t option, uint32_t value);
  void* setCaptureOptionF32;
  void* getCaptureOptionU32;
  void* getCaptureOptionF32;
  void* setFocusToggleKeys;
  void* setCaptureKeys;
  void* getOverlayBits;
  void (*maskOverlayBits)(uint32_t andMask, uint32_t orMask);
  void (*removeHooks)();
  void* unloadCrashHandler;
  void* setCaptureFilePathTemplate;
  void* getCaptureFilePathTemplate;
  uint32_t (*getNumCaptures)();
  // Details of capture `index`; each out pointer may be null and is then skipped. With a null
  // `fileName` only the path length is written. Returns 1 for a valid index, 0 otherwise.
  uint32_t (*getCapture)(uint32_t index, char* fileName, uint32_t* pathLength, uint64_t* timestamp);
  void (*triggerCapture)();
  uint32_t (*isTargetControlConnected)();
  void* launchReplayUi;
  void* setActiveWindow;
  void* startFrameCapture;
  void* isFrameCapturing;
  void* endFrameCapture;
  void* triggerMultiFrameCapture;
  void* setCaptureFileComments;
};

// The version asked of the tool's entry point.
constexpr int kCaptureToolApiVersion = 10300;

// The shared library and its entry point (int entry(int version, void** table)).
constexpr const char* kCaptureToolLibrary = "librenderdoc.so";
constexpr const char* kCaptureToolEntry = "RENDERDOC_GetAPI";

// Finds the tool in the process (or loads it when `load` is set), asks for its table and sets the
// capture options; `debugLayer` turns on the tool's API validation. Without a tool nothing changes.
void captureToolHook(bool load, bool debugLayer);
// Deletes the captures the tool made (unless a tool client is connected to take them), then unhooks
// the tool. Nothing happens without a hooked tool.
void captureToolUnhook();
// The hooked table, null without one.
const CaptureToolApi* captureToolApi();

zvkStatus captureToolTriggerCapture();
zvkStatus captureToolNewestCaptureFileName(char* buffer, uint32_t length);

}  // namespace zvk
