// The render thread's loop: start, timed and paced frames, end. Built per engine build: the
// TOV_RODUVA renderer interface has no 2-D flush of its own.
#include "runtime/tov/src/tov_frameloop.h"

#include <chrono>

#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/window/window.h"
#include "runtime/tov/src/tov_actormarkers.h"
#include "runtime/tov/src/tov_debugdisplay.h"
#include "runtime/tov/src/tov_frametiming.h"
#include "runtime/tov/src/tov_handle.h"
#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_nodes.h"
#include "runtime/tov/src/tov_rpc.h"
#include "runtime/tov/src/tov_rpcinstancemethods.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "runtime/tov/src/tov_viewermanipulator.h"
#include "runtime/tov/src/tov_windowproc.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/amf/scenemanager.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/cs/cutscenepiece.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/frameclock.h"
#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfw/renderer.h"
#include "zu/gfx/device.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/rendertarget.h"
#include "zu/zvk/drawqueue.h"

using zu::gfw::zuCameraPiece;
using zu::gfw::zuIRenderer;
namespace timing = tov::timing;

namespace {

inline auto relaxed() { return std::memory_order_relaxed; }

bool windowShown(platform::window::Window* w) { return w && w->isEnabled() && !w->isMinimised(); }

void resizeRenderer(tovInstanceData* in, int32_t w, int32_t h) {
  if (int64_t(w) * h == 0) return;
  const uint64_t ratio = timing::packAspectRatio(w, h);
  zuLogDebug("<tovInstanceData::resize>%dx%d(%d:%d)", w, h, int(timing::aspectNumerator(ratio)),
             int(timing::aspectDenominator(ratio)));
  if (in->m.renderer) in->m.renderer->resize(uint32_t(w), uint32_t(h), w, uint64_t(uint32_t(h)));
}

::zuPBRRenderingPass* passOf(zuIRenderer* r) {
  zu::gfw::zuGraphicsManager* manager = r ? r->getGraphicsManager() : nullptr;
  return manager ? manager->renderingPass() : nullptr;
}

// The frame's camera: the current camera of the scene root's scene renderer (with a debug listener
// and none set, the root's own camera piece), then the pass set up for it.
void chooseCamera(tovInstanceData* in, int32_t delta) {
  tovInstanceData::Members& m = in->m;
  zuIRenderer* r = m.renderer;
  if (!zuASSERT(r && "m.renderer")) return;
  zu::sg::zuNode* root = m.sceneManager ? m.sceneManager->getRoot() : nullptr;
  // The scene's lights for every camera this frame draws.
  if (zu::amf::zuFrameworkLightManager* lights = r->getLightManager()) lights->collect(root);
  zu::amf::zuSceneRendererPiece* sceneRenderer = root ? root->getPiece<zu::amf::zuSceneRendererPiece>() : nullptr;
  zuCameraPiece* camera = sceneRenderer ? sceneRenderer->getCurrentCamera() : nullptr;
  // Paused under a debug listener the frame shows the tool's camera: the selected node's, else the
  // viewer camera on the root.
  if (in->debugListener && m.paused.load(relaxed())) camera = in->debugListener->pausedCamera(root);
  if (!camera && in->debugListener && root) camera = root->getPiece<zuCameraPiece>();
  m.frameCamera = zuGrab<zuCameraPiece>(camera);
  // The camera jack draws the frame from its own placement; a scene without a camera ends it.
  if (m.cameraJack) {
    if (camera) {
      tov::CameraWrapper access(camera);
      m.cameraJack->beginDraw(access);
    } else {
      m.cameraJack.reset();
    }
  }
  bool changed = false;
  if (m.previousCamera.get() != camera) {
    m.previousCamera = m.frameCamera;
    changed = true;
  }
  if (m.sceneManager) {
    zu::amf::zuSceneBounds bounds{};
    if (m.sceneManager->getBounds(&bounds)) {
      zu::gfw::zuRendererSettings* settings = r->getSettings();
      for (int i = 0; i < 4; ++i) {
        settings->sceneBoundsMin[i] = bounds.min[i];
        settings->sceneBoundsMax[i] = bounds.max[i];
      }
    }
  }
  zu::gfw::zuRenderFrameParams params;
  params.time = delta;
  params.camera = camera;
  params.cameraChanged = changed;
  params.collectLights = 1;
  r->prepareFrame(params);
}

// A camera inside an actor or a cut-scene captures only while they are active: going up from the
// camera node's parent, the first node with an actor piece and the first with a cut-scene piece.
bool captureOwnersActive(zu::sg::zuNode* cameraNode) {
  bool actorSeen = false, cutSceneSeen = false;
  for (zu::sg::zuNode* n = cameraNode->parent(); n && !(actorSeen && cutSceneSeen); n = n->parent()) {
    if (!actorSeen && n->getPiece<zu::amf::zuActorPiece>()) {
      if (!n->isActive()) return false;
      actorSeen = true;
    }
    if (!cutSceneSeen && n->getPiece<zu::cs::zuCutScenePiece>()) {
      if (!n->isActive()) return false;
      cutSceneSeen = true;
    }
  }
  return true;
}

// Capture entries whose camera left its node or changed its target go, with their views; then every
// camera of the scene with a target renders into it, before the main view, unless the actor or
// cut-scene it belongs to is inactive.
void drawCaptures(tovInstanceData* in, int32_t delta) {
  tovInstanceData::Members& m = in->m;
  zuIRenderer* r = m.renderer;
  for (size_t i = m.captures.size(); i-- > 0;) {
    tovInstanceData::Members::CaptureEntry& entry = m.captures[i];
    if (!entry.camera->owner()) entry.camera->setCaptureTarget(nullptr, false);
    if (entry.camera->captureTarget() != entry.target) {
      r->releaseView(entry.view);
      m.captures.erase(m.captures.begin() + ptrdiff_t(i));
    }
  }
  zu::sg::zuNode* root = m.sceneManager ? m.sceneManager->getRoot() : nullptr;
  std::vector<zuCameraPiece*> cameras;
  for (zu::sg::zuNode* node = root; node;) {
    for (zu::sg::zuPiece* piece = node->firstPiece(); piece; piece = piece->next())
      if (zuCameraPiece* camera = zu::sg::zuMatter::cast<zuCameraPiece>(piece))
        if (camera->captureTarget() && captureOwnersActive(node)) cameras.push_back(camera);
    if (node->firstChild()) {
      node = node->firstChild();
      continue;
    }
    while (node && node != root && !node->nextSibling()) node = node->parent();
    node = node && node != root ? node->nextSibling() : nullptr;
  }
  if (cameras.empty()) return;
  std::vector<tovInstanceData::Members::CaptureEntry*> entries;
  for (zuCameraPiece* camera : cameras) {
    for (zuCameraPiece* other : cameras)
      if (other != camera && other->captureTarget() == camera->captureTarget()) {
        zuLogWarn("同一のテクスチャに複数のカメラがキャプチャしようとしています <%s>",
                     camera->owner() ? camera->owner()->name().str() : "");
        break;
      }
    tovInstanceData::Members::CaptureEntry* found = nullptr;
    for (tovInstanceData::Members::CaptureEntry& entry : m.captures)
      if (entry.camera.get() == camera) found = &entry;
    if (!found) {
      m.captures.push_back({zuGrab<zuCameraPiece>(camera), camera->captureTarget(), camera->captureTargetFlag(),
                            r->createView(1, 1)});
      found = &m.captures.back();
    }
    entries.push_back(found);
  }
  ::zuPBRRenderingPass* pass = passOf(r);
  const uint32_t mainSize[2] = {pass->width(), pass->height()};
  const uint32_t mainView = r->getCurrentView();
  for (tovInstanceData::Members::CaptureEntry* entry : entries) {
    const zvkTextureDesc* desc = zvkGetTextureDesc(entry->target);
    if (!desc) continue;
    const uint32_t size[2] = {desc->extent.width, desc->extent.height};
    r->selectView(entry->view ? entry->view : r->getCurrentView(), size);
    zu::gfw::zuRenderFrameParams params;
    params.time = delta;
    params.camera = entry->camera.get();
    params.cameraChanged = !m.frameCamera;
    params.collectLights = 1;
    r->prepareFrame(params);
    r->beginFrame();
    {
      zuDevice* device = r->getGraphicsManager()->device();
      zuDebugMarkerScope marker(device ? device->getBackBufferContext() : nullptr, "tov.cameraCapture");
      r->draw3D(entry->camera.get(), root, nullptr);
      r->copyToTexture(entry->target, m.captureWithWriteMask.load(relaxed()), entry->flag);
    }
    r->endFrame();
  }
  r->selectView(mainView, mainSize);
  zu::gfw::zuRenderFrameParams params;
  params.time = delta;
  params.camera = m.frameCamera.get();
  params.collectLights = 1;
  r->prepareFrame(params);
}

// The pass's picker result, for tovGetPickedObjID on the host's threads; the pass's own when it has
// one (a pass set up again has a new picker).
void takePickResult(tovInstanceData* in) {
  tovInstanceData::Members& m = in->m;
  const ::zuPBRRenderingPass* pass = passOf(m.renderer);
  std::shared_ptr<zuColorPicker::Result> result = pass ? pass->pickResult() : nullptr;
  std::lock_guard<std::mutex> hold(m.pickMutex);
  if (result != m.pickResult) m.pickResult = std::move(result);
}

// Without a rendering pass the frame shows the clear colour only. With one, the camera captures, the
// main view (or the clear colour without a camera), the host's 3-D overlays, all copied to the back
// buffer.
void drawFrame(tovInstanceData* in, int32_t delta) {
  tovInstanceData::Members& m = in->m;
  zuIRenderer* r = m.renderer;
  if (!zuASSERT(r && "m.renderer")) return;
  if (m.enableRenderUI.load(relaxed())) tovPrintDebugDisplay(in);
  r->resetDrawStatus();
  const uint32_t c = m.clearColor.load(relaxed());
  if (!passOf(r)) {
    r->beginFrame();
    r->clear(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24));
    r->endFrame();
    return;
  }
  drawCaptures(in, delta);
  zu::sg::zuNode* root = m.sceneManager ? m.sceneManager->getRoot() : nullptr;
  r->beginFrame();
  if (m.frameCamera) {
    if (in->debugListener) tovPushManipulator(in, m.frameCamera.get());
    r->draw3D(m.frameCamera.get(), root, nullptr);
    if (in->debugListener) tovPickToolHandle(in);
  } else {
    r->clear(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24));
  }
  r->endFrame();
  if (m.sceneManager) m.sceneManager->postRender();
  tovDrawActorMarkers(in);
