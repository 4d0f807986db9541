// FXAA on the software GPU: a flat image comes back unchanged, a hard edge against the filter
// computed here, nothing read beyond the used part of the reserved-size source, the stack's kind-2
// modifier, and a reference image of a hard edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/zvk/src/dx11/zvk_dx11_commandbufferdx11.h"
#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "qel_build_paths.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/fxaa.h"
#include "zu/gfx/modifierstack.h"
#include "zu/gfx/pipeline.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

struct FxaaRgba {
  float c[4];
};

// An RGBA16F image at the reserved size, as the double buffer holds it, sampled as the GPU samples:
// point (the texel under the coordinate) and bilinear between texel centres, clamped to the edge.
class HalfImage {
public:
  HalfImage(uint32_t width, uint32_t height) : width_(width), height_(height), halves_(size_t(width) * height * 4) {}
  void set(uint32_t x, uint32_t y, const FxaaRgba& value) {
    for (int k = 0; k < 4; ++k) halves_[(size_t(y) * width_ + x) * 4 + k] = zuFloatToHalf(value.c[k]);
  }
  FxaaRgba texel(int x, int y) const {
    x = std::clamp(x, 0, int(width_) - 1), y = std::clamp(y, 0, int(height_) - 1);
    FxaaRgba out;
    for (int k = 0; k < 4; ++k) out.c[k] = zuHalfToFloat(halves_[(size_t(y) * width_ + x) * 4 + k]);
    return out;
  }
  FxaaRgba point(float u, float v) const { return texel(int(std::floor(u * width_)), int(std::floor(v * height_))); }
  FxaaRgba linear(float u, float v) const {
    const float x = u * width_ - 0.5f, y = v * height_ - 0.5f;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    const FxaaRgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
    FxaaRgba out;
    for (int k = 0; k < 4; ++k)
      out.c[k] = (a.c[k] * (1 - fx) + b.c[k] * fx) * (1 - fy) + (c.c[k] * (1 - fx) + d.c[k] * fx) * fy;
    return out;
  }
  const std::vector<uint16_t>& halves() const { return halves_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

private:
  uint32_t width_, height_;
  std::vector<uint16_t> halves_;
};

float luma(const FxaaRgba& c) { return c.c[0] * 0.299f + c.c[1] * 0.587f + c.c[2] * 0.114f; }

// The filter at pixel (x, y) of a screen of `screenW` x `screenH` inside the image's reserved size.
FxaaRgba fxaaAt(const HalfImage& image, uint32_t screenW, uint32_t screenH, uint32_t x, uint32_t y) {
  const float tx = 1.0f / float(image.width()), ty = 1.0f / float(image.height());
  const float usedX = float(screenW) * tx, usedY = float(screenH) * ty;
  const float limitX = usedX - tx, limitY = usedY - ty;
  auto clampTex = [&](float& u, float& v) { u = std::min(u, limitX), v = std::min(v, limitY); };
  auto linear = [&](float u, float v) {
    clampTex(u, v);
    return image.linear(u, v);
  };
  auto screenLinear = [&](float su, float sv) {
    return linear(std::clamp(su, 0.0f, 1.0f) * usedX, std::clamp(sv, 0.0f, 1.0f) * usedY);
  };
  const float su = (float(x) + 0.5f) / float(screenW), sv = (float(y) + 0.5f) / float(screenH);
  float u = su * usedX, v = sv * usedY;
  const float cu = u - tx * 0.125f, cv = v - ty * 0.125f;
  clampTex(u, v);
  const FxaaRgba m = image.point(u, v);
  const float nw = luma(linear(cu - tx, cv - ty)), ne = luma(linear(cu + tx, cv - ty));
  const float sw = luma(linear(cu - tx, cv + ty)), se = luma(linear(cu + tx, cv + ty));
  const float lm = luma(m);
  const float lumaMin = std::min({lm, nw, ne, sw, se}), lumaMax = std::max({lm, nw, ne, sw, se});
  float dx = -((nw + ne) - (sw + se)), dy = (nw + sw) - (ne + se);
  const float reduce = std::max((nw + ne + sw + se) * 0.03125f, 0.0078125f);
  const float scale = 1.0f / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
  dx = std::clamp(dx * scale, -8.0f, 8.0f) / float(screenW);
  dy = std::clamp(dy * scale, -8.0f, 8.0f) / float(screenH);
  const FxaaRgba a0 = screenLinear(su - dx / 6.0f, sv - dy / 6.0f), a1 = screenLinear(su + dx / 6.0f, sv + dy / 6.0f);
  const FxaaRgba b0 = screenLinear(su - dx * 0.5f, sv - dy * 0.5f), b1 = screenLinear(su + dx * 0.5f, sv + dy * 0.5f);
  FxaaRgba a, b;
  for (int k = 0; k < 4; ++k) {
    a.c[k] = 0.5f * (a0.c[k] + a1.c[k]);
    b.c[k] = 0.5f * a.c[k] + 0.25f * (b0.c[k] + b1.c[k]);
  }
  const float lb = luma(b);
  return lb < lumaMin || lb > lumaMax ? a : b;
}

// A hard edge: inside the half-plane left of a line through (cx, cy) at a slant, one colour;
// outside another (alpha differs too, so all four channels are seen).
FxaaRgba hardEdge(float x, float y, float cx, float cy) {
  const bool inside = (x - cx) * 0.94f - (y - cy) * 0.34f < 0.0f;
  return inside ? FxaaRgba{{0.95f, 0.85f, 0.20f, 1.0f}} : FxaaRgba{{0.05f, 0.15f, 0.55f, 0.25f}};
}

class FXAATest : public GfxDeviceTest {
protected:
  void make(uint32_t width, uint32_t height) {
    width_ = width, height_ = height;
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, width, height, 1.0f, 0.5f, 16, 16, 16));
    post_ = holder_.getDoubleBuffer(0);
    ASSERT_NE(post_, nullptr);
    made_ = true;
  }
  void TearDown() override {
    if (made_) {
      holder_.release();
      states_.release();
    }
    collect();
    GfxDeviceTest::TearDown();
  }
  zuTexture* entry(uint32_t i) const { return post_->buffers_[i]->attachment(0); }
  // The source into double buffer entry 0 and the frame block's sizes; the modifier renders entry 0
  // into entry 1, as the stack's chain does.
  void run(zuStaticModifier& modifier, const HalfImage& image) {
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    float frame[576 / 4] = {};
    const float rw = float(image.width()), rh = float(image.height());
    const float sizes[8] = {float(width_), float(height_), 1.0f / float(width_), 1.0f / float(height_),
                            rw, rh, 1.0f / rw, 1.0f / rh};
    std::memcpy(frame + 384 / 4, sizes, sizeof sizes);
    context->updateBuffer(holder_.getConstantBuffer(0), 0, sizeof frame, frame);
    context->updateTexture(entry(0), nullptr, image.halves().data());
    modifier.apply(device_, context, entry(0), post_->buffers_[1]->framebuffer());
    context->endCommand();
    context->submit();
    zvkQueueWaitIdle(device_->getZvkInstance());
  }
  HalfImage read(zuTexture* texture) const {
    HalfImage out(texture->getWidth(), texture->getHeight());
    std::vector<uint16_t> halves(size_t(out.width()) * out.height() * 4);
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{0, 0, 0};
    const zvkExtent3D extent{out.width(), out.height(), 1};
    EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, uint32_t(halves.size() * 2),
                             halves.data()),
              zvkSUCCESS);
    for (uint32_t y = 0; y < out.height(); ++y)
      for (uint32_t x = 0; x < out.width(); ++x) {
        FxaaRgba value;
        for (int k = 0; k < 4; ++k) value.c[k] = zuHalfToFloat(halves[(size_t(y) * out.width() + x) * 4 + k]);
        out.set(x, y, value);
      }
    return out;
  }
  HalfImage reservedImage() const { return HalfImage(entry(0)->getWidth(), entry(0)->getHeight()); }

  uint32_t width_ = 0, height_ = 0;
  bool made_ = false;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuDoubleBuffer* post_ = nullptr;
};

