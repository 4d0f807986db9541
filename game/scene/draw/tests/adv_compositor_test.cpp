// The compositor: its defaults and dirty bits, the quad fitted to target and source, the objects,
// uploads and skips of a draw (counted through the drawers' zvk calls), windows and fits on llvmpipe,
// and every composition shader at half way and at its ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "game/scene/draw/tests/adv_draw_test_support.h"
#include "game/scene/draw/adv_compositor.h"
#include "game/scene/draw/adv_render_texture.h"

namespace brisk::game {
namespace {

using testing::AdvDrawTest;
using testing::expectAllSucceeded;
using testing::expectCounts;
using testing::Rgba;
using testing::solidPixels;

void put(Rgba& pixels, size_t index, uint32_t rgba) {
  pixels[index * 4] = uint8_t(rgba >> 24);
  pixels[index * 4 + 1] = uint8_t(rgba >> 16);
  pixels[index * 4 + 2] = uint8_t(rgba >> 8);
  pixels[index * 4 + 3] = uint8_t(rgba);
}

// The earlier picture: orange and brown checks of 8 pixels inside a 2-pixel white frame, with a red
// block in the top left corner (so a cut or a shift shows).
Rgba earlierPixels(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t rgba = ((x / 8 + y / 8) % 2) ? 0xE08020FFu : 0x503018FFu;
      if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2) rgba = 0xF0F0F0FFu;
      else if (x < 12 && y < 12) rgba = 0xE01010FFu;
      put(pixels, size_t(y) * width + x, rgba);
    }
  }
  return pixels;
}

// The later picture: blue and pale cyan diagonal stripes 6 pixels wide, a yellow dot in the middle.
Rgba laterPixels(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t rgba = ((x + y) / 6 % 2) ? 0x2050C0FFu : 0xA0E0F0FFu;
      const int dx = int(x) - int(width / 2), dy = int(y) - int(height / 2);
      if (dx * dx + dy * dy < 25) rgba = 0xF0E020FFu;
      put(pixels, size_t(y) * width + x, rgba);
    }
  }
  return pixels;
}

// The pattern: black at the left edge to white at the right.
Rgba gradientPixels(uint32_t width, uint32_t height) {
  Rgba pixels(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t level = x * 255 / (width - 1);
      put(pixels, size_t(y) * width + x, level << 24 | level << 16 | level << 8 | 0xFFu);
    }
  }
  return pixels;
}

// The largest difference of one channel (alpha left out) between two pictures of one size.
int largestDifference(const Rgba& a, const Rgba& b) {
  int largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 != 3) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
  }
  return a.size() == b.size() ? largest : 256;
}

// Every composition shader built here, by id, and which end shows a source as it is.
struct Way {
  int32_t id;
  const char* name;
  bool startsAtEarlier;  // effect 0 is source 0
  bool endsAtLater;      // effect 1 is source 1
};
constexpr Way kWays[] = {
    {1, "convolution_horizontal", true, true},  {2, "convolution_vertical", true, true},
    {3, "crossfade", true, true},               {4, "curtain_from_left", true, true},
    {5, "curtain_from_right", true, true},      {6, "curtain_from_top", true, true},
    {7, "curtain_from_bottom", true, true},     {8, "dizzy", true, true},
    {9, "dizzy_blur", true, true},              {10, "dizzy_fade", true, true},
    {11, "fadeout", true, true},                {12, "invert_color", true, true},
    {13, "look_left", true, true},              {14, "look_right", true, true},
    {15, "look_up", true, true},                {16, "look_down", true, true},
    {17, "mosaicin", true, false},              {18, "mosaicout", false, true},
    {19, "pattern", true, true},                {20, "radial_blur_zoomin", true, true},
    {21, "radial_blur_zoomin_end", false, true}, {22, "radial_blur_zoomout", true, true},
    {23, "radial_blur_zoominout", true, true},  {24, "retrospective", true, false},
    {25, "retrospective_flashback", true, false}, {26, "shake_rotate", true, true},
    {27, "stretch_bottom", true, true},         {28, "stretch_horizontal", true, true},
    {29, "stretch_vertical", true, true},       {30, "stretchout_horizontal", true, false},
    {31, "stretchout_horizontal_end", false, true}, {32, "stretchout_vertical", true, false},
    {33, "swirl_left", true, true},             {34, "swirl_right", true, true},
    {35, "whitein", true, true},                {36, "zoomin", true, true},
    {37, "zoomout", true, true},                {38, "zoomout_no_blur", true, true},
    {39, "zoominout_no_blur", true, true},      {40, "mosaicinout", true, true},
    {41, "shake_shift", true, true},            {42, "flash", true, true},
    {53, "contrast", true, true},               {55, "invert_shake_rotate", true, true},
    {56, "invert_end", false, true},            {57, "ripple", true, true},
    {58, "wave_horizontal", true, true},        {59, "battered", true, true},
};

