// The renderer; built in both engine builds (TOV_RODUVA drops four operations).
#include "zu/gfw/renderer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fx/spfx.h"
#include "zu/amf/actorpiece.h"
#include "zu/amf/animator.h"
#include "zu/amf/posteffectpiece.h"
#include "zu/gfw/cameraparameters.h"
#include "zu/gfw/camerapiece.h"
#include "zu/gfw/colorprofile.h"
#include "zu/gfw/debugdrawer.h"
#include "zu/gfw/debugrenderer.h"
#include "zu/gfw/iblselector.h"
#include "zu/gfw/testprimitiveset.h"
#include "zu/gfw/tooluiprimitive.h"
#include "zu/gfx/device.h"
#include "zu/gfx/gpuprofiler.h"
#include "zu/gfx/externalmovieplayer.h"
#include "zu/amf/frameworklightmanager.h"
#include "zu/gfx/lightmanager.h"
#include "zu/gfx/model.h"
#include "zu/gfx/pbrrenderingpass.h"
#include "zu/gfx/renderqueue.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/sg/traverser.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace zu::gfw {

namespace {

constexpr const char* kSourceName = "framework_gfw_renderer";

bool shaderMade(const zuDeviceObjectOwner<zuShader>& shader) { return shader && shader->getZvkShader(); }

}  // namespace

// The projection the draw queue takes for the host's 3-D overlays: c = tan((pi - fov) / 2) on both axes
// (no aspect ratio), depth 0 at the near and 1 at the far plane, row-vector layout.
zu::sg::zuMatrix zuDrawQueueProjection(float fov, float znear, float zfar) {
  const float c = std::tan((float(M_PI) - fov) * 0.5f);
  zu::sg::zuMatrix p{};
  p.at(0, 0) = c;
  p.at(1, 1) = c;
  p.at(2, 2) = zfar / (znear - zfar);
  p.at(2, 3) = -1.0f;
  p.at(3, 2) = znear * zfar / (znear - zfar);
  return p;
}

zuRenderer::zuRenderer() = default;

zuRenderer::~zuRenderer() {
  // Every check has its own line: a renderer destroyed without terminate names what it still held.
  if (debugfont_.renderer) zuAssertionFailure("!debugfont_.renderer", kSourceName, __LINE__);
  if (debugfont_.dataAccessor) zuAssertionFailure("!debugfont_.dataAccessor", kSourceName, __LINE__);
  if (debugfont_.vertexShader) zuAssertionFailure("!debugfont_.vertexShader", kSourceName, __LINE__);
  if (debugfont_.geometryShader) zuAssertionFailure("!debugfont_.geometryShader", kSourceName, __LINE__);
  if (debugfont_.pixelShader) zuAssertionFailure("!debugfont_.pixelShader", kSourceName, __LINE__);
#ifndef TOV_RODUVA
  if (debugDrawer_) zuAssertionFailure("!debugDrawer_", kSourceName, __LINE__);
#endif
  if (debugRenderer_) zuAssertionFailure("!debugRenderer_", kSourceName, __LINE__);
  if (gfxManager_.device()) zuAssertionFailure("!gfxManager_.device()", kSourceName, __LINE__);
  releaseDebugDrawers();
  drawQueue_.reset();
  releaseDebugFont();
}

zvkInstanceData* zuRenderer::getZvkInstance() { return device() ? device()->getZvkInstance() : nullptr; }

