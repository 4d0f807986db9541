// The deferred pass's construction, set-up, task table, temporary main buffer, shared resource table,
// first clearing of its targets, terminate and destruction.

#include "zu/gfx/pbrrenderingpass.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/bloomchain.h"
#include "zu/gfx/bloomcomposite.h"
#include "zu/gfx/calccurrentdepth.h"
#include "zu/gfx/blur16.h"
#include "zu/gfx/colorcorrector.h"
#include "zu/gfx/colorgrade.h"
#include "zu/gfx/colorpicker.h"
#include "zu/gfx/copytask.h"
#include "zu/gfx/denoise.h"
#include "zu/gfx/dof.h"
#include "zu/gfx/downsampledepth.h"
#include "zu/gfx/envmap.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/fog.h"
#include "zu/gfx/gamma.h"
#include "zu/gfx/glare.h"
#include "zu/gfx/hizbuilder.h"
#include "zu/gfx/hizocclusionculling.h"
#include "zu/gfx/histogram.h"
#include "zu/gfx/lensflare.h"
#include "zu/gfx/lightshaft.h"
#include "zu/gfx/pbrdeferredresolver.h"
#include "zu/gfx/radialblur.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/motionblur.h"
#include "zu/gfx/noise.h"
#include "zu/gfx/ssao.h"
#include "zu/gfx/ssaoblur.h"
#include "zu/gfx/volumetricfog.h"
#include "zu/gfx/shadowresolver.h"
#include "zu/gfx/shadowvariancemoment.h"
#include "zu/gfx/sraa.h"
#include "zu/gfx/ssr.h"
#include "zu/gfx/ssrblur.h"
#include "zu/gfx/sss.h"
#include "zu/gfx/tonecurve.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/primitivebox.h"
#include "zu/gfx/toolkittask.h"
#include "zu/gfx/tonemap.h"
#include "zu/gfx/vignette.h"

// Order is significant: an entry's position is its task slot. Counting from 0, radialblur is 28
// and pbrdeferredresolver is 29, the pair createTasks_ builds in swapped order. A list shorter
// than kTaskCount would still compile and leave null names at its end.
const char* const zuPBRRenderingPass::kTaskTypes[kTaskCount] = {
    "bloomblur",         "bloomcomposite",       "bloomoverlay",   "blur16",       "calccurrentdepth",
    "colorcorrector",    "colorpicker",          "copytask",       "denoise",      "detectbrightpixels",
    "dof",               "downsamplebloom",      "downsampledepth", "downsamplessr", "envmap",
    "finalresult",       "fog",                  "fxaa",           "gamma",        "glare",
    "grade",             "histogram",            "hizbuilder",     "hizocclusionculling", "lensflare",
    "lightshaft",        "motionblur",           "noise",          "radialblur",   "pbrdeferredresolver",
    "shadowcolorcorrector", "shadowresolver",    "sraa",           "ssao",         "ssaoblur",
    "ssr",               "ssrblur",              "sss",            "tonecurve",    "tonemap",
    "vignette",          "volumetricfog",        "shadowvariancemoment",
};

namespace {

constexpr int32_t kPrimary = 0, kSecondary = 1;
// KEEP and CLEAR say what happens to an attachment's old contents, STORE what happens to the
// result. KEEP and STORE are both 0, so only the argument position tells them apart.
constexpr uint32_t KEEP = 0, CLEAR = 1, STORE = 0;

// Every pass that uses the process's GPU profiler while a pass made it; the last one to go ends it.
// A profiler made by someone else is used and left alone.
uint32_t gProfilerUsers = 0;
// True from the moment a pass makes the profiler until its last user lets go. While it is false,
// gProfilerUsers is not counted up.
bool gProfilerMadeByPasses = false;

const zvkTextureSubresourceRange kEverySubresource{0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};

zvkClearValue colour(float r, float g, float b, float a) {
  zvkClearValue value{};
  value.color[0] = r, value.color[1] = g, value.color[2] = b, value.color[3] = a;
  return value;
}

// A missing target, or one without a render target group, is skipped silently, so callers can pass
// whatever the toolkit returns without checking it first.
void clearColour(zuContext* context, zuRenderBuffer* target, uint32_t index, const zvkClearValue& value) {
  if (target && target->renderTargetGroup()) context->clearRenderTarget(target->renderTargetGroup(), index, value, kEverySubresource);
}

// Both lookups pass null through, so a target the toolkit does not have becomes a null entry in
// the shared table rather than a crash.
zuFramebuffer* framebufferOf(zuRenderBuffer* target) { return target ? target->framebuffer() : nullptr; }
zuTexture* firstColourOf(zuRenderBuffer* target) { return target ? target->attachment(0) : nullptr; }

}  // namespace

