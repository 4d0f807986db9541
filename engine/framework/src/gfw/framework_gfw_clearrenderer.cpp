// The clear-only renderer; built in both engine builds (TOV_RODUVA drops four operations).
#include "zu/gfw/clearrenderer.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu/image_save.h"
#include "zu/foundation/assert.h"
#include "zu/foundation/log.h"
#include "zu/foundation/reference.h"
#include "zu/fs/path.h"
#include "zu/gfw/graphicsmanager.h"
#include "zu/gfx/debugtext.h"
#include "zu/gfx/device.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/zvk/drawqueue.h"
#include "zu/zvk/zvk.h"

namespace zu::gfw {

namespace {

// Clears the back buffer, draws debug text and the host's queued 2-D drawing over it, and can save
// the result as a picture. Every GPU object here hangs off the device held by the graphics
// manager, so initialize() builds manager, font and draw queue in that order and terminate() takes
// them down in reverse. Text is queued by printDebugText() and reaches the back buffer, or is
// dropped, in drawDebug2D(). A resize rebuilds whatever depends on the back buffer: the text
// pipeline, the text grid and the queue's target.
class zuClearRenderer final : public zuRendererWithoutPass, public zuMemoryAllocatable<zuClearRenderer> {
public:
  using zuMemoryAllocatable<zuClearRenderer>::operator new;
  using zuMemoryAllocatable<zuClearRenderer>::operator delete;

  // Made on the render thread: the manager takes it as its own.
  zuClearRenderer() : manager_(new zuGraphicsManager) {}
  ~zuClearRenderer() override {
    // The class is final, so this virtual call runs the terminate() below; it must come before the
    // members die, because the assertion demands that the manager has let go of its device.
    terminate();
    zuASSERT(!manager_->device());
  }

  // Null while the manager has no device; saveScreenShot() relies on this to return false instead
  // of reading a texture.
  zvkInstanceData* getZvkInstance() override { return device() ? device()->getZvkInstance() : nullptr; }
  zuGraphicsManager* getGraphicsManager() override { return manager_.get(); }
  zvk::DrawQueue* getDrawQueue() override { return drawQueue_.get(); }

  int32_t initialize(const zuRendererInitArgs& args) override {
    // Drops the state of an earlier initialize(), so a repeated call starts from nothing.
    terminate();
    zuGraphicsManagerSettings settings;
    settings.window = args.window;
    settings.validationLayer = args.validationLayer;
    settings.frameCapture = args.renderDoc;
    settings.deviceFlag = false;
    // The back buffer takes the window's client size, else the requested size.
    const bool client = args.clientWidth > 0 && args.clientHeight > 0;
    // Both client sides must be positive, or the requested size is used for both. Client 1920x1080
    // with request 1280x720 gives a 1920x1080 back buffer and a 1280x720 render size; with request
    // 0x0 the render size is 1920x1080 too.
    settings.width = client ? args.clientWidth : args.renderWidth;
    settings.height = client ? args.clientHeight : args.renderHeight;
    const bool requested = args.renderWidth > 0 && args.renderHeight > 0;
    settings.renderWidth = requested ? args.renderWidth : settings.width;
    settings.renderHeight = requested ? args.renderHeight : settings.height;
    settings.shadowMapSize = args.param0;
    settings.passSecondarySize = args.param1;
    settings.passFactor = args.param2;
    settings.vsync = args.vsync;
    settings.debug = args.debug;
    settings.useJobGroup = true;
    settings.textureLoaderOption = false;
    // On failure neither font nor draw queue has been made; the code after this line uses the
    // device without testing it.
    if (!manager_->initialize(settings)) return -1;
    manager_->setup();
    createDebugFont();
    drawQueue_ = zvk::DrawQueue::create(device()->getZvkInstance());
    // Not fatal: initialize() still returns 0, and each use of the queue tests it first.
    if (!drawQueue_) zuLogError("<zuRenderer::initialize> zvk::DrawQueue の作成に失敗");
    setDrawQueueToScreen();
    return 0;
  }

  void terminate() override {
    // Queue and font were made from the manager's device, so they go before the manager ends it.
    // The null tests along the way let this run before any initialize() and more than once.
    drawQueue_.reset();
    releaseDebugFont();
    manager_->terminate();
  }

  void beginFrame() override { manager_->beginFrame(); }
  void endFrame() override { manager_->endFrame(); }

