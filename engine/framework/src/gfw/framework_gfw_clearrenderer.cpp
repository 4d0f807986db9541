// The clear-only renderer; built in both engine builds (TOV_RODUVA drops four operations).
#include "zu/gfw/clearrenderer.h"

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
#include "zu/gfx/device.h"
#include "zu/zvk/drawqueue.h"
#include "zu/zvk/zvk.h"

namespace zu::gfw {

namespace {

class zuClearRenderer final : public zuRendererWithoutPass, public zuMemoryAllocatable<zuClearRenderer> {
public:
  using zuMemoryAllocatable<zuClearRenderer>::operator new;
  using zuMemoryAllocatable<zuClearRenderer>::operator delete;

  // Made on the render thread: the manager takes it as its own.
  zuClearRenderer() : manager_(new zuGraphicsManager) {}
  ~zuClearRenderer() override {
    terminate();
    zuASSERT(!manager_->device());
  }

  zvkInstanceData* getZvkInstance() override { return device() ? device()->getZvkInstance() : nullptr; }
  zuGraphicsManager* getGraphicsManager() override { return manager_.get(); }
  zvk::DrawQueue* getDrawQueue() override { return drawQueue_.get(); }

  int32_t initialize(const zuRendererInitArgs& args) override {
    terminate();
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
    settings.debug = args.debug;
    settings.useJobGroup = true;
    settings.textureLoaderOption = false;
    if (!manager_->initialize(settings)) return -1;
    manager_->setup();
    drawQueue_ = zvk::DrawQueue::create(device()->getZvkInstance());
    if (!drawQueue_) zuLogError("<zuRenderer::initialize> zvk::DrawQueue の作成に失敗");
    setDrawQueueToScreen();
    return 0;
  }

  void terminate() override {
    drawQueue_.reset();
    manager_->terminate();
  }

  void beginFrame() override { manager_->beginFrame(); }
  void endFrame() override { manager_->endFrame(); }

  void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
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

  void resize(uint32_t width, uint32_t height, int32_t, uint64_t) override {
    if (zuDevice* d = device()) d->resizeSwapchain(width, height, width, height);
    setDrawQueueToScreen();
  }

private:
  zuDevice* device() const { return manager_->device(); }

  std::unique_ptr<zuGraphicsManager> manager_;
  zvk::UniqueDrawQueue drawQueue_;
};

}  // namespace

zuIRenderer* zuCreateClearRenderer() { return new zuClearRenderer(); }

}  // namespace zu::gfw