// Rounds up to a power of two by doubling from 1. With kMaxReserve at 2048 or more, 1080 and 1920
// both give 2048, and 1024 stays 1024. Size 0 gives 1, and a size above kMaxReserve gives the same
// result as kMaxReserve itself.
uint32_t zuPBRRenderingPass::reserveSize(uint32_t size) {
  const uint32_t limited = std::min(size, kMaxReserve);
  uint32_t reserve = 1;
  while (reserve < limited) reserve <<= 1;
  return reserve;
}

// ---- Construction ------------------------------------------------------------------------------------

zuPBRRenderingPass::zuPBRRenderingPass() {
  // The queue table: every queue of the five sets and queues 8 and 11 draw from their last entry.
  for (auto& set : queueSets_) {
    set = std::make_unique<zuRenderQueueSet>(kQueueCapacity);
    set->setReverse(true);
  }
  // Single queues continue the numbering after the five sets, so entry 5 is queues_[0]. The two
  // reversed ones, entries 8 and 11, are queues_[3] and queues_[6]. queue() takes the same entry
  // numbers.
  for (int32_t entry = 5; entry < 5 + kSingleQueueCount; ++entry) {
    auto& queue = queues_[entry - 5];
    queue = std::make_unique<zuRenderQueue>(kQueueCapacity);
    queue->setReverse(entry == 8 || entry == 11);
  }
  createBoxes_();
  // The stack and the light manager are only constructed here, as there is no device yet; setup_
  // initialises them once the render states and the toolkit exist.
  modifierStack_ = std::make_unique<zuModifierStack>();
  lightManager_ = std::make_unique<zuLightManager>();
  textureCache_.rehash(8);
}

zuPBRRenderingPass::~zuPBRRenderingPass() {
  // What terminate has not released yet (a pass destroyed without it).
  if (toolkitResources_ || !renderPaths_.empty()) terminate();
  // terminate does not give up the profiler share, so it is done here whether or not terminate ran
  // earlier.
  releaseGpuProfiler_();
  textureCache_.clear();
  renderPaths_.clear();
  // Tasks go before the light manager because the environment map and resolver tasks were
  // constructed with its raw pointer.
  for (auto& slot : tasks_) slot.reset();
  lightManager_.reset();
}

// ---- Initialisation and set-up -----------------------------------------------------------------------

bool zuPBRRenderingPass::initialize(const zuPBRRenderingPassInitInfo& info) {
  // The settings are stored before the device is checked, as setup_ reads the shadow, cube and SSR
  // values from the members. A null device returns false before any GPU object or render path is
  // touched.
  device_ = info.device;
  shadowMapSize_ = info.shadowMapSize;
  cubeFaceSize_ = uint32_t(info.cubeMapSize);
  ssrScale_ = info.ssrScale;
  if (!device_) {
    zuLogError("<zuPBRRenderingPass::initialize> the record names no device.");
    return false;
  }
  surfaceWidth_ = device_->caps().surfaceWidth;
  surfaceHeight_ = device_->caps().surfaceHeight;
  // A windowless device has no surface: its back buffer is what the swap chain keeps (a render size
  // change would otherwise ask for a swap chain of no size).
  if (surfaceWidth_ == 0 || surfaceHeight_ == 0) {
    // One zero dimension replaces both, so width and height come from the same source: a surface
    // of 1920 by 0 takes the back buffer's width as well as its height.
    surfaceWidth_ = device_->caps().backBufferWidth;
    surfaceHeight_ = device_->caps().backBufferHeight;
  }

  // Starts again with a single path at index 0. It must exist, with its size filled in, before
  // setup_ runs, because setup_ creates resources for the paths it finds in this list.
  renderPaths_.clear();
  renderPaths_.push_back(std::make_unique<zuPBRRenderPath>(true, true, 0));
  renderPaths_[0]->width_ = uint32_t(info.width);
  renderPaths_[0]->height_ = uint32_t(info.height);
  currentRenderPath_ = 0;
  return setup_(device_, uint32_t(info.width), uint32_t(info.height));
}

// Gives up any earlier share first, so setting up the same pass again does not count it twice.
// Example: pass A makes the profiler and the count is 1, pass B joins and it is 2; when A leaves
// it is 1, and when B leaves it reaches 0 and the profiler is destroyed.
void zuPBRRenderingPass::acquireGpuProfiler_(zuDevice* device) {
  releaseGpuProfiler_();
  if (!zuGpuProfiler::instance()) {
    // The new object is not held here; the pointer is read back through instance() below, the same
    // way as for a profiler that already existed.
    new zuGpuProfiler(device);
    gProfilerMadeByPasses = true;
    gProfilerUsers = 0;
  }
  gpuProfiler_ = zuGpuProfiler::instance();
  // For a profiler made elsewhere no share is taken, so releaseGpuProfiler_ merely forgets the
  // pointer.
  if (gProfilerMadeByPasses) {
    ++gProfilerUsers;
    ownsProfilerShare_ = true;
  }
}