int32_t zuRenderer::initialize(const zuRendererInitArgs& args) {
  window_ = args.window;
  withResourceManagers_ = args.withResourceManagers;
  withTestPrimitives_ = args.withTestPrimitives;
  if (withResourceManagers_) {
    movies_.reset();
    movies_ = std::make_unique<zu::gfx::scene::zuMoviePlayerManager>();
  }
  zuGraphicsManagerSettings settings;
  settings.moviePlayerManager = movies_.get();
  settings.window = args.window;
  settings.validationLayer = args.validationLayer;
  settings.frameCapture = args.renderDoc;
  settings.deviceFlag = false;
  // The back buffer takes the window's client size, else the requested size.
  const bool client = args.clientWidth > 0 && args.clientHeight > 0;
  settings.width = client ? args.clientWidth : args.renderWidth;
  settings.height = client ? args.clientHeight : args.renderHeight;
  const bool requested = args.renderWidth > 0 && args.renderHeight > 0;
  settings.renderWidth = requested ? args.renderWidth : settings.width;
  settings.renderHeight = requested ? args.renderHeight : settings.height;
  settings.shadowMapSize = args.param0;
  settings.passSecondarySize = args.param1;
  settings.passFactor = args.param2;
  settings.vsync = args.vsync;
  settings.textureLoaderOption = args.flag40;
  settings.useJobGroup = true;
  settings.debug = args.debug;
  // Without a device nothing can be drawn: the caller learns it here rather than from blank frames.
  if (!gfxManager_.initialize(settings)) return -1;
  gfxManager_.setup();
  createDebugFont();
  drawQueue_ = zvk::DrawQueue::create(device()->getZvkInstance());
  if (!drawQueue_) zuLogError("<zuRenderer::initialize> zvk::DrawQueue の作成に失敗");
  setDrawQueueToScreen();
  return 0;
}

// Builds the rendering pass once with the workspace's IBL sets and colour profiles, then the scene's
// light manager and the debug drawers.
void zuRenderer::enableRenderModule() {
  if (!withResourceManagers_ || !device() || pass()) return;
  gfxManager_.createRenderingPass();
  if (::zuPBRRenderingPass* p = pass()) {
    modifiers_.radialBlur = p->addModifier(zuMODIFIER_RADIALBLUR);
    modifiers_.directionalBlur = p->addModifier(zuMODIFIER_DIRECTIONALBLUR);
    modifiers_.grade = p->addModifier(zuMODIFIER_GRADE);
    modifiers_.colorCorrect = p->addModifier(zuMODIFIER_COLORCORRECT);
    toneCurve_ = p->addModifier(zuMODIFIER_TONECURVE);
    modifiers_.vignette = p->addModifier(zuMODIFIER_VIGNETTE);
    modifiers_.fxaa = p->addModifier(zuMODIFIER_FXAA);
    modifiers_.noise = p->addModifier(zuMODIFIER_NOISE);
    if (movies_) movies_->initialise(new zu::gfx::scene::zuExternalMoviePlayerFactory);
    ibl_ = std::make_unique<zuIBLSelector>();
    ibl_->load(zuIBLSelector::kListPath);
    currentIBL_ = -1;
    colorProfiles_ = std::make_unique<zuColorProfile>();
    colorProfiles_->scan();
    lightManager_ = std::make_unique<zu::amf::zuFrameworkLightManager>();
  }
  createDebugDrawers();
  if (withTestPrimitives_ && pass()) {
    testPrimitives_ = std::make_unique<zuTestPrimitiveSet>();
    testPrimitives_->initialize(device(), pass());
  }
  selectDefaultPreset();
}

void zuRenderer::terminate() {
  if (testPrimitives_) testPrimitives_->terminate(pass());
  testPrimitives_.reset();
  releaseDebugDrawers();
  drawQueue_.reset();
  releaseDebugFont();
  if (movies_) {
    movies_->shutdown();
    movies_.reset();
  }
  if (::zuPBRRenderingPass* p = pass()) {
    p->clearLights();
    p->setIBLTextures(nullptr, nullptr);
  }
  ibl_.reset();   // its textures go before the device
  currentIBL_ = -1;
  colorProfiles_.reset();
  lightManager_.reset();
  gfxManager_.terminate();
  modifiers_ = zuCameraSetupModifiers{};
  toneCurve_ = nullptr;
  // The animators' per-thread buffers, the render thread's own among them (a worker's also goes when
  // its thread ends). Safe only after the last update: the frame loop destroys the scene and joins
  // the global job manager before it shuts the renderer down.
  zu::amf::zuAnimator::releaseThreadScratch();
}