class AdvCompositorTest : public AdvDrawTest {
 public:
  // A compositor of the two pictures into the target through a way's shader.
  AdvHolder<AdvCompositor> composite(zvkTextureData* target, zvkTextureData* earlier, zvkTextureData* later,
                                     int32_t way = 3) {
    AdvHolder<AdvCompositor> compositor = makeAdvCompositor(&player, "Composite");
    compositor->setTarget(target);
    compositor->setSourceTexture(0, earlier);
    compositor->setSourceTexture(1, later);
    compositor->setShaders(player.compositorVertexShader.get(), player.findFragmentShader(way));
    return compositor;
  }
  void draw(AdvCompositor& compositor) {
    submit([&compositor](zvkCommandBufferData* commandBuffer) { compositor.draw(commandBuffer); });
  }
};

TEST_F(AdvCompositorTest, ANewCompositorHasTheDefaultsAndOneCount) {
  AdvHolder<AdvCompositor> compositor = makeAdvCompositor(&player, "Resolved Image");
  ASSERT_TRUE(compositor);
  EXPECT_EQ(compositor->referenceCount(), 1);
  EXPECT_EQ(compositor->debugName(), "Resolved Image");
  EXPECT_EQ(compositor->dirtyBits(), AdvCompositor::kDirtyAll);
  EXPECT_EQ(compositor->target(), player.getScreenTexture());
  EXPECT_EQ(compositor->sourceTexture(0), nullptr);
  EXPECT_EQ(compositor->sourceTexture(1), nullptr);
  EXPECT_EQ(compositor->patternTexture(), nullptr);
  EXPECT_EQ(compositor->window(), (std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_FALSE(compositor->fit16x9());
  const AdvCompositorUniforms& block = compositor->uniforms();
  EXPECT_EQ(block.effect, 0.0f);
  EXPECT_EQ(block.time, 0.0f);
  EXPECT_EQ(block.progress, 1.0f);
  EXPECT_EQ(block.cameraValue, 0.0f);
  EXPECT_EQ(block.weight, 1.0f);
  EXPECT_EQ(block.loopCount, 4);
  EXPECT_EQ(block.power, 0.3f);
  compositor->setPositions(0.25f, 0.5f, -1.0f, 2.0f);
  EXPECT_EQ((std::array<float, 4>{block.positions[0], block.positions[1], block.positions[2], block.positions[3]}),
            (std::array<float, 4>{0.25f, -0.5f, -1.0f, -2.0f}));
  // Without a player there is no target.
  EXPECT_EQ(makeAdvCompositor(nullptr, "none")->target(), nullptr);
}

TEST_F(AdvCompositorTest, SettersMarkTheirBitsEvenForTheValueTheyHold) {
  zvkTextureData* target = makeSolid(16, 16, 0x000000FFu);
  zvkTextureData* earlier = makeSolid(16, 16, 0xFF0000FFu);
  zvkTextureData* later = makeSolid(16, 16, 0x0000FFFFu);
  AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
  using Bits = AdvCompositor::DirtyBits;
  struct Row {
    const char* setter;
    std::function<void(AdvCompositor&)> set;
    uint32_t bits;
  };
  const Row rows[] = {
      {"setTarget", [&](AdvCompositor& c) { c.setTarget(target); }, Bits::kDirtyRebuild | Bits::kDirtyVertices},
      {"setShaders", [](AdvCompositor& c) { c.setShaders(c.vertexShader(), c.fragmentShader()); }, Bits::kDirtyRebuild},
      {"setSourceTexture", [&](AdvCompositor& c) { c.setSourceTexture(1, later); }, Bits::kDirtyRebuild},
      {"setPatternTexture", [](AdvCompositor& c) { c.setPatternTexture(nullptr); }, Bits::kDirtyRebuild},
      {"setPositions", [](AdvCompositor& c) { c.setPositions(0, 0, 0, 0); }, Bits::kDirtyUniforms},
      {"setEffect", [](AdvCompositor& c) { c.setEffect(0.0f); }, Bits::kDirtyUniforms},
      {"setTime", [](AdvCompositor& c) { c.setTime(0.0f); }, Bits::kDirtyUniforms},
      {"setProgress", [](AdvCompositor& c) { c.setProgress(1.0f); }, Bits::kDirtyUniforms},
      {"setCameraValue", [](AdvCompositor& c) { c.setCameraValue(0.0f); }, Bits::kDirtyUniforms},
      {"setWeight", [](AdvCompositor& c) { c.setWeight(1.0f); }, Bits::kDirtyUniforms},
      {"setLoopCount", [](AdvCompositor& c) { c.setLoopCount(4); }, Bits::kDirtyUniforms},
      {"setPower", [](AdvCompositor& c) { c.setPower(0.3f); }, Bits::kDirtyUniforms},
      {"setWindow", [](AdvCompositor& c) { c.setWindow(0, 0, 1, 1); }, 0},
      {"setFit16x9", [](AdvCompositor& c) { c.setFit16x9(false); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setter);
    draw(*compositor);
    ASSERT_EQ(compositor->dirtyBits(), 0u);
    row.set(*compositor);
    EXPECT_EQ(compositor->dirtyBits(), row.bits);
  }
}

TEST_F(AdvCompositorTest, TheQuadFitsTheSourceToTheTarget) {
  struct Row {
    uint32_t targetWidth, targetHeight, sourceWidth, sourceHeight;
    bool fit;
    float x, y;  // the quad spans -x..x and -y..y
  };
  const Row rows[] = {
      {64, 36, 64, 36, false, 1.0f, 1.0f},
      {64, 36, 48, 36, false, 1.0f, 1.3333333f},  // 4:3 on 16:9: top and bottom cut
      {64, 36, 48, 36, true, 1.0f, 1.0f},         // fitted to 16:9 whatever the source
      {48, 36, 64, 36, false, 1.3333333f, 1.0f},  // 16:9 on 4:3: the sides cut
      {48, 36, 64, 36, true, 1.3333333f, 1.0f},
      {128, 36, 64, 36, true, 0.5f, 1.0f},        // bars beside a wider target
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.targetWidth) + "x" + std::to_string(row.targetHeight) + " from " +
                 std::to_string(row.sourceWidth) + "x" + std::to_string(row.sourceHeight) + (row.fit ? " fit" : ""));
    zvkTextureData* target = makeSolid(row.targetWidth, row.targetHeight, 0x000000FFu);
    zvkTextureData* source = makeSolid(row.sourceWidth, row.sourceHeight, 0xFFFFFFFFu);
    AdvHolder<AdvCompositor> compositor = composite(target, source, source);
    compositor->setFit16x9(row.fit);
    draw(*compositor);
    const AdvCompositorQuad& quad = compositor->vertices();
    const float corners[4][4] = {{-row.x, row.y, 0, 0}, {row.x, row.y, 1, 0}, {-row.x, -row.y, 0, 1},
                                 {row.x, -row.y, 1, 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(quad[i].position[0], corners[i][0], 1e-5f) << i;
      EXPECT_NEAR(quad[i].position[1], corners[i][1], 1e-5f) << i;
      EXPECT_EQ(quad[i].position[2], 0.0f);
      EXPECT_EQ(quad[i].position[3], 1.0f);
      EXPECT_EQ(quad[i].uv[0], corners[i][2]);
      EXPECT_EQ(quad[i].uv[1], corners[i][3]);
    }
  }
}

TEST_F(AdvCompositorTest, ADrawMakesItsObjectsOnceAndUploadsOnlyWhatIsMarked) {
  zvkTextureData* target = makeSolid(32, 18, 0x000000FFu);
  zvkTextureData* earlier = makeSolid(32, 18, 0xFF0000FFu);
  zvkTextureData* later = makeSolid(32, 18, 0x0000FFFFu);
  AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
  {
    AdvGpuCallTrace trace;
    draw(*compositor);
    expectAllSucceeded(trace);
    expectCounts(trace, {{AdvGpuCall::CreateRenderPass, 1}, {AdvGpuCall::CreateSampler, 1},
                         {AdvGpuCall::CreateBuffer, 2}, {AdvGpuCall::CreateDescriptorSet, 1},
                         {AdvGpuCall::CreatePipeline, 1}, {AdvGpuCall::UpdateBuffer, 2},
                         {AdvGpuCall::BeginRenderPass, 1}, {AdvGpuCall::EndRenderPass, 1},
                         {AdvGpuCall::BindPipeline, 1}, {AdvGpuCall::BindDescriptorSet, 1},
                         {AdvGpuCall::BindVertexBuffer, 1}, {AdvGpuCall::Draw, 1}, {AdvGpuCall::MarkerBegin, 1}});
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, compositor->uniformBuffer()), 1u);
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, compositor->vertexBuffer()), 1u);
  }
  {
    // Nothing changed: the same objects, nothing uploaded.
    AdvGpuCallTrace trace;
    draw(*compositor);
    expectCounts(trace, {{AdvGpuCall::CreateBuffer, 0}, {AdvGpuCall::UpdateBuffer, 0}, {AdvGpuCall::Draw, 1}});
  }
  {
    // A new effect value: the 48-byte block only.
    AdvGpuCallTrace trace;
    compositor->setEffect(0.5f);
    draw(*compositor);
    ASSERT_EQ(trace.count(AdvGpuCall::UpdateBuffer), 1u);
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, compositor->uniformBuffer()), 1u);
    EXPECT_EQ(trace.calls[0].size, 48u);
  }
  {
    // The target set again: rebuilt and refitted, even to the same target.
    AdvGpuCallTrace trace;
    compositor->setTarget(target);
    draw(*compositor);
    expectCounts(trace, {{AdvGpuCall::CreatePipeline, 1}, {AdvGpuCall::DestroyPipeline, 1},
                         {AdvGpuCall::DestroyDescriptorSet, 1}, {AdvGpuCall::UpdateBuffer, 1}});
    EXPECT_EQ(trace.count(AdvGpuCall::UpdateBuffer, compositor->vertexBuffer()), 1u);
  }
  // Half way from red to blue.
  const Rgba pixels = read(target);
  const auto middle = pixel(pixels, 32, 16, 9);
  EXPECT_NEAR(middle[0], 128, 2);
  EXPECT_NEAR(middle[2], 128, 2);
}

