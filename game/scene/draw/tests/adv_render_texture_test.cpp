// The one-shot texture passes (their objects' lifetime on the player's transient list, their scissor,
// copies refused by zvk), the GPU layer's rules the drawers rely on, and the reference pictures of
// the blend modes, chained blocks, copies and clips and the filter passes on llvmpipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/scene/draw/adv_render_texture.h"
#include "game/scene/draw/adv_sprite.h"

namespace brisk::game {
namespace {

using testing::AdvDrawTest;
using testing::expectAllSucceeded;
using testing::expectCounts;
using testing::recordChain;
using testing::Rgba;
using testing::solidPixels;

// The lines zvk logs while it lives (a second, diagnostic instance routes the engine log to it).
class ZvkLogCapture {
 public:
  ZvkLogCapture() {
    zvkCreateInstanceArgs args{};
    args.code = zvkCREATE_INSTANCE_ARGS_CODE;
    args.format = static_cast<zvkFormat>(-2);
    args.width = 8;
    args.height = 8;
    args.diagnostic = 1;
    args.logCallback = [](const char* message, int32_t, void* user) {
      std::string line(message ? message : "");
      while (!line.empty() && line.back() == '\n') line.pop_back();
      static_cast<ZvkLogCapture*>(user)->lines.push_back(line);
    };
    args.logUserData = this;
    EXPECT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
  }
  ~ZvkLogCapture() {
    if (instance_) zvkDestroyInstance(instance_);
  }
  ZvkLogCapture(const ZvkLogCapture&) = delete;
  ZvkLogCapture& operator=(const ZvkLogCapture&) = delete;

  int count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line == text;
    return n;
  }
  std::vector<std::string> lines;

 private:
  zvkInstanceData* instance_ = nullptr;
};

// Row-vector matrix from pixels of a width x height target (y down from the top edge, the quad's y
// up) to clip space, moved right by `x` pixels.
std::array<float, 16> pixelMatrix(float width, float height, float x) {
  return {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1, 0, x * 2.0f / width - 1.0f, 1.0f, 0, 1};
}

// A picture of 2 x 2 blocks: opaque orange and blue on the left, half-transparent green and white on
// the right.
Rgba quarterPixels(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      const uint32_t rgba = right ? (bottom ? 0xF0F0F080u : 0x20C04080u) : (bottom ? 0x2040E0FFu : 0xE08020FFu);
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(rgba >> 24), p[1] = uint8_t(rgba >> 16), p[2] = uint8_t(rgba >> 8), p[3] = uint8_t(rgba);
    }
  }
  return pixels;
}

// Three horizontal bands: dark blue, light grey, black.
Rgba bandPixels(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t rgba = y < height / 3 ? 0x203060FFu : y < 2 * height / 3 ? 0xC0C0C0FFu : 0x000000FFu;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(rgba >> 24), p[1] = uint8_t(rgba >> 16), p[2] = uint8_t(rgba >> 8), p[3] = uint8_t(rgba);
    }
  }
  return pixels;
}

class AdvRenderTextureTest : public AdvDrawTest {
 public:
  // A drawer over a `width` x `height` block of the target at `x`, showing the whole texture.
  AdvRef<AdvSprite> blockSprite(zvkTextureData* target, zvkTextureData* texture, float x, float width, float height) {
    const zvkTextureDesc* desc = zvkGetTextureDesc(target);
    AdvRef<AdvSprite> sprite(new AdvSprite(&player, "block"));
    sprite->setTarget(target);
    sprite->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, kAdvSpriteShaderPlain));
    sprite->setTexture(texture);
    sprite->setSize(width, height);
    sprite->setMatrix(pixelMatrix(float(desc->extent.width), float(desc->extent.height), x).data());
    return sprite;
  }
};