TEST_F(FXAATest, TheStackMakesItAsKindTwoWithItsPipelineAndItNeedsASource) {
  make(12, 10);
  zuModifierStack stack;
  stack.initialize(device_, &states_, &holder_);
  auto* fxaa = dynamic_cast<zuFXAA*>(stack.addModifier(device_, zuMODIFIER_FXAA));
  ASSERT_NE(fxaa, nullptr);
  EXPECT_EQ(fxaa->getType(), zuMODIFIER_FXAA);
  EXPECT_TRUE(fxaa->isEnabled());
  EXPECT_TRUE(fxaa->isEffective());
  EXPECT_NE(fxaa->pipeline(), nullptr);
  // Nothing of FXAA's in the pass's global block.
  std::vector<uint8_t> block(3072, 0xA5);
  fxaa->writeGlobalValues(block.data());
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xA5; }));
  // Rendered without a source: the quoted assertion, and nothing is drawn.
  {
    ReturningAssertions assertions;
    zuContext* context = device_->getBackBufferContext();
    context->beginCommand(nullptr, 0);
    const size_t before = context->getCurrentCommandBuffer()->dx11.stream.commands().size();
    fxaa->render(device_, context, post_->buffers_[1]->framebuffer());
    EXPECT_EQ(context->getCurrentCommandBuffer()->dx11.stream.commands().size(), before);
    context->endCommand();
    context->submit();
    EXPECT_EQ(assertions.failures, std::vector<std::string>{"pipeline_ && src_"});
  }
  fxaa->terminate();
  EXPECT_EQ(fxaa->pipeline(), nullptr);
  EXPECT_TRUE(stack.releaseAll());
}

