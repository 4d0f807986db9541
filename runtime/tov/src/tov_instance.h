#pragma once

// The instance record: everything the running engine owns for one host window. One live record per
// process. Frame values the host writes between frames are relaxed atomics; the render thread reads
// each once per frame.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "zu/amf/instanceservices.h"
#include "runtime/tov/src/tov_camerajack.h"
#include "runtime/tov/src/tov_debugdisplay.h"
#include "runtime/tov/src/tov_tweakui.h"
#include "runtime/tov/src/tov_viewermousecamera.h"
#include "zu/foundation/jobmanager.h"
#include "zu/foundation/pool.h"
#include "zu/foundation/reference.h"
#include "zu/fs/fileprovider.h"
#include "zu/sg/matter.h"
#include "zu/sg/transformpiece.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/device.h"
#include "zu/tov/providers.h"
#include "zu/tov/tov.h"

class zuConfigManager;
class zuJsonRpcServer;
class zuJsonRpcListener;
class zuStringCache;
namespace zu::sg {
class zuPropertyDatabase;
}
namespace zu::gfw {
class zuIRenderer;
}
namespace tov {
class RpcListener;
}
struct tovInstanceRpcContext;
namespace zu::amf {
class zuSceneManager;
class zuResourceFileProvider;
}

// The recursive instance mutex with a record of its owner and depth, so that a wait on the owning
// thread can hand the whole lock over and take it back at the same depth.
class tovFrameLock {
public:
  void lock();
  void unlock();
  bool tryLock();
  bool ownedByCaller() const;
  // Releases every level the calling thread holds; the depth to give back to retake().
  int releaseAll();
  void retake(int depth);
  std::recursive_mutex& mutex() { return mutex_; }

private:
  std::recursive_mutex mutex_;
  std::atomic<uint32_t> owner_{0};
  int depth_ = 0;   // touched only by the owner
};

// Test hook (not exported): the maker of the renderer (empty: the clear-only renderer).
void tovSetRendererFactoryForTesting(std::function<zu::gfw::zuIRenderer*()> factory);
zu::gfw::zuIRenderer* tovMakeRenderer();
// Test hook (not exported): destroys the memory provider that instance builds made, so that tests
// which follow in the same process start from a process without one.
void tovReleaseMemoryProviderForTesting();

struct tovInstanceData;