#ifndef TOV_RODUVA
  r->flushDrawQueue3D();
#else
  if (zvk::DrawQueue* queue = r->getDrawQueue()) queue->flush();
#endif
  r->beginFrame();
  r->setDrawQueueToScreen();
  r->copyToBackBuffer();
  r->endFrame();
  takePickResult(in);
}

void takeScreenshot(tovInstanceData* in) {
  zuGrab<zuSharedText> name;
  {
    std::lock_guard<std::mutex> hold(in->m.screenshotMutex);
    name = std::move(in->m.screenshotPath);
  }
  if (!name) return;
  zuIRenderer* r = in->m.renderer;
  r->beginFrame();
  if (r->saveScreenShot(name->text().c_str())) {
    zuLog(zuLOG_NOTICE, "スクリーンショットを %s に保存", name->text().c_str());
  } else {
    in->m.screenshotFailures.fetch_add(1, relaxed());
    zuLogError("スクリーンショットが保存できませんでした");
  }
  r->endFrame();
}

bool screenshotPending(tovInstanceData* in) {
  std::lock_guard<std::mutex> hold(in->m.screenshotMutex);
  return bool(in->m.screenshotPath);
}

// The frame's update and draw, under the instance mutex.
void runFrame(tovInstanceData* in) {
  tovInstanceData::Members& m = in->m;
  const bool stepping = m.singleFrameStep.load(relaxed()) != 0;
  if (stepping) m.paused.store(0, relaxed());
  const int32_t delta = timing::deltaTick(m.paused.load(relaxed()) != 0,
                                          stepping || m.deltaTickFixed.load(relaxed()) != 0,
                                          m.elapsedTicks.load(relaxed()), m.timeScale.load(relaxed()));
  if (zuASSERT(m.sceneManager && "m.sceneManager")) {
    m.sceneManager->update(delta);
    tovRunPendingDestructions(in);
    m.sceneManager->lateUpdate();
    if (zuIRenderer* r = m.renderer) {
      chooseCamera(in, delta);
      drawFrame(in, delta);
      r->drawEffectPreGui();
      m.sceneManager->postDraw();
#ifndef TOV_RODUVA
      r->flushDrawQueue2D(m.elapsedTicks.load(relaxed()));
#else
      if (zvk::DrawQueue* queue = r->getDrawQueue()) queue->flush();
#endif
      r->drawEffectPostGui();
      if (m.enableRenderUI.load(relaxed())) {
        r->beginFrame();
        r->drawDebug2D(m.displayDebugText.load(relaxed()) && !screenshotPending(in));
        r->endFrame();
      }
      takeScreenshot(in);
      // The scene's camera gets its own placement back before anything but the draw sees it.
      if (m.cameraJack && m.frameCamera) {
        tov::CameraWrapper access(m.frameCamera.get());
        m.cameraJack->endDraw(access);
      }
    }
  }
  if (stepping) {
    m.singleFrameStep.store(0, relaxed());
    m.paused.store(1, relaxed());
  }
}