::zuPBRRenderingPass* zuRenderer::pass() const { return gfxManager_.renderingPass(); }

// ---- frame ----------------------------------------------------------------------------------------

// The frame's preparation: the movies' decodes are scheduled, the camera (when there is one) sets
// the pass up, then the movies' finished frames are uploaded on the back buffer's context and the
// players handed back are collected.
void zuRenderer::prepareFrame(const zuRenderFrameParams& params) {
  ::zuPBRRenderingPass* p = pass();
  if (!p) return;
  if (movies_) movies_->scheduleDecodes();
  if (params.camera) setUpCamera_(p, params);
  if (movies_) {
    movies_->syncDecode(device()->getBackBufferContext());
    movies_->collectRetired();
  }
}

// The camera set-up of the pass. A camera's post-effect piece first applies what it keeps for the
// frame (low-quality switches, the IBL choice, tone curves); the block of a camera without one is a
// default block made for the call. The camera then reaches the pass with a gamma of 2.2.
void zuRenderer::setUpCamera_(::zuPBRRenderingPass* p, const zuRenderFrameParams& params) {
  zuCameraPiece* camera = params.camera;
  zu::sg::zuNode* node = camera->owner();
  zu::amf::zuPostEffectPiece* piece = node ? node->getPiece<zu::amf::zuPostEffectPiece>() : nullptr;
  std::unique_ptr<zuCameraParameters> defaults;
  zuCameraParameters* block = piece ? piece->parameters() : nullptr;
  if (!block) {
    defaults = std::make_unique<zuCameraParameters>();
    block = defaults.get();
  }
  if (piece) {
    piece->applyLowQuality();
    piece->applyIblSelection(this);
    if (toneCurve_) piece->applyToneCurve(toneCurve_);
  }
  switchIBL_(p);
  if (params.cameraChanged) p->setCameraChanged();
  if (settings_.colorLut.empty()) {
    settings_.colorLut.resize(4 * p->getToneCurveResolution());
    settings_.colorLutDirty = 0;
  }
  loadColorProfile_();
  // The scene's lights for this camera; its main light may come from them.
  if (params.collectLights && lightManager_) lightManager_->submit(p, block, true);
  const float gamma = settings_.gamma;
  settings_.gamma = 2.2f;
  const zuCameraSetupTarget target{device(), p, p->width(), p->height(), modifiers_};
  zuApplyCameraParameters(target, settings_, *block, *camera, params);
  settings_.gamma = gamma;
  settings_.colorLutDirty = 0;
  if (testPrimitives_) {
    const zuVector& aim = camera->aim();
    const float at[3] = {aim.x, aim.y, aim.z};
    testPrimitives_->update(settings_, at);
  }
}

void zuRenderer::beginFrame() { gfxManager_.beginFrame(); }
void zuRenderer::endFrame() { gfxManager_.endFrame(); }
void zuRenderer::flip(bool hidden) { gfxManager_.flip(hidden); }

// With a pass its output is cleared (opaque); without one the back buffer.
void zuRenderer::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  zuDevice* d = device();
  zuContext* context = d ? d->getBackBufferContext() : nullptr;
  ::zuPBRRenderingPass* p = pass();
  zuTexture* back = p ? p->getOutputTexture(d) : d ? d->getBackBufferTexture() : nullptr;
  if (p) a = 255;
  if (!context || !back || !context->work(context->currentIndex()).recording) return;
  zvkClearValue value{};
  value.color[0] = r / 255.0f;
  value.color[1] = g / 255.0f;
  value.color[2] = b / 255.0f;
  value.color[3] = a / 255.0f;
  const zvkTextureSubresourceRange all{0, 1, 0, 1};
  context->clearTexture(back, value, all);
}

