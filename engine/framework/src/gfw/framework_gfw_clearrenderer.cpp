// The clear-only renderer; built in both engine builds (TOV_RODUVA drops four operations).
#include "zu/gfw/clearrenderer.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu/image_save.h"
#include "zu/foundation/log.h"
#include "zu/foundation/reference.h"
#include "zu/fs/path.h"
#include "zu/zvk/zvk.h"

namespace zu::gfw {

namespace {

class zuClearRenderer final : public zuRendererWithoutPass, public zuMemoryAllocatable<zuClearRenderer> {
public:
  using zuMemoryAllocatable<zuClearRenderer>::operator new;
  using zuMemoryAllocatable<zuClearRenderer>::operator delete;

  ~zuClearRenderer() override { terminate(); }

  zvkInstanceData* getZvkInstance() override { return instance_; }

  int32_t initialize(const zuRendererInitArgs& args) override {
    terminate();
    zvkCreateInstanceArgs create{};
    create.code = zvkCREATE_INSTANCE_ARGS_CODE;
    create.format = static_cast<zvkFormat>(-2);
    create.window = args.window;
    create.width = static_cast<uint16_t>(args.renderWidth);
    create.height = static_cast<uint16_t>(args.renderHeight);
    create.debugLayer = args.validationLayer;
    create.loadCaptureTool = args.renderDoc;
    create.vsync = args.vsync;
    if (zvkCreateInstance(&create, &instance_) != zvkSUCCESS) {
      instance_ = nullptr;
      return -1;
    }
    zvkCreateCommandBufferArgs cb{zvkCREATE_COMMAND_BUFFER_ARGS_CODE, 0, 0};
    if (zvkCreateCommandBuffer(instance_, &cb, &commands_) != zvkSUCCESS) {
      commands_ = nullptr;
      terminate();
      return -1;
    }
    return 0;
  }

  void terminate() override {
    if (pass_) zvkDestroyRenderPass(pass_);
    pass_ = nullptr;
    passTarget_ = nullptr;
    if (commands_) zvkDestroyCommandBuffer(commands_);
    commands_ = nullptr;
    if (instance_) zvkDestroyInstance(instance_);
    instance_ = nullptr;
    recording_ = false;
  }

  void beginFrame() override {
    if (!commands_ || recording_) return;
    zvkBeginCommandBufferArgs args{zvkBEGIN_COMMAND_BUFFER_ARGS_CODE, nullptr, 0};
    recording_ = zvkBeginCommandBuffer(commands_, &args) == zvkSUCCESS;
  }

  void endFrame() override {
    if (!recording_) return;
    recording_ = false;
    if (zvkEndCommandBuffer(commands_) != zvkSUCCESS) return;
    zvkSubmitCommandBufferArgs submit{};
    submit.code = zvkSUBMIT_COMMAND_BUFFER_ARGS_CODE;
    zvkSubmitCommandBuffer(commands_, &submit);
  }

  void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    if (!recording_ || !backBufferPass()) return;
    zvkClearValue value{};
    value.color[0] = r / 255.0f;
    value.color[1] = g / 255.0f;
    value.color[2] = b / 255.0f;
    value.color[3] = a / 255.0f;
    zvkCmdBeginRenderPassArgs args{};
    args.code = zvkCMD_BEGIN_RENDER_PASS_ARGS_CODE;
    args.clearValueCount = 1;
    args.clearValues = &value;
    if (zvkCmdBeginRenderPass(commands_, pass_, &args) == zvkSUCCESS) zvkCmdEndRenderPass(commands_);
  }

  void flip(bool hidden) override {
    if (instance_ && !hidden) zvkPresentSwapchain(instance_);
  }

  // The back buffer as it stands, as a PNG file; other picture formats come with the full renderer.
  bool saveScreenShot(const char* path) override {
    if (!instance_ || !path) return false;
    const char* ext = zuPath::extension(path);
    if (!ext || (std::string_view(ext) != ".png" && std::string_view(ext) != ".PNG")) {
      zuLogError("<zuRenderer::saveScreenShot> unsupported picture format: %s", path);
      return false;
    }
    zvkTextureData* back = zvkGetSwapchainTexture(instance_);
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
    if (pass_) zvkDestroyRenderPass(pass_);
    pass_ = nullptr;
    passTarget_ = nullptr;
    if (instance_) zvkResizeSwapchain(instance_, width, height);
  }
private:
  // A clearing pass over the current back buffer, made again when a resize replaced the texture.
  bool backBufferPass() {
    zvkTextureData* back = zvkGetSwapchainTexture(instance_);
    if (!back) return false;
    if (pass_ && passTarget_ == back) return true;
    if (pass_) zvkDestroyRenderPass(pass_);
    pass_ = nullptr;
    zvkCreateRenderPassArgs args;
    args.colorAttachmentCount = 1;
    args.colorAttachments[0].texture = back;
    args.colorAttachments[0].loadOp = 1;
    if (zvkCreateRenderPass(instance_, &args, &pass_) != zvkSUCCESS) {
      pass_ = nullptr;
      return false;
    }
    passTarget_ = back;
    return true;
  }

  zvkInstanceData* instance_ = nullptr;
  zvkCommandBufferData* commands_ = nullptr;
  zvkRenderPassData* pass_ = nullptr;
  zvkTextureData* passTarget_ = nullptr;
  bool recording_ = false;
};

}  // namespace

zuIRenderer* zuCreateClearRenderer() { return new zuClearRenderer(); }

}  // namespace zu::gfw