// A flat image comes back as it is, border pixels included, although the reserved texels beyond the
// screen hold another colour: nothing is read outside the used area.
TEST_F(FXAATest, AFlatImageComesBackUnchangedAndNothingBeyondTheUsedAreaIsRead) {
  make(12, 10);
  HalfImage image = reservedImage();
  ASSERT_GT(image.width(), width_);
  ASSERT_GT(image.height(), height_);
  const FxaaRgba flat{{0.3f, 0.6f, 0.45f, 0.8f}}, beyond{{4.0f, 0.0f, 9.0f, 0.0f}};
  for (uint32_t y = 0; y < image.height(); ++y)
    for (uint32_t x = 0; x < image.width(); ++x) image.set(x, y, x < width_ && y < height_ ? flat : beyond);
  zuFXAA fxaa;
  ASSERT_TRUE(fxaa.initialize(device_, &states_, &holder_));
  run(fxaa, image);
  const HalfImage got = read(entry(1));
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < width_; ++x)
      for (int k = 0; k < 4; ++k)
        ASSERT_NEAR(got.texel(int(x), int(y)).c[k], flat.c[k], 1e-3f) << "pixel " << x << ", " << y << " channel " << k;
  fxaa.terminate();
}

// At pixels along a slanted hard edge and away from it, against the filter computed here.
TEST_F(FXAATest, AHardEdgeAsComputed) {
  make(12, 10);
  HalfImage image = reservedImage();
  for (uint32_t y = 0; y < image.height(); ++y)
    for (uint32_t x = 0; x < image.width(); ++x) image.set(x, y, hardEdge(float(x) + 0.5f, float(y) + 0.5f, 6.0f, 5.0f));
  zuFXAA fxaa;
  ASSERT_TRUE(fxaa.initialize(device_, &states_, &holder_));
  run(fxaa, image);
  const HalfImage got = read(entry(1));
  struct Pixel {
    uint32_t x, y;
  };
  // On the edge (where the filter acts), one row either side, far from it, and at the used border.
  int changed = 0;
  for (const Pixel p : {Pixel{5, 3}, Pixel{6, 5}, Pixel{6, 6}, Pixel{7, 8}, Pixel{4, 2}, Pixel{1, 5}, Pixel{10, 5},
                        Pixel{11, 9}, Pixel{0, 0}}) {
    const FxaaRgba want = fxaaAt(image, width_, height_, p.x, p.y);
    const FxaaRgba source = image.texel(int(p.x), int(p.y));
    const FxaaRgba have = got.texel(int(p.x), int(p.y));
    bool differs = false;
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(have.c[k], want.c[k], 1e-3f) << "pixel " << p.x << ", " << p.y << " channel " << k;
      differs = differs || std::fabs(want.c[k] - source.c[k]) > 0.05f;
    }
    changed += differs;
  }
  EXPECT_GE(changed, 3);   // the edge pixels are filtered, not passed through
  fxaa.terminate();
}

// A rotated square and a disc with hard edges, 160 x 90; the reference: fxaa_hard_edge.png.
TEST_F(FXAATest, AHardEdgedSquareAndDiscMatchTheReference) {
  make(160, 90);
  HalfImage image = reservedImage();
  for (uint32_t y = 0; y < image.height(); ++y)
    for (uint32_t x = 0; x < image.width(); ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      FxaaRgba c{{0.08f, 0.10f, 0.22f, 1.0f}};
      const float rx = (px - 52.0f) * 0.866f + (py - 45.0f) * 0.5f, ry = -(px - 52.0f) * 0.5f + (py - 45.0f) * 0.866f;
      if (std::fabs(rx) < 26.0f && std::fabs(ry) < 26.0f) c = FxaaRgba{{0.95f, 0.90f, 0.80f, 1.0f}};
      if ((px - 118.0f) * (px - 118.0f) + (py - 42.0f) * (py - 42.0f) < 28.0f * 28.0f) c = FxaaRgba{{0.95f, 0.45f, 0.10f, 1.0f}};
      image.set(x, y, c);
    }
  zuFXAA fxaa;
  ASSERT_TRUE(fxaa.initialize(device_, &states_, &holder_));
  run(fxaa, image);
  const HalfImage got = read(entry(1));
  std::vector<uint8_t> pixels(size_t(width_) * height_ * 4);
  for (uint32_t y = 0; y < height_; ++y)
    for (uint32_t x = 0; x < width_; ++x)
      for (int k = 0; k < 4; ++k)
        pixels[(size_t(y) * width_ + x) * 4 + k] =
            uint8_t(std::lround(std::clamp(got.texel(int(x), int(y)).c[k], 0.0f, 1.0f) * 255.0f));
  zvk::testing::compareWithReference(pixels, width_, height_, std::string(QEL_GFX_TEST_DATA_DIR) + "/fxaa_hard_edge.png",
                                     "fxaa_hard_edge.png");
  fxaa.terminate();
}

}  // namespace
}  // namespace gfx::testing