namespace {

// Whether the node and every node above it are active and visible.
bool shownUpward(const zu::sg::zuNode* node) {
  for (; node; node = node->parent())
    if (!node->isActive() || !node->isVisible()) return false;
  return true;
}

// The models of the shown actors below root (an actor whose node and ancestors are active and
// visible, with a model unit), in traversal order.
void collectShownModels(zu::sg::zuNode* root, std::vector<zu::gfx::scene::zuModel*>& out) {
  zu::sg::zuTraverser walk(root);
  while (zu::amf::zuActorPiece* actor = walk.nextPiece<zu::amf::zuActorPiece>())
    if (actor->modelUnit() && actor->model() && shownUpward(actor->owner())) out.push_back(actor->model());
}

// Takes one draw item of each primitive off the pass: the one the frame registered, as the pass
// removes the newest registration of a subject first.
struct WithdrawDraws final : zuPrimitiveVisitor {
  explicit WithdrawDraws(::zuPBRRenderingPass* p) : pass(p) {}
  void visitPrimitive(zu::gfx::scene::zuPrimitive* primitive) override { pass->removeDrawItem(primitive); }
  ::zuPBRRenderingPass* pass;
};

}  // namespace

// The pass draws the camera's view of the shown actors below root (the camera's scene root when
// none is given), whose models register their draws for this frame; the draw queue then takes the
// host's 3-D overlays into the pass's output, depth-tested against its depth buffer, with the
// camera's view and a projection without aspect ratio (the same scale on both axes).
void zuRenderer::draw3D(zuCameraPiece* camera, zu::sg::zuNode* root, const void* extraBounds) {
  zuContext* context = device() ? device()->getBackBufferContext() : nullptr;
  zuGpuProfileScope profile(context, "zu::gfw::zuRenderer::draw3D");
  zuDebugMarkerScope marker(context, "zu::gfw::zuRenderer::draw3D");
  if (!camera) return;
  if (!root)
    for (root = camera->owner(); root && root->parent();) root = root->parent();
  {
    zuGpuProfileScope mainProfile(context, "zu::gfw::zuRenderer::drawMain");
    zuDebugMarkerScope main(context, "zu::gfw::zuRenderer::drawMain");
    drawLights_(camera);
    ::zuPBRRenderingPass* p = pass();
    shownModels_.clear();
    if (p && root) collectShownModels(root, shownModels_);
    for (zu::gfx::scene::zuModel* model : shownModels_) model->registerDraws(p);
    gfxManager_.render();
    if (p) {
      WithdrawDraws withdraw(p);
      for (zu::gfx::scene::zuModel* model : shownModels_) model->visitPrimitives(&withdraw);
    }
    shownModels_.clear();
    drawDecalLights_();
  }
  drawDebug3D(camera, root, extraBounds);
  if (!drawQueue_) return;
  ::zuPBRRenderingPass* p = pass();
  zuTexture* output = p ? p->getOutputTexture(device()) : nullptr;
  zuTexture* depth = p ? p->getDepthTexture() : nullptr;
  drawQueue_->setAttachment(output ? output->getZvkTexture() : nullptr, depth ? depth->getZvkTexture() : nullptr);
  zvkTextureData* swap = getZvkInstance() ? zvkGetSwapchainTexture(getZvkInstance()) : nullptr;
  const zvkTextureDesc* desc = swap ? zvkGetTextureDesc(swap) : nullptr;
  const uint32_t w = desc ? desc->extent.width : 1, h = desc ? desc->extent.height : 1;
  drawQueue_->setViewport({0, 0, w, h, 0.0f, 1.0f});
  drawQueue_->setDepthState(zvk::DrawQueue::DEPTH_TEST_WRITE);
  drawQueue_->setSamplerState(zvkFilter(0), zvkAddressMode(0));
  const zu::sg::zuMatrix view = camera->viewMatrix();
  const zu::sg::zuMatrix projection = zuDrawQueueProjection(camera->vfov(), camera->znear(), camera->zfar());
  drawQueue_->setViewProjection(zu::sg::zuMatrixMultiply(view, projection));
#ifndef TOV_RODUVA
  const zuVector& eye = camera->eye();
  drawQueue_->setCamera(zuVector3{eye.x, eye.y, eye.z}, zuRadian{camera->vfov()});
#endif
}

