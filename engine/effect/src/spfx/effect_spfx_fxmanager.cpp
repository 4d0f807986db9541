// The effect back end's module: set-up and teardown of the kit's wrapper, the live-instance list,
// the per-frame update and the six render phases.

#include <cstring>

#include "engine/effect/src/spfx/effect_spfx_module.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/memory.h"
#include "zu/gfx/texture.h"
#include "zu/zvk/zvk.h"

namespace zu::fx::spfx {

using detail::ModuleState;
using detail::module;

// Runs entirely under the module lock, so it cannot overlap Finalize. Everything a reader needs,
// from the frame values to the callbacks, is in place before the instance pointer is stored last.
bool Initialize(const InitializeArgs& args) {
  zuLogInfo("zu::fx::spfx::Initialize();");
  ModuleState& m = module();
  std::lock_guard<std::mutex> hold(m.lock);
  if (m.instance.load()) zuAssertionFailure("!s_instance", __FILE__, __LINE__);
  detail::resetFrameValues(m);
  if (m.workBuffer) zuAssertionFailure("!s_memoryWorkBuffer", __FILE__, __LINE__);
  const uint32_t size = detail::workBufferBytes();
  void* buffer = zuMemoryAllocate(size, 0);
  if (!buffer) {
    zuLogError("<zu::fx::spfx::Initialize()> the kit's work buffer of %u bytes could not be allocated", size);
    return false;
  }
  SPFXEngine::Config config;
  // The configuration ends up holding a pointer to this description, so both locals have to live
  // across the initialize call.
  SPFXEngine::DeviceDescription description;
  detail::fillConfig(config, description, args.instance ? zvkGetNativeDeviceDX11(args.instance) : nullptr, buffer,
                     size);
  if (!SPFXEngine::initialize(config)) {
    // Nothing of the kit runs on the buffer: it goes, so a later set-up starts clean.
    zuMemoryRelease(buffer);
    return false;
  }
  m.workBuffer = buffer;
  m.workBufferSize = size;
  if (args.editorPort != 0) SPFXEngine::startCommunicator(uint16_t(args.editorPort));
  SPFXEngine::setCollisionCallbacks(&detail::collisionCallback, &detail::collisionNotice);
  SPFXEngine::setListenerCallbacks(&detail::passFirstArgument, &detail::ignoreThreeArguments,
                                   &detail::playSoundCallback, &detail::ignoreFourArguments);
  // The generation goes up before the release store below. A thread that sees a non-null instance
  // through the acquire load in initialized() therefore also sees the new generation and the work
  // buffer.
  m.generation.fetch_add(1);
  m.instance.store(args.instance, std::memory_order_release);
  return true;
}

bool isInitialized() { return detail::initialized(); }

void Finalize() {
  ModuleState& m = module();
  std::lock_guard<std::mutex> hold(m.lock);
  // A call without a set-up, or a second call in a row, ends here without a log line.
  if (!m.instance.load()) return;
  zuLogInfo("zu::fx::spfx::Finalize();");
  // The cached data handles belong to the wrapper, so they are given back while it still runs.
  zuFXInstanceSPFX::clearAllCache();
  SPFXEngine::finalize();
  m.instance.store(nullptr, std::memory_order_release);
  // The kit works inside this buffer, so it can only be released after SPFXEngine::finalize has
  // returned.
  zuMemoryRelease(m.workBuffer);
  m.workBuffer = nullptr;
  m.workBufferSize = 0;
  m.colorSource = nullptr;
  m.depthSource = nullptr;
  m.playingCount = 0;
  // Swapping with an empty deque also gives the storage back, which clearCollisionResults does not
  // do. That function takes the module lock too, and it is already held here.
  std::deque<sprite_particles::CollisionResult>().swap(m.collisions);
}

void shutdown() {
  ModuleState& m = module();
  std::list<zuGrab<zuFXInstanceSPFX>> live;
  {
    // The list is only emptied into a local under its lock. The references are dropped after the
    // lock is released, so no instance is destroyed while it is held.
    std::lock_guard<std::mutex> hold(m.listLock);
    live.swap(m.live);
  }
  live.clear();  // an instance whose last count this was goes now, while the kit still runs
  Finalize();
}

void update(int32_t deltaTicks) {
  ModuleState& m = module();
  detail::clearCollisionResults();
  int32_t playing = 0;
  for (const zuGrab<zuFXInstanceSPFX>& entry : m.live) {
    // A reference of its own keeps the instance alive through both calls below.
    zuGrab<zuFXInstanceSPFX> instance = entry;
    instance->update();
    if (instance->isPlaying()) ++playing;
  }
  // This count gates beginRenderRecord, render and endRenderRecord until the next update. With
  // nothing playing they all return at once.
  m.playingCount = playing;
  if (!detail::initialized()) return;
  // The screen's draw layers (13 and 14) look through the fixed screen camera, the others through
  // the scene's.
  const float* views[16];
  for (int i = 0; i < 16; ++i) views[i] = (i == 13 || i == 14) ? detail::kFixedScreenView : m.viewMatrix;
  // The ticks are scaled by a thousandth, so 16 becomes 0.016.
  SPFXEngine::update(float(deltaTicks) * 0.001f, views);
  SPFXEngine::endFrame();
}

bool hasVisibleEffects(int32_t phase) {
  if (phase < 0 || phase >= kRenderPhaseCount || !detail::initialized()) return false;
  const RenderPhase& p = kRenderPhases[phase];
  return SPFXEngine::hasVisibleInstances(p.group, p.layerMask, -1);
}

void beginRenderRecord(zvkRenderPassData*, zvkCommandBufferData* commandBuffer, uint64_t frameCounter,
                       uint64_t previousFrameCounter) {
  if (module().playingCount <= 0 || !detail::initialized()) return;
  SPFXEngine::preRecord(commandBuffer, frameCounter, previousFrameCounter);
}

void endRenderRecord() {
  // The condition matches the one in beginRenderRecord, so the two calls pair up as long as
  // neither the count nor the set-up changes between them.
  if (module().playingCount <= 0 || !detail::initialized()) return;
  SPFXEngine::postRecord();
}

void setColorSource(zuTexture* texture) {
  if (!detail::initialized()) return;
  // The view is looked up once, here. The depth texture is instead kept as it is and its view
  // looked up in each render call.
  module().colorSource = texture ? zvkGetNativeTextureShaderResourceViewDX11(texture->getZvkTexture()) : nullptr;
}

void setDepthSource(zuTexture* texture) {
  module().depthSource = texture;
}

void render(int32_t phase) {
  ModuleState& m = module();
  if (phase < 0 || phase >= kRenderPhaseCount || m.playingCount <= 0 || !detail::initialized()) return;
  const RenderPhase& p = kRenderPhases[phase];
  platform::gpu::ShaderResourceView* depth =
      m.depthSource ? zvkGetNativeTextureShaderResourceViewDX11(m.depthSource->getZvkTexture()) : nullptr;
  // Group 1 takes the fixed camera together with the screen projection. View and projection have
  // to switch together.
  const bool screen = p.group == 1;
  SPFXEngine::render(p.group, -1, m.screenWidth, m.screenHeight, screen ? detail::kFixedScreenView : m.viewMatrix,
                     screen ? m.screenProjectionMatrix : m.projectionMatrix, nullptr, m.lightDirection, m.lightColor,
                     m.ambientColor, m.colorSource, depth, m.viewportScale);
  SPFXEngine::compactCache();
  SPFXEngine::drawGroups(p.layerMask, 0);
}

}  // namespace zu::fx::spfx
