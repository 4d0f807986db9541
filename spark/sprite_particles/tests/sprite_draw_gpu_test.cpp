#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "spark/spfxengine/src/engine/device/device.h"
#include "spark/sprite_particles/src/draw.h"
#include "spark/sprite_particles/tests/draw_gpu_device.h"
#include "sprite_particles/allocator.h"
#include "platform/gpu/render_target_view.h"
#include "platform/gpu/texture.h"

namespace sprite_particles {
namespace {

namespace gpu = platform::gpu;
using draw_testing::GpuDrawDevice;

constexpr uint32_t kSpriteGpuSize = 32;
// Identity view; an orthographic projection showing x and y from -4 to 4.
const float kSpriteGpuView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kSpriteGpuProjection[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0.5f, 1};

gpu::Device* spriteGpuDevice() {
  static gpu::Ref<gpu::Device> device = [] {
    gpu::DeviceDesc desc;
    desc.debug = true;
    gpu::Ref<gpu::Device> d;
    gpu::Device::create(desc, d.out());
    return d;
  }();
  return device.get();
}

// The device a row draws through: the rows' own device over the GPU layer, or the kit device the
// wrapper hands the kit.
enum class SpriteGpuDeviceKind { RowDevice, KitDevice };

// A small target cleared to dark grey, bound with its viewport; pixels read back as RGBA8.
class SpriteDrawGpu : public ::testing::TestWithParam<SpriteGpuDeviceKind> {
protected:
  void SetUp() override {
    gpu_ = spriteGpuDevice();
    ASSERT_NE(gpu_, nullptr);
    ctx_ = gpu_->immediateContext();
    ctx_->clearState();
    gpu::Texture2DDesc td;
    td.width = td.height = kSpriteGpuSize;
    td.format = gpu::Format::R8G8B8A8_UNORM;
    td.bindFlags = gpu::BIND_RENDER_TARGET | gpu::BIND_SHADER_RESOURCE;
    ASSERT_EQ(gpu_->createTexture2D(td, nullptr, target_.out()), gpu::kOk);
    ASSERT_EQ(gpu_->createRenderTargetView(target_.get(), nullptr, rtv_.out()), gpu::kOk);
    const float grey[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    ctx_->clearRenderTargetView(rtv_.get(), grey);
    gpu::RenderTargetView* rtv = rtv_.get();
    ctx_->omSetRenderTargets(1, &rtv, nullptr);
    gpu::Viewport vp{0, 0, float(kSpriteGpuSize), float(kSpriteGpuSize), 0, 1};
    ctx_->rsSetViewports(1, &vp);
  }
  void TearDown() override {
    for (Texture* texture : textures_) texture->release();
    textures_.clear();
    rowDevice_.reset();
    if (kitDevice_) {
      kitDevice_->release();
      SPFXEngine::DirectX11::freeShaderCompiler();
    }
    kitDevice_ = nullptr;
    if (allocatorSetUp_) releaseAllocator();
    allocatorSetUp_ = false;
    if (ctx_) ctx_->clearState();
  }

  // The device of the row's kind. The kit device lives in the kit's memory, as the wrapper makes it.
  Device& device() {
    if (GetParam() == SpriteGpuDeviceKind::RowDevice) {
      if (!rowDevice_) rowDevice_ = std::make_unique<GpuDrawDevice>(*gpu_);
      return *rowDevice_;
    }
    if (!kitDevice_) {
      kitMemory_.resize(kSpriteGpuKitMemory / sizeof(SpriteGpuKitMemoryUnit));
      MemoryRecord record;
      record.buffer = kitMemory_.data();
      record.bufferSize = kSpriteGpuKitMemory;
      allocatorSetUp_ = setUpAllocator(record);
      EXPECT_TRUE(allocatorSetUp_);
      // The wrapper loads the run-time compiler before it makes the device.
      EXPECT_TRUE(SPFXEngine::DirectX11::loadShaderCompiler());
      SPFXEngine::DeviceDescription description;
      description.device = gpu_;
      kitDevice_ = SPFXEngine::DirectX11::createDevice(description, 0);
      EXPECT_NE(kitDevice_, nullptr);
      kitDevice_->initialise();
    }
    return *kitDevice_;
  }
  GpuDrawDevice* rowDevice() { return rowDevice_.get(); }

  // A 2 x 2 RGBA8 host texture (rows top first) as a texture of the device.
  Texture* sheet(const uint32_t texels[4]) {
    gpu::Texture2DDesc td;
    td.width = td.height = 2;
    td.format = gpu::Format::R8G8B8A8_UNORM;
    td.bindFlags = gpu::BIND_SHADER_RESOURCE;
    gpu::SubresourceData init{texels, 8, 0};
    EXPECT_EQ(gpu_->createTexture2D(td, &init, sheet_.out()), gpu::kOk);
    Texture* texture = device().createTextureFromResource(sheet_.get());
    if (texture) textures_.push_back(texture);
    return texture;
  }

  RenderRecord view() const {
    RenderRecord r;
    r.viewMatrix = kSpriteGpuView;
    r.projectionMatrix = kSpriteGpuProjection;
    r.width = r.height = r.targetWidth = r.targetHeight = int32_t(kSpriteGpuSize);
    return r;
  }

  // The pixel at world (x, y) of the plane z = 0.
  std::vector<uint8_t> pixelAt(float x, float y) {
    if (pixels_.empty()) pixels_ = readBack();
    const uint32_t px = uint32_t((x * 0.25f + 1.0f) * 0.5f * kSpriteGpuSize);
    const uint32_t py = uint32_t((1.0f - (y * 0.25f + 1.0f) * 0.5f) * kSpriteGpuSize);
    const uint8_t* p = &pixels_[(py * kSpriteGpuSize + px) * 4];
    return {p[0], p[1], p[2], p[3]};
  }

  std::vector<uint8_t> readBack() {
    gpu::Texture2DDesc desc = target_->desc2D();
    desc.usage = gpu::Usage::STAGING;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = gpu::CPU_ACCESS_READ;
    gpu::Ref<gpu::Texture> staging;
    EXPECT_EQ(gpu_->createTexture2D(desc, nullptr, staging.out()), gpu::kOk);
    ctx_->copyResource(staging.get(), target_.get());
    gpu::MappedSubresource m;
    EXPECT_EQ(ctx_->map(staging.get(), 0, gpu::Map::READ, 0, &m), gpu::kOk);
    std::vector<uint8_t> out(kSpriteGpuSize * kSpriteGpuSize * 4);
    for (uint32_t row = 0; row < kSpriteGpuSize; ++row)
      std::memcpy(&out[row * kSpriteGpuSize * 4], static_cast<uint8_t*>(m.data) + row * m.rowPitch,
                  kSpriteGpuSize * 4);
    ctx_->unmap(staging.get(), 0);
    return out;
  }

  gpu::Device* gpu_ = nullptr;
  gpu::DeviceContext* ctx_ = nullptr;
  gpu::Ref<gpu::Texture> target_;
  gpu::Ref<gpu::RenderTargetView> rtv_;
  gpu::Ref<gpu::Texture> sheet_;
  std::vector<uint8_t> pixels_;
  std::unique_ptr<GpuDrawDevice> rowDevice_;
  SPFXEngine::DirectX11::Device* kitDevice_ = nullptr;
  static constexpr uint32_t kSpriteGpuKitMemory = 16u << 20;
  struct alignas(16) SpriteGpuKitMemoryUnit {
    uint8_t bytes[16];
  };
  std::vector<SpriteGpuKitMemoryUnit> kitMemory_;
  bool allocatorSetUp_ = false;
  std::vector<Texture*> textures_;
};

void expectSpriteGpuPixel(const std::vector<uint8_t>& p, int r, int g, int b, const char* what) {
  ASSERT_EQ(p.size(), 4u);
  EXPECT_NEAR(p[0], r, 2) << what;
  EXPECT_NEAR(p[1], g, 2) << what;
  EXPECT_NEAR(p[2], b, 2) << what;
}

TEST_P(SpriteDrawGpu, AdditiveAndAlphaSpritesBlendOverTheTarget) {
  SpriteRenderer renderer(device(), SpriteRendererLimits{});
  // Half-transparent red: additive adds 0.5 red; alpha mixes half red with half grey.
  const std::vector<Sprite> left = {Sprite{{-2, 0, 0}, 3, {1, 0, 0, 0.5f}, 0, 0}};
  const std::vector<Sprite> right = {Sprite{{2, 0, 0}, 3, {1, 0, 0, 0.5f}, 0, 0}};
  SpriteBatch additive;
  additive.blend = SpriteBlend::Additive;
  additive.sprites = left;
  SpriteBatch alpha;
  alpha.blend = SpriteBlend::Alpha;
  alpha.sprites = right;
  const SpriteBatch batches[] = {additive, alpha};
  DrawPassResult result = renderer.draw(view(), batches);
  ASSERT_EQ(result.draws.size(), 2u);
  expectSpriteGpuPixel(pixelAt(-2, 0), 51 + 128, 51, 51, "additive");
  expectSpriteGpuPixel(pixelAt(2, 0), 128 + 26, 26, 26, "alpha");
  expectSpriteGpuPixel(pixelAt(0, 3), 51, 51, 51, "between and above");
  expectSpriteGpuPixel(pixelAt(-2, 2), 51, 51, 51, "beyond the sprite's edge");
}

// Two alpha-blended effects' batches over one place draw alike, so they are one draw: the later one
// still blends over the earlier, each with its own colour. Half-transparent red over grey (0.2) gives
// 0.6, 0.1, 0.1; half-transparent green over that 0.3, 0.55, 0.05 (the other order: 0.55, 0.3, 0.05).
TEST_P(SpriteDrawGpu, BatchesDrawnInOneDrawBlendInTheirOrder) {
  SpriteRenderer renderer(device(), SpriteRendererLimits{});
  const std::vector<Sprite> red = {Sprite{{0, 0, 0}, 3, {1, 0, 0, 0.5f}, 0, 0}};
  const std::vector<Sprite> green = {Sprite{{0, 0, 0}, 3, {0, 1, 0, 0.5f}, 0, 0}};
  SpriteBatch first, second;
  first.blend = second.blend = SpriteBlend::Alpha;
  first.sprites = red;
  second.sprites = green;
  const SpriteBatch batches[] = {first, second};
  DrawPassResult result = renderer.draw(view(), batches);
  ASSERT_EQ(result.draws.size(), 1u);
  expectSpriteGpuPixel(pixelAt(0, 0), 77, 140, 13, "green over red over grey");
  expectSpriteGpuPixel(pixelAt(0, 3), 51, 51, 51, "beside them");
}

// A 2 x 2 sheet of frames, one texel each: red, green / blue, white. Four sprites show frames 0-3
// (frame 6 wraps to 2); the flipbook shader's frames and the quads' frames give one picture.
TEST_P(SpriteDrawGpu, FlipbookFramesShowTheirCellOfTheSheet) {
  const bool rowDeviceKind = GetParam() == SpriteGpuDeviceKind::RowDevice;
  for (bool flipbookShader : {true, false}) {
    if (!flipbookShader && !rowDeviceKind) continue;  // the kit device always has its flipbook shader
    TearDown();
    SetUp();
    if (rowDeviceKind) static_cast<GpuDrawDevice&>(device()).offerFlipbookShader = flipbookShader;
    SpriteRenderer renderer(device(), SpriteRendererLimits{});
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const std::vector<Sprite> sprites = {
        Sprite{{-2, 2, 0}, 2, {1, 1, 1, 1}, 0, 0}, Sprite{{2, 2, 0}, 2, {1, 1, 1, 1}, 0, 1},
        Sprite{{-2, -2, 0}, 2, {1, 1, 1, 1}, 0, 6}, Sprite{{2, -2, 0}, 2, {0.5f, 0.5f, 0.5f, 1}, 0, 3}};
    SpriteBatch b;
    b.blend = SpriteBlend::Alpha;
    b.texture = sheet(texels);
    b.flipbookColumns = 2;
    b.flipbookRows = 2;
    b.sprites = sprites;
    const SpriteBatch batches[] = {b};
    DrawPassResult result = renderer.draw(view(), batches);
    ASSERT_EQ(result.draws.size(), 1u);
    EXPECT_EQ(result.draws[0].row, flipbookShader ? DrawRow::Flipbook : DrawRow::Sprites);
    if (rowDeviceKind) {
      EXPECT_EQ(rowDevice()->dispatches, flipbookShader ? 1u : 0u);
    }
    const char* path = flipbookShader ? "flipbook shader" : "quads";
    // Each quad's outer quarter, where the linear filter reads its frame's texel alone.
    pixels_.clear();
    expectSpriteGpuPixel(pixelAt(-2.5f, 2.5f), 255, 0, 0, path);
    expectSpriteGpuPixel(pixelAt(2.5f, 2.5f), 0, 255, 0, path);
    expectSpriteGpuPixel(pixelAt(-2.5f, -2.5f), 0, 0, 255, path);
    expectSpriteGpuPixel(pixelAt(2.5f, -2.5f), 128, 128, 128, path);
    expectSpriteGpuPixel(pixelAt(0, 0), 51, 51, 51, path);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, SpriteDrawGpu, ::testing::Values(SpriteGpuDeviceKind::RowDevice, SpriteGpuDeviceKind::KitDevice),
                         [](const ::testing::TestParamInfo<SpriteGpuDeviceKind>& info) {
                           return info.param == SpriteGpuDeviceKind::RowDevice ? "RowDevice" : "KitDevice";
                         });

}  // namespace
}  // namespace sprite_particles