  void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    zuDevice* d = device();
    zuContext* context = d ? d->getBackBufferContext() : nullptr;
    zuTexture* back = d ? d->getBackBufferTexture() : nullptr;
    // A clear is a recorded command: unless the back buffer context's current work is recording,
    // the call does nothing.
    if (!context || !back || !context->work(context->currentIndex()).recording) return;
    zvkClearValue value{};
    value.color[0] = r / 255.0f;
    value.color[1] = g / 255.0f;
    value.color[2] = b / 255.0f;
    value.color[3] = a / 255.0f;
    const zvkTextureSubresourceRange all{0, 1, 0, 1};
    context->clearTexture(back, value, all);
  }

  // Row numbers count from the top, negative ones from the bottom of the text grid.
  void printDebugText(int32_t row, const uint32_t* colour, const char* text, bool centred) override {
    if (!debugfont_.renderer || !text) return;
    // With 30 rows, row -1 becomes 29, and at glyph size 16 its y is 10 + 16 * 29 = 474.
    if (row < 0) row += rows_;
    uint16_t x = 10;
    // Half of the cells left over from 2 * columns_ go before the text. With 40 columns, glyph
    // size 16 and 10 characters: (80 - 10) * 16 / 2 = 560, plus the margin of 10 gives x = 570.
    if (centred)
      x = uint16_t(10 + ((uint64_t(2 * columns_) - uint64_t(std::strlen(text))) * uint64_t(glyphSize_)) / 2);
    const uint16_t y = uint16_t(10 + glyphSize_ * row);
    debugfont_.renderer->print(int16_t(x), int16_t(y), colour ? *colour : 0xFFFFFFFFu, text);
  }

  // Draws the queued text into the back buffer, or drops it: no text outlives the call.
  void drawDebug2D(bool draw) override {
    if (!debugfont_.renderer) return;
    zuDevice* d = device();
    // Without a device the queued text is dropped even if drawing was asked for.
    if (draw && d)
      debugfont_.renderer->flush(d, d->getBackBufferFramebuffer());
    else
      debugfont_.renderer->discard();
  }

  // The host's 2-D drawing reaches the back buffer here; the queue targets the swap-chain texture.
  void setDrawQueueToScreen() override {
    if (!drawQueue_) return;
    drawQueue_->setAttachment(nullptr, nullptr);
    drawQueue_->setOrthoView();
  }
#ifndef TOV_RODUVA
  void flushDrawQueue3D() override {
    if (drawQueue_) drawQueue_->flush();
  }
  // Flushes the same queue as the 3-D variant and ignores its argument; whichever is called first
  // submits what has been queued.
  void flushDrawQueue2D(int32_t) override {
    if (drawQueue_) drawQueue_->flush();
  }
#endif

  void flip(bool hidden) override { manager_->flip(hidden); }

  // The back buffer as it stands, as a PNG file; other picture formats come with the full renderer.
  bool saveScreenShot(const char* path) override {
    zvkInstanceData* instance = getZvkInstance();
    if (!instance || !path) return false;
    const char* ext = zuPath::extension(path);
    // The extension is compared with its dot and only in these two spellings, so "shot.Png" is
    // refused. The test comes before the costly read-back.
    if (!ext || (std::string_view(ext) != ".png" && std::string_view(ext) != ".PNG")) {
      zuLogError("<zuRenderer::saveScreenShot> unsupported picture format: %s", path);
      return false;
    }
    zvkTextureData* back = zvkGetSwapchainTexture(instance);
    const zvkTextureDesc* desc = back ? zvkGetTextureDesc(back) : nullptr;
    if (!desc) return false;
    const uint32_t w = desc->extent.width, h = desc->extent.height;
    // Four bytes per pixel, rows tightly packed: 1280x720 takes 3,686,400 bytes. The PNG call's
    // stride of w * 4 must match this.
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    zvkTextureSubresource sub{0, 0, 1};
    zvkOffset3D offset{0, 0, 0};
    zvkExtent3D extent{w, h, 1};
    if (zvkReadTexture(back, &sub, &offset, &extent, uint32_t(pixels.size()), pixels.data()) != zvkSUCCESS)
      return false;
    // The PNG writer expects red first, so BGRA pixels get their first and third bytes swapped;
    // any other format is passed on as read.
    if (desc->format == zvkFormat::B8G8R8A8_UNORM || desc->format == zvkFormat::B8G8R8A8_SRGB) {
      for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    }
    char absolute[zuPath::kCapacity];
    if (!zuPath::absolute(absolute, path, sizeof(absolute))) return false;
    return platform::gpu::savePngRgba8(absolute, w, h, pixels.data(), size_t(w) * 4);
  }