TEST_F(AdvRenderTextureTest, PassesLeaveTheirObjectsUntilTheNextUpdate) {
  zvkTextureData* target = makeSolid(16, 16, 0x000000FFu);
  zvkTextureData* source = makeSolid(16, 16, 0xFF0000FFu, false);
  player.transientPasses.clear();
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) {
    renderToTexture(&player, commandBuffer, nullptr, target, source, nullptr, kAdvBlendNormal, true, 1, kAdvNoClip);
    renderToTexture(&player, commandBuffer, "second", target, source, nullptr, kAdvBlendAdd, true, 0, kAdvNoClip);
  });
  ASSERT_EQ(player.transientPasses.size(), 2u);
  for (const AdvTransientPass& pass : player.transientPasses) {
    EXPECT_TRUE(pass.renderPass && pass.sampler && pass.uniformBuffer0 && pass.uniformBuffer1 && pass.vertexBuffer &&
                pass.descriptorSet && pass.pipeline);
  }
  expectCounts(trace, {{AdvGpuCall::CreateBuffer, 6}, {AdvGpuCall::BeginRenderPass, 2}, {AdvGpuCall::EndRenderPass, 2}});
  expectAllSucceeded(trace);
  const size_t destroyedBefore = trace.count(AdvGpuCall::DestroyBuffer);
  EXPECT_EQ(destroyedBefore, 0u);
  // The passes' own objects, each destroyed once by the update (which may also remake the lanes').
  std::vector<std::pair<AdvGpuCall, const void*>> objects;
  for (const AdvTransientPass& pass : player.transientPasses) {
    objects.insert(objects.end(), {{AdvGpuCall::DestroyRenderPass, pass.renderPass.get()},
                                   {AdvGpuCall::DestroySampler, pass.sampler.get()},
                                   {AdvGpuCall::DestroyBuffer, pass.uniformBuffer0.get()},
                                   {AdvGpuCall::DestroyBuffer, pass.uniformBuffer1.get()},
                                   {AdvGpuCall::DestroyBuffer, pass.vertexBuffer.get()},
                                   {AdvGpuCall::DestroyDescriptorSet, pass.descriptorSet.get()},
                                   {AdvGpuCall::DestroyPipeline, pass.pipeline.get()}});
  }
  player.update(1.0f / 60.0f);
  EXPECT_TRUE(player.transientPasses.empty());
  for (const auto& [call, object] : objects) EXPECT_EQ(trace.count(call, object), 1u);
  // Red over black, then red added: red.
  EXPECT_EQ(pixel(read(target), 16, 8, 8), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(AdvRenderTextureTest, ClipRows) {
  zvkTextureData* target = makeSolid(40, 30, 0x000000FFu);
  zvkTextureData* source = makeSolid(4, 4, 0xFFFFFFFFu, false);
  struct Case {
    const char* label;
    AdvRect clip;
    std::array<int32_t, 4> scissor;
  };
  const Case cases[] = {
      {"no clip", kAdvNoClip, {0, 0, 40, 30}},
      {"a clip", {2.7f, 3.2f, 10.9f, 6.5f}, {2, 3, 10, 6}},
      {"negative corner raised to 0", {-5, -3, 10, 8}, {0, 0, 10, 8}},
      {"width below 1: the whole width", {4, 2, 0.5f, 6}, {4, 2, 40, 6}},
      {"height below 1: the whole height", {4, 2, 7, 0}, {4, 2, 7, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) {
      renderToTexture(&player, commandBuffer, nullptr, target, source, nullptr, kAdvBlendNormal, true, 1, c.clip);
    });
    ASSERT_EQ(trace.count(AdvGpuCall::SetScissor), 1u);
    ASSERT_EQ(trace.count(AdvGpuCall::SetViewport), 1u);
    for (const AdvGpuCallRecord& call : trace.calls) {
      if (call.call == AdvGpuCall::SetScissor) {
        EXPECT_EQ(call.rect, c.scissor);
      }
      if (call.call == AdvGpuCall::SetViewport) {
        EXPECT_EQ(call.rect, (std::array<int32_t, 4>{0, 0, 40, 30}));
      }
      if (call.call == AdvGpuCall::Draw) {
        EXPECT_EQ(call.size, 4u);
      }
    }
  }
  // A list of its own is drawn as given.
  std::vector<AdvVertex> three(defaultPassVertices().begin(), defaultPassVertices().begin() + 3);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) {
    renderToTexture(&player, commandBuffer, "three", target, source, &three, kAdvBlendNormal, true, 1, kAdvNoClip);
  });
  for (const AdvGpuCallRecord& call : trace.calls) {
    if (call.call == AdvGpuCall::Draw) {
      EXPECT_EQ(call.size, 3u);
    }
  }
}