void zuPBRRenderingPass::releaseGpuProfiler_() {
  // The decrement is reached only by a pass that holds a share, and the flag is cleared
  // afterwards, so a second call changes nothing.
  if (ownsProfilerShare_ && gProfilerUsers > 0 && --gProfilerUsers == 0) {
    if (zuGpuProfiler* profiler = zuGpuProfiler::instance()) profiler->destroy();
    gProfilerMadeByPasses = false;
  }
  ownsProfilerShare_ = false;
  gpuProfiler_ = nullptr;
}

// The order matters: render states and toolkit come first, then the handles fetched from the
// toolkit, then the buffers built over them, then render paths, tasks and the first clear. Each
// stage reads members filled by earlier ones.
bool zuPBRRenderingPass::setup_(zuDevice* device, uint32_t width, uint32_t height) {
  acquireGpuProfiler_(device);

  const int32_t primary = kPrimary, secondary = kSecondary;
  contextA_.reset(device->createContext(&primary));
  contextB_.reset(device->createContext(&primary));
  for (auto& c : secondaryContexts8_) c.reset(device->createContext(&secondary));
  for (auto& c : secondaryContexts5A_) c.reset(device->createContext(&secondary));
  for (auto& c : secondaryContexts5B_) c.reset(device->createContext(&secondary));
  for (auto& c : primaryContexts8_) c.reset(device->createContext(&primary));
  for (auto& c : primaryContexts4_) c.reset(device->createContext(&primary));
  for (auto& c : mainContexts_) c.reset(device->createContext(&primary));

  const zvkCreateSemaphoreArgs semaphoreArgs{zvkCREATE_SEMAPHORE_ARGS_CODE};
  // An old handle is destroyed before its slot is reused, so a repeated set-up does not leak it.
  // The null written in between is what terminate tests for.
  for (auto& semaphore : semaphores_) {
    if (semaphore) zvkDestroySemaphore(semaphore);
    semaphore = nullptr;
    zvkCreateSemaphore(device->getZvkInstance(), &semaphoreArgs, &semaphore);
  }

  width_ = width;
  height_ = height;
  // The reserved sizes are used for the temporary main buffer's texture; the toolkit and the alpha
  // targets are given the real width and height.
  reserveWidth_ = reserveSize(width);
  reserveHeight_ = reserveSize(height);
  zuLogDebug("PBR描画バッファサイズ初期化: %d, %d, %d, %d", int(width), int(height), int(reserveWidth_),
             int(reserveHeight_));

  renderStates_.create(device);

  toolkitResources_ = std::make_unique<zuToolkitResourceHolder>();
  toolkitResources_->create(device, width, height, 1.0f, ssrScale_, uint32_t(shadowMapSize_), uint32_t(shadowMapSize_),
                            cubeFaceSize_);
  zuToolkitResourceHolder& toolkit = *toolkitResources_;
  if (modifierStack_) modifierStack_->initialize(device, &renderStates_, &toolkit);

  // These blocks and the default textures below belong to the toolkit's set. terminate drops the
  // members before it releases the holder, and a new holder means fetching them all again.
  everyFrameConstants_ = toolkit.getConstantBuffer(0);
  postEffectConstants_ = toolkit.getConstantBuffer(3);
  shadowConstants_ = toolkit.getConstantBuffer(1);
  for (auto& block : singleShadowConstants_)
    block = device->createConstantBuffer(kSingleShadowBlockSize, nullptr, "zuConstantBufferSingleShadow");
  dofConstants_ = toolkit.getConstantBuffer(5);

  if (lightManager_) lightManager_->initialize(device, &renderStates_, &toolkit);


  // All seven double buffers are fetched; clearRenderTargets_ relies on the same index range, 0 to
  // 6.
  for (int32_t i = 0; i < 7; ++i) doubleBuffers_[i] = toolkit.getDoubleBuffer(i);
  lensDirtTexture_ = toolkit.getDefaultTexture(8);
  blackTexture_ = toolkit.getDefaultTexture(9);
  whiteTexture_ = toolkit.getDefaultTexture(12);
  randomTexture_ = toolkit.getDefaultTexture(1);
  randomTexture3D_ = toolkit.getDefaultTexture(2);
  depthTexture_ = toolkit.getDefaultTexture(0);

  // The alpha objects' two targets over double buffer 0's colour textures, with the scene depth.
  if (alphaBuffers_) {
    // The old pair is released explicitly before the array is replaced, as terminate does too.
    alphaBuffers_[0].release();
    alphaBuffers_[1].release();
  }
  alphaBuffers_ = std::make_unique<zuRenderBuffer[]>(2);
  // Without double buffer 0 the array still exists, but its two entries are never set up.
  if (zuDoubleBuffer* alpha = doubleBuffers_[0]) {
    for (int32_t i = 0; i < 2; ++i) {
      zuTexture* colourTexture = alpha->buffers_[i] ? alpha->buffers_[i]->attachment(0) : nullptr;
      // Both targets share one depth texture and differ only in colour. KEEP is passed rather than
      // CLEAR, so that alpha objects draw over what is already there.
      alphaBuffers_[i].setup(device, width, height, 1, &colourTexture, depthTexture_.get(), 0, 1, KEEP, KEEP, 0,
                             zuSIZE_RULE_SCALED, 1.0f);
    }
  }

  // Has to come after the depth texture is fetched and the light manager is initialised: it
  // attaches that depth and ends by filling the shared table, which asks the light manager for its
  // cube maps.
  createTmpMainBuffer_(device);
  setupBoxes_(device);

  if (!occlusionBuffer_) {
    // Made once and kept if setup_ runs again without terminate. It must exist before
    // createTasks_, which hands its raw pointer to the occlusion culling task.
    occlusionBuffer_ = device->createBuffer(
        {zvkBUFFER_DESC_CODE, 4, kOcclusionCount, zvkBufferUsage::RAW_BIT | zvkBufferUsage::INDIRECT_BIT,
         zvkBufferMemory::GPU},
        nullptr, "zuPBRRenderingPass.occlusionBuffer_");
    // The CPU-side copy has one entry for each of the buffer's kOcclusionCount elements and starts
    // at zero.
    occlusionMirror_.assign(kOcclusionCount, 0);
  }

  for (size_t i = 0; i < renderPaths_.size(); ++i) {
    if (!renderPaths_[i]) continue;
    setupRenderPathResources_(device, i);
    resetRenderPathDefaults_(i);
  }

  // Needs the toolkit, light manager and occlusion buffer from above. The clear that follows needs
  // the render paths' textures, so neither call can move up.
  createTasks_();
  clearRenderTargets_(device);
  // The effects' fog: the fog task's colour and amount for the distance between the two points; no
  // amount while the scene's fog is off. Inside a replaying effects draw, the fog that draw recorded.
  zu::fx::spfx::setFogQuery(
      [this](float output[4], const float centre[3], const float second[3], const float*) {
        // The first query may initialise the fog task through getTask. If the task or either point
        // is missing, output is left exactly as the caller had it.
        auto* fog = dynamic_cast<zuFog*>(getTask(kFogTask));
        if (!fog || !centre || !second) return;
        const float dx = second[0] - centre[0], dy = second[1] - centre[1], dz = second[2] - centre[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Asked before fogEnabled_, so a replayed draw gets its recorded fog even if the scene's
        // fog has been switched off since.
        if (replayingEffectsFog_(distance, output)) return;
        if (!fogEnabled_) {
          // Only the amount is written; the three colour values stay untouched, so callers must
          // not read them when the amount is 0.
          output[3] = 0.0f;
          return;
        }
        fog->computeFogColor(distance, output);
      },
      this);
  return true;
}

// ---- Task table --------------------------------------------------------------------------------------

void zuPBRRenderingPass::createTasks_() {
  // Slot 28 follows 29, as the resolver's own construction comes first.
  std::vector<int32_t> order;
  // Fills the order 0 to 27, 29, 28, then 30 upwards, so each slot is visited once. lightManager_,
  // occlusionBuffer_ and toolkitResources_ must already be set, since some constructors take
  // pointers from them.
  for (int32_t slot = 0; slot <= 27; ++slot) order.push_back(slot);
  order.push_back(29);
  order.push_back(28);
  for (int32_t slot = 30; slot < kTaskCount; ++slot) order.push_back(slot);
  // Construction only: apart from the three slots made ready below, a task is initialised on its
  // first getTask. A slot that matches no branch is left as it was, which is empty after
  // terminate.
  for (int32_t slot : order) {
    if (slot == kCopyTask) tasks_[slot].reset(new zuCopyTask);
    else if (slot == kEnvMapTask) tasks_[slot].reset(new zuEnvMap(lightManager_.get()));
    else if (slot == kFinalResultTask) tasks_[slot].reset(new zuFinalResult);
    else if (slot == kSRAATask) tasks_[slot].reset(new zuSRAA);
    else if (slot == kGammaTask) tasks_[slot].reset(new zuGamma);
    else if (slot == kToneMapTask) tasks_[slot].reset(new zuToneMap);
    else if (slot == kFogTask) tasks_[slot].reset(new zuFog);
    else if (slot == kDofTask) tasks_[slot].reset(new zuDof);
    else if (slot == kDeferredResolverTask) tasks_[slot].reset(new zuPBRDeferredResolver(lightManager_.get()));
    else if (slot == kBloomBlurTask) tasks_[slot].reset(new zuBloomBlur);
    else if (slot == kBloomCompositeTask) tasks_[slot].reset(new zuBloomComposite);
    else if (slot == kBloomOverlayTask) tasks_[slot].reset(new zuBloomOverlay);
    else if (slot == kBlur16Task) tasks_[slot].reset(new zuBlur16);
    else if (slot == kDetectBrightPixelsTask) tasks_[slot].reset(new zuDetectBrightPixels);
    else if (slot == kDownsampleBloomTask) tasks_[slot].reset(new zuDownsampleBloom);
    else if (slot == kGlareTask) tasks_[slot].reset(new zuGlare);
    else if (slot == kLensFlareTask) tasks_[slot].reset(new zuLensFlare);
    else if (slot == kLightShaftTask) tasks_[slot].reset(new zuLightShaft);
    else if (slot == kDenoiseTask) tasks_[slot].reset(new zuDenoise);
    else if (slot == kShadowColorCorrectorTask) tasks_[slot].reset(new zuShadowColorCorrector);
    else if (slot == kToneCurveTask) tasks_[slot].reset(new zuToneCurve(true));
    else if (slot == kShadowResolverTask) tasks_[slot].reset(new zuShadowResolver);
    else if (slot == kShadowVarianceMomentTask) tasks_[slot].reset(new zuShadowVarianceMoment);
    else if (slot == kSSAOTask) tasks_[slot].reset(new zuSSAO);
    else if (slot == kSSAOBlurTask) tasks_[slot].reset(new zuSSAOBlur);
    else if (slot == kVolumetricFogTask) tasks_[slot].reset(new zuVolumetricFog);
    else if (slot == kMotionBlurTask) tasks_[slot].reset(new zuMotionBlur);
    else if (slot == kDownsampleDepthTask) tasks_[slot].reset(new zuDownsampleDepth);
    else if (slot == kDownsampleSSRTask) tasks_[slot].reset(new zuDownsampleSSR);
    else if (slot == kSSRTask) tasks_[slot].reset(new zuSSR);
    else if (slot == kCalcCurrentDepthTask) tasks_[slot].reset(new zuCalcCurrentDepthTask);
    else if (slot == kHiZOcclusionCullingTask) tasks_[slot].reset(new zuHiZOcclusionCulling(occlusionBuffer_.get()));
    else if (slot == kSSRBlurTask) tasks_[slot].reset(new zuSSRBlur);
    else if (slot == kSSSTask) tasks_[slot].reset(new zuSSS);
    else if (slot == kHiZBuilderTask) tasks_[slot].reset(new zuHiZBuilder(toolkitResources_->renderTarget(9)));
    else if (slot == kColorPickerTask) tasks_[slot].reset(new zuColorPicker);
    else if (slot == kHistogramTask) tasks_[slot].reset(new zuHistogram);
    else if (slot == kColorCorrectorTask) tasks_[slot].reset(new zuColorCorrector);
    else if (slot == kFXAATask) tasks_[slot].reset(new zuFXAA);
    else if (slot == kGradeTask) tasks_[slot].reset(new zuColorGrade);
    else if (slot == kNoiseTask) tasks_[slot].reset(new zuNoise);
    else if (slot == kRadialBlurTask) tasks_[slot].reset(new zuRadialBlur);
    else if (slot == kVignetteTask) tasks_[slot].reset(new zuVignette);
  }

  // With no G-buffer group both scales stay 1 and the tasks sample the full 0 to 1 range.
  // Otherwise they are limited to the part of the texture the viewport covers.
  float scaleX = 1.0f, scaleY = 1.0f;
  if (zuRenderBuffer* gbuffer = toolkitResources_ ? toolkitResources_->renderTarget(0) : nullptr)
    if (zuRenderTargetGroup* group = gbuffer->renderTargetGroup()) {
      scaleX = group->getViewportScaleX();
      scaleY = group->getViewportScaleY();
    }
  for (auto& slot : tasks_)
    if (slot) slot->setTexCoordRect(0.0f, 0.0f, scaleX, scaleY);

  // The picker is made ready here, not on first use, as its result is read from other threads.
  for (int32_t slot : {int32_t(kDeferredResolverTask), int32_t(kCopyTask), int32_t(kColorPickerTask)}) {
    // The resolver receives the copy task as a plain pointer and so bypasses getTask, which is why
    // the copy task has to be initialised here as well. Setting the flag stops getTask from
    // initialising these three again.
    zuToolkitTask* t = tasks_[slot].get();
    if (t && !t->initialized()) {
      t->initialize(device_, &renderStates_, toolkitResources_.get());
      t->setInitialized(true);
    }
  }
  // The resolver borrows the copy task for its white albedo.
  static_cast<zuPBRDeferredResolver*>(tasks_[kDeferredResolverTask].get())
      ->setCopyTask(static_cast<zuCopyTask*>(tasks_[kCopyTask].get()));
}

void zuPBRRenderingPass::releaseTasks_() {
  for (auto& slot : tasks_) slot.reset();
}

// Returns null for a slot out of range or empty. It never initialises, so the task it returns may
// not be ready for use; getTask is the call for that.
zuToolkitTask* zuPBRRenderingPass::task(int32_t slot) const {
  return slot >= 0 && slot < kTaskCount ? tasks_[slot].get() : nullptr;
}

// Initialises on first use and marks the task afterwards. There is no lock, so the first request
// for a slot must not come from two threads at once.
zuToolkitTask* zuPBRRenderingPass::getTask(int32_t slot) {
  zuToolkitTask* t = task(slot);
  if (t && !t->initialized()) {
    t->initialize(device_, &renderStates_, toolkitResources_.get());
    t->setInitialized(true);
  }
  return t;
}

// ---- Temporary main buffer -----------------------------------------------------------------------------

void zuPBRRenderingPass::createTmpMainBuffer_(zuDevice* device) {
  // Taken down in reverse order of creation: the framebuffer was made from the load pass and the
  // group, and the passes from the group.
  tmpMainFramebuffer_.reset();
  tmpMainLoadPass_.reset();
  tmpMainClearPass_.reset();
  tmpMainGroup_.reset();

  zuTexture2DDesc desc{};
  // The back buffer's description supplies the format and other properties, and only size and name
  // are replaced. With no back buffer the description starts zeroed.
  if (zuTexture* back = device->getBackBufferTexture()) desc = back->desc2D();
  desc.width = reserveWidth_;
  desc.height = reserveHeight_;
  desc.name = "Tmp Main Buffer";
  tmpMainBuffer_ = device->createTexture2D(desc, nullptr);

  // The viewport is the real render size inside the larger reserved texture: a 1920 by 1080 pass
  // draws into the corner of a 2048 by 2048 one, if kMaxReserve allows that size.
  const zuViewportSize viewport{0, 0, width_, height_, 0.0f, 1.0f};
  tmpMainGroup_.reset(device->createRenderTargetGroup(zuSIZE_RULE_SCALED, 1.0f, viewport));
  zuRenderTargetGroup* group = tmpMainGroup_.get();
  const zuSubresource level0{0, 0, 1};
  // One group serves for two render passes. The attachments are set to CLEAR for the first and
  // then set again to KEEP for the second, so each createRenderPass must directly follow its own
  // pair of calls. The group ends up in the KEEP state, which the framebuffer is then built from.
  group->setColorAttachment(0, tmpMainBuffer_.get(), CLEAR, STORE);
  group->setDepthAttachment(depthTexture_.get(), CLEAR, STORE);
  tmpMainClearPass_.reset(device->createRenderPass(group, level0));
  group->setColorAttachment(0, tmpMainBuffer_.get(), KEEP, STORE);
  group->setDepthAttachment(depthTexture_.get(), KEEP, STORE);
  tmpMainLoadPass_.reset(device->createRenderPass(group, level0));
  tmpMainFramebuffer_.reset(device->createFramebuffer(tmpMainLoadPass_.get(), group));

  // The framebuffer has just been replaced, and the shared table would otherwise still point at
  // the old one.
  updateSharedResources_(device);
}

// ---- Shared resource table ------------------------------------------------------------------------------

void zuPBRRenderingPass::updateSharedResources_(zuDevice* device) {
  // The table holds raw pointers and owns nothing. Whenever something it names is rebuilt this has
  // to run again, or its readers keep a dangling pointer.
  zuPBRSharedResources& table = sharedResources_;
  zuToolkitResourceHolder* toolkit = toolkitResources_.get();
  table.renderStates = &renderStates_;
  table.device = device;
  table.everyFrameConstants = everyFrameConstants_.get();
  table.shadowConstants = shadowConstants_.get();
  for (int32_t i = 0; i < kCascadeCount; ++i) table.singleShadowConstants[i] = singleShadowConstants_[i].get();
  // Without a toolkit these entries keep their previous values; the ones after the block are
  // refreshed regardless.
  if (toolkit) {
    table.gBufferFramebuffer = framebufferOf(toolkit->renderTarget(0));
    table.compositeAlphaFramebuffer = framebufferOf(toolkit->renderTarget(29));
    table.varianceShadowFramebuffer = framebufferOf(toolkit->renderTarget(28));
    table.forwardFramebuffer = framebufferOf(toolkit->renderTarget(34));
    table.forwardWithIdFramebuffer = framebufferOf(toolkit->renderTarget(35));
    // Both query entries deliberately name the same framebuffer, that of target 33.
    table.occlusionQueryFramebuffer[0] = table.occlusionQueryFramebuffer[1] = framebufferOf(toolkit->renderTarget(33));
    table.refractionTexture = firstColourOf(toolkit->renderTarget(31));
    table.linearDepth = toolkit->getDefaultTexture(18);
    table.brdfLut = toolkit->getDefaultTexture(13);
    table.ssShadowTexture = firstColourOf(toolkit->renderTarget(7));
    table.ssaoTexture = firstColourOf(toolkit->renderTarget(6));
  }
  table.tmpMainFramebuffer = tmpMainFramebuffer_.get();
  table.radianceCubeMap = lightManager_ ? lightManager_->getRadianceCubemap() : nullptr;
  table.irradianceCubeMap = lightManager_ ? lightManager_->getIrradianceCubemap() : nullptr;
  table.lightManager = lightManager_.get();
}

// ---- First clearing ----------------------------------------------------------------------------------

void zuPBRRenderingPass::clearRenderTargets_(zuDevice* device) {
  zuToolkitResourceHolder* toolkit = toolkitResources_.get();
  zuContext* context = device->context();
  // Checked before beginCommand, so an early return leaves no recording open.
  if (!toolkit || !context) return;
  const zvkClearValue zero = colour(0, 0, 0, 0), one = colour(1, 1, 1, 1);
  device->beginCommand();

  clearColour(context, toolkit->renderTarget(28), 0, zero);
  clearColour(context, toolkit->renderTarget(29), 0, zero);

  zuRenderBuffer* gbuffer = toolkit->renderTarget(0);
  // Attachment 0 starts as a 0.25 grey with alpha 1/255, about 0.0039, so its alpha is small but
  // not zero. Attachments 1 to 3 start at zero and attachment 4 at one.
  clearColour(context, gbuffer, 0, colour(0.25f, 0.25f, 0.25f, 1.0f / 255.0f));
  for (uint32_t i = 1; i <= 3; ++i) clearColour(context, gbuffer, i, zero);
  clearColour(context, gbuffer, 4, one);

  // Clears both halves, so whichever one is read first as the previous result holds zeros. A
  // missing buffer or half is skipped.
  auto clearBoth = [&](int32_t index) {
    if (zuDoubleBuffer* buffer = doubleBuffers_[index])
      for (auto& half : buffer->buffers_) clearColour(context, half.get(), 0, zero);
  };
  clearBoth(0);
  clearBoth(1);
  zuRenderBuffer* diffuseSpecular = toolkit->renderTarget(3);
  clearColour(context, diffuseSpecular, 0, zero);
  clearColour(context, diffuseSpecular, 1, zero);
  for (int32_t i = 2; i <= 6; ++i) clearBoth(i);
  clearColour(context, toolkit->renderTarget(31), 0, zero);

  for (const auto& path : renderPaths_) {
    if (!path) continue;
    // The two depth copies are plain textures without a render target group, so clearColour cannot
    // take them and zeros are uploaded instead.
    for (zuTexture* texture : {path->previousDepth_.get(), path->copiedDepth_.get()}) {
      if (!texture) continue;
      const zvkExtent3D extent{texture->getWidth(), texture->getHeight(), 1};
      // One layer's byte size times the layer count: a 1920 by 1080 texture at 4 bytes per texel
      // needs 8,294,400 bytes for each layer. The vector dies at the end of the iteration, before
      // the submit, so updateTexture must have finished with the bytes when it returns.
      std::vector<uint8_t> zeros(size_t(zvkGetFormatDataSize(texture->getFormat(), &extent, 1)) *
                                 texture->getArrayLayers());
      context->updateTexture(texture, nullptr, zeros.data());
    }
    // The first result stands for the pair; if only the second were missing, clearColour would
    // skip it.
    if (path->ssrResults_[0]) {
      clearColour(context, path->ssrResults_[0].get(), 0, zero);
      clearColour(context, path->ssrResults_[1].get(), 0, zero);
    }
  }

  clearColour(context, toolkit->renderTarget(10), 0, one);
  // The temporary main buffer is a bare group rather than a zuRenderBuffer, so the context is
  // called directly.
  if (tmpMainGroup_) context->clearRenderTarget(tmpMainGroup_.get(), 0, zero, kEverySubresource);

  device->endCommand();
  // Submitted at once, after the recording is closed, so the clears do not wait for the first
  // frame's commands.
  context->submit();
}

// ---- Terminate -------------------------------------------------------------------------------------------

bool zuPBRRenderingPass::terminate() {
  // Releases what setup_ built, with the toolkit holder last because many of the members dropped
  // before it came from there. The profiler share and the light manager object are left for the
  // destructor.
  releaseBoxes_();
  textureCache_.clear();
  // Returns the cache to the bucket request the constructor made.
  textureCache_.rehash(8);
  contextA_.reset();
  contextB_.reset();
  if (alphaBuffers_) {
    alphaBuffers_[0].release();
    alphaBuffers_[1].release();
    alphaBuffers_.reset();
  }
  auto releaseGroup = [](auto& group) {
    for (auto& c : group) c.reset();
  };
  releaseGroup(secondaryContexts8_);
  releaseGroup(secondaryContexts5A_);
  releaseGroup(secondaryContexts5B_);
  releaseGroup(primaryContexts8_);
  releaseGroup(primaryContexts4_);
  releaseGroup(mainContexts_);
  for (auto& semaphore : semaphores_) {
    // Nulling the handle after destroying it means a second terminate does not destroy it again.
    if (semaphore) zvkDestroySemaphore(semaphore);
    semaphore = nullptr;
  }
  // Each path's resources are released while the path still exists. Emptying the list, together
  // with resetting the holder below, is what tells the destructor that terminate has run.
  for (auto& path : renderPaths_)
    if (path) releaseRenderPathResources_(path.get());
  renderPaths_.clear();
  if (modifierStack_) {
    modifierStack_->releaseAll();
    modifierStack_.reset();
  }
  lensDirtTexture_ = nullptr;
  for (auto& buffer : doubleBuffers_) buffer = nullptr;
  // The manager lets go of its resources but the object stays alive, as tasks constructed with its
  // pointer are not released until further down.
  if (lightManager_) lightManager_->terminate();
  postEffectConstants_ = nullptr;
  shadowConstants_ = nullptr;
  for (auto& block : singleShadowConstants_) block = nullptr;
  dofConstants_ = nullptr;
  whiteTexture_ = nullptr;
  randomTexture_ = nullptr;
  randomTexture3D_ = nullptr;
  tmpMainBuffer_ = nullptr;
  tmpMainFramebuffer_.reset();
  tmpMainLoadPass_.reset();
  tmpMainClearPass_.reset();
  tmpMainGroup_.reset();
  renderStates_.release();
  occlusionBuffer_ = nullptr;
  occlusionMirror_.clear();
  for (auto& object : frameObjects_) object = nullptr;
  // The query captured this pass and reaches into its task table, so it is withdrawn before the
  // tasks are released. The same pointer was given to setFogQuery as its owner.
  zu::fx::spfx::clearFogQuery(this);
  releaseTasks_();
  // The table's pointers go with what they named.
  sharedResources_ = zuPBRSharedResources{};
  everyFrameConstants_ = nullptr;
  blackTexture_ = nullptr;
  depthTexture_ = nullptr;
  if (toolkitResources_) {
    toolkitResources_->release();
    toolkitResources_.reset();
  }
  return true;
}

// ---- Accessors -----------------------------------------------------------------------------------------

zuRenderQueueSet* zuPBRRenderingPass::queueSet(int32_t index) const {
  return index >= 0 && index < kQueueSetCount ? queueSets_[index].get() : nullptr;
}

// Takes a table entry, not an array index: entries 0 to 4 belong to queueSet() and give null here,
// as does anything past the last single queue.
zuRenderQueue* zuPBRRenderingPass::queue(int32_t entry) const {
  return entry >= kQueueSetCount && entry < kQueueSetCount + kSingleQueueCount ? queues_[entry - kQueueSetCount].get()
                                                                               : nullptr;
}

// ---- Capture hooks ----------------------------------------------------------------------------------------

zuTextureCopyTask* zuPBRRenderingPass::captureCopyTask_() {
  // Goes through getTask, so the copy task is initialised even if this is its first use.
  return static_cast<zuCopyTask*>(getTask(kCopyTask));
}

void zuPBRRenderingPass::captureRenderSize_(uint32_t size[2]) const {
  // Reports the real render size, not the reserved size of the temporary main buffer's texture.
  size[0] = width_;
  size[1] = height_;
}

zuRenderBuffer* zuPBRRenderingPass::captureCubeFaceTarget_(int32_t face) {
  // The cube faces are consecutive toolkit targets, so face 2 is kFirstCubeFaceTarget + 2. Before
  // set-up or after terminate there is no holder and the result is null.
  return toolkitResources_ ? toolkitResources_->renderTarget(int32_t(kFirstCubeFaceTarget) + face) : nullptr;
}
