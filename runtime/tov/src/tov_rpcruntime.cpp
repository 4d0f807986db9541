// The debug listener's frame-control methods: activity, pause, the single step with its optional
// image, the frame size, and the UI, grid and sky switches. They hold the frame only around their
// looks at the scene; the single step's wait holds nothing, since it waits for a frame to run.
// Built per engine build: the TOV_RODUVA renderer interface differs.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "runtime/tov/src/tov_instance.h"
#include "runtime/tov/src/tov_rpclistener.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/amf/scenerendererpiece.h"
#include "zu/amf/timelinepiece.h"
#include "zu/foundation/log.h"
#include "zu/foundation/thread.h"
#include "zu/fs/path.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/renderer.h"
#include "zu/pack/packvar.h"
#include "zu/pack/packwriter.h"
#include "zu/sg/traverser.h"

using zu::gfw::zuCameraPiece;

namespace tov {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// The camera parameter block of the post-effect piece beside the scene's current camera; null
// without a current camera or without such a piece.
zu::gfw::zuCameraParameters* currentCameraParameters(zu::sg::zuNode* root) {
  zu::amf::zuSceneRendererPiece* sceneRenderer = root ? root->getPiece<zu::amf::zuSceneRendererPiece>() : nullptr;
  zuCameraPiece* camera = sceneRenderer ? sceneRenderer->getCurrentCamera() : nullptr;
  zu::sg::zuNode* node = camera ? camera->owner() : nullptr;
  zu::amf::zuPostEffectPiece* post = node ? node->getPiece<zu::amf::zuPostEffectPiece>() : nullptr;
  return post ? post->parameters() : nullptr;
}

// A switch of "runtime.setRenderParam": true only for the value true.
bool readSwitch(const zuPackVar& value) { return value.isBool() && value.toBool(false); }

zu::gfw::zuRendererSettings* rendererSettings(tovInstanceData* in) {
  return in->m.renderer ? in->m.renderer->getSettings() : nullptr;
}

// Where the stepped frame's image goes: the file the tool named (a scheme path resolved through the
// engine's roots), and a file beside it with the same extension (the writer picks the format by
// it) that the frame is written to first and that replaces the file only once the write succeeded.
struct StepImage {
  std::string target, partial;
};

bool formImagePath(const char* text, StepImage* out) {
  char resolved[zuPath::kCapacity];
  if (!zuPath::absolute(resolved, text, sizeof resolved) || !zuPath::isAbsolute(resolved)) return false;
  const char* name = zuPath::fileName(resolved);
  if (!name || !*name) return false;
  const std::string folder(resolved, size_t(name - resolved));
  out->target = resolved;
  out->partial = folder + "." + name + ".partial" + zuPath::extension(resolved);
  return true;
}

}  // namespace

int RpcListener::method_runtime_active_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", "tov::RpcListener::method_runtime_active_");
  active_.store(p.boolean(0, true) ? 1 : 0, kRelaxed);
  w.beginDict();
  writeValueTrue(w);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_runtime_frameForward_(zuPackWriter& w, const RpcParams& p) {
  tovInstanceData::Members& m = instance_->m;
  w.beginDict();
  const char* text = p.text(0);
  StepImage image;
  const bool withImage = text[0] != '\0';
  if (withImage && !formImagePath(text, &image)) {
    // Still a step, without an image.
    zuLogError("tov::RpcListener::method_runtime_frameForward_ >> the image path cannot be formed: %s", text);
  }
  const bool saving = withImage && !image.target.empty();
  if (saving) {
    std::error_code ec;
    std::filesystem::remove(image.partial, ec);
  }
  const uint32_t failuresBefore = m.screenshotFailures.load(kRelaxed);

  // The timeline pieces below the root step by whole frames, and so does the stepped frame. The
  // image and the step are asked for while the frame is held, so the frame that takes the image is
  // the stepped one.
  std::vector<zuGrab<zu::amf::zuTimelinePiece>> timelines;
  const uint8_t keptFixedDelta = m.deltaTickFixed.load(kRelaxed);
  {
    SceneAccess scene(*this);
    if (!scene.held()) {
      writeShutdownStatus(w);
      return 0;
    }
    zu::sg::zuTraverser walk(scene.root());
    while (zu::amf::zuTimelinePiece* timeline = walk.nextPiece<zu::amf::zuTimelinePiece>()) {
      timeline->setFrameForward(true);
      timelines.emplace_back(timeline);
    }
    m.deltaTickFixed.store(1, kRelaxed);
    {
      zuGrab<zuSharedText> pending;
      if (saving) pending = zuGrab<zuSharedText>(zuSharedText::create(image.partial.c_str()));
      std::lock_guard<std::mutex> hold(m.screenshotMutex);
      m.screenshotPath = pending;
    }
    m.singleFrameStep.store(1, kRelaxed);
    m.paused.store(0, kRelaxed);
  }

  // The frame loop clears the request and pauses at the end of the stepped frame.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameForwardTimeoutMs);
  bool stepped = false, interrupted = false;
  while (!(stepped = m.singleFrameStep.load(kRelaxed) == 0 && m.paused.load(kRelaxed) != 0)) {
    if ((interrupted = isShuttingDown()) || std::chrono::steady_clock::now() >= deadline) break;
    zuThread::sleepMilliseconds(1);
  }

  if (saving && stepped) {
    std::error_code ec;
    if (m.screenshotFailures.load(kRelaxed) == failuresBefore && std::filesystem::exists(image.partial, ec))
      std::filesystem::rename(image.partial, image.target, ec);
    if (ec) zuLogError("tov::RpcListener::method_runtime_frameForward_ >> %s is not replaced: %s",
                       image.target.c_str(), ec.message().c_str());
    std::filesystem::remove(image.partial, ec);
  }

  {
    SceneAccess scene(*this);
    if (scene.held())
      for (const zuGrab<zu::amf::zuTimelinePiece>& timeline : timelines) timeline->setFrameForward(false);
    m.deltaTickFixed.store(keptFixedDelta, kRelaxed);
  }

  if (stepped) {
    writeValueTrue(w);
    writeStatus(w, OK);
  } else if (interrupted) {
    writeStatus(w, FAILED, "the instance is shutting down");
  } else {
    writeStatus(w, FAILED, "no frame ran within %d ms", kFrameForwardTimeoutMs);
  }
  w.end();
  return 0;
}