TEST_F(AdvCompositorTest, NothingIsDrawnWithoutProgressASourceOrASize) {
  zvkTextureData* target = makeSolid(16, 16, 0x102030FFu);
  zvkTextureData* earlier = makeSolid(16, 16, 0xFF0000FFu);
  zvkTextureData* later = makeSolid(16, 16, 0x0000FFFFu);
  struct Row {
    const char* what;
    std::function<void(AdvCompositor&)> set;
  };
  const Row rows[] = {
      {"progress 0", [](AdvCompositor& c) { c.setProgress(0.0f); }},
      {"progress below 0", [](AdvCompositor& c) { c.setProgress(-1.0f); }},
      {"no source 0", [](AdvCompositor& c) { c.setSourceTexture(0, nullptr); }},
      {"no source 1", [](AdvCompositor& c) { c.setSourceTexture(1, nullptr); }},
      // A target without a size: the fit would divide by zero (NaN corners).
      {"no target", [](AdvCompositor& c) { c.setTarget(nullptr); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
    row.set(*compositor);
    AdvGpuCallTrace trace;
    draw(*compositor);
    EXPECT_TRUE(trace.calls.empty());
    for (const AdvCompositorVertex& vertex : compositor->vertices()) {
      for (float value : vertex.position) EXPECT_TRUE(std::isfinite(value));
    }
    EXPECT_EQ(read(target), solidPixels(16, 16, 0x102030FFu));
  }
  // A compositor of a player without a screen waits for its target, then draws.
  AdvHolder<AdvCompositor> compositor = makeAdvCompositor(nullptr, "Composite");
  compositor->setSourceTexture(0, earlier);
  compositor->setSourceTexture(1, later);
  compositor->setShaders(player.compositorVertexShader.get(), player.findFragmentShader(3));
  draw(*compositor);
  EXPECT_EQ(compositor->dirtyBits(), AdvCompositor::kDirtyAll);
  compositor->setTarget(target);
  draw(*compositor);
  EXPECT_EQ(compositor->dirtyBits(), 0u);
  EXPECT_EQ(pixel(read(target), 16, 8, 8), (std::array<int, 4>{255, 0, 0, 255}));
}

// Sources known to hold transparent black (cleared so, nothing drawn into them since): the cross-fade
// of the two would leave the target as it is, so it is not drawn; any other way is, and so is the
// cross-fade once a source holds a picture.
TEST_F(AdvCompositorTest, TwoTransparentPicturesCrossFadedAreNotDrawn) {
  zvkTextureData* target = makeSolid(16, 16, 0x102030FFu);
  zvkTextureData* earlier = makeSolid(16, 16, 0xFF0000FFu);
  zvkTextureData* later = makeSolid(16, 16, 0x0000FFFFu);
  zvkTextureData* picture = makeSolid(16, 16, 0x00FF00FFu);
  const auto clearSources = [&] {
    submit([&](zvkCommandBufferData* commandBuffer) {
      clearTextureToZero(&player, commandBuffer, earlier);
      clearTextureToZero(&player, commandBuffer, later);
    });
  };
  clearSources();
  {
    AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
    AdvGpuCallTrace trace;
    draw(*compositor);
    EXPECT_TRUE(trace.calls.empty());
    EXPECT_EQ(compositor->dirtyBits(), AdvCompositor::kDirtyAll);  // its objects wait for a real draw
    EXPECT_EQ(read(target), solidPixels(16, 16, 0x102030FFu));
  }
  {
    // The fade-out way draws black over the target whatever its sources hold.
    AdvHolder<AdvCompositor> compositor = composite(target, earlier, later, 11);
    AdvGpuCallTrace trace;
    draw(*compositor);
    EXPECT_EQ(trace.count(AdvGpuCall::Draw), 1u);
  }
  clearSources();
  {
    // A picture copied into the later source: the cross-fade at its end shows it.
    AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
    compositor->setEffect(1.0f);
    submit([&](zvkCommandBufferData* commandBuffer) { copyTexture(&player, commandBuffer, later, picture); });
    AdvGpuCallTrace trace;
    draw(*compositor);
    EXPECT_EQ(trace.count(AdvGpuCall::Draw), 1u);
    EXPECT_EQ(read(target), solidPixels(16, 16, 0x00FF00FFu));
  }
}

// The picture with its alpha running through every value (so blends and rounding of translucent
// texels show).
Rgba translucent(Rgba pixels) {
  for (size_t i = 0; i < pixels.size() / 4; ++i) pixels[i * 4 + 3] = uint8_t(i * 37 + i / 7);
  return pixels;
}

// The bytes in which two pictures differ.
size_t differingBytes(const Rgba& a, const Rgba& b) {
  size_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
  return count;
}

// A composite as it sits in a frame: one look of the compositor's and the picture under it.
struct CrossFadeCase {
  const char* what;
  bool earlierTransparent;  // the earlier picture transparent black, else a picture of its own
  float effect;
  float progress;
  float cameraValue;
};

// The cross-fade's one-picture form against the cross-fade itself, both drawn on llvmpipe over the
// same translucent target: where the earlier picture adds nothing, not one byte differs. The
// cross-fade is a second load of its file, which the compositor does not take for the player's
// cross-fade, so it always reads both pictures.
TEST_F(AdvCompositorTest, TheLaterPictureAloneDrawsExactlyAsTheCrossFadeWhereTheEarlierAddsNothing) {
  constexpr uint32_t kWidth = 64, kHeight = 36;
  AdvShader crossFade(player.loadShader(player.systemPath("sys/compositor_crossfade"), 4));
  ASSERT_NE(crossFade.get(), nullptr);
  ASSERT_NE(player.crossFadeLaterShader.get(), nullptr);
  const Rgba under = translucent(gradientPixels(kWidth, kHeight));
  zvkTextureData* later = makeTexture(kWidth, kHeight, translucent(laterPixels(kWidth, kHeight)));
  zvkTextureData* earlierPicture = makeTexture(kWidth, kHeight, translucent(earlierPixels(kWidth, kHeight)));
  // Uploaded, so the drawers do not know it holds zeros.
  zvkTextureData* transparent = makeSolid(kWidth, kHeight, 0x00000000u);
  std::vector<CrossFadeCase> cases;
  for (float effect : {0.0f, 0.25f, 0.5f, 0.77f, 1.0f, 1.5f}) {
    for (float progress : {1.0f, 0.6f}) {
      for (float cameraValue : {0.0f, 0.7f}) cases.push_back({"from transparent black", true, effect, progress, cameraValue});
    }
  }
  for (float effect : {1.0f, 1.5f}) cases.push_back({"at the end", false, effect, 1.0f, 0.0f});
  for (const CrossFadeCase& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.what << ", effect " << row.effect << ", progress " << row.progress
                                    << ", exposure " << row.cameraValue);
    zvkTextureData* earlier = row.earlierTransparent ? transparent : earlierPicture;
    Rgba drawn[2];
    for (int alone = 0; alone < 2; ++alone) {
      zvkTextureData* target = makeTexture(kWidth, kHeight, under);
      AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
      compositor->setShaders(player.compositorVertexShader.get(),
                             alone ? player.crossFadeLaterShader.get() : crossFade.get());
      compositor->setEffect(row.effect);
      compositor->setProgress(row.progress);
      compositor->setCameraValue(row.cameraValue);
      AdvGpuCallTrace trace;
      draw(*compositor);
      expectAllSucceeded(trace);
      ASSERT_EQ(trace.count(AdvGpuCall::Draw), 1u);
      drawn[alone] = read(target);
    }
    EXPECT_EQ(differingBytes(drawn[0], drawn[1]), 0u);
    if (row.effect > 0.0f) {
      EXPECT_GT(differingBytes(drawn[1], under), 0u);  // the composite showed
    }
  }
}

// Where the player's cross-fade shows its later picture alone, the compositor draws the one-picture
// form (one texture read a pixel less) and the pixels are the cross-fade's; anywhere else it draws
// the way's own shader.
TEST_F(AdvCompositorTest, ACrossFadeShowingItsLaterPictureAloneReadsOnlyThatPicture) {
  constexpr uint32_t kWidth = 64, kHeight = 36;
  AdvShader crossFade(player.loadShader(player.systemPath("sys/compositor_crossfade"), 4));
  ASSERT_NE(crossFade.get(), nullptr);
  const Rgba under = translucent(gradientPixels(kWidth, kHeight));
  const Rgba laterImage = translucent(laterPixels(kWidth, kHeight));
  zvkTextureData* later = makeTexture(kWidth, kHeight, laterImage);
  zvkTextureData* earlierPicture = makeTexture(kWidth, kHeight, translucent(earlierPixels(kWidth, kHeight)));
  zvkTextureData* cleared = makeTexture(kWidth, kHeight, earlierPixels(kWidth, kHeight));
  struct Row {
    const char* what;
    bool earlierCleared;  // the earlier picture cleared to transparent black through the drawers
    float effect;
    float progress;
    float cameraValue;
    int32_t way;
    bool alone;
  };
  const Row rows[] = {
      {"earlier cleared, half way", true, 0.5f, 1.0f, 0.0f, 3, true},
      {"earlier cleared, fading in and exposed", true, 0.3f, 0.6f, 0.7f, 3, true},
      {"at the end", false, 1.0f, 1.0f, 0.0f, 3, true},
      {"past the end", false, 1.2f, 1.0f, 0.0f, 3, true},
      {"just before the end", false, 0.99f, 1.0f, 0.0f, 3, false},
      {"at the end, fading in", false, 1.0f, 0.6f, 0.0f, 3, false},
      {"at the end, exposed", false, 1.0f, 1.0f, 0.7f, 3, false},
      {"another way at its end", false, 1.0f, 1.0f, 0.0f, 4, false},
      {"another way, earlier cleared", true, 0.5f, 1.0f, 0.0f, 4, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.earlierCleared) {
      submit([&](zvkCommandBufferData* commandBuffer) { clearTextureToZero(&player, commandBuffer, cleared); });
    }
    zvkTextureData* earlier = row.earlierCleared ? cleared : earlierPicture;
    Rgba drawn[2];
    for (int reference = 0; reference < 2; ++reference) {
      zvkTextureData* target = makeTexture(kWidth, kHeight, under);
      AdvHolder<AdvCompositor> compositor = composite(target, earlier, later, row.way);
      if (reference && row.way == 3) compositor->setShaders(player.compositorVertexShader.get(), crossFade.get());
      compositor->setEffect(row.effect);
      compositor->setProgress(row.progress);
      compositor->setCameraValue(row.cameraValue);
      AdvGpuCallTrace trace;
      draw(*compositor);
      ASSERT_EQ(trace.count(AdvGpuCall::BindPipeline), 1u);
      const void* bound = nullptr;
      for (const AdvGpuCallRecord& call : trace.calls) {
        if (call.call == AdvGpuCall::BindPipeline) bound = call.object;
      }
      if (!reference) {
        EXPECT_EQ(compositor->showsLaterAlone(), row.alone);
        EXPECT_EQ(bound != compositor->pipeline(), row.alone);
        EXPECT_EQ(bound == compositor->laterAlonePipeline(), row.alone);
      }
      drawn[reference] = read(target);
    }
    EXPECT_EQ(differingBytes(drawn[0], drawn[1]), 0u);
  }
  // The one-picture pipeline goes with a rebuild and is made again at its next use.
  zvkTextureData* target = makeTexture(kWidth, kHeight, under);
  AdvHolder<AdvCompositor> compositor = composite(target, earlierPicture, later);
  compositor->setEffect(1.0f);
  draw(*compositor);
  ASSERT_NE(compositor->laterAlonePipeline(), nullptr);
  compositor->setSourceTexture(0, earlierPicture);
  AdvGpuCallTrace trace;
  draw(*compositor);
  expectCounts(trace, {{AdvGpuCall::CreatePipeline, 2}, {AdvGpuCall::DestroyPipeline, 2}, {AdvGpuCall::Draw, 1}});
  EXPECT_NE(compositor->laterAlonePipeline(), nullptr);
}

TEST_F(AdvCompositorTest, TheLastReleaseDestroysItsObjectsInOrder) {
  zvkTextureData* target = makeSolid(16, 16, 0x000000FFu);
  zvkTextureData* source = makeSolid(16, 16, 0xFFFFFFFFu);
  AdvHolder<AdvCompositor> compositor = composite(target, source, source);
  draw(*compositor);
  const std::vector<const void*> objects = {compositor->vertexBuffer(), compositor->uniformBuffer(),
                                            compositor->sampler(), compositor->descriptorSet(),
                                            compositor->renderPass(), compositor->pipeline()};
  AdvHolder<AdvCompositor> second = compositor;
  EXPECT_EQ(compositor->referenceCount(), 2);
  AdvGpuCallTrace trace;
  second.reset();
  EXPECT_TRUE(trace.calls.empty());
  compositor.reset();
  ASSERT_EQ(trace.calls.size(), objects.size());
  const AdvGpuCall order[] = {AdvGpuCall::DestroyBuffer,        AdvGpuCall::DestroyBuffer,
                              AdvGpuCall::DestroySampler,       AdvGpuCall::DestroyDescriptorSet,
                              AdvGpuCall::DestroyRenderPass,    AdvGpuCall::DestroyPipeline};
  for (size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(trace.calls[i].call, order[i]) << i;
    EXPECT_EQ(trace.calls[i].object, objects[i]) << i;
  }
  expectAllSucceeded(trace);
}

TEST_F(AdvCompositorTest, WindowsPlaceAndClipThePicture) {
  struct Row {
    std::array<float, 4> window;
    std::array<int32_t, 4> viewport;
    std::array<int32_t, 4> scissor;
    const char* reference;
  };
  const Row rows[] = {
      {{0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 64, 36}, {0, 0, 64, 36}, "compositor_window_whole.png"},
      // Past the right edge: the picture moves right by half the target, the scissor from the middle.
      {{0.5f, 0.0f, 1.5f, 1.0f}, {32, 0, 64, 36}, {32, 0, 64, 36}, "compositor_window_shifted.png"},
      // Inside: only the middle quarter, the picture where it was.
      {{0.25f, 0.25f, 0.75f, 0.75f}, {0, 0, 64, 36}, {16, 9, 32, 18}, "compositor_window_middle.png"},
  };
  zvkTextureData* earlier = makeTexture(64, 36, earlierPixels(64, 36));
  zvkTextureData* later = makeTexture(64, 36, laterPixels(64, 36));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reference);
    zvkTextureData* target = makeSolid(64, 36, 0x404040FFu);
    AdvHolder<AdvCompositor> compositor = composite(target, earlier, later);
    compositor->setWindow(row.window[0], row.window[1], row.window[2], row.window[3]);
    AdvGpuCallTrace trace;
    draw(*compositor);
    for (const AdvGpuCallRecord& call : trace.calls) {
      if (call.call == AdvGpuCall::SetViewport) {
        EXPECT_EQ(call.rect, row.viewport);
      } else if (call.call == AdvGpuCall::SetScissor) {
        EXPECT_EQ(call.rect, row.scissor);
      }
    }
    expectReference(target, row.reference);
  }
}

