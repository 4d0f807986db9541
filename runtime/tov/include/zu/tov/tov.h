#pragma once

// The runtime's flat interface: creating, running and destroying the one engine instance of a
// process, and the instance's frame switches. `tov::Instance` is the instance record itself: a
// `tov::Instance*` and a `tovInstanceData*` hold the same address.

#include <cstddef>
#include <cstdint>

#include "zu/foundation/api.h"
#include "zu/foundation/callback.h"

namespace platform::window {
class Window;
}
template <class Signature>
class zuICallback;
template <class Signature>
class zuCallback;
template <class T>
class zuGrab;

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
// tears everything down; from the loop's own thread it only ends the loop. A thread holding the frame
// lock is refused with a warning (the render thread could not finish its frame): the instance runs on.
ZU_API void tovDestroyInstance(tovInstanceData* instance);
// Asks for a screenshot of the next frame's back buffer (PNG, by the path's extension).
ZU_API tovStatus tovSaveScreenShot(tovInstanceData* instance, const char* path);

// ---- resources

// A resource handle: a loaded scene object, or one that already existed.
struct tovHandleData;
template <class Signature>
class zuCallback;
// Called once a load has finished (on the loader's thread, the handle locked; it may query the handle
// but must not wait for other loads).
using tovResourceCallback = zuCallback<void(tovHandleData*)>;

constexpr uint32_t tovRESOURCE_ARGS_VERSION = 1302;

struct tovResourceArgs {
  uint32_t version;
  const char* path;                        // UTF-8, scheme paths allowed
  int32_t kind;                            // -2: by the extension; 2 model, 4 cut-scene, 7 texture, 13 timeline
  void* addr;                              // null for a load
  const tovResourceCallback* onLoaded;     // null: none
};
static_assert(sizeof(tovResourceArgs) == 40 && offsetof(tovResourceArgs, kind) == 16 &&
              offsetof(tovResourceArgs, onLoaded) == 32);

// Starts a load and gives a handle with one reference for the caller at once. Loads of one texture or
// timeline share one handle while anybody holds it; each model or cut-scene load makes its own object.
ZU_API tovStatus tovLoadResource(tovInstanceData* instance, const tovResourceArgs* args, tovHandleData** out);
// 0 once the handle's object is there; -94 when its load built nothing; -95 while it still loads and the
// timeout (seconds; 0 do not wait, 0xFFFFFFFF no limit) has passed. A caller holding the frame lock
// hands it over while it waits (the load publishes its object under it).
ZU_API tovStatus tovWaitResource(tovHandleData* handle, uint32_t timeout);
// Destroys the handle's object (it leaves the scene); the handle stays until its last release.
ZU_API tovStatus tovDestroyResource(tovHandleData* handle);
// While non-zero, every loader job holds back before it starts (a debugging aid).
ZU_API void tovDebugLoadResourceStop(int32_t stop);

struct zuVector;
struct zuRadian;
struct zvkInstanceData;
struct tovDrawStatus;
struct tovMemoryUtilizationStatus;
enum tov3DDrawMode : int32_t;
namespace zvk {
class DrawQueue;
class IDebugDrawer;
}  // namespace zvk

namespace tov {

class Node;
class SceneRenderer2;
class ISoundProvider;
class IEffectProvider;
class ITextureSizeLimitter;
class ITweakUICallback;
struct DecodedImageData;

// A host image decoder: fills the record from the file's bytes and answers 0; asked with null record
// and data, it answers whether it takes files of that name.
using ImageDecoderSignature = int(DecodedImageData* out, const void* data, int size, const char* name);

class PackVar;
// The external effects' view of the frame: view, projection and screen matrices, the light's
// direction and colour (intensity in the fourth value) and the ambient colour.
struct UpdateEffectArg {
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float screen[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float lightDirection[4] = {-1, -1, -1, 1};
  float lightColor[4] = {1, 1, 1, 1};
  float ambientColor[4] = {0.3f, 0.3f, 0.3f, 1.0f};
};
// Engine time: 60000 ticks per second.
using Tick = int32_t;
// A host JSON-RPC method: fills the result from the parameters; 0 for success.
using RpcMethod = zuCallback<int(PackVar* result, const PackVar& params)>;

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
  // The scene renderer on the scene root; null without a scene.
  ZU_API SceneRenderer2* getSceneRenderer();