// The host's 2-D drawing reaches the back buffer here; the queue targets the swap-chain texture.
void zuRenderer::setDrawQueueToScreen() {
  if (!drawQueue_) return;
  drawQueue_->setAttachment(nullptr, nullptr);
  drawQueue_->setOrthoView();
}

#ifndef TOV_RODUVA
// The debug-shape queue records into the draw queue under its own lock, released before the flush.
// Without a draw queue the shapes neither draw nor age.
void zuRenderer::flushDrawQueue3D() {
  if (!drawQueue_) return;
  if (debugDrawer_) debugDrawer_->draw3D(drawQueue_.get());
  drawQueue_->flush();
}
void zuRenderer::flushDrawQueue2D(int32_t elapsed) {
  if (!drawQueue_) return;
  if (debugDrawer_) debugDrawer_->draw2D(drawQueue_.get(), elapsed);
  drawQueue_->flush();
}
void zuRenderer::drawEffectLayer(uint32_t layer) {
  if (layer < 1 || layer > 2) {
    zuLogError("<zuRenderer::drawEffectLayer(drawlayer)>drawlayerは1～%d", 2);
    return;
  }
  drawEffect(layer + 3);
}
#endif

void zuRenderer::drawEffectPreGui() { drawEffect(2); }
void zuRenderer::drawEffectPostGui() { drawEffect(3); }

// The markers' names, by layer; the game's build has only the two layers around the host's overlays.
const char* zuEffectLayerName(uint32_t layer) {
#ifndef TOV_RODUVA
  static const char* const kNames[6] = {"drawEffect_PRE_DOF",  "drawEffect_POST_DOF",   "drawEffect_PRE_GUI",
                                         "drawEffect_POST_GUI", "drawEffect_IMMEDIATE1", "drawEffect_IMMEDIATE2"};
#else
  static const char* const kNames[6] = {nullptr, nullptr, "drawEffect2DBack", "drawEffect2DFront", nullptr, nullptr};
#endif
  return layer < 6 ? kNames[layer] : nullptr;
}

namespace {

// The replayed draw of a screen or draw-layer phase: no scene colour or depth is handed to the kit.
void drawEffectLayerOnReplay(uint32_t phase, void*) {
  zu::fx::spfx::setColorSource(nullptr);
  zu::fx::spfx::setDepthSource(nullptr);
  zu::fx::spfx::render(int32_t(phase));
}

}  // namespace

// The layer's marker shows where it is drawn while the back buffer's commands are recorded; the kit's
// draw of the phase is pushed there when the phase has visible effects (never in the game's build,
// which hosts no kit).
void zuRenderer::drawEffect(uint32_t layer) {
  zuContext* context = device() ? device()->getBackBufferContext() : nullptr;
  const char* name = zuEffectLayerName(layer);
  if (!context || !name || !context->work(context->currentIndex()).recording) return;
  zuDebugMarkerScope marker(context, name);
  if (!zu::fx::spfx::hasVisibleEffects(int32_t(layer))) return;
  ::zuPBRRenderingPass* p = pass();
  const uint64_t counter = p ? p->effectUpdateCounter() : 0;
  zvkCommandBufferData* commands = context->getCurrentCommandBuffer();
  zu::fx::spfx::beginRenderRecord(nullptr, commands, counter, counter < 8 ? 0 : counter - 8);
  zvkCmdPushFunction(commands, drawEffectLayerOnReplay, layer, nullptr);
  zu::fx::spfx::endRenderRecord();
}

// ---- copies and screenshots -------------------------------------------------------------------------

