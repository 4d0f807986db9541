#pragma once

// The runtime's flat interface: creating, running and destroying the one engine instance of a
// process, and the instance's frame switches. `tov::Instance` is the instance record itself: a
// `tov::Instance*` and a `tovInstanceData*` hold the same address.

#include <cstddef>
#include <cstdint>

#include "zu/foundation/api.h"

namespace platform::window {
class Window;
}

using tovStatus = int32_t;
constexpr tovStatus tovSUCCESS = 0;
constexpr tovStatus tovERROR_NOT_AVAILABLE = -90;
constexpr tovStatus tovERROR_NOT_SETTLED = -91;
constexpr tovStatus tovERROR_NOT_LOADABLE = -92;
constexpr tovStatus tovERROR_BUFFER_TOO_SMALL = -93;
constexpr tovStatus tovERROR_NO_OBJECT = -94;
constexpr tovStatus tovERROR_NOT_READY = -95;
constexpr tovStatus tovERROR_VERSION_MISMATCH = -96;
constexpr tovStatus tovERROR_NO_INSTANCE = -97;
constexpr tovStatus tovERROR_INVALID_DATA = -98;
constexpr tovStatus tovERROR_NOT_FOUND = -99;
constexpr tovStatus tovERROR_INVALID_ARGS = -100;

struct tovColor {
  uint8_t r, g, b, a;
};

struct tovInstanceData;

constexpr uint32_t tovCREATE_INSTANCE_ARGS_VERSION = 1013;

// The creation record (56 bytes). Versions 1012 (byte 41 not read) and 1011 (older offsets) are
// converted on creation.
struct tovCreateInstanceArgs {
  uint32_t version;
  uint32_t reserved0;
  const char* buildLabel;      // crash-dump label; debug mode only
  const char* workspaceDir;    // root of "ws://"; null leaves it unset
  platform::window::Window* hwnd;   // window to render into; null: windowless
  uint16_t width;              // back buffer; width × height 0: the window's client size
  uint16_t height;
  uint8_t enableValidationLayer;
  uint8_t enableRenderDoc;
  uint8_t enableVsync;
  uint8_t enableRpc;
  uint8_t debugMode;
  uint8_t enableResourceProvider;
  uint8_t reserved1[2];
  int32_t asyncLoaderWorkers;  // negative: one per hardware thread; 0: loads run on the render thread
  int32_t asyncLoaderQueueCapacity;
  uint16_t effectServerPort;
  uint8_t reserved2[2];
};
static_assert(sizeof(tovCreateInstanceArgs) == 56);
static_assert(offsetof(tovCreateInstanceArgs, hwnd) == 24 && offsetof(tovCreateInstanceArgs, debugMode) == 40 &&
              offsetof(tovCreateInstanceArgs, asyncLoaderWorkers) == 44 &&
              offsetof(tovCreateInstanceArgs, effectServerPort) == 52);

using tovOnReady = void (*)(tovInstanceData* instance, void* userData);

struct tovExecuteInstantArgs {
  uint8_t head[8];
  tovCreateInstanceArgs create;
  void* userData;
  tovOnReady onReady;   // called on the loop's thread before the first frame
};
static_assert(offsetof(tovExecuteInstantArgs, userData) == 64 && offsetof(tovExecuteInstantArgs, onReady) == 72);

// Builds the instance and starts its render thread "tov.render"; *out is set only on success.
ZU_API tovStatus tovCreateInstance(const tovCreateInstanceArgs* args, tovInstanceData** out);
// Builds the instance and runs its frame loop on the calling thread until tovDestroyInstance clears
// its running flag, then tears it down.
ZU_API tovStatus tovExecuteInstant(const tovExecuteInstantArgs* args);
// Stops the instance. From another thread than the render thread it waits for the render thread and
// tears everything down; from the loop's own thread it only ends the loop.
ZU_API void tovDestroyInstance(tovInstanceData* instance);
// Asks for a screenshot of the next frame's back buffer (PNG, by the path's extension).
ZU_API tovStatus tovSaveScreenShot(tovInstanceData* instance, const char* path);

namespace tov {

class Node;

class Instance {
public:
  Instance() = delete;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  static Instance* castTo(tovInstanceData* data) { return reinterpret_cast<Instance*>(data); }
  tovInstanceData* handle() { return reinterpret_cast<tovInstanceData*>(this); }
  operator tovInstanceData*() { return handle(); }

  ZU_API void setClearColor(const tovColor& color);
  ZU_API tovColor getClearColor();
  // The next frame runs with a fixed delta of 2000 ticks × time scale, then the instance pauses.
  ZU_API void setSingleFrameStep();
  // Links the node at the head of the scene root's children (under the frame lock).
  ZU_API void addNodeToSceneRoot(Node* node);
};

}  // namespace tov
