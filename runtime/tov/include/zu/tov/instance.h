#pragma once

// The instance's flat functions: window messages, frame figures, the host's draw access, files,
// logging, jobs and JSON-RPC calls. Results are tovStatus values; argument records start with their
// version, and a wrong version logs "tovERROR_VERSION_MISMATCH except:%d != args:%d" and gives -96.

#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/callback.h"
#include "zu/tov/tov.h"

struct zvkInstanceData;
namespace zvk {
class DrawQueue;
class IDebugDrawer;
}  // namespace zvk
namespace tov {
class Memory;
class Node;
class PackVar;
}  // namespace tov

enum tov3DDrawMode : int32_t { tov3DDRAW_MODE_DEFAULT = 0 };

constexpr uint32_t tovDEBUG_DISPLAY_TEXT_ARGS_VERSION = 1800;
struct tovDebugDisplayTextArgs {
  uint32_t version;
  const char* text;
  tovColor color;
};
static_assert(offsetof(tovDebugDisplayTextArgs, text) == 8 && offsetof(tovDebugDisplayTextArgs, color) == 16);

constexpr uint32_t tovDRAW_STATUS_VERSION = 2100;
struct tovDrawStatus {
  uint32_t version;
  uint32_t counters[11];
};
static_assert(sizeof(tovDrawStatus) == 48);

constexpr uint32_t tovMEMORY_UTILIZATION_STATUS_VERSION = 1400;
struct tovMemoryUtilizationStatus {
  uint32_t version;
  uint32_t reserved0;
  uint64_t engineBytes;     // live engine allocations (debug mode only; else 0)
  uint32_t engineBlocks;
  uint32_t reserved1;
  uint64_t graphicsBytes;
  uint32_t graphicsObjects;
  uint32_t reserved2;
};
static_assert(sizeof(tovMemoryUtilizationStatus) == 40 && offsetof(tovMemoryUtilizationStatus, graphicsBytes) == 24);

constexpr uint32_t tovINVOKE_JOB_ARGS_VERSION = 2400;
struct tovInvokeJobArgs {
  uint32_t version;
  int32_t queue;   // 0: the render thread's job queue; 1: the global job manager
  void* data;      // handed to the job
  uint8_t wait;
};
static_assert(offsetof(tovInvokeJobArgs, data) == 8 && offsetof(tovInvokeJobArgs, wait) == 16);

using tovJob = zuCallback<void(void* data)>;
using tovEffectPlaySoundProc = void (*)(const char* name, int32_t value, const float* position);

// ---- window and frame ----
// The host's window procedure hands every message here first; true: the engine handled it.
ZU_API bool tovWindowProc(tovInstanceData* instance, platform::window::Window* window, uint32_t message,
                          uint64_t wParam, int64_t lParam);
// The size the next frame checks against; -100 for a null instance or a size of 0 or less.
ZU_API tovStatus tovSetFramebufferSize(tovInstanceData* instance, int32_t width, int32_t height);
// Queues a host line for the next frame's debug display; empty texts and other versions are ignored.
ZU_API void tovDebugDisplayText(tovInstanceData* instance, const tovDebugDisplayTextArgs* args);
ZU_API zvkInstanceData* tovGetDrawHandle(tovInstanceData* instance);
ZU_API zvk::DrawQueue* tovGetDrawQueue(tovInstanceData* instance);
#ifndef TOV_RODUVA
ZU_API zvk::IDebugDrawer* tovGetDebugDrawer(tovInstanceData* instance);
#endif
ZU_API tov3DDrawMode tovGet3DDrawMode(tovInstanceData* instance);
ZU_API void tovSet3DDrawMode(tovInstanceData* instance, tov3DDrawMode mode);
ZU_API tovStatus tovGetDrawStatus(tovInstanceData* instance, tovDrawStatus* status);
ZU_API tovStatus tovGetMemoryUtilizationStatus(tovInstanceData* instance, tovMemoryUtilizationStatus* status);
ZU_API void tovEnableObjIDPick(tovInstanceData* instance, bool enable);
ZU_API void tovSetPickerUV(tovInstanceData* instance, float u, float v);
ZU_API void tovGetPickerUV(tovInstanceData* instance, float* u, float* v);
ZU_API uint32_t tovGetPickedObjID(tovInstanceData* instance);
// -1 while no render-layer table exists.
ZU_API int32_t tovGetLayerIndexByName(const char* name);
ZU_API tovStatus tovCreateSwapchainAndroid(void* any);
ZU_API tovStatus tovDestroySwapchainAndroid(void* any);