// What was copied into a rectangle is submitted at once.
void zuRenderer::copyToBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height) {
  zuContext* context = device() ? device()->getBackBufferContext() : nullptr;
  zuGpuProfileScope profile(context, "zu::gfw::zuRenderer::copyToBackBuffer");
  zuDebugMarkerScope marker(context, "zu::gfw::zuRenderer::copyToBackBuffer");
  ::zuPBRRenderingPass* p = pass();
  if (!p) return;
  p->copyToBackBuffer(device(), x, y, width, height);
  if (context && context->work(context->currentIndex()).recording) {
    context->endCommand();
    context->submit();
    context->beginCommand(nullptr, 0);
  }
}

void zuRenderer::copyToBackBuffer() {
  zuContext* context = device() ? device()->getBackBufferContext() : nullptr;
  zuGpuProfileScope profile(context, "zu::gfw::zuRenderer::copyToBackBuffer");
  zuDebugMarkerScope marker(context, "zu::gfw::zuRenderer::copyToBackBuffer");
  if (::zuPBRRenderingPass* p = pass()) p->copyToBackBuffer(device());
}

void zuRenderer::copyToTexture(zvkTextureData* texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t a,
                               int32_t b) {
  zuContext* context = device() ? device()->getBackBufferContext() : nullptr;
  zuGpuProfileScope profile(context, "zu::gfw::zuRenderer::copyToTexture");
  zuDebugMarkerScope marker(context, "zu::gfw::zuRenderer::copyToTexture");
  if (::zuPBRRenderingPass* p = pass()) p->copyToTexture(device(), texture, x, y, width, height, a != 0, b != 0);
}

void zuRenderer::copyToTexture(zvkTextureData* texture, uint8_t flag, int32_t value) {
  zuContext* context = device() ? device()->getBackBufferContext() : nullptr;
  zuGpuProfileScope profile(context, "zu::gfw::zuRenderer::copyToTexture");
  zuDebugMarkerScope marker(context, "zu::gfw::zuRenderer::copyToTexture");
  if (::zuPBRRenderingPass* p = pass()) p->copyToTexture(device(), texture, flag != 0, value != 0);
}

// With a pass, its output at the render size; without one, the back buffer as it stands. The format
// follows the extension (".png" or ".dds"; others are refused with a line); the answer is whether
// the file was written.
bool zuRenderer::saveScreenShot(const char* path) {
  if (!path) return false;
  zuDevice* d = device();
  if (::zuPBRRenderingPass* p = pass()) return p->saveOutputTexture(d, path);
  zuTexture* back = d ? d->getBackBufferTexture() : nullptr;
  return back && d->saveDDSTextureToFile(back, path);
}

// ---- views, IBL, statistics ---------------------------------------------------------------------------

uint32_t zuRenderer::createView(uint8_t flag0, uint8_t flag1) {
  ::zuPBRRenderingPass* p = pass();
  const int32_t id = p ? p->addRenderPath(device(), flag0 != 0, flag1 != 0) : 0;
  return id > 0 ? uint32_t(id) : 0;
}

bool zuRenderer::releaseView(uint32_t id) {
  ::zuPBRRenderingPass* p = pass();
  return p && p->removeRenderPath(int32_t(id));
}

uint32_t zuRenderer::getCurrentView() {
  ::zuPBRRenderingPass* p = pass();
  const zuPBRRenderPath* path = p ? p->renderPath(size_t(p->currentRenderPath())) : nullptr;
  return path ? uint32_t(path->id_) : 0;
}

bool zuRenderer::selectView(uint32_t index, const uint32_t size[2]) {
  ::zuPBRRenderingPass* p = pass();
  if (!p || !p->selectRenderPath(device(), int32_t(index))) return false;
  currentView_ = index;
  if (size) p->setRenderSize(device(), size[0], size[1]);
  return true;
}

// An index outside the IBL list is ignored; the last request before a camera set-up wins.
void zuRenderer::selectIBL(int32_t index) {
  const int32_t entries = ibl_ ? ibl_->size() : 0;
  if (index >= 0 && index < entries) requestedIBL_ = index;
}