  void resize(uint32_t width, uint32_t height, int32_t, uint64_t) override {
    if (zuDevice* d = device()) {
      d->resizeSwapchain(width, height, width, height);
      // The back buffer's render pass was made anew: the text pipeline is built for the new one.
      if (debugfont_.renderer) {
        // Font data and shaders do not depend on the back buffer and are reused; only the text
        // object is initialized again. The grid is then laid out anew, since rows and columns
        // follow the new size.
        debugfont_.renderer->initialize(d, d->getBackBufferRenderPass(), debugfont_.dataAccessor.get(),
                                        debugfont_.vertexShader.get(), debugfont_.geometryShader.get(),
                                        debugfont_.pixelShader.get());
        layoutDebugText();
      }
    }
    // Runs even without a device, where the queue's own null test ends it.
    setDrawQueueToScreen();
  }

private:
  zuDevice* device() const { return manager_->device(); }

  // The debug font's shaders by the device's geometry-stage support, the font and the text object.
  void createDebugFont() {
    zuDevice* d = device();
    const bool geometry = d->caps().caps[2] != 0;
    const char* name = geometry ? "Debug Font Shader" : "Debug Font No Geometry Shader";
    auto code = [](const char* path) { return findShaderBinary(path); };
    if (geometry) {
      // The handles keep the binaries alive until the shaders are created. A binary that isn't
      // found leaves its owner empty, which the checks below report.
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
      zuAssertionFailure("debugfont_.vertexShader", "framework_gfw_renderer", __LINE__);
    // Without geometry support this owner stays empty on purpose, and the text object receives a
    // null geometry shader.
    if (geometry && !shaderMade(debugfont_.geometryShader))
      zuAssertionFailure("debugfont_.geometryShader", "framework_gfw_renderer", __LINE__);
    if (!shaderMade(debugfont_.pixelShader))
      zuAssertionFailure("debugfont_.pixelShader", "framework_gfw_renderer", __LINE__);
    debugfont_.dataAccessor.reset(new zuDebugFontDataAccessor);
    debugfont_.dataAccessor->initialize(d);
    // Must follow the accessor's initialize() and precede layoutDebugText(), which computes the
    // grid from this size.
    glyphSize_ = int32_t(debugfont_.dataAccessor->getCellSize());
    debugfont_.renderer.reset(new zuDebugText);
    debugfont_.renderer->initialize(d, d->getBackBufferRenderPass(), debugfont_.dataAccessor.get(),
                                    debugfont_.vertexShader.get(), debugfont_.geometryShader.get(),
                                    debugfont_.pixelShader.get());
    layoutDebugText();
  }

  // The wrapper may exist without a GPU shader behind it, so both are tested.
  static bool shaderMade(const zuDeviceObjectOwner<zuShader>& shader) { return shader && shader->getZvkShader(); }

  // This renderer composes everything at the back buffer's size: that is its virtual screen too.
  void layoutDebugText() {
    zuDevice* d = device();
    zuTexture* back = d ? d->getBackBufferTexture() : nullptr;
    // Falls back to 1x1 when there is no back buffer texture, so the layout never gets a zero
    // size.
    const uint32_t w = back ? back->getWidth() : 1, h = back ? back->getHeight() : 1;
    const zuDebugTextLayout layout = zuComputeDebugTextLayout(w, h, w, h, glyphSize_);
    debugfont_.renderer->setScale(d, layout.scale);
    columns_ = layout.columns;
    rows_ = layout.rows;
  }

  void releaseDebugFont() {
    // The text object was given raw pointers to the accessor and shaders, so it ends before they
    // are released.
    if (debugfont_.renderer) debugfont_.renderer->terminate();
    debugfont_.renderer.reset();
    debugfont_.dataAccessor.reset();
    debugfont_.vertexShader.reset();
    debugfont_.geometryShader.reset();
    debugfont_.pixelShader.reset();
  }

  // Made in the constructor and never replaced, so device() can use it without a null test, also
  // before initialize().
  std::unique_ptr<zuGraphicsManager> manager_;
  struct {
    std::unique_ptr<zuDebugText> renderer;
    std::unique_ptr<zuDebugFontDataAccessor> dataAccessor;
    zuDeviceObjectOwner<zuShader> vertexShader, geometryShader, pixelShader;
  } debugfont_;
  // The grid is written by layoutDebugText() and read by printDebugText(), which returns early
  // while there is no text object; the 16 stands only until the font reports its cell size.
  int32_t glyphSize_ = 16, columns_ = 0, rows_ = 0;
  zvk::UniqueDrawQueue drawQueue_;
};

}  // namespace

// The caller owns the returned object, which has no device until initialize() succeeds.
zuIRenderer* zuCreateClearRenderer() { return new zuClearRenderer(); }

}  // namespace zu::gfw