// The window's client size, checked once per frame; a change resizes the renderer once.
void checkSize(tovInstanceData* in) {
  tovInstanceData::Members& m = in->m;
  if (m.sizeMoving.load(relaxed())) return;
  int32_t w = 0, h = 0;
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(m.sizeMutex);
    if (windowShown(m.hwnd)) {
      uint32_t cw = 0, ch = 0;
      m.hwnd->publishedClientSize(cw, ch);
      m.currentSize[0] = int32_t(cw);
      m.currentSize[1] = int32_t(ch);
    } else if (m.requestedSize[0] > 0 && m.requestedSize[1] > 0) {
      m.currentSize[0] = m.requestedSize[0];
      m.currentSize[1] = m.requestedSize[1];
    } else {
      m.currentSize[0] = m.appliedSize[0];
      m.currentSize[1] = m.appliedSize[1];
    }
    if (m.currentSize[0] != m.appliedSize[0] || m.currentSize[1] != m.appliedSize[1]) {
      changed = true;
      w = m.appliedSize[0] = m.currentSize[0];
      h = m.appliedSize[1] = m.currentSize[1];
    }
  }
  if (changed) resizeRenderer(in, w, h);
}

// Nothing on this thread receives window messages here; the short sleep every 200 ms stays, as it
// gives the scheduler a point to run other threads of the same priority.
void pumpMessages() {
  static std::atomic<int64_t> lastSleep{platform::os::systemTimeTicks()};
  const int64_t now = platform::os::systemTimeTicks();
  if ((now - lastSleep.load(relaxed())) / 10000 > 200) {
    platform::os::sleepNanoseconds(1000);
    lastSleep.store(now, relaxed());
  }
}