// ---- handles of existing objects and their properties ----
// The handle's instance; null for a null handle.
ZU_API tovInstanceData* tovGetInstance(tovHandleData* handle);
// With an address: a handle on the live scene object there, when it is of the kind asked for (-2:
// camera, actor or texture), -98 for an address that is no live object; with neither path nor
// address: the instance handle. Paths are not looked up (-99). Versions 1302 and 1301.
ZU_API tovStatus tovGetNode(tovInstanceData* instance, const tovResourceArgs* args, tovHandleData** out);
// Makes a node under the scene root and gives an owned handle on it. Type 1: a node named "camera"
// with a camera at (0, 3, 5) (handle kind 1). Type 2: a node with an actor that has no model yet
// (handle kind 2). Other types: -100.
ZU_API tovStatus tovCreateNode(tovInstanceData* instance, int32_t type, tovHandleData** out);
// The world matrix (16 floats) of the first joint below the handle's node named `joint` (by its piece
// or its node; an empty name: a joint piece without name): -99 when none, -100 for no handle. A host
// thread's call waits for the frame lock, so it reads the scene between frames.
ZU_API tovStatus tovGetJointMatrix(tovHandleData* handle, const char* joint, float* matrix);
// Hands a frame (width x height 32-bit RGBA texels, copied before the call returns) to the first movie
// decoder piece on the handle's node or, depth first, below it, for its movie texture: 0; -99 when
// there is none, -100 for no handle.
ZU_API tovStatus tovBindMovieTexture(tovHandleData* handle, uint32_t width, uint32_t height, const uint8_t* pixels);
// Keys: "<node path>.<property>" or "<node path>:<piece>.<property>" on a node, ".<property>" on
// another object or the instance. Outputs are new blocks with one reference for the caller.
ZU_API tovStatus tovGetPropertyValue(tovHandleData* handle, const char* key, tov::Memory** out);
ZU_API tovStatus tovSetPropertyValue(tovHandleData* handle, const char* key, const void* packed);
ZU_API tovStatus tovCallPropertyMethod(tovHandleData* handle, const char* key, const void* packed, tov::Memory** out);
ZU_API tov::Node* tovHandle_node(tovHandleData* handle);
ZU_API bool tovIsKindOfResource(tovHandleData* handle, int32_t kind);
ZU_API void tovGrabReference(tovHandleData* handle);
ZU_API void tovReleaseReference(tovHandleData* handle);

// ---- files (scheme paths allowed) ----
// The whole file in a new 16-byte aligned block: -99 when the path does not resolve to an absolute
// path, -98 for a missing, empty or unreadable file.
ZU_API tovStatus tovReadFile(const char* path, tov::Memory** out);
ZU_API bool tovIsFileExists(const char* path);
ZU_API bool tovIsDirectoryExists(const char* path);
// The resolved absolute path in `out`, or null for a relative path without a scheme.
ZU_API const char* tovGetAbsolutePath(char* out, const char* path, uint32_t capacity);
#ifndef TOV_RODUVA
// Paths are UTF-8 throughout, so there is nothing to convert: `out` is emptied and the path returned.
ZU_API const char* tovDecodePath(const char* path, char* out, uint32_t capacity);
#endif

// ---- logging ----
ZU_API void tovLogMessage(int32_t level, const char* text);
ZU_API void tovSetLogLevelThreshold(int32_t threshold);
ZU_API void tovSetSendUdpEnable(bool enable);
ZU_API int32_t tovSetSendUdpServer(const char* host, int32_t port);
ZU_API void tovSetConsoleOutputEnable(bool enable);
ZU_API void tovSetAnimationLinearInterpolationEnable(bool enable);
// The procedure an effects kit plays its effects' sounds with. No kit runs in this engine, so it is
// not kept.
ZU_API void tovSetEffectPlaySoundProc(tovEffectPlaySoundProc proc);

// ---- jobs and RPC ----
// Queue 0 runs the job on the render thread (at its next flip, or at once when called there with
// wait; a caller holding the frame lock hands it over while it waits); queue 1 on the global job
// manager's workers.
ZU_API tovStatus tovInvokeJob(const tovJob& job, const tovInvokeJobArgs* args);
ZU_API void tovYieldJob();
// Calls a JSON-RPC method of another process; on success `result` holds the reply's result value.
// This process's own debug server (a loopback address and its port) runs its methods between frames:
// a call from the render thread is refused with -97 and a warning, and a caller holding the frame
// lock hands it over while the method runs.
ZU_API tovStatus tovCallRpcMethod(tov::PackVar* result, const char* host, int32_t port, const char* method,
                                  const tov::PackVar* params);
