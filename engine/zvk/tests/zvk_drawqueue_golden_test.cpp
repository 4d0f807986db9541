// Whole frames drawn by the draw queue on the software GPU, read back from the back buffer and
// compared with reference images in tests/data (QEL_UPDATE_GOLDEN=1, run from the engine folder,
// rewrites them and fails).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/zvk/src/zvk_drawqueue_internal.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/zvk/tests/zvk_fixture.h"

namespace {

using zvk::DrawQueue;
using Vertex = DrawQueue::Vertex;

constexpr uint32_t kWidth = 160;
constexpr uint32_t kHeight = 120;

// The engine's tests run in the engine's source folder.
std::string dataPath(const char* name) { return std::string("zvk/tests/data/") + name; }

class DrawQueueGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    zvkCreateInstanceArgs args = zvk::testing::windowlessArgs(kWidth, kHeight);
    ASSERT_EQ(zvkCreateInstance(&args, &instance_), zvkSUCCESS);
    queue_ = DrawQueue::create(instance_);
    ASSERT_TRUE(queue_);
  }
  void TearDown() override {
    queue_.reset();
    textures_.clear();
    if (instance_) zvkDestroyInstance(instance_);
  }

  zvkTextureData* solidTexture(uint32_t rgba) {
    uint32_t texels[4] = {rgba, rgba | 0xFF000000u, rgba, 0xFFFFFFFFu};
    zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 2, 2);
    args.dataSize = sizeof(texels);
    args.data = texels;
    textures_.push_back(zvk::createUniqueTexture(instance_, &args));
    return textures_.back().get();
  }

  void quad(float x, float y, float w, float h, const zvkColor& c, zvkTextureData* texture = nullptr) {
    const Vertex v[4] = {{x, y, 0, 0, 0, c}, {x + w, y, 0, 1, 0, c}, {x, y + h, 0, 0, 1, c}, {x + w, y + h, 0, 1, 1, c}};
    queue_->drawTriStrip(v, 4, texture);
  }

  // Flushes and reads the back buffer as RGBA (empty when it cannot be read).
  std::vector<uint8_t> frame() {
    queue_->flush();
    queue_->waitAll();
    return zvk::testing::readBackBuffer(instance_, kWidth, kHeight);
  }

  // Flushes, reads the back buffer and compares it with the reference.
  void compare(const char* name) {
    std::vector<uint8_t> pixels = frame();
    ASSERT_FALSE(pixels.empty());
    zvk::testing::compareWithReference(pixels, kWidth, kHeight, dataPath(name), name);
  }

  zvkInstanceData* instance_ = nullptr;
  zvk::UniqueDrawQueue queue_;
  std::vector<zvk::UniqueTexture> textures_;
};

TEST_F(DrawQueueGolden, GuiFrame) {
  const zvkClearValue clear{{0.1f, 0.15f, 0.3f, 1.0f}};
  queue_->clear(&clear, nullptr);
  queue_->setOrthoView();
  queue_->setCullMode(zvkCullMode::NONE);   // screen quads run clockwise
  zvkTextureData* t[4] = {solidTexture(0xFF2020E0u), solidTexture(0xFF20E020u), solidTexture(0xFFE02020u),
                          solidTexture(0x8020E0E0u)};
  // Four textures in one batch.
  for (int i = 0; i < 4; ++i) quad(8.0f + 36.0f * float(i), 8, 32, 32, {1, 1, 1, 1}, t[i]);
  // Blend funcs over a white bar.
  quad(0, 48, float(kWidth), 28, {1, 1, 1, 1});
  const DrawQueue::BlendFunc funcs[4] = {DrawQueue::BLEND_NONE, DrawQueue::BLEND_ALPHA, DrawQueue::BLEND_ADD_ALPHA,
                                         DrawQueue::BLEND_ADD_DST_BY_ALPHA};
  for (int i = 0; i < 4; ++i) {
    queue_->setBlendFunc(funcs[i]);
    quad(8.0f + 38.0f * float(i), 44, 30, 36, {0.9f, 0.3f, 0.1f, 0.5f});
  }
  queue_->setBlendFunc(DrawQueue::BLEND_ALPHA);
  queue_->setAlphaScale(0.25f);
  quad(8, 86, 40, 26, {0.1f, 0.9f, 0.2f, 1.0f});
  queue_->setAlphaScale(1.0f);
  queue_->setColorCorrect({0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0.2f});   // red and blue swapped, blue lifted
  quad(56, 86, 40, 26, {0.9f, 0.3f, 0.1f, 1.0f});
  queue_->setColorCorrect({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0});
  queue_->setScissor({110, 90, 30, 16});
  quad(104, 84, 48, 30, {1, 1, 0, 1});
  compare("drawqueue_gui.png");
}

