/*
 * Owns the graphics device and what depends on it: the shader and texture loaders, the layer
 * table, the rendering pass and a cache of model resources. initialize() makes the device, setup()
 * starts the job queue, and createRenderingPass() builds the pass and publishes the shared table
 * that createModelUnit() needs. A frame is recorded between beginFrame() and endFrame(); flip()
 * then presents it, runs queued jobs and drops unused models. The model cache is guarded by
 * modelResourceCacheMutex_, whereas the device, pass and loaders are read without a lock. Teardown
 * goes from the pass and models to the device, and from there to the texture loader.
 */
#include "zu/gfw/graphicsmanager.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfw/layertable.h"
#include "zu/gfw/modelunit.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfw/shaderloader.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/modelresource.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/scenecommonresourceholder.h"

namespace zu::gfw {

zuGraphicsManager* zuGraphicsManager::singleton_s = nullptr;

zuGraphicsManager::zuGraphicsManager() {
  // A second manager made while one is live trips the assert, leaves the pointer alone and gets no
  // motion source cache.
  if (zuASSERT(nullptr == singleton_s)) {
    singleton_s = this;
    // Only the live manager's cache takes the cache's slot.
    motionSources_.reset(new zuMotionSourceCache);
  }
}

zuGraphicsManager::~zuGraphicsManager() {
  // Cleared before terminate(), so code that runs during the teardown no longer finds a manager
  // through the pointer.
  if (zuASSERT(this == singleton_s)) singleton_s = nullptr;
  terminate();
}

bool zuGraphicsManager::initialize(const zuGraphicsManagerSettings& settings) {
  settings_ = settings;
  // A repeated call replaces everything the earlier one made, so the old loaders go before new
  // ones are assigned.
  releaseLoaders();
  shaderLoader_.reset(new zuShaderLoaderImpl);
  layerTable_.reset(new zuLayerTableImpl("wsconfig://tov.conf"));
  // The pass was initialized with the old device and must be gone before that device terminates.
  releaseRenderingPass();
  if (device_) device_->terminate();
  textureLoader_.reset();
  device_.reset(new zuDevice);
  zuDeviceSettings d;
  d.window = settings.window;
  d.width = static_cast<uint32_t>(settings.width);
  d.height = static_cast<uint32_t>(settings.height);
  d.debugLayer = settings.validationLayer;
  d.frameCapture = settings.frameCapture;
  d.diagnostics = settings.debug;
  d.vsync = settings.vsync;
  // On failure device_ is left null, which the other methods read as "no device":
  // createRenderingPass() returns false, and the frame methods skip the context work.
  if (!device_->initialise(d)) {
    device_->terminate();
    device_.reset();
    return false;
  }
  textureLoader_.reset(new zuTextureLoaderImpl(device_.get(), settings.textureLoaderOption));
  return true;
}

void zuGraphicsManager::setup() {
  jobs_.initialize("gfw", 32, 0);
  // Without the setting jobGroup_ stays null; render() then hands the pass a null group and
  // waitRenderJobs() returns at once.
  if (settings_.useJobGroup) jobGroup_.reset(new zuJobGroup);
}

bool zuGraphicsManager::createRenderingPass() {
  // An existing pass is kept as it is, so changed settings take effect only after
  // releaseRenderingPass().
  if (renderingPass_) return true;
  if (!device_) return false;
  // The pass's targets are made at these sizes: one of no size cannot be made.
  if (settings_.shadowMapSize <= 0 || settings_.passSecondarySize <= 0 || !(settings_.passFactor > 0) ||
      settings_.renderWidth <= 0 || settings_.renderHeight <= 0) {
    zuLogError("<zuGraphicsManager::createRenderingPass> no rendering pass for a shadow map of %d, cube faces of %d, "
               "a reflection scale of %g and a render size of %d x %d",
               settings_.shadowMapSize, settings_.passSecondarySize, double(settings_.passFactor),
               settings_.renderWidth, settings_.renderHeight);
    return false;
  }
  // The holder is made first because the pass is given a raw pointer to it below; it must outlive
  // the pass.
  sceneCommonResources_.reset(new zuSceneCommonResourceHolder);
  if (!sceneCommonResources_->create(device_.get())) {
    zuLogError("<zuGraphicsManager::createRenderingPass> the scene common resources could not be made");
    sceneCommonResources_.reset();
    return false;
  }
  renderingPass_.reset(new ::zuPBRRenderingPass);
  zuPBRRenderingPassInitInfo info;
  info.device = device_.get();
  info.shadowMapSize = settings_.shadowMapSize;
  info.cubeMapSize = settings_.passSecondarySize;
  info.ssrScale = settings_.passFactor;
  info.width = settings_.renderWidth;
  info.height = settings_.renderHeight;
  if (!renderingPass_->initialize(info)) {
    zuLogError("<zuGraphicsManager::createRenderingPass> the rendering pass could not be made");
    // Also takes down the half-made pass and the holder, so a later call starts from nothing
    // instead of returning true for a broken pass.
    releaseRenderingPass();
    return false;
  }
  renderingPass_->setSceneCommonResources(sceneCommonResources_.get());
  // Model units are set up with the pass's shared resource table.
  modelSharedResources_ = &renderingPass_->sharedResources();
  return true;
}

// The pass first (it still refers to the holder while it terminates), then the holder.
void zuGraphicsManager::releaseRenderingPass() {
  if (renderingPass_) {
    // The table lives inside the pass, so the pointer would dangle after the reset. A pointer to
    // some other table is left as it is.
    if (modelSharedResources_ == &renderingPass_->sharedResources()) modelSharedResources_ = nullptr;
    renderingPass_->terminate();
    renderingPass_.reset();
  }
  if (sceneCommonResources_) {
    sceneCommonResources_->release();
    sceneCommonResources_.reset();
  }
}

void zuGraphicsManager::render() {
  zuContext* context = device_ ? device_->getBackBufferContext() : nullptr;
  zuGpuProfileScope scope(context, "zu::gfw::zuGraphicsManager::render");
  zuDebugMarkerScope marker(context, "zu::gfw::zuGraphicsManager::render");
  if (renderingPass_) renderingPass_->execute(device_.get(), jobGroup_.get());
}

namespace {

// The profiler times frames of the back-buffer context while it exists and is enabled.
zuGpuProfiler* frameProfiler() {
  zuGpuProfiler* profiler = zuGpuProfiler::instance();
  return profiler && profiler->enabled ? profiler : nullptr;
}

}  // namespace

void zuGraphicsManager::beginFrame() {
  zuContext* context = device_ ? device_->getBackBufferContext() : nullptr;
  if (!context) return;
  context->beginCommand(nullptr, 0);
  // The profiler's frame opens after the recording starts and closes in endFrame() before the
  // recording ends, so it lies wholly inside the command recording.
  if (zuGpuProfiler* profiler = frameProfiler()) profiler->beginFrame(context);
}

int32_t zuGraphicsManager::endFrame() {
  zuContext* context = device_ ? device_->getBackBufferContext() : nullptr;
  if (!context) return 0;
  // Without a matching beginFrame() there is nothing to submit, and the result is 0, the same as
  // with no device.
  if (!context->work(context->currentIndex()).recording) return 0;
  if (zuGpuProfiler* profiler = frameProfiler()) profiler->endFrame(context);
  context->endCommand();
  return context->submit();
}

void zuGraphicsManager::flip(bool skipPresent) {
  zuDEBUG_ASSERT(isRenderThread());
  if (device_) device_->present(skipPresent);
  // Jobs run before the purge, so a model whose last outside reference is dropped by a job leaves
  // the cache in this same flip.
  runJobs();
  purgeModelResources();
}

bool zuGraphicsManager::waitForJobs(std::chrono::steady_clock::time_point deadline) {
  return jobs_.waitForWork(deadline);
}

void zuGraphicsManager::wake() { jobs_.wake(); }

void zuGraphicsManager::runJobs() {
  zuFrameClock& clock = zuFrameClock::current();
  const int64_t start = clock.now();
  jobs_.runPending();
  const int32_t ticks = static_cast<int32_t>(zuCounterToTick(clock.now() - start));
  // The formula takes 60000 ticks as a second: 3000 ticks give 50000 us, logged as 50 msec at
  // debug level. From one second up the line is logged as info. The product is formed in 64 bits
  // because a stall of about 36 seconds would overflow 32.
  const int32_t us = static_cast<int32_t>(int64_t(ticks) * 1000 / 60);
  if (us >= 1000000) {
    zuLogInfo("zuGraphicsManager.flip.jobflush: %d msec", us / 1000);
  } else if (us >= 50000) {
    zuLogDebug("zuGraphicsManager.flip.jobflush: %d msec", us / 1000);
  }
}

void zuGraphicsManager::waitRenderJobs() {
  if (jobGroup_) jobGroup_->wait();
}

void zuGraphicsManager::terminate() {
  // Each pointer is reset as its object goes, so the call from the destructor after an explicit
  // terminate() finds those objects already gone.
  jobGroup_.reset();
  jobs_.stop();
  releaseRenderingPass();
  purgeModelResources();
  // The purge keeps holders that someone outside still refers to; one left here means a model unit
  // or caller outlived the manager's teardown.
  zuASSERT(modelResourceCount() == 0 && "modelResourceCache_.empty()");
  if (device_) {
    device_->terminate();
    device_.reset();
  }
  releaseLoaders();
  // After the device: its last collection still tells the loader about the textures it frees.
  if (textureLoader_) {
    textureLoader_->terminate();
    textureLoader_.reset();
  }
}

void zuGraphicsManager::releaseLoaders() {
  if (shaderLoader_) shaderLoader_->terminate();
  shaderLoader_.reset();
  layerTable_.reset();
}

// The render thread is whichever thread the job queue counts as its worker; flip() asserts on it.
bool zuGraphicsManager::isRenderThread() { return jobs_.isWorkerThread(); }

namespace {

// Which file a cache request names: the given path, else the name first registered for the key.
zuFileIdentity modelIdentity(const zuFileKey& key, const char* path) {
  if (path && *path) {
    // The path is trusted to name the model only if it yields the same key; otherwise the request
    // falls through to the key.
    zuFileIdentity id = zuFileIdentity::of(path);
    if (id.key == key) return id;
    zuLogWarn("<zuGraphicsManager> '%s' does not have the model's key; the key alone names the model", path);
  }
  zuFileIdentity id;
  id.key = key;
  // Only the path is taken from the registered name; the key stays the one the caller asked for.
  // Loading and lookup both resolve names here, so they arrive at the same cache entry.
  if (const char* registered = zuFileProvider::findPath(key)) id.path = zuFileIdentity::of(registered).path;
  return id;
}

}  // namespace

bool zuGraphicsManager::isModelResourceLoaded(const zuFileKey& key, const char* path) {
  const zuFileIdentity id = modelIdentity(key, path);
  std::lock_guard<std::mutex> hold(modelResourceCacheMutex_);
  return modelResourceCache_.count(id) != 0;
}

zuGrab<zuModelResourceHolder> zuGraphicsManager::loadModelResource(const zuFileKey& key, const zuPackVar& pack,
                                                                   const char* name, const char* path) {
  // A pack that is not ok is refused before the cache is touched, so it leaves no failure entry
  // behind.
  if (!pack.isok()) return {};
  const char* registered = zuFileProvider::findPath(key);
  // With no registered name the key's own bytes serve as the log name: at most 13 of them, cut at
  // the first zero byte by c_str().
  const std::string display = registered ? registered : std::string(reinterpret_cast<const char*>(key.bytes), 13).c_str();
  const zuFileIdentity id = modelIdentity(key, path);
  zuGrab<zuModelResourceHolder> holder;
  {
    std::lock_guard<std::mutex> hold(modelResourceCacheMutex_);
    auto it = modelResourceCache_.find(id);
    if (it != modelResourceCache_.end()) {
      zuModelResourceHolder* found = it->second.get();
      zuLogDebug("<zuGraphicsManager::loadModelResource> '%s' is already loaded. (%p)", display.c_str(),
                 static_cast<void*>(found));
      // Only a holder somebody still holds is handed out.
      if (found && found->tryGrab()) {
        zuGrab<zuModelResourceHolder> shared(found);
        found->release();
        return shared;
      }
      // Reached for the empty entry of an earlier failed load too, so a bad file is not parsed
      // again until a purge removes the entry.
      return {};
    }
    const zuMemoryBuffer* buffer = pack.buffer();
    if (!buffer || !zuModelResource::checkBinarySource(buffer->data(), buffer->size(), nullptr)) {
      zuLogInfo("<zuGraphicsManager::loadModelResource> '%s' の読み込みに失敗", display.c_str());
      modelResourceCache_.emplace(id, zuGrab<zuModelResourceHolder>());
      return {};
    }
    holder = zuGrab<zuModelResourceHolder>(new zuModelResourceHolder);
    // The entry goes in before the build, so a second request for the same model finds it instead
    // of building twice. The local `holder` is a second reference, which keeps a purge from taking
    // the entry for unused during the build.
    modelResourceCache_.emplace(id, holder);
  }
  // Held until the function returns, so the textures registered for this model stay referenced
  // while build() runs.
  std::vector<zuGrab<zuTexture>> preloaded;
  const zuMemoryBuffer* buffer = pack.buffer();
  if (textureLoader_) {
    const std::vector<const char*> names = zuModelResource::listTextures(buffer->data(), buffer->size());
    preloaded = textureLoader_->registerModel(key, names.data(), names.size(), name);
  }
  if (shaderLoader_) shaderLoader_->registerModel(key, name);
  // Runs without the cache lock, so other models can be looked up during a long load. A unit
  // requested meanwhile waits in waitReady().
  if (!holder->build(key, pack, device_.get())) {
    // A failed build is a failed load: the entry stays empty until the next purge.
    zuLogInfo("<zuGraphicsManager::loadModelResource> '%s' の読み込みに失敗", display.c_str());
    return {};
  }
  zuLogInfo("<zuGraphicsManager::loadModelResource> '%s' is loadeded.", display.c_str());
  return holder;
}

// Never loads anything: a model that is not in the cache, or whose load failed, gives an empty
// result.
zuGrab<zuModelUnit> zuGraphicsManager::createModelUnit(const zuFileKey& key, const char* path) {
  const zuFileIdentity id = modelIdentity(key, path);
  zuGrab<zuModelResourceHolder> holder;
  {
    std::lock_guard<std::mutex> hold(modelResourceCacheMutex_);
    auto it = modelResourceCache_.find(id);
    if (it == modelResourceCache_.end() || !it->second || !it->second->tryGrab()) return {};
    holder = it->second.get();
    it->second->release();
  }
  if (!modelSharedResources_) {
    zuLogError("<zuGraphicsManager::createModelUnit> no shared resource table to set models up with");
    return {};
  }
  // Called after the cache lock is released, because it can block until another thread finishes
  // building the holder.
  return zuModelUnit::create(holder.get(), key, device_.get(), modelSharedResources_);
}

void zuGraphicsManager::purgeModelResources() {
  std::map<zuFileIdentity, zuGrab<zuModelResourceHolder>> kept;
  bool dropped = false;
  {
    std::lock_guard<std::mutex> hold(modelResourceCacheMutex_);
    for (auto& [id, holder] : modelResourceCache_) {
      // A count of 1 is the cache's own reference, so nobody else uses the model. Null and failed
      // entries go too, which lets the next request try the file again.
      if (!holder || holder->referenceCount() <= 1 || holder->failed()) {
        dropped = true;
        if (textureLoader_) textureLoader_->unregisterModel(id.key);
      } else {
        kept.emplace(id, holder);
      }
    }
    // With nothing dropped the cache is left as it was and `kept` only gives back its copies.
    if (dropped) modelResourceCache_.swap(kept);
  }
  // `kept` now holds the dropped entries: their holders go here, outside the lock.
}

size_t zuGraphicsManager::modelResourceCount() {
  std::lock_guard<std::mutex> hold(modelResourceCacheMutex_);
  return modelResourceCache_.size();
}

// `data` is passed on as a bare pointer, so it must stay valid until the job has run, which may be
// as late as a following flip().
void zuGraphicsManager::postJob(zuJobFunction job, void* data) { jobs_.enqueue(std::move(job), data); }

void zuGraphicsManager::invokeJobAndWait(zuJobFunction job, void* data) {
  jobs_.invokeAndWait(std::move(job), data);
}

}  // namespace zu::gfw