void pace(tovInstanceData* in, zuFrameClock& clock, int64_t frameStart) {
  tovInstanceData::Members& m = in->m;
  const int32_t budget = timing::frameBudgetTicks(m.targetFramerate.load(relaxed()));
  const int32_t used = int32_t(zuCounterToTick(clock.now() - frameStart));
  const int64_t sleep = timing::pacingSleepMicroseconds(budget, used, m.sleepCarry);
  if (sleep < 0) return;
  // The budget's end, less the previous frame's overrun, as the formula counts it.
  const int64_t deadline = frameStart + int64_t(budget) * 1000000000 / timing::kTicksPerSecond -
                           int64_t(m.sleepCarry) * 1000;
  zu::gfw::zuGraphicsManager* manager = m.renderer ? m.renderer->getGraphicsManager() : nullptr;
  if (manager && &clock == &zuFrameClock::system()) {
    // The sleep ends at the same deadline, but a job handed to this thread meanwhile runs at once
    // (between frames, as after the present), and a stop ends the sleep. A test's clock keeps its
    // own time, which no wait can follow.
    const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
    while (manager->waitForJobs(until) && m.running.load(std::memory_order_acquire)) manager->runJobs();
  } else {
    clock.sleepForFrame(sleep, deadline);
  }
  m.sleepCarry = timing::pacingCarryMicroseconds(budget, int32_t(zuCounterToTick(clock.now() - frameStart)));
}

