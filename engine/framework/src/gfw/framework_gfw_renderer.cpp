// The renderer; built in both engine builds (TOV_RODUVA drops four operations).
#include "zu/gfw/renderer.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu/image_save.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/fs/path.h"
#include "zu/gfw/debugdrawer.h"
#include "zu/gfx/device.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/tov/instance.h"
#include "zu/zvk/zvk.h"

namespace zu::gfw {

namespace {

constexpr const char* kSourceName = "framework_gfw_renderer";

bool shaderMade(const zuDeviceObjectOwner<zuShader>& shader) { return shader && shader->getZvkShader(); }

}  // namespace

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
  zuGraphicsManagerSettings settings;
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

void zuRenderer::enableRenderModule() {
  if (!withResourceManagers_ || !device()) return;
  createDebugDrawers();
}

void zuRenderer::terminate() {
  releaseDebugDrawers();
  drawQueue_.reset();
  releaseDebugFont();
  gfxManager_.terminate();
}

zuPBRRenderingPass* zuRenderer::pass() const { return nullptr; }

// ---- frame ----------------------------------------------------------------------------------------

void zuRenderer::prepareFrame(const zuRenderFrameParams&) {}

void zuRenderer::beginFrame() { gfxManager_.beginFrame(); }
void zuRenderer::endFrame() { gfxManager_.endFrame(); }
void zuRenderer::flip(bool hidden) { gfxManager_.flip(hidden); }

void zuRenderer::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  zuDevice* d = device();
  zuContext* context = d ? d->getBackBufferContext() : nullptr;
  zuTexture* back = d ? d->getBackBufferTexture() : nullptr;
  if (!context || !back || !context->work(context->currentIndex()).recording) return;
  zvkClearValue value{};
  value.color[0] = r / 255.0f;
  value.color[1] = g / 255.0f;
  value.color[2] = b / 255.0f;
  value.color[3] = a / 255.0f;
  const zvkTextureSubresourceRange all{0, 1, 0, 1};
  context->clearTexture(back, value, all);
}

void zuRenderer::draw3D(zuCameraPiece*, zu::sg::zuNode*, const void*) {}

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

// No effects kit is built in: no layer ever holds a visible effect, so none draws anything.
void zuRenderer::drawEffect(uint32_t) {}

// ---- copies and screenshots -------------------------------------------------------------------------

void zuRenderer::copyToBackBuffer(int32_t, int32_t, int32_t, int32_t) {}
void zuRenderer::copyToBackBuffer() {}
void zuRenderer::copyToTexture(zvkTextureData*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void zuRenderer::copyToTexture(zvkTextureData*, uint8_t, int32_t) {}

// Without a rendering pass: the back buffer as it stands, as a PNG file.
bool zuRenderer::saveScreenShot(const char* path) {
  zvkInstanceData* instance = getZvkInstance();
  if (!instance || !path) return false;
  const char* ext = zuPath::extension(path);
  if (!ext || (std::string_view(ext) != ".png" && std::string_view(ext) != ".PNG")) {
    zuLogError("<zuRenderer::saveScreenShot> unsupported picture format: %s", path);
    return false;
  }
  zvkTextureData* back = zvkGetSwapchainTexture(instance);
  const zvkTextureDesc* desc = back ? zvkGetTextureDesc(back) : nullptr;
  if (!desc) return false;
  const uint32_t w = desc->extent.width, h = desc->extent.height;
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  zvkTextureSubresource sub{0, 0, 1};
  zvkOffset3D offset{0, 0, 0};
  zvkExtent3D extent{w, h, 1};
  if (zvkReadTexture(back, &sub, &offset, &extent, uint32_t(pixels.size()), pixels.data()) != zvkSUCCESS)
    return false;
  if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB) {
    for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  }
  char absolute[zuPath::kCapacity];
  if (!zuPath::absolute(absolute, path, sizeof(absolute))) return false;
  return platform::gpu::savePngRgba8(absolute, w, h, pixels.data(), size_t(w) * 4);
}

// ---- views, IBL, statistics ---------------------------------------------------------------------------

uint32_t zuRenderer::createView(uint8_t, uint8_t) { return 0; }
bool zuRenderer::releaseView(uint32_t) { return false; }
uint32_t zuRenderer::getCurrentView() { return 0; }
bool zuRenderer::selectView(uint32_t, const uint32_t[2]) { return false; }

void zuRenderer::selectIBL(int32_t) {}

tov3DDrawMode zuRenderer::get3DDrawMode() { return tov3DDRAW_MODE_DEFAULT; }
void zuRenderer::set3DDrawMode(tov3DDrawMode) {}

void zuRenderer::getDrawStatus(tovDrawStatus* status) {
  if (!status) return;
  const uint32_t version = status->version;
  std::memset(status, 0, sizeof(*status));
  status->version = version;
}

uint32_t zuRenderer::getMemoryStatus(int32_t* a, int32_t* b, uint32_t* c) {
  if (a) *a = 0;
  if (b) *b = 0;
  if (c) *c = 0;
  return 0;
}

void zuRenderer::resetDrawStatus() {}

void zuRenderer::resize(uint32_t width, uint32_t height, int32_t, uint64_t) {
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

// The debug-shape queue is made whether or not the device can draw the 3-D overlays; a later call
// replaces it (the old one leaves the drawer slot first).
void zuRenderer::createDebugDrawers() {
#ifndef TOV_RODUVA
  debugDrawer_.reset();
  debugDrawer_.reset(new zuDebugDrawer);
#endif
}

void zuRenderer::releaseDebugDrawers() {
#ifndef TOV_RODUVA
  debugDrawer_.reset();
#endif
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