// A request for another entry than the current one gives the pass that entry's two cube maps when
// both could be loaded; the request is used up either way.
void zuRenderer::switchIBL_(::zuPBRRenderingPass* p) {
  const int32_t index = requestedIBL_;
  requestedIBL_ = -1;
  if (index < 0 || index == currentIBL_ || !ibl_ || index >= ibl_->size()) return;
  currentIBL_ = index;
  zuTexture* radiance = nullptr;
  zuTexture* irradiance = nullptr;
  ibl_->get(index, &radiance, &irradiance);
  if (radiance && irradiance) p->setIBLTextures(radiance, irradiance);
}

// The colour curve is read from the selected profile once after the render module was built; a
// profile that could not be read leaves the curve as it was.
void zuRenderer::loadColorProfile_() {
  if (!colorProfiles_ || !colorProfiles_->pending()) return;
  colorProfiles_->clearPending();
  std::vector<float> table(settings_.colorLut.size());
  std::memcpy(table.data(), settings_.colorLut.data(), table.size() * sizeof(float));
  if (!colorProfiles_->load(table.data(), uint32_t(table.size()))) return;
  std::memcpy(settings_.colorLut.data(), table.data(), table.size() * sizeof(float));
  settings_.colorLutDirty = 1;
}

// The pass's render mode: 0 its full frame, 1 the light-weight one (any other draws no 3-D).
tov3DDrawMode zuRenderer::get3DDrawMode() {
  const ::zuPBRRenderingPass* p = pass();
  return p ? tov3DDrawMode(int32_t(p->renderMode())) : tov3DDRAW_MODE_DEFAULT;
}

void zuRenderer::set3DDrawMode(tov3DDrawMode mode) {
  if (::zuPBRRenderingPass* p = pass()) p->setRenderMode(uint32_t(mode));
}

void zuRenderer::getDrawStatus(tovDrawStatus* status) {
  if (!status) return;
  const uint32_t version = status->version;
  std::memset(status, 0, sizeof(*status));
  status->version = version;
  if (::zuPBRRenderingPass* p = pass()) {
    zuPBRRenderingStatistics statistics;
    p->getStatistics(&statistics);
    static_assert(sizeof(statistics.values) == sizeof(status->counters));
    std::memcpy(status->counters, statistics.values, sizeof(statistics.values));
  }
}

uint32_t zuRenderer::getMemoryStatus(int32_t* a, int32_t* b, uint32_t* c) {
  int32_t first = 0, second = 0;
  uint32_t third = 0;
  if (::zuPBRRenderingPass* p = pass()) {
    int32_t effects = 0;
    p->getEffectStatistics(&first, &second, &effects);
    third = uint32_t(effects);
  }
  if (a) *a = first;
  if (b) *b = second;
  if (c) *c = third;
  return third;
}

void zuRenderer::resetDrawStatus() {
  if (::zuPBRRenderingPass* p = pass()) p->resetStatistics();
}

void zuRenderer::resize(uint32_t width, uint32_t height, int32_t, uint64_t) {
  debugTargets_.clear();
  // The pass's surface and render size both follow the window.
  if (::zuPBRRenderingPass* p = pass()) p->resize(device(), width, height, width, height);
  if (zuDevice* d = device()) {
    d->resizeSwapchain(width, height, width, height);
    // The back buffer's render pass was made anew: the text pipeline is built for the new one.
    if (debugfont_.renderer) {
      debugfont_.renderer->initialize(d, d->getBackBufferRenderPass(), debugfont_.dataAccessor.get(),
                                      debugfont_.vertexShader.get(), debugfont_.geometryShader.get(),
                                      debugfont_.pixelShader.get());
      layoutDebugText();
    }
  }
  setDrawQueueToScreen();
}

// ---- debug text ---------------------------------------------------------------------------------------

// Row numbers count from the top, negative ones from the bottom of the text grid.
void zuRenderer::printDebugText(int32_t row, const uint32_t* colour, const char* text, bool centred) {
  if (!debugfont_.renderer || !text) return;
  const zuDebugTextPosition at =
      zuDebugTextLinePosition(row, rows_, columns_, glyphSize_, std::strlen(text), centred);
  debugfont_.renderer->print(at.x, at.y, colour ? *colour : 0xFFFFFFFFu, text);
}