int RpcListener::method_runtime_isPause_(zuPackWriter& w, const RpcParams&) {
  w.beginDict();
  w.writeKey(zuKey("value"));
  w.writeBool(instance_->m.paused.load(kRelaxed) != 0);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_runtime_pause_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", "tov::RpcListener::method_runtime_pause_");
  tovInstanceData::Members& m = instance_->m;
  const bool pause = p.boolean(0, false);
  w.beginDict();
  if (pause != (m.paused.load(kRelaxed) != 0)) {
    m.paused.store(pause ? 1 : 0, kRelaxed);
    if (!pause) {
      // Resuming a scene that has no current camera: its first camera becomes current.
      SceneAccess scene(*this);
      zu::sg::zuNode* root = scene.root();
      zu::amf::zuSceneRendererPiece* sceneRenderer = root ? root->getPiece<zu::amf::zuSceneRendererPiece>() : nullptr;
      if (sceneRenderer && !sceneRenderer->getCurrentCamera()) {
        zu::sg::zuTraverser walk(root);
        if (zuCameraPiece* camera = walk.nextPiece<zuCameraPiece>()) sceneRenderer->setCurrentCamera(camera);
      }
    }
  }
  writeValueTrue(w);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_runtime_resize_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 2) return refuseParams("%s >> invalid number of parameters", "tov::RpcListener::method_runtime_resize_");
  const int32_t width = int32_t(p.integer(0)), height = int32_t(p.integer(1));
  {
    tovInstanceData::Members& m = instance_->m;
    std::lock_guard<std::mutex> hold(m.sizeMutex);
    m.requestedSize[0] = width;
    m.requestedSize[1] = height;
  }
  viewportWidth_.store(width, kRelaxed);
  viewportHeight_.store(height, kRelaxed);
  w.beginDict();
  writeValueTrue(w);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_runtime_renderParam_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1)
    return refuseParams("%s >> invalid number of parameters", "tov::RpcListener::method_runtime_renderParam_");
  w.beginDict();
  bool grid = false, sky = false;
  {
    SceneAccess scene(*this);
    if (!scene.held()) {
      writeShutdownStatus(w);
      return 0;
    }
    if (zu::gfw::zuRendererSettings* settings = rendererSettings(instance_)) grid = settings->enableRenderGrid != 0;
    if (zu::gfw::zuCameraParameters* block = currentCameraParameters(scene.root())) sky = block->enableSky;
  }
  w.writeKey(zuKey("value"));
  w.beginDict();
  w.writeKey(zuKey("enableRenderUI"));
  w.writeBool(instance_->m.enableRenderUI.load(kRelaxed) != 0);
  w.writeKey(zuKey("enableRenderGrid"));
  w.writeBool(grid);
  w.writeKey(zuKey("enableRenderSky"));
  w.writeBool(sky);
  w.end();
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_runtime_setRenderParam_(zuPackWriter& w, const RpcParams& p) {
  static const char kLogName[] = "tov::RpcListener::method_runtime_setRenderParam_";
  if (p.count() < 1) return refuseParams("%s >> Rinvalid number of parameters", kLogName);
  if (!p.isDict(0)) return refuseParams("%s >> parameter #0 must be a dictionary", kLogName);
  const zuPackVar switches = p.at(0);
  const zuPackVar ui = switches.find(zuKey("enableRenderUI"));
  const zuPackVar grid = switches.find(zuKey("enableRenderGrid"));
  const zuPackVar sky = switches.find(zuKey("enableRenderSky"));
  w.beginDict();
  if (ui.isok()) instance_->m.enableRenderUI.store(readSwitch(ui) ? 1 : 0, kRelaxed);
  if (grid.isok() || sky.isok()) {
    SceneAccess scene(*this);
    if (!scene.held()) {
      writeShutdownStatus(w);
      return 0;
    }
    if (grid.isok())
      if (zu::gfw::zuRendererSettings* settings = rendererSettings(instance_))
        settings->enableRenderGrid = readSwitch(grid) ? 1 : 0;
    if (sky.isok())
      if (zu::gfw::zuCameraParameters* block = currentCameraParameters(scene.root()))
        block->enableSky = readSwitch(sky);
  }
  writeValueTrue(w);
  writeStatus(w, OK);
  w.end();
  return 0;
}

int RpcListener::method_runtime_waveOut_(zuPackWriter& w, const RpcParams& p) {
  if (p.count() < 1) return refuseParams("%s >> invalid number of parameters", "tov::RpcListener::method_runtime_waveOut_");
  w.beginDict();
  writeValueTrue(w);
  writeStatus(w, OK);
  w.end();
  return 0;
}

}  // namespace tov