void endLoop(tovInstanceData* in, const zuLogSink& savedSink) {
  tovInstanceData::Members& m = in->m;
  zuSetLogSink(savedSink);
  in->tweakUI.shutdown();
  tovStopRpcListener(in);
  tovReleaseInstanceHandle(in);
  // Without workers the loop's thread is the loader's only runner: it drains the queue itself.
  while (m.asyncLoader.runOne()) {
  }
  if (m.asyncLoader.workerCount() > 0) m.asyncLoader.join();
  {
    std::lock_guard<tovFrameLock> hold(m.frameLock);
    tovRunPendingDestructions(in);
  }
  {
    // The frame's references to cameras and the pick result go before the scene and the renderer.
    std::lock_guard<tovFrameLock> hold(m.frameLock);
    m.frameCamera = nullptr;
    m.previousCamera = nullptr;
    m.cameraJack.reset();
    m.captures.clear();
    tovReleaseToolPick(in);
    std::lock_guard<std::mutex> pick(m.pickMutex);
    m.pickResult = nullptr;
  }
  {
    // Behaviours torn down with the scene run their onDestroy under the frame lock, like every hook.
    std::lock_guard<tovFrameLock> hold(m.frameLock);
    delete m.sceneManager;
    m.sceneManager = nullptr;
  }
  if (zuJobManager* global = zuJobManager::global()) global->join();
  // The scene's effects have gone with it (and the kit's set-up job has run): the kit goes before
  // the renderer whose device it draws on.
  zuASSERT(!m.effects.size());
  zu::fx::spfx::shutdown();
  // Host threads reach the renderer under the frame lock: it leaves the instance under it.
  zuIRenderer* renderer = nullptr;
  {
    std::lock_guard<tovFrameLock> hold(m.frameLock);
    renderer = m.renderer;
    m.renderer = nullptr;
  }
  if (renderer) {
    renderer->terminate();
    delete renderer;
  }
}

}  // namespace

