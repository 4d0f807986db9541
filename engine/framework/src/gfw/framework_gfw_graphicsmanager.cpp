#include "zu/gfw/graphicsmanager.h"

#include "zu/foundation/assert.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/gfw/layertable.h"
#include "zu/gfw/motionsource.h"
#include "zu/gfw/shaderloader.h"
#include "zu/gfw/textureloader.h"
#include "zu/gfw/renderingpass.h"
#include "zu/gfx/device.h"

namespace zu::gfw {

zuGraphicsManager* zuGraphicsManager::singleton_s = nullptr;

zuGraphicsManager::zuGraphicsManager() {
  if (zuASSERT(nullptr == singleton_s)) {
    singleton_s = this;
    // Only the live manager's cache takes the cache's slot.
    motionSources_.reset(new zuMotionSourceCache);
  }
}

zuGraphicsManager::~zuGraphicsManager() {
  if (zuASSERT(this == singleton_s)) singleton_s = nullptr;
  terminate();
}

bool zuGraphicsManager::initialize(const zuGraphicsManagerSettings& settings) {
  settings_ = settings;
  releaseLoaders();
  shaderLoader_.reset(new zuShaderLoaderImpl);
  layerTable_.reset(new zuLayerTableImpl("wsconfig://tov.conf"));
  renderingPass_.reset();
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
  if (settings_.useJobGroup) jobGroup_.reset(new zuJobGroup);
}

bool zuGraphicsManager::createRenderingPass() {
  if (renderingPass_) return true;
  if (!device_) return false;
  renderingPass_.reset(new zuPBRRenderingPass);
  if (!renderingPass_->initialize(device_.get(), settings_.shadowMapSize, settings_.passSecondarySize,
                                  settings_.passFactor, settings_.renderWidth, settings_.renderHeight)) {
    zuLogError("<zuGraphicsManager::createRenderingPass> the rendering pass could not be made");
    renderingPass_.reset();
    return false;
  }
  return true;
}

void zuGraphicsManager::render() {
  if (renderingPass_) renderingPass_->draw(device_.get(), jobGroup_.get());
}

void zuGraphicsManager::beginFrame() {
  if (renderingPass_) renderingPass_->beginFrame();
  zuContext* context = device_ ? device_->getBackBufferContext() : nullptr;
  if (!context) return;
  context->beginCommand(nullptr, 0);
}

int32_t zuGraphicsManager::endFrame() {
  zuContext* context = device_ ? device_->getBackBufferContext() : nullptr;
  if (!context) return 0;
  if (!context->work(context->currentIndex()).recording) return 0;
  context->endCommand();
  return context->submit();
}

void zuGraphicsManager::flip(bool skipPresent) {
  zuDEBUG_ASSERT(isRenderThread());
  if (device_) device_->present(skipPresent);
  runJobs();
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
  jobGroup_.reset();
  jobs_.stop();
  renderingPass_.reset();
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

bool zuGraphicsManager::isRenderThread() { return jobs_.isWorkerThread(); }

void zuGraphicsManager::postJob(zuJobFunction job, void* data) { jobs_.enqueue(std::move(job), data); }

void zuGraphicsManager::invokeJobAndWait(zuJobFunction job, void* data) {
  jobs_.invokeAndWait(std::move(job), data);
}

}  // namespace zu::gfw
