#pragma once

// What the drawing tests share: an initialised player over a windowless instance on llvmpipe (the
// built shaders and built-in images installed), small textures made from pixels, one submission of
// recorded commands, and the read-back and reference pictures of the results.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "game/player/tests/adv_player_test_support.h"
#include "gui/tests/nmdw_fixture.h"
#include "game/player/adv_player.h"
#include "game/player/adv_player_clock.h"
#include "qel_build_paths.h"
#include "game/scene/draw/adv_draw_state.h"
#include "game/scene/draw/adv_image_source.h"
#include "game/scene/draw/adv_sprite.h"
#include "zu/zvk/zvk.h"

namespace brisk::game::testing {

// Pixels r, g, b, a of a picture `width` wide.
using Rgba = std::vector<uint8_t>;

inline Rgba solidPixels(uint32_t width, uint32_t height, uint32_t rgba) {
  Rgba pixels(size_t(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = uint8_t(rgba >> 24);
    pixels[i + 1] = uint8_t(rgba >> 16);
    pixels[i + 2] = uint8_t(rgba >> 8);
    pixels[i + 3] = uint8_t(rgba);
  }
  return pixels;
}

// Every call of the trace succeeded.
inline void expectAllSucceeded(const AdvGpuCallTrace& trace) {
  for (const AdvGpuCallRecord& call : trace.calls) EXPECT_EQ(call.status, zvkSUCCESS) << int(call.call);
}

// The trace holds each call that many times.
inline void expectCounts(const AdvGpuCallTrace& trace, std::initializer_list<std::pair<AdvGpuCall, size_t>> counts) {
  for (const auto& [call, count] : counts) EXPECT_EQ(trace.count(call), count) << int(call);
}

// The drawers prepared, then recorded as one chain whose pass is ended.
inline void recordChain(zvkCommandBufferData* commandBuffer, const std::vector<AdvRef<AdvSprite>>& sprites) {
  for (const auto& sprite : sprites) sprite->prepare(commandBuffer);
  const AdvPassState* state = nullptr;
  for (const auto& sprite : sprites) state = sprite->record(commandBuffer, state);
  advgpu::endRenderPass(commandBuffer);
}

class AdvDrawTest : public ::testing::Test {
 public:
  void SetUp() override {
    data.installSystemShaders();
    data.installBuiltinImages();
    engine = std::make_unique<EngineInstance>(data);
    ASSERT_NE(engine->instance, nullptr);
    player.initialize();
    for (int i = 0; i < 2000 && !player.areBuiltinImagesReady(); ++i) advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
    ASSERT_TRUE(player.areBuiltinImagesReady());
  }
  void TearDown() override {
    frameColour.reset();
    for (zvkTextureData* texture : textures) zvkDestroyTexture(texture);
    textures.clear();
    player.finalize();
  }

  // A texture of RGBA pixels (a render target too when asked), destroyed with the fixture.
  zvkTextureData* makeTexture(uint32_t width, uint32_t height, const Rgba& pixels, bool target = true) {
    zvkCreateTextureArgs args{};
    args.code = zvkCREATE_TEXTURE_ARGS_CODE;
    args.desc.code = zvkTEXTURE_DESC_CODE;
    args.desc.format = zvkFormat::R8G8B8A8_UNORM;
    args.desc.extent = {width, height, 1};
    args.desc.mipLevels = 1;
    args.desc.arrayLayers = 1;
    args.desc.usage = target ? uint32_t{zvkTextureUsage::ATTACHMENT_BIT} : 0u;
    args.dataSize = static_cast<uint32_t>(pixels.size());
    args.data = pixels.data();
    args.name = "AdvDrawTest";
    zvkTextureData* texture = nullptr;
    EXPECT_EQ(zvkCreateTexture(advDrawInstance(), &args, &texture), zvkSUCCESS);
    if (texture) textures.push_back(texture);
    return texture;
  }
  zvkTextureData* makeSolid(uint32_t width, uint32_t height, uint32_t rgba, bool target = true) {
    return makeTexture(width, height, solidPixels(width, height, rgba), target);
  }

  // An image file of the data root ("ws://..."), loaded as a still and waited for; null, with a failed
  // expectation, when it does not load.
  AdvRef<AdvImageSource> loadImage(const std::string& path) {
    tovResourceArgs args{tovRESOURCE_ARGS_VERSION, path.c_str(), 7, nullptr, nullptr};
    tovHandleData* handle = nullptr;
    EXPECT_EQ(tovLoadResource(engine->instance, &args, &handle), tovSUCCESS) << path;
    AdvRef<AdvImageSource> source(new AdvImageSource(nullptr, std::vector<tovHandleData*>{handle}));
    for (int i = 0; i < 2000 && !source->isReady() && !source->hasFailed(); ++i) {
      advClock().sleepTicks(10 * kAdvTicksPerMillisecond);
    }
    EXPECT_TRUE(source->isReady()) << path;
    return source->isReady() ? source : AdvRef<AdvImageSource>();
  }

  // One submission through the player (waited for).
  void submit(const std::function<void(zvkCommandBufferData*)>& recorder) { player.recordCommands("test", recorder); }

  static Rgba read(zvkTextureData* texture) { return nutmeg::testing::readRgba(texture); }
  static std::array<int, 4> pixel(const Rgba& rgba, uint32_t width, int x, int y) {
    const uint8_t* p = &rgba[(size_t(y) * width + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Compares the texture with the reference picture of that name in the drawing tests' data folder.
  static void expectReference(zvkTextureData* texture, const std::string& name) {
    const zvkTextureDesc* desc = zvkGetTextureDesc(texture);
    ASSERT_NE(desc, nullptr);
    nutmeg::testing::expectMatchesReference(read(texture), desc->extent.width, desc->extent.height,
                                            std::string(ADV_DRAW_REFERENCE_DIR) + "/" + name);
  }

  TempDataRoot data;
  std::unique_ptr<EngineInstance> engine;
  AdvPlayer player;
  std::vector<zvkTextureData*> textures;
  AdvGpuBuffer frameColour;  // a frame-colour block a test made
};

}  // namespace brisk::game::testing