// A batch of one texture is drawn by the one-texture stage, which must leave the batch's untextured
// quads in their plain colour; a batch of none by the untextured stage. Each colour is read back at
// its quad's upper-left quarter, against the colour times the texture's first texel, point-sampled.
TEST_F(DrawQueueGolden, EachBatchColoursAsTheFourTextureStageWould) {
  queue_->setOrthoView();
  queue_->setCullMode(zvkCullMode::NONE);
  queue_->setSamplerState(zvkFilter::POINT, zvkAddressMode::CLAMP_TO_EDGE);
  zvkTextureData* texture = solidTexture(0xFF4080C0u);
  quad(8, 8, 40, 40, {1, 1, 1, 1}, texture);
  quad(56, 8, 40, 40, {0.2f, 0.8f, 0.4f, 1});
  quad(104, 8, 40, 40, {0.5f, 0.5f, 1, 1}, texture);
  queue_->flush();
  quad(8, 64, 40, 40, {0.9f, 0.1f, 0.6f, 1});
  const std::vector<uint8_t> pixels = frame();
  ASSERT_FALSE(pixels.empty());
  struct Probe {
    const char* what;
    uint32_t x, y;
    uint8_t r, g, b;
  };
  const Probe probes[] = {{"textured, white", 16, 16, 0xC0, 0x80, 0x40},
                          {"untextured beside it", 64, 16, 51, 204, 102},
                          {"textured, tinted", 112, 16, 0x60, 0x40, 0x40},
                          {"a batch of no texture", 16, 72, 229, 25, 153}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const uint8_t* px = &pixels[(size_t(p.y) * kWidth + p.x) * 4];
    EXPECT_NEAR(px[0], p.r, 2);
    EXPECT_NEAR(px[1], p.g, 2);
    EXPECT_NEAR(px[2], p.b, 2);
  }
}

// An opaque quad over the whole screen (the screen fade at full strength) hides what was drawn before
// it and nothing drawn after it, whether it is drawn or queued as a clear.
TEST_F(DrawQueueGolden, AnOpaqueScreenQuadHidesOnlyWhatCameBefore) {
  queue_->setOrthoView();
  queue_->setCullMode(zvkCullMode::NONE);
  queue_->setBlendFunc(DrawQueue::BLEND_ALPHA);
  quad(8, 8, 40, 40, {1, 1, 1, 1});
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  queue_->setViewProjection(identity);
  const DrawQueue::ByteColorVertex fade[4] = {{-1, 1, 0, 0, 0, 0, 0, 0, 255},
                                              {-1, -1, 0, 0, 1, 0, 0, 0, 255},
                                              {1, 1, 0, 1, 0, 0, 0, 0, 255},
                                              {1, -1, 0, 1, 1, 0, 0, 0, 255}};
  queue_->drawTriStrip(fade, 4, nullptr);
  queue_->setOrthoView();
  quad(104, 64, 40, 40, {0.2f, 0.8f, 0.4f, 1});
  const std::vector<uint8_t> pixels = frame();
  ASSERT_FALSE(pixels.empty());
  const auto expectPixel = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, const char* what) {
    const uint8_t* px = &pixels[(size_t(y) * kWidth + x) * 4];
    EXPECT_NEAR(px[0], r, 2) << what;
    EXPECT_NEAR(px[1], g, 2) << what;
    EXPECT_NEAR(px[2], b, 2) << what;
  };
  expectPixel(28, 28, 0, 0, 0, "the quad before is hidden");
  expectPixel(2, 117, 0, 0, 0, "the fade reaches the corners");
  expectPixel(124, 84, 51, 204, 102, "the quad after shows");
}