// Draws the queued text into the back buffer, or drops it: no text outlives the call.
void zuRenderer::drawDebug2D(bool draw) {
  if (!debugfont_.renderer) return;
  zuDevice* d = device();
  if (draw && d)
    debugfont_.renderer->flush(d, d->getBackBufferFramebuffer());
  else
    debugfont_.renderer->discard();
}

// The debug font's shaders by the device's geometry-stage support, the font and the text object.
void zuRenderer::createDebugFont() {
  zuDevice* d = device();
  const bool geometry = d->caps().caps[2] != 0;
  const char* name = geometry ? "Debug Font Shader" : "Debug Font No Geometry Shader";
  auto code = [](const char* path) { return findShaderBinary(path); };
  if (geometry) {
    zuMemoryBuffer::Handle vs = code("res://shaders/debug_font.vso"), gs = code("res://shaders/debug_font.gso"),
                           ps = code("res://shaders/debug_font.pso");
    if (vs) debugfont_.vertexShader.reset(d->createVertexShader(vs->data(), uint32_t(vs->size()), name));
    if (gs) debugfont_.geometryShader.reset(d->createGeometryShader(gs->data(), uint32_t(gs->size()), false, name));
    if (ps) debugfont_.pixelShader.reset(d->createPixelShader(ps->data(), uint32_t(ps->size()), false, name));
  } else {
    zuMemoryBuffer::Handle vs = code("res://shaders/debug_font_nogeo.vso"),
                           ps = code("res://shaders/debug_font_nogeo.pso");
    if (vs) debugfont_.vertexShader.reset(d->createVertexShader(vs->data(), uint32_t(vs->size()), name));
    if (ps) debugfont_.pixelShader.reset(d->createPixelShader(ps->data(), uint32_t(ps->size()), false, name));
  }
  if (!shaderMade(debugfont_.vertexShader))
    zuAssertionFailure("debugfont_.vertexShader", kSourceName, __LINE__);
  if (geometry && !shaderMade(debugfont_.geometryShader))
    zuAssertionFailure("debugfont_.geometryShader", kSourceName, __LINE__);
  if (!shaderMade(debugfont_.pixelShader))
    zuAssertionFailure("debugfont_.pixelShader", kSourceName, __LINE__);
  debugfont_.dataAccessor.reset(new zuDebugFontDataAccessor);
  debugfont_.dataAccessor->initialize(d);
  glyphSize_ = int32_t(debugfont_.dataAccessor->getCellSize());
  debugfont_.renderer.reset(new zuDebugText);
  debugfont_.renderer->initialize(d, d->getBackBufferRenderPass(), debugfont_.dataAccessor.get(),
                                  debugfont_.vertexShader.get(), debugfont_.geometryShader.get(),
                                  debugfont_.pixelShader.get());
  layoutDebugText();
}

// Everything is composed at the back buffer's size: that is the text's virtual screen too.
void zuRenderer::layoutDebugText() {
  zuDevice* d = device();
  zuTexture* back = d ? d->getBackBufferTexture() : nullptr;
  const uint32_t w = back ? back->getWidth() : 1, h = back ? back->getHeight() : 1;
  const zuDebugTextLayout layout = zuComputeDebugTextLayout(w, h, w, h, glyphSize_);
  debugfont_.renderer->setScale(d, layout.scale);
  columns_ = layout.columns;
  rows_ = layout.rows;
}

void zuRenderer::releaseDebugFont() {
  if (debugfont_.renderer) debugfont_.renderer->terminate();
  debugfont_.renderer.reset();
  debugfont_.dataAccessor.reset();
  debugfont_.vertexShader.reset();
  debugfont_.geometryShader.reset();
  debugfont_.pixelShader.reset();
}

}  // namespace zu::gfw