  // Host handlers, kept and never owned (null removes one). Without a sound provider sounds are
  // dropped; without an effect provider no effect plays.
  ZU_API void setSoundProvider(ISoundProvider* provider);
  ZU_API void setEffectProvider(IEffectProvider* provider);
  ZU_API void setTextureSizeLimitter(ITextureSizeLimitter* limitter);
#ifndef TOV_RODUVA
  ZU_API ITextureSizeLimitter* getTextureSizeLimitter();
#endif
  ZU_API void setTweakUICallback(ITweakUICallback* callback);
  // The texture loader's decoder for files it cannot read itself; an empty callback removes it. Does
  // nothing while no texture loader exists.
  ZU_API void setImageDecoder(const zuCallback<ImageDecoderSignature>& decoder);
  ZU_API void setImageDecoder(const zuGrab<zuICallback<ImageDecoderSignature>>& decoder);
  ZU_API zuCallback<ImageDecoderSignature> getImageDecoder();
  // Starts the effects kit once per instance (this build has no effects kit: nothing starts).
  ZU_API void enableEffectModule();

  // Reads the configuration again and lets the renderer enable its modules (TOV_RODUVA: nothing).
  ZU_API void enableRenderModule();
#ifndef TOV_RODUVA
  // The viewer camera's or else the frame camera's eye, target, up and vertical field of view; false
  // (outputs untouched) without either.
  ZU_API bool getCurrentCameraCoord(zuVector* eye, zuVector* aim, zuVector* up, zuRadian* fov);
  // Debug mode only: registers (or replaces) a method of the instance's JSON-RPC server; an empty
  // callback removes it. The method runs between frames unless `noLock` is set.
  ZU_API void registerRpcMethod(const char* name, const RpcMethod& method, bool noLock = false);
  ZU_API void renderEffect(int32_t layer);
  ZU_API void updateEffectExternal(const UpdateEffectArg& arg);
#endif
  // Debug mode: the port the JSON-RPC server listens on; else 0.
  ZU_API int getRPCServerPort();
  ZU_API void setCaptureWithWriteMask(bool enable);
  ZU_API void setDrawCameraAim(bool enable);
  ZU_API void setViewCullingEnable(bool enable);

  // The instance's properties; a failed read gives 0, false or an empty value, a failed write is dropped.
  ZU_API bool isPaused() const;
  ZU_API void setPaused(bool paused);
  ZU_API bool isDeltaTickFixed() const;
  ZU_API void setDeltaTickFixed(bool fixed);
  ZU_API bool isDisplayDebugText() const;
  ZU_API void setDisplayDebugText(bool display);
  ZU_API uint32_t getTargetFramerate() const;
  ZU_API void setTargetFramerate(uint32_t rate);
  ZU_API float getTimeScale() const;
  ZU_API void setTimeScale(float scale);
  ZU_API Tick getDeltaTick() const;
  ZU_API void clearLog();
  ZU_API PackVar getPropertyValue(const char* key) const;
  ZU_API void setPropertyValue(const char* key, int value);
  ZU_API void setPropertyValue(const char* key, float value);
  ZU_API void callPropertyMethod(const char* key, const PackVar& argument);

  // The flat instance functions as members.
  ZU_API zvkInstanceData* izvk() const;
  ZU_API zvk::DrawQueue* getDrawQueue() const;
#ifndef TOV_RODUVA
  ZU_API zvk::IDebugDrawer* getDebugDrawer() const;
#endif
  ZU_API tovStatus getDrawStatus(tovDrawStatus* status);
  ZU_API tovStatus getMemoryUtilizationStatus(tovMemoryUtilizationStatus* status);
  ZU_API tov3DDrawMode get3DDrawMode();
  ZU_API void set3DDrawMode(tov3DDrawMode mode);
  ZU_API void enableObjIDPick(bool enable);
  ZU_API void setPickerUV(float u, float v);
  ZU_API void getPickerUV(float* u, float* v);
  ZU_API uint32_t getPickedObjID();
  // The debug viewer's manipulator: its axes (0 local, any other value world), the part drawn
  // highlighted (0 for none), and the part under the picker in the last frame's tool-handle picking
  // buffer (1 x, 2 y, 4 z, 3 x-y, 5 x-z, 6 y-z, 7 all; 0 for none).
  ZU_API int32_t axisMode() const;
  ZU_API void setAxisMode(int32_t mode);
  ZU_API void setToolHighlight(uint32_t value);
  ZU_API uint32_t pickedToolHandle();
  ZU_API void saveScreenShot(const char* file);
  ZU_API void setAnimationLinearInterpolationEnable(bool enable);
  // The line is drawn opaque whatever the colour's alpha.
  ZU_API void displayDebugText(const char* text, const tovColor& colour) const;
  int getTickPerSecond() const { return 60000; }
};

}  // namespace tov