// Quads joined into long strips by repeated vertices (as the shell's debug text sends them) are
// queued as their quads alone; the frame must not change by a bit against the same quads drawn one
// strip each. 600 translucent, textured, overlapping quads at fractional positions, the first strip
// starting in a work set that cannot hold it whole.
TEST_F(DrawQueueGolden, JoinedQuadsDrawExactlyAsSeparateQuads) {
  zvkTextureData* texture = solidTexture(0xC040A0E0u);
  std::vector<Vertex> quads;
  for (int i = 0; i < 600; ++i) {
    const float x = std::fmod(13.37f * float(i), float(kWidth - 20)) + 0.25f;
    const float y = std::fmod(7.71f * float(i), float(kHeight - 14)) + 0.5f;
    const float w = 6.0f + float(i % 13), h = 5.0f + float(i % 7);
    const zvkColor c{float(i % 5) / 4.0f, float(i % 3) / 2.0f, 0.6f, 0.3f + float(i % 4) * 0.2f};
    const Vertex v[4] = {{x, y, 0, 0, 0, c}, {x, y + h, 0, 0, 1, c}, {x + w, y, 0, 1, 0, c},
                         {x + w, y + h, 0, 1, 1, c}};
    quads.insert(quads.end(), v, v + 4);
  }
  auto begin = [&] {
    const zvkClearValue clear{{0.1f, 0.1f, 0.1f, 1.0f}};
    queue_->clear(&clear, nullptr);
    queue_->setOrthoView();
    queue_->setCullMode(zvkCullMode::NONE);
    queue_->setBlendFunc(DrawQueue::BLEND_ALPHA);
    std::vector<Vertex> wide(2000, quads[0]);   // fills most of the first work set
    queue_->drawTriStrip(wide.data(), int32_t(wide.size()), texture);
  };
  begin();
  constexpr size_t kPerStrip = 455;
  for (size_t first = 0; first < 600; first += kPerStrip) {
    const size_t last = std::min<size_t>(600, first + kPerStrip);
    std::vector<Vertex> strip;
    for (size_t q = first; q < last; ++q) {
      if (q != first) strip.push_back(quads[4 * q]);
      strip.insert(strip.end(), quads.begin() + std::ptrdiff_t(4 * q), quads.begin() + std::ptrdiff_t(4 * q + 4));
      if (q + 1 != last) strip.push_back(quads[4 * q + 3]);
    }
    queue_->drawTriStrip(strip.data(), int32_t(strip.size()), texture);
  }
  const std::vector<uint8_t> joined = frame();
  begin();
  for (size_t q = 0; q < 600; ++q) queue_->drawTriStrip(&quads[4 * q], 4, texture);
  const std::vector<uint8_t> separate = frame();
  ASSERT_FALSE(joined.empty());
  size_t differing = 0;
  for (size_t i = 0; i < joined.size(); ++i) differing += joined[i] != separate[i];
  EXPECT_EQ(differing, 0u);
}