bool tovRunFrameLoop(tovInstanceData* in, tovStartHandshake* handshake) {
  tovInstanceData::Members& m = in->m;
  m.renderThreadId.store(platform::os::currentThreadId(), relaxed());
  zuFrameClock& clock = zuFrameClock::current();

  zuIRenderer* renderer = tovMakeRenderer();
  zu::gfw::zuRendererInitArgs init;
  init.window = m.hwnd;
  init.validationLayer = m.createArgs.enableValidationLayer;
  init.renderDoc = m.createArgs.enableRenderDoc;
  {
    std::lock_guard<std::mutex> hold(m.sizeMutex);
    init.clientWidth = m.currentSize[0];
    init.clientHeight = m.currentSize[1];
  }
  init.renderWidth = m.createArgs.width;
  init.renderHeight = m.createArgs.height;
  init.param0 = 1024;
  init.param1 = 32;
  init.param2 = 0.5f;
  init.vsync = m.createArgs.enableVsync;
  init.withResourceManagers = 1;
  init.debug = m.createArgs.debugMode;
  if (!renderer || renderer->initialize(init) != 0) {
    if (renderer) {
      renderer->terminate();
      delete renderer;
    }
    m.renderThreadId.store(0, relaxed());
    if (handshake) handshake->report(tovStartHandshake::FAILED);
    return false;
  }
  m.renderer = renderer;
  if (zu::gfw::zuGraphicsManager* manager = renderer->getGraphicsManager()) {
    if (zuDevice* device = manager->device()) m.deviceDescription = device->adapterDescription();
  }

  m.displayDebugText.store(m.createArgs.debugMode, relaxed());
#ifndef TOV_RODUVA
  if (m.createArgs.debugMode && !renderer->getDebugDrawer()) zuLogDebug("tovGetDebugDrawer() is failed.");
#endif
  m.sceneManager = new zu::amf::zuSceneManager();
  tovCreateInstanceHandle(in);
  m.sceneManager->setupPhysics(renderer->getDrawQueue(), true);
  if (m.createArgs.enableRpc) renderer->getSettings()->objIdPick = 1;

  // Lines keep reaching the sink installed before; those of level 250 and above also go to the
  // on-screen log.
  const zuLogSink savedSink = zuGetLogSink();
  zuSetLogSink(zuLogSink([in, savedSink](int level, const char* text) {
    if (savedSink) savedSink(level, text);
    in->appendLogLine(level, text);
  }));

  if (m.createArgs.debugMode) {
    tovRegisterInstanceRpcMethods(in);
    tovStartRpcListener(in);
    in->tweakUI.registerMethods();
  }

  if (handshake) handshake->report(tovStartHandshake::READY);
  if (m.onReady) m.onReady(in, m.userData);

  int64_t previousStart = clock.now();
  while (m.running.load(std::memory_order_acquire)) {
    const int64_t frameStart = clock.now();
    m.elapsedTicks.store(int32_t(zuCounterToTick(frameStart - previousStart)), relaxed());
    previousStart = frameStart;

    // The debug listener's methods wait for this point to work between frames; while one holds the
    // scene, or while the listener is inactive and no single step is asked for, the frame neither
    // updates nor draws.
    const bool updates = !in->debugListener || in->debugListener->onFrameStart(m.singleFrameStep.load(relaxed()) != 0);
    checkSize(in);
    m.frameLock.lock();
    tovRunWindowEvents(in);
    if (in->debugListener) in->debugListener->runWindowMouse();
    if (updates) runFrame(in);
    m.frameLock.unlock();
    if (m.createArgs.asyncLoaderWorkers == 0) m.asyncLoader.runPending();
    if (m.renderer) m.renderer->flip(!windowShown(m.hwnd));
    m.frameWorkTicks.store(int32_t(zuCounterToTick(clock.now() - frameStart)), relaxed());
    pumpMessages();
    pace(in, clock, frameStart);
    m.frameCounter.fetch_add(1, relaxed());
  }
  endLoop(in, savedSink);
  m.renderThreadId.store(0, relaxed());
  return true;
}

void tovWakeFrameLoop(tovInstanceData* in) {
  // Under the frame lock the renderer is still the loop's (the loop's end takes it away under it).
  std::lock_guard<tovFrameLock> hold(in->m.frameLock);
  if (zuIRenderer* renderer = in->m.renderer)
    if (zu::gfw::zuGraphicsManager* manager = renderer->getGraphicsManager()) manager->wake();
}

tovStatus tovSaveScreenShot(tovInstanceData* instance, const char* path) {
  if (!instance) return tovERROR_NO_INSTANCE;
  if (!path || !path[0]) return tovERROR_INVALID_ARGS;
  zuGrab<zuSharedText> name(zuSharedText::create(path));
  std::lock_guard<std::mutex> hold(instance->m.screenshotMutex);
  instance->m.screenshotPath = name;
  return tovSUCCESS;
}