TEST_F(AdvCompositorTest, AFourByThreeSourceOnASixteenByNineTarget) {
  zvkTextureData* source = makeTexture(48, 36, earlierPixels(48, 36));
  for (bool fit : {false, true}) {
    SCOPED_TRACE(fit);
    zvkTextureData* target = makeSolid(64, 36, 0x404040FFu);
    AdvHolder<AdvCompositor> compositor = composite(target, source, source);
    compositor->setFit16x9(fit);
    draw(*compositor);
    expectReference(target, fit ? "compositor_fit_on.png" : "compositor_fit_off.png");
  }
}

// Every way at effect 0.5, one tile each in id order, eight to a row.
TEST_F(AdvCompositorTest, EveryWayHalfWay) {
  constexpr uint32_t kWidth = 96, kHeight = 54, kColumns = 8;
  const uint32_t rows = (std::size(kWays) + kColumns - 1) / kColumns;
  zvkTextureData* earlier = makeTexture(kWidth, kHeight, earlierPixels(kWidth, kHeight));
  zvkTextureData* later = makeTexture(kWidth, kHeight, laterPixels(kWidth, kHeight));
  zvkTextureData* pattern = makeTexture(kWidth, kHeight, gradientPixels(kWidth, kHeight));
  Rgba atlas = solidPixels(kWidth * kColumns, kHeight * rows, 0x000000FFu);
  for (size_t index = 0; index < std::size(kWays); ++index) {
    const Way& way = kWays[index];
    SCOPED_TRACE(way.name);
    ASSERT_NE(player.fragmentShaders[way.id].get(), nullptr);
    zvkTextureData* target = makeSolid(kWidth, kHeight, 0x000000FFu);
    AdvHolder<AdvCompositor> compositor = composite(target, earlier, later, way.id);
    compositor->setPatternTexture(pattern);
    compositor->setEffect(0.5f);
    AdvGpuCallTrace trace;
    draw(*compositor);
    expectAllSucceeded(trace);
    const Rgba tile = read(target);
    const size_t left = (index % kColumns) * kWidth, top = (index / kColumns) * kHeight;
    for (uint32_t y = 0; y < kHeight; ++y) {
      std::copy_n(&tile[size_t(y) * kWidth * 4], kWidth * 4, &atlas[((top + y) * kWidth * kColumns + left) * 4]);
    }
  }
  nutmeg::testing::expectMatchesReference(atlas, kWidth * kColumns, kHeight * rows,
                                          std::string(ADV_DRAW_REFERENCE_DIR) + "/compositor_ways.png");
}