// A batch of four textures is drawn a run of one slot at a time; the frame must not change by a bit
// against the same batch drawn whole by the four-slot stage. Translucent, overlapping quads at
// fractional positions, linearly filtered textures of four different texels, untextured quads among
// them, in alpha blending and in additive blending.
TEST_F(DrawQueueGolden, ABatchDrawnAsItsRunsDrawsExactlyAsTheFourSlotStage) {
  zvkTextureData* textures[4];
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t texels[4] = {0xFF2060E0u + i * 0x30, 0x80E02040u, 0xC040E0A0u - i * 0x1000, 0x40FFFFFFu};
    zvkCreateTextureArgs args = zvk::testing::textureArgs(zvkFormat::R8G8B8A8_UNORM, 2, 2);
    args.dataSize = sizeof(texels);
    args.data = texels;
    textures_.push_back(zvk::createUniqueTexture(instance_, &args));
    textures[i] = textures_.back().get();
  }
  zvk::DrawQueueImpl* q = zvk::DrawQueueImpl::of(queue_.get());
  auto draw = [&](bool whole) {
    const zvkClearValue clear{{0.1f, 0.2f, 0.3f, 1.0f}};
    queue_->clear(&clear, nullptr);
    queue_->setOrthoView();
    queue_->setCullMode(zvkCullMode::NONE);
    for (DrawQueue::BlendFunc func : {DrawQueue::BLEND_ALPHA, DrawQueue::BLEND_ADD_ALPHA}) {
      queue_->setBlendFunc(func);
      for (int i = 0; i < 14; ++i) {
        const int slot = (i * 3) % 5 - 1;   // -1 untextured
        const zvkColor c{0.4f + 0.04f * float(i), 0.9f - 0.05f * float(i), 0.7f, 0.35f + 0.04f * float(i)};
        quad(3.3f + 9.7f * float(i), 5.6f + 6.1f * float(i % 7) + (func == DrawQueue::BLEND_ADD_ALPHA ? 40 : 0),
             37.5f, 29.25f, c, slot < 0 ? nullptr : textures[slot]);
      }
      ASSERT_LE(q->openRunCount, uint32_t(zvk::kMaxSlotRuns));
      if (whole) q->openRunCount = zvk::kMaxSlotRuns + 1;   // more runs than are kept
    }
  };
  draw(false);
  const std::vector<uint8_t> runs = frame();
  draw(true);
  const std::vector<uint8_t> whole = frame();
  for (uint32_t b = 0; b < 2; ++b) {
    EXPECT_EQ(q->workSets[0].batches[b].runCount, 14u);
    EXPECT_EQ(q->workSets[1].batches[b].runCount, 0u);
  }
  ASSERT_FALSE(runs.empty());
  size_t differing = 0;
  for (size_t i = 0; i < runs.size(); ++i) differing += runs[i] != whole[i];
  EXPECT_EQ(differing, 0u);
}