TEST_F(AdvRenderTextureTest, CopiesAndClears) {
  const Rgba pattern = quarterPixels(8, 8);
  zvkTextureData* source = makeTexture(8, 8, pattern, false);
  zvkTextureData* destination = makeSolid(8, 8, 0x000000FFu);
  zvkTextureData* smaller = makeSolid(4, 4, 0x123456FFu);
  submit([&](zvkCommandBufferData* commandBuffer) { copyTexture(&player, commandBuffer, destination, source); });
  EXPECT_EQ(read(destination), pattern);
  {
    // Different sizes: zvk refuses the copy with its line, and nothing is copied.
    ZvkLogCapture log;
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { copyTexture(&player, commandBuffer, smaller, source); });
    ASSERT_EQ(trace.count(AdvGpuCall::CopyTexture), 1u);
    for (const AdvGpuCallRecord& call : trace.calls) {
      if (call.call == AdvGpuCall::CopyTexture) {
        EXPECT_EQ(call.status, zvkERROR_INVALID_OP);
      }
    }
    EXPECT_EQ(log.count("[zvkERROR_INVALID_OP] 全体コピーは解像度・レイヤー数・ミップレベルが同一である必要があります"), 1)
        << ::testing::PrintToString(log.lines);
  }
  EXPECT_EQ(read(smaller), solidPixels(4, 4, 0x123456FFu));
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  submit([&](zvkCommandBufferData* commandBuffer) { clearTextureToColor(&player, commandBuffer, smaller, colour); });
  EXPECT_EQ(read(smaller), solidPixels(4, 4, 0x00FF00FFu));
  submit([&](zvkCommandBufferData* commandBuffer) { clearTextureToZero(&player, commandBuffer, smaller); });
  EXPECT_EQ(read(smaller), solidPixels(4, 4, 0x00000000u));
}

// What the drawers know a texture holds: its last clear, until a pass draws into it, a copy lands in
// it or it goes; a clear to that value again records nothing.
TEST_F(AdvRenderTextureTest, AClearToTheValueATextureHoldsRecordsNothing) {
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  zvkTextureData* texture = makeSolid(8, 8, 0x336699FFu);
  zvkTextureData* source = makeSolid(8, 8, 0x445566FFu);
  const auto clears = [&](const std::function<void(zvkCommandBufferData*)>& before, const float* colour) {
    submit(before);
    AdvGpuCallTrace trace;
    submit([&](zvkCommandBufferData* commandBuffer) { clearTextureToColor(&player, commandBuffer, texture, colour); });
    return trace.count(AdvGpuCall::ClearTexture);
  };
  const auto nothing = [](zvkCommandBufferData*) {};
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  struct Row {
    const char* what;
    std::function<void(zvkCommandBufferData*)> before;
    const float* colour;
    size_t recorded;
  };
  const Row rows[] = {
      {"first clear", nothing, white, 1},
      {"the same value again", nothing, white, 0},
      {"another value", nothing, zero, 1},
      {"a copy into it", [&](zvkCommandBufferData* cb) { copyTexture(&player, cb, texture, source); }, zero, 1},
      {"a pass drawing into it",
       [&](zvkCommandBufferData* cb) {
         renderToTexture(&player, cb, "probe", texture, source, nullptr, kAdvBlendNormal, false, 0, kAdvNoClip);
       },
       zero, 1},
      {"after that clear", nothing, zero, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(clears(row.before, row.colour), row.recorded);
  }
  EXPECT_EQ(read(texture), solidPixels(8, 8, 0x00000000u));
  ASSERT_NE(advgpu::knownClearValue(texture), nullptr);
  // A texture gone is forgotten, whatever comes later at its address.
  zvkDestroyTexture(texture);
  textures.erase(std::find(textures.begin(), textures.end(), texture));
  EXPECT_EQ(advgpu::knownClearValue(texture), nullptr);
}

// ---- the GPU layer's rules, as the drawers use them

TEST_F(AdvRenderTextureTest, BufferUpdatesStayOrderedWithEarlierDraws) {
  zvkTextureData* target = makeSolid(16, 8, 0x000000FFu);
  AdvRef<AdvSprite> sprite = blockSprite(target, player.getWhiteTexture(), 0, 16, 8);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  submit([&](zvkCommandBufferData* commandBuffer) {
    sprite->setMulColor(red);
    sprite->setClipRect(0, 0, 8, 8);
    sprite->prepare(commandBuffer);
    sprite->record(commandBuffer, nullptr);
    advgpu::endRenderPass(commandBuffer);
    // The new block is uploaded after the first draw in the same submission.
    sprite->setMulColor(green);
    sprite->setClipRect(8, 0, 8, 8);
    sprite->prepare(commandBuffer);
    sprite->record(commandBuffer, nullptr);
    advgpu::endRenderPass(commandBuffer);
  });
  const Rgba pixels = read(target);
  EXPECT_EQ(pixel(pixels, 16, 2, 4), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(pixels, 16, 13, 4), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST_F(AdvRenderTextureTest, AViewportPartlyOutsideTheTargetAndATopLeftScissor) {
  zvkTextureData* target = makeSolid(16, 16, 0x000000FFu);
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, "full"));
  sprite->setTarget(target);
  sprite->setShaders(advSpriteVertexShader(&player), advSpritePixelShader(&player, kAdvSpriteShaderPlain));
  sprite->setTexture(player.getWhiteTexture());
  sprite->setSize(2, 2);
  sprite->setOrigin(1, 1);
  submit([&](zvkCommandBufferData* commandBuffer) {
    sprite->prepare(commandBuffer);
    // The viewport hangs half off the left edge (clip space's right half lands on the target's left
    // half); the scissor is 12 x 8 from the top-left corner.
    drawFullPass(commandBuffer, "viewport", -8, 0, 16, 16, 0, 0, 12, 8, sprite->renderPass(), sprite->pipeline(),
                 sprite->descriptorSet(), sprite->vertexBuffer(), 4);
  });
  const Rgba pixels = read(target);
  // Drawn: within the scissor (from the top-left corner) and the moved viewport.
  EXPECT_EQ(pixel(pixels, 16, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(pixels, 16, 7, 7), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(pixels, 16, 7, 8), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(pixels, 16, 8, 0), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(pixels, 16, 15, 15), (std::array<int, 4>{0, 0, 0, 255}));
}

TEST_F(AdvRenderTextureTest, ATextureReadWhileItIsTheTargetReadsNothing) {
  zvkTextureData* target = makeSolid(8, 8, 0x80FF40FFu);
  submit([&](zvkCommandBufferData* commandBuffer) {
    renderToTexture(&player, commandBuffer, "self", target, target, nullptr, kAdvBlendCopy, true, 0, kAdvNoClip);
  });
  // Black (the GPU layer's null texture reads alpha 1 where Direct3D reads 0: only colours compared).
  const Rgba pixels = read(target);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const auto p = pixel(pixels, 8, x, y);
      EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 0, 0})) << x << ", " << y;
    }
  }
}

