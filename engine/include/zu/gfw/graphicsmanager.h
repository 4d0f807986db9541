#pragma once

// The graphics manager: the one object that owns the graphics device of a runtime instance and the
// per-frame GPU work around it, made on the render thread by the renderer. Other code reaches its
// render-thread job queue through zuStonPtr<zuIGraphicsJobQueue> without holding a pointer to it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "zu/foundation/jobmanager.h"
#include "zu/foundation/reference.h"
#include "zu/foundation/singleton.h"
#include "zu/fs/fileprovider.h"
#include "zu/pack/packvar.h"

namespace platform::window {
class Window;
}
class zuDevice;
class zuPBRRenderingPass;
class zuSceneCommonResourceHolder;
struct zuPBRSharedResources;

namespace zu::gfw {

class zuShaderLoaderImpl;
class zuLayerTableImpl;
class zuMotionSourceCache;
class zuModelResourceHolder;
class zuModelUnit;

// Runs work on the render thread. The implementation registers itself in the interface's slot for
// its lifetime.
class zuIGraphicsJobQueue {
public:
  virtual ~zuIGraphicsJobQueue() { zuStonPtr<zuIGraphicsJobQueue>::clear(this); }
  // True on the thread that made the queue (the render thread).
  virtual bool isRenderThread() = 0;
  // Queues the job; it runs on the render thread during the next flip.
  virtual void postJob(zuJobFunction job, void* data) = 0;
  // Queues the job and returns once it has run: on the render thread the queued jobs run at once,
  // in order, up to this one; elsewhere the call waits for the render thread's next flip.
  virtual void invokeJobAndWait(zuJobFunction job, void* data) = 0;

protected:
  zuIGraphicsJobQueue() { zuStonPtr<zuIGraphicsJobQueue>::set(this); }
};

// Loads model resources once per ".scn" file and keeps them while anybody holds them. Files are told
// apart by their key and their path: a caller that knows the path passes it, one that does not gets
// the file first registered under the key. The implementation registers itself in the slot.
class zuIModelResourceCache {
public:
  virtual ~zuIModelResourceCache() { zuStonPtr<zuIModelResourceCache>::clear(this); }
  // True while the cache has an entry, also the empty one of a file that did not load (until the
  // next purge).
  virtual bool isModelResourceLoaded(const zuFileKey& key, const char* path = nullptr) = 0;
  // The holder of the file's resource, built from the pack (the root of the loaded file) on first
  // request; null for a null pack or a file that is no model. `name` is the model's folder, which its
  // texture and shader names are relative to.
  virtual zuGrab<zuModelResourceHolder> loadModelResource(const zuFileKey& key, const zuPackVar& pack, const char* name,
                                                          const char* path = nullptr) = 0;
  // A model of the cached file's resource (waiting until it is built); null for a file the cache does
  // not hold or that did not load.
  virtual zuGrab<zuModelUnit> createModelUnit(const zuFileKey& key, const char* path = nullptr) = 0;

protected:
  zuIModelResourceCache() { zuStonPtr<zuIModelResourceCache>::set(this); }
};

struct zuGraphicsManagerSettings {
  platform::window::Window* window = nullptr;   // null: windowless
  bool validationLayer = false;
  bool frameCapture = false;
  bool deviceFlag = false;
  int32_t width = 1280, height = 720;           // back buffer
  int32_t renderWidth = 1280, renderHeight = 720;
  int32_t shadowMapSize = 2048;
  int32_t passSecondarySize = 32;
  float passFactor = 0.5f;
  void* moviePlayerManager = nullptr;
  void* geometryCacheManager = nullptr;
  bool vsync = false;
  bool textureLoaderOption = false;
  bool useJobGroup = true;
  bool debug = true;
};

class zuTextureLoaderImpl;

class zuGraphicsManager final : public zuIGraphicsJobQueue,
                                public zuIModelResourceCache,
                                public zuMemoryAllocatable<zuGraphicsManager> {
public:
  using zuMemoryAllocatable<zuGraphicsManager>::operator new;
  using zuMemoryAllocatable<zuGraphicsManager>::operator delete;

  // The calling thread becomes the render thread. A second live manager fails the assertion.
  zuGraphicsManager();
  ~zuGraphicsManager() override;
  zuGraphicsManager(const zuGraphicsManager&) = delete;
  zuGraphicsManager& operator=(const zuGraphicsManager&) = delete;

  // The live manager, or null.
  static zuGraphicsManager* singleton() { return singleton_s; }

  // Makes the device (replacing an earlier one), the shader loader, the layer table (read from
  // "wsconfig://tov.conf") and the texture loader on the device; false when the device could not be
  // made.
  bool initialize(const zuGraphicsManagerSettings& settings);
  // Starts the "gfw" job queue (capacity 32, run by the render thread only) and the job group.
  void setup();
  // Makes, once, the scene common resource holder and then the deferred rendering pass at the render
  // size, which takes the holder; false when there is no device or either could not be made (both
  // are then dropped).
  bool createRenderingPass();
  // Begins a command buffer on the device's back-buffer context; nothing without one.
  void beginFrame();
  // The rendering pass renders its current render path; nothing without one.
  void render();
  // Ends and submits it: the submit's status (0 when it went through), 0 without a back-buffer context.
  int32_t endFrame();
  // Presents (unless skipped), runs the jobs queued before the call (slow job runs are logged), then
  // drops the model resources nobody else holds.
  void flip(bool skipPresent);
  // Between frames, on the render thread: waits until a job is queued, wake() is called or
  // `deadline` passes (false), so a hand-over queued while the thread sleeps out its frame's budget
  // need not wait for the next flip.
  bool waitForJobs(std::chrono::steady_clock::time_point deadline);
  // Runs the jobs queued up to the call, as flip does.
  void runJobs();
  // Ends the render thread's waitForJobs (any thread).
  void wake();
  void waitRenderJobs();
  // Stops the job queue, terminates and deletes the rendering pass and then releases the scene common
  // resource holder, drops the model resources (every one must have been let go), and destroys
  // the device, the shader loader, the layer table and, last, the texture loader; safe to call twice.
  void terminate();
  // Drops the cache entries nobody else holds (and empty ones); their holders go outside the lock.
  void purgeModelResources();
  size_t modelResourceCount();

  zuDevice* device() const { return device_.get(); }
  ::zuPBRRenderingPass* renderingPass() const { return renderingPass_.get(); }
  zuSceneCommonResourceHolder* sceneCommonResources() const { return sceneCommonResources_.get(); }
  zuShaderLoaderImpl* shaderLoader() const { return shaderLoader_.get(); }
  zuLayerTableImpl* layerTable() const { return layerTable_.get(); }
  zuTextureLoaderImpl* textureLoader() const { return textureLoader_.get(); }
  // The motion-source cache, registered as zuStonPtr<zuIMotionSourceCache> while the manager lives.
  zuMotionSourceCache* motionSourceCache() const { return motionSources_.get(); }
  const zuGraphicsManagerSettings& settings() const { return settings_; }

  bool isRenderThread() override;
  void postJob(zuJobFunction job, void* data) override;
  void invokeJobAndWait(zuJobFunction job, void* data) override;

  bool isModelResourceLoaded(const zuFileKey& key, const char* path = nullptr) override;
  zuGrab<zuModelUnit> createModelUnit(const zuFileKey& key, const char* path = nullptr) override;
  // The shared resource table model units are set up with (the rendering pass's); without one no
  // unit is made.
  void setModelSharedResources(const zuPBRSharedResources* shared) { modelSharedResources_ = shared; }
  const zuPBRSharedResources* modelSharedResources() const { return modelSharedResources_; }
  zuGrab<zuModelResourceHolder> loadModelResource(const zuFileKey& key, const zuPackVar& pack, const char* name,
                                                  const char* path = nullptr) override;

private:
  static zuGraphicsManager* singleton_s;

  zuGraphicsManagerSettings settings_;
  void releaseLoaders();
  void releaseRenderingPass();

  std::unique_ptr<zuDevice> device_;
  std::unique_ptr<zuSceneCommonResourceHolder> sceneCommonResources_;
  std::unique_ptr<::zuPBRRenderingPass> renderingPass_;
  std::unique_ptr<zuShaderLoaderImpl> shaderLoader_;
  std::unique_ptr<zuLayerTableImpl> layerTable_;
  std::unique_ptr<zuTextureLoaderImpl> textureLoader_;
  std::unique_ptr<zuMotionSourceCache> motionSources_;
  zuJobManager jobs_;
  std::unique_ptr<zuJobGroup> jobGroup_;
  const zuPBRSharedResources* modelSharedResources_ = nullptr;
  std::mutex modelResourceCacheMutex_;
  std::map<zuFileIdentity, zuGrab<zuModelResourceHolder>> modelResourceCache_;
};

}  // namespace zu::gfw