// Each work set's vertices and indices are read by its replay where they were queued, while the queue
// goes on into the next sets: a frame of many more sets than the queue has, one pixel each for
// 13640 quads of their own colour, must show every quad as queued.
TEST_F(DrawQueueGolden, WorkSetsReusedWithinAFrameDrawWhatWasQueued) {
  const zvkClearValue clear{{0, 0, 0, 1}};
  queue_->clear(&clear, nullptr);
  queue_->setOrthoView();
  queue_->setCullMode(zvkCullMode::NONE);
  constexpr uint32_t kQuads = 13640;   // twenty work sets of 682 quads, the queue's eight reused
  auto colorOf = [](uint32_t i) { return zvkColor{float(i & 0xFF) / 255.0f, float(i >> 8) / 255.0f, 0.5f, 1.0f}; };
  for (uint32_t i = 0; i < kQuads; ++i) quad(float(i / kHeight), float(i % kHeight), 1, 1, colorOf(i));
  const std::vector<uint8_t> rgba = frame();
  ASSERT_EQ(rgba.size(), size_t(kWidth) * kHeight * 4);
  size_t wrong = 0;
  for (uint32_t i = 0; i < kQuads; ++i) {
    const uint8_t* p = &rgba[(size_t(i % kHeight) * kWidth + i / kHeight) * 4];
    wrong += p[0] != (i & 0xFF) || p[1] != (i >> 8) || p[2] != 127;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(DrawQueueGolden, TextFrame) {
  const zvkClearValue clear{{0.2f, 0.2f, 0.2f, 1.0f}};
  queue_->clear(&clear, nullptr);
  queue_->setOrthoView();
  queue_->setCullMode(zvkCullMode::NONE);
  zvk::DrawQueueImpl* q = zvk::DrawQueueImpl::of(queue_.get());
  q->drawTextLabelImpl({6, 6, 0, 1}, "Hello, \\~!", 1.0f, {1, 1, 1, 1});
  q->drawTextLabelImpl({6, 28, 0, 1}, "\xb1\xb2\xb3\xb4\xb5 123", 1.0f, {1, 1, 0.3f, 1});
  q->drawTextLabelImpl({6, 50, 0, 1}, "\x8a\xbf\x8e\x9a\x95\x5c\x8e\xa6", 1.0f, {0.5f, 1, 0.5f, 1});   // 漢字表示
  q->drawTextLabelImpl({6, 74, 0, 1}, "\x82\xa0" "Ab", 2.0f, {1, 0.6f, 0.6f, 1});
  compare("drawqueue_text.png");
}

TEST_F(DrawQueueGolden, SceneFrame) {
  zvkCreateTextureArgs depthArgs = zvk::testing::textureArgs(zvkFormat::D32_FLOAT, kWidth, kHeight, 1, 1, 1,
                                                             zvkTextureUsage::ATTACHMENT_BIT);
  zvk::UniqueTexture depth = zvk::createUniqueTexture(instance_, &depthArgs);
  ASSERT_TRUE(depth);
  ASSERT_EQ(queue_->setAttachment(nullptr, depth.get()), zvkSUCCESS);
  zvkClearValue color{{0.05f, 0.05f, 0.1f, 1.0f}};
  zvkClearValue far{};
  far.depthStencil.depth = 1.0f;
  queue_->clear(&color, &far);
  // Camera at (0, 3, -8) looking at the origin: view × perspective (fov 60°, depth 0.1 to 100).
  const float f = 1.0f / std::tan(0.5236f), n = 0.1f, fa = 100.0f;
  const float ey = 3.0f, ez = -8.0f, len = std::sqrt(ey * ey + ez * ez);
  const float fy = -ey / len, fz = -ez / len;   // forward
  const float uy = fz, uz = -fy;                // up, perpendicular to forward in the y-z plane
  const float view[16] = {1, 0, 0, 0, 0, uy, fy, 0, 0, uz, fz, 0, 0, -(uy * ey + uz * ez), -(fy * ey + fz * ez), 1};
  const float proj[16] = {f, 0, 0, 0, 0, f, 0, 0, 0, 0, fa / (fa - n), 1, 0, 0, -n * fa / (fa - n), 0};
  float m[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      m[r * 4 + c] = 0;
      for (int k = 0; k < 4; ++k) m[r * 4 + c] += view[r * 4 + k] * proj[k * 4 + c];
    }
  queue_->setViewProjection(m);
  zvk::DrawQueueImpl* q = zvk::DrawQueueImpl::of(queue_.get());
  q->setCameraImpl({0, 3, -8}, 0.0f);
  queue_->setDepthState(DrawQueue::DEPTH_TEST_WRITE);
  queue_->setCullMode(zvkCullMode::NONE);
  zvk::zuMatrix box{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.5f, 0, 0, 1}};
  queue_->drawBox(box, {0.8f, 0.4f, 0.2f, 1}, true);
  box.m[12] = 2.5f;
  queue_->drawBox(box, {0.2f, 0.8f, 0.4f, 1}, false);
  queue_->drawSphere({0, 0.5f, 0, 1}, 1.2f, {0.3f, 0.5f, 1.0f, 1}, true);
  queue_->drawSphere({0, 0.5f, 3, 1}, 1.0f, {1, 1, 1, 1}, false);
  queue_->drawCapsule({-3, -1.5f, -1, 1}, {3, -1.5f, -1, 1}, 0.4f, {0.9f, 0.9f, 0.3f, 1}, true);
  zvk::zuMatrix axes{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.2f, 0, 1}};
  queue_->drawSpatialAxes(axes);
  q->drawTextLabel3DImpl({-2.5f, 1.5f, 0, 1}, "box", 1.0f, {1, 1, 1, 1});
  q->drawTextLabel3DImpl({0, 0.5f, 4.5f, 1}, "\x8b\x85", 1.0f, {1, 1, 1, 1});   // behind the wire sphere
  compare("drawqueue_scene.png");
}

}  // namespace