TEST_F(AdvRenderTextureTest, APipelineWithoutAPixelShaderDrawsNothing) {
  zvkTextureData* target = makeSolid(8, 8, 0x336699FFu);
  AdvRef<AdvSprite> sprite(new AdvSprite(&player, "no pixel stage"));
  sprite->setTarget(target);
  sprite->setShaders(advSpriteVertexShader(&player), nullptr);
  sprite->setTexture(player.getWhiteTexture());
  sprite->setSize(2, 2);
  sprite->setOrigin(1, 1);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { sprite->draw(commandBuffer); });
  EXPECT_NE(sprite->pipeline(), nullptr);
  expectAllSucceeded(trace);
  EXPECT_EQ(read(target), solidPixels(8, 8, 0x336699FFu));
}

// ---- reference pictures

TEST_F(AdvRenderTextureTest, EachBlendModeOverBands) {
  // Seven columns of 16 pixels, one mode each from Opaque to Sub, chained in one pass: the picture of
  // orange, blue, half-transparent green and half-transparent white over blue, grey and black bands.
  zvkTextureData* target = makeTexture(112, 24, bandPixels(112, 24));
  zvkTextureData* image = makeTexture(16, 24, quarterPixels(16, 24), false);
  std::vector<AdvRef<AdvSprite>> sprites;
  for (int32_t mode = 0; mode < kAdvBlendModeCount; ++mode) {
    sprites.push_back(blockSprite(target, image, 16.0f * float(mode), 16, 24));
    sprites.back()->setBlendMode(static_cast<AdvBlendMode>(mode));
  }
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { recordChain(commandBuffer, sprites); });
  expectCounts(trace, {{AdvGpuCall::BeginRenderPass, 1}, {AdvGpuCall::BindPipeline, 7}});
  expectReference(target, "blend_modes.png");
}