// The instance serves the scene's players through the three registered interfaces, and the device
// through its texture-size limit.
struct tovInstanceData : public zu::amf::zuISoundEventTarget,
                         public zu::amf::zuIEffectFactory,
                         public zu::amf::zuIActorFactory,
                         public zuTextureSizeLimiter,
                         public zuMemoryAllocatable<tovInstanceData> {
  // Carries the instance's reflected properties; its one field points back to the record.
  class InstanceMatter : public zu::sg::zuMatterTrait<InstanceMatter, zu::sg::zuMatter> {
  public:
    explicit InstanceMatter(tovInstanceData* instance);
    static void registerProperties(zu::sg::zuPropertyTable* table);
    tovInstanceData* instance() const { return instance_; }

  private:
    tovInstanceData* instance_;
  };

  tovInstanceData();
  ~tovInstanceData();
  tovInstanceData(const tovInstanceData&) = delete;
  tovInstanceData& operator=(const tovInstanceData&) = delete;

  void playSound(const char* event, uint64_t clip, const float* position) override;
  void stopSound(const char* event, uint64_t clip) override;
  zu::sg::zuNode* createEffectNode(const char* name, uint32_t a, uint32_t b) override;
  int32_t playEffect(const char* effect, const char* instanceName, zu::sg::zuNode* actor, zu::sg::zuMatter* target,
                     bool fireAndForget, float speed, float scale, uint32_t flags) override;
  void stopEffect(int32_t playId) override;
  zu::sg::zuNode* createActorNode(const char* model) override;
  // The override, else the host's limit, else none (the largest u32).
  uint32_t maxTextureSize(const char* path) override;
  // What the device is given as its texture-size limit (null: the device's own default).
  zuTextureSizeLimiter* textureSizeLimitHook();
  // Fill and empty the service slots of the three registered interfaces.
  void registerServices();
  void unregisterServices();

  // The delta of the current frame, as the "deltaTick" property and the frame compute it.
  int32_t deltaTick() const;
  bool isRenderThread() const;

  // The on-screen log: lines of level 250 and above, a repeat of the newest line counted on it.
  struct LogLine {
    std::string text;
    int64_t time = 0;   // seconds since 1970
    int32_t level = 0;
    int32_t repeat = 0;
  };
  void appendLogLine(int level, const char* text);
  // A host line for the next frame's debug display.
  void queueDebugLine(const char* text, tovColor color);
  struct DebugLine {
    size_t offset = 0, length = 0;   // in the text pool
    tovColor color{};
  };
  void clearLog();
  size_t logLineCount();

  // The scene dump (tov_scenedump.cpp): the document of the scene graph built under the instance
  // mutex, and the dump of it into the workspace.
  zuPackVar buildSceneGraphPack();
  void dumpSceneGraph();

  // Owned services, null until the creation path fills them; destroyed by shutdown.
  zuConfigManager* configManager = nullptr;
  zu::amf::zuResourceFileProvider* resourceFileProvider = nullptr;
  zuJobManager* globalJobManager = nullptr;
  zuStringCache* stringCache = nullptr;
  zu::sg::zuPropertyDatabase* propertyDatabase = nullptr;
  zuGrab<InstanceMatter> matter;
  zuJsonRpcServer* rpcServer = nullptr;       // debug mode
  zuJsonRpcListener* rpcListener = nullptr;   // while the render loop runs, when RPC is asked for
  tov::RpcListener* debugListener = nullptr;  // the same; made, woken and deleted by the render thread
  std::shared_ptr<tovInstanceRpcContext> rpcMethods;   // the "tov:" methods' (debug mode)

  struct Members {
    platform::window::Window* hwnd = nullptr;
    tovFrameLock frameLock;
    std::thread renderThread;
    bool renderThreadStarted = false;
    std::atomic<uint32_t> renderThreadId{0};
    std::atomic<uint8_t> running{1};
    bool executeInstant = false;   // the loop runs on tovExecuteInstant's caller
    tovCreateInstanceArgs createArgs{};
    uint32_t rpcPort = 51126;
    uint8_t rpcPortSearch = 1;
    void* userData = nullptr;
    tovOnReady onReady = nullptr;

    std::atomic<uint32_t> frameCounter{0};
    std::atomic<int32_t> elapsedTicks{0};
    std::atomic<int32_t> frameWorkTicks{0};
    std::atomic<uint8_t> deltaTickFixed{0};
    std::atomic<uint8_t> paused{0};
    std::atomic<float> timeScale{1.0f};
    std::atomic<uint8_t> singleFrameStep{0};
    std::atomic<uint32_t> targetFramerate{30};
    // While set, the "targetFramerate" property ignores writes (the tweak panel's rate stays).
    std::atomic<uint8_t> targetFramerateProtected{0};
    int32_t sleepCarry = 0;
    std::mutex screenshotMutex;
    zuGrab<zuSharedText> screenshotPath;
    std::atomic<uint32_t> screenshotFailures{0};   // screenshots the renderer could not save
    std::atomic<uint32_t> clearColor{0xFF000000u};   // r in the lowest byte
    std::atomic<uint8_t> enableRenderUI{1};
    std::atomic<uint8_t> displayDebugText{1};
    std::atomic<uint8_t> showActorPosition{0};   // the actor-position markers (tov_actormarkers.h)
    std::recursive_mutex debugTextMutex;
    std::deque<LogLine> logLines;
    std::vector<DebugLine> debugLines;   // under debugTextMutex, like the pool
    std::string debugTextPool;
    std::string deviceDescription;       // the graphics device's, for the first debug row
    tovRateEstimator frameRate, workRate;
    int32_t loadQueueCountdown = 0;       // frames the load row stays up
    tovHandleData* instanceHandle = nullptr;   // while the render loop runs
    std::atomic<float> pickerU{0.0f}, pickerV{0.0f};
    // The viewer's manipulator: its axes (0 local, else world), the part drawn highlighted (0 for
    // none) and the raw value last read from the tool-handle picking buffer.
    std::atomic<int32_t> axisMode{0};
    std::atomic<uint32_t> toolHighlight{0};
    std::atomic<uint32_t> pickedToolValue{0};
    // The window's mouse events for the debug listener, taken by the render thread at a frame start.
    std::mutex listenerMouseMutex;
    std::vector<tov::QueuedMouseEvent> listenerMouse;
    // The tool-handle pick: a copy of the texel under the picker waiting to be read in the next
    // frame (render thread only).
    struct ToolPick {
      zvkTextureData* texture = nullptr;
      bool pending = false;
    } toolPick;
    std::atomic<uint8_t> captureWithWriteMask{1};

    // The frame's camera and the last frame's (render thread, under the frame lock).
    zuGrab<zu::gfw::zuCameraPiece> frameCamera, previousCamera;
    // Cameras that render into textures: the camera, its target when the entry was made, the
    // camera's flag byte and the renderer view it renders through.
    struct CaptureEntry {
      zuGrab<zu::gfw::zuCameraPiece> camera;
      zvkTextureData* target = nullptr;
      uint8_t flag = 0;
      uint32_t view = 0;
    };
    std::vector<CaptureEntry> captures;
    // What the pass's picker read back last: taken from the pass on the render thread after each
    // frame, read by any thread (both under pickMutex); the result has a lock of its own.
    std::mutex pickMutex;
    std::shared_ptr<zuColorPicker::Result> pickResult;

    zu::gfw::zuIRenderer* renderer = nullptr;
    zu::amf::zuSceneManager* sceneManager = nullptr;

    zuJobManager asyncLoader;

    // Resource handles (tov_handle.h). Lock order: frame lock, a handle's lock, then one of the two
    // map mutexes.
    std::mutex handleMapMutex;
    std::map<zu::sg::zuMatter*, tovHandleData*> handleMap;   // target -> its handle
    std::mutex loadCacheMutex;
    std::map<zuFileIdentity, tovHandleData*> loadResourceCache;   // holds no reference
    std::atomic<int32_t> loadsInFlight{0};
    std::atomic<int32_t> loadsInBatch{0};
    std::vector<tovHandleData*> destroyList;   // render thread only; one reference each
    std::mutex loadMutex;
    std::condition_variable loadCondition;       // timeline loads announce their end here
    std::condition_variable_any frameCondition;  // other loads, with the frame lock

    std::mutex sizeMutex;
    int32_t currentSize[2] = {0, 0};
    int32_t appliedSize[2] = {0, 0};
    // The frame size asked for without a shown window (the debug tool's resize); 0 x 0 for none.
    int32_t requestedSize[2] = {0, 0};
    std::atomic<uint8_t> sizeMoving{0};

    // The instance window's free viewer camera (tov_windowproc.cpp), under the frame lock.
    std::unique_ptr<tov::CameraJack> cameraJack;
    // What the window's messages leave for the render thread's next frame start.
    std::mutex windowEventMutex;
    std::vector<std::function<void()>> windowEvents;

    tov::ISoundProvider* soundProvider = nullptr;
    tov::IEffectProvider* effectProvider = nullptr;
    // Effects started under a play id (chunk number × 64 + slot), one reference each.
    zuPool<tov::IEffectInstance*, 64> effects;
    std::atomic<uint8_t> effectModuleEnabled{0};
    std::atomic<tov::ITweakUICallback*> tweakUICallback{nullptr};
    tov::ITextureSizeLimitter* textureSizeLimitter = nullptr;
    uint32_t textureSizeOverride = 0;   // set by the tweak tools; 0 for none
  } m;

  // The host's limiter as the device sees it.
  struct HostTextureSizeLimiter final : zuTextureSizeLimiter {
    explicit HostTextureSizeLimiter(tovInstanceData* in) : instance(in) {}
    uint32_t maxTextureSize(const char* path) override;
    tovInstanceData* instance;
  } hostTextureSizeLimiter{this};

  // The tweak panel: made with the record and destroyed before anything else of it.
  tov::TweakUI tweakUI{this};
};