// A transition shows source 0 as it is at effect 0 and source 1 at effect 1.
TEST_F(AdvCompositorTest, TransitionsShowTheirSourcesAtTheirEnds) {
  constexpr uint32_t kWidth = 64, kHeight = 36;
  const Rgba earlierImage = earlierPixels(kWidth, kHeight);
  const Rgba laterImage = laterPixels(kWidth, kHeight);
  zvkTextureData* earlier = makeTexture(kWidth, kHeight, earlierImage);
  zvkTextureData* later = makeTexture(kWidth, kHeight, laterImage);
  zvkTextureData* pattern = makeTexture(kWidth, kHeight, gradientPixels(kWidth, kHeight));
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    for (const auto& [effect, checked, expected] :
         {std::tuple{0.0f, way.startsAtEarlier, &earlierImage}, std::tuple{1.0f, way.endsAtLater, &laterImage}}) {
      if (!checked) continue;
      zvkTextureData* target = makeSolid(kWidth, kHeight, 0x000000FFu);
      AdvHolder<AdvCompositor> compositor = composite(target, earlier, later, way.id);
      compositor->setPatternTexture(pattern);
      compositor->setEffect(effect);
      draw(*compositor);
      EXPECT_LE(largestDifference(read(target), *expected), 2) << "effect " << effect;
    }
  }
}

}  // namespace
}  // namespace brisk::game