TEST_F(AdvRenderTextureTest, ChainedDrawersWithTheirOwnBlocks) {
  // One submission, one pass: the picture plain, multiplied by pink, with blue added, at level 0.5.
  zvkTextureData* target = makeSolid(64, 16, 0x000000FFu);
  zvkTextureData* image = makeTexture(16, 16, quarterPixels(16, 16), false);
  const std::vector<AdvRef<AdvSprite>> sprites = {
      blockSprite(target, image, 0, 16, 16), blockSprite(target, image, 16, 16, 16),
      blockSprite(target, image, 32, 16, 16), blockSprite(target, image, 48, 16, 16)};
  const float pink[4] = {1.0f, 0.5f, 0.5f, 1.0f}, blue[4] = {0.0f, 0.0f, 0.5f, 0.0f};
  sprites[1]->setMulColor(pink);
  sprites[2]->setAddColor(blue);
  sprites[3]->setLevel(0.5f);
  AdvGpuCallTrace trace;
  submit([&](zvkCommandBufferData* commandBuffer) { recordChain(commandBuffer, sprites); });
  expectCounts(trace, {{AdvGpuCall::BeginRenderPass, 1}, {AdvGpuCall::BindDescriptorSet, 4}});
  expectReference(target, "chained_blocks.png");
}

TEST_F(AdvRenderTextureTest, CopyThenRenderWithAClip) {
  // The bands copied in whole, then the picture rendered over them inside (6, 4, 20, 14) only.
  zvkTextureData* bands = makeTexture(32, 24, bandPixels(32, 24), false);
  zvkTextureData* target = makeSolid(32, 24, 0x000000FFu);
  zvkTextureData* image = makeTexture(16, 16, quarterPixels(16, 16), false);
  submit([&](zvkCommandBufferData* commandBuffer) {
    copyTexture(&player, commandBuffer, target, bands);
    renderToTexture(&player, commandBuffer, "clip", target, image, nullptr, kAdvBlendNormal, true, 0,
                    AdvRect{6, 4, 20, 14});
  });
  expectReference(target, "copy_clip.png");
}

TEST_F(AdvRenderTextureTest, GaussianAndThresholdPasses) {
  // A white square on black blurred (level 1, then 0.5 added), and a grey ramp kept above 0.5.
  Rgba square = solidPixels(32, 32, 0x000000FFu);
  for (uint32_t y = 12; y < 20; ++y) {
    for (uint32_t x = 12; x < 20; ++x) std::fill_n(&square[(y * 32 + x) * 4], 3, uint8_t(255));
  }
  zvkTextureData* source = makeTexture(32, 32, square, false);
  zvkTextureData* blurred = makeSolid(32, 32, 0x000000FFu);
  zvkTextureData* glow = makeSolid(32, 32, 0x203060FFu);
  Rgba ramp(64 * 8 * 4);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t* p = &ramp[(y * 64 + x) * 4];
      p[0] = p[1] = p[2] = uint8_t(x * 4 + 2);
      p[3] = 255;
    }
  }
  zvkTextureData* rampSource = makeTexture(64, 8, ramp, false);
  zvkTextureData* threshold = makeSolid(64, 8, 0x808080FFu);
  submit([&](zvkCommandBufferData* commandBuffer) {
    renderGaussian(&player, commandBuffer, blurred, source, 1.0f, kAdvBlendOpaque);
    renderGaussian(&player, commandBuffer, glow, source, 0.5f, kAdvBlendAdd);
    renderLumThreshold(&player, commandBuffer, threshold, rampSource, 0.5f);
  });
  expectReference(blurred, "gaussian.png");
  expectReference(glow, "gaussian_added.png");
  expectReference(threshold, "lum_threshold.png");
  // The blur spreads the square and keeps its energy near the middle.
  const Rgba pixels = read(blurred);
  EXPECT_GT(pixel(pixels, 32, 16, 16)[0], 200);
  EXPECT_GT(pixel(pixels, 32, 10, 16)[0], 10);
  EXPECT_EQ(pixel(pixels, 32, 2, 2)[0], 0);
  const Rgba kept = read(threshold);
  EXPECT_EQ(pixel(kept, 64, 10, 4)[0], 0);
  EXPECT_GT(pixel(kept, 64, 60, 4)[0], 200);
}

}  // namespace
}  // namespace brisk::game