// The frame-lock guard: holds the instance mutex unless the caller is the render thread, which
// already holds it during the frame.
class tovFrameLockGuard {
public:
  explicit tovFrameLockGuard(tovInstanceData* instance);
  ~tovFrameLockGuard();
  tovFrameLockGuard(const tovFrameLockGuard&) = delete;
  tovFrameLockGuard& operator=(const tovFrameLockGuard&) = delete;

private:
  tovFrameLock* lock_ = nullptr;
};

// Hands the calling thread's hold of the frame lock over for a wait on work that needs the render
// thread's frame (a job it runs at its flip, a load it publishes under the lock, a debug method that
// runs between frames), and takes it back at the same depth when the wait ends. Nothing on the render
// thread, whose waits run that work themselves, and nothing for a caller that holds no lock. What the
// caller read under its lock may have changed when the wait returns.
class tovFrameLockHandOver {
public:
  explicit tovFrameLockHandOver(tovInstanceData* instance);
  ~tovFrameLockHandOver();
  tovFrameLockHandOver(const tovFrameLockHandOver&) = delete;
  tovFrameLockHandOver& operator=(const tovFrameLockHandOver&) = delete;

private:
  tovFrameLock* lock_ = nullptr;
  int depth_ = 0;
};

// The world matrix of a node: the nearest transform from the node up, else the identity.
zu::sg::zuMatrix tovNodeWorldMatrix(zu::sg::zuNode* node);

// The one live instance of the process, or null.
tovInstanceData* tovLiveInstance();
