// The colour-only programs on the software GPU, pixel for pixel with no tolerance: the cube's +z face
// (with a colour-only material) filling a 64 x 64 view, drawn by the mesh through the colour-only queue
// into the forward target with the object id (opaque) or through the transparent queue into the
// composite target (blended). Each expected value is evaluated on the CPU.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/gfx/tests/gfx_model_util.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/mesh_pass_frame.h"
#include "zu/gfx/coloronlymaterial.h"
#include "zu/gfx/context.h"
#include "zu/gfx/mesh.h"
#include "zu/pack/packformat.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuColorOnlyMaterial;
using zu::gfx::scene::zuMaterialBase;
using zu::gfx::scene::zuModel;
using zu::sg::zuMatrix;
namespace co = zu::gfx::scene::zuColorOnlyElement;

constexpr uint32_t kSize = PassResources::kSize;
// The camera 0.9 in front of the face (z = 0.5): the face covers the whole view.
constexpr float kEyeZ = 1.4f;

// A float as the software GPU stores it in a half-float target: the nearest half toward zero.
float half(float v) {
  float out;
  uint16_t h = zuFloatToHalf(v);
  zuHalfToFloatArray(&h, &out, 1);
  if (std::fabs(out) > std::fabs(v) && (h & 0x7FFF) != 0) {
    --h;
    zuHalfToFloatArray(&h, &out, 1);
  }
  return out;
}

struct Settings {
  uint32_t packedAlbedo = 0xFF3366CCu;   // byte 0 red
  uint8_t blendMode = 4;
  bool alphaTest = false;
  float threshold = 0.0001f;
  bool depthFade = false;
  float fadeStart = 0, fadePower = 0, addBlendScale = 1.0f;
  float emissive[3] = {0, 0, 0};
};

class ColorOnlyPixelsTest : public SceneModelTest {
protected:
  // The cube of cube.scn with a colour-only material of these settings (no textures: the mask is 0).
  zuModel* cube(const Settings& s) {
    zuModel* m = model("cube.scn", [&s](zuModelResource& r) {
      uint8_t* b = materialBytes(r, 0);
      b[zuMaterialElement::kShaderType] = 5;
      b[zuMaterialBase::kAlphaBlendType] = s.blendMode;
      b[zuMaterialBase::kAlphaTest] = s.alphaTest ? 1 : 0;
      const auto put = [b](size_t at, const void* v) { std::memcpy(b + at, v, 4); };
      put(zuMaterialBase::kAlbedoColor, &s.packedAlbedo);
      put(zuMaterialBase::kAlphaTestThreshold, &s.threshold);
      const uint32_t none = 0, flags = 0xFFFFFFFEu | (s.depthFade ? 1u : 0u);
      put(co::kTextureEnableMask, &none);
      put(co::kDepthFadeAndCulling, &flags);
      put(co::kDepthFadeStart, &s.fadeStart);
      put(co::kDepthFadePower, &s.fadePower);
      put(co::kAddBlendScale, &s.addBlendScale);
      std::memcpy(b + co::kEmissiveColor, s.emissive, 12);
    });
    EXPECT_NE(m, nullptr);
    if (m) {
      EXPECT_NE(zu::sg::zuMatter::cast<zuColorOnlyMaterial>(m->getMaterial(0)), nullptr);
    }
    return m;
  }

  // One frame of the model: gathering, buffers, then its colour-only queue into the forward target
  // (colour and id cleared to 0) or its transparent queue into the composite target (cleared to
  // (0, 0, 0, 1)), the depth cleared to 1.
  void draw(zuModel* m, bool blended) {
    frameHolder_ = std::make_unique<MeshPassFrame>();   // registers this model alone
    MeshPassFrame& frame_ = *frameHolder_;
    frame_.attach(device_, context_.get());
    frame_.setCamera(translation(0, 0, -kEyeZ), {0, 0, kEyeZ, 1});
    context_->writeFrameBlock(frameBlock());
    frame_.registerModel(m);
    zuContext* c = device_->context();
    c->beginCommand(nullptr, 0);
    frame_.beginFrame(1);
    frame_.runAll(zuPHASE_COLLECTING);
    frame_.arg_.drawMode = zuPHASE_UPDATE_BUFFER;
    frame_.indirect_.draw(&frame_.arg_, false);
    context_->toolkit().flushConstantBuffers(c);
    zuRenderBuffer* target = blended ? context_->targetOf(zuPHASE_RENDER_TO_ABUFFER) : context_->toolkit().renderTarget(35);
    ASSERT_NE(target, nullptr);
    zvkClearValue clear{};
    if (blended) clear.color[3] = 1.0f;
    c->clearTexture(target->attachment(0), clear, {0, 1, 0, 1});
    if (!blended) c->clearTexture(target->attachment(1), zvkClearValue{}, {0, 1, 0, 1});
    zvkClearValue far{};
    far.depthStencil.depth = 1.0f;
    c->clearTexture(target->depthTexture(), far, {0, 1, 0, 1});
    c->beginRenderPass(target->currentRenderPass(), 0, nullptr, false);
    c->setViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
    const zvkRect2D scissor{0, 0, kSize, kSize};
    c->setScissors(1, &scissor);
    frame_.arg_.drawMode = blended ? zuPHASE_RENDER_TO_ABUFFER : zuPHASE_RENDER_TO_GBUFFER;
    (blended ? frame_.transparent_ : frame_.colorOnly_).draw(&frame_.arg_, false);
    c->endRenderPass();
    c->endCommand();
    ASSERT_EQ(c->submit(), zvkSUCCESS);
    colour_ = readHalfTexels(target->attachment(0), kSize, kSize);
    if (!blended) ids_ = readTexels(target->attachment(1)->getZvkTexture(), kSize, kSize);
  }

  // The frame block of the camera: the matrices, the screen and reserve sizes (64 x 64), the field of
  // view, aspect, near and far and their derived values, as the pass fills them.
  static zuConstantBufferEvryFrame frameBlock() {
    const zuMatrix view = translation(0, 0, -kEyeZ), inverse = translation(0, 0, kEyeZ);
    const zuMatrix projection = perspective(0.9f, 1.0f, MeshPassFrame::kNear, MeshPassFrame::kFar);
    const zuMatrix viewProjection = multiply(view, projection);
    zuConstantBufferEvryFrame b{};
    const auto transpose = [](const zuMatrix& m, float* out) {
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = m.at(r, c);
    };
    transpose(view, b.view_g);
    transpose(projection, b.projection_g);
    transpose(viewProjection, b.viewProjection_g);
    transpose(inverse, b.viewInverse_g);
    transpose(viewProjection, b.prevViewProjection_g);
    transpose(inverse, b.prevViewInverse_g);
    const float eye[4] = {0, 0, kEyeZ, 1};
    std::memcpy(b.eye_g, eye, 16);
    const float screen[4] = {float(kSize), float(kSize), 1.0f / kSize, 1.0f / kSize};
    std::memcpy(b.screenSize_g, screen, 16);
    std::memcpy(b.screenReserveSize_g, screen, 16);
    const float camera[4] = {0.9f, 1.0f, MeshPassFrame::kNear, MeshPassFrame::kFar};
    std::memcpy(b.cameraParam_g, camera, 16);
    const float derived[4] = {1.0f / (MeshPassFrame::kFar - MeshPassFrame::kNear), std::tan(0.45f), 0, 1};
    std::memcpy(b.cameraParamPreCalc_g, derived, 16);
    return b;
  }

  float channel(uint32_t x, uint32_t y, int c) const { return colour_[(size_t(y) * kSize + x) * 4 + size_t(c)]; }

  std::unique_ptr<MeshPassFrame> frameHolder_;
  std::vector<float> colour_;
  std::vector<uint32_t> ids_;
};

float unpacked(uint32_t packed, int c) { return float((packed >> (8 * c)) & 0xFF) * 0.003921569f; }

TEST_F(ColorOnlyPixelsTest, AnOpaqueQuadGivesItsColourAndTheObjectId) {
  Settings s;
  zuModel* m = cube(s);
  ASSERT_NE(m, nullptr);
  draw(m, false);
  const uint32_t id = uint32_t(m->getMesh(0)->pipelineSets()[0].indirectDraw.index + 1);
  EXPECT_NE(id, 0u);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      for (int c = 0; c < 4; ++c) ASSERT_EQ(channel(x, y, c), half(unpacked(s.packedAlbedo, c))) << c;
      ASSERT_EQ(ids_[size_t(y) * kSize + x], id);
    }
}

// Blended, additive (blend mode 2, so the scale is taken): c x scale x emissive.a + emissive, weighted
// by the source alpha onto black.
TEST_F(ColorOnlyPixelsTest, ABlendedQuadScalesItsColourAndAddsTheEmissive) {
  Settings s;
  s.blendMode = 3;
  s.packedAlbedo = 0xFF204080u;
  s.addBlendScale = 1.5f;
  s.emissive[0] = 0.25f;
  zuModel* m = cube(s);
  ASSERT_NE(m, nullptr);
  draw(m, true);
  for (uint32_t y = 0; y < kSize; y += 7)
    for (uint32_t x = 0; x < kSize; x += 5)
      for (int c = 0; c < 3; ++c) {
        const float want = unpacked(s.packedAlbedo, c) * 1.5f + s.emissive[c];
        ASSERT_EQ(channel(x, y, c), half(want)) << x << "," << y << " channel " << c;
      }
}

// Alpha test at its threshold: an alpha equal to it is kept, one just below is discarded; with the
// test off nothing is.
TEST_F(ColorOnlyPixelsTest, AlphaTestAtTheThreshold) {
  const float alpha = 128 * 0.003921569f;
  const struct {
    bool on;
    float threshold;
    bool drawn;
  } rows[] = {{true, alpha, true}, {true, std::nextafter(alpha, 1.0f), false}, {true, 0.25f, true},
              {false, 0.9f, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.on << " " << r.threshold);
    Settings s;
    s.packedAlbedo = 0x80FFFFFFu;
    s.alphaTest = r.on;
    s.threshold = r.threshold;
    zuModel* m = cube(s);
    ASSERT_NE(m, nullptr);
    draw(m, false);
    for (uint32_t i : {0u, 33u * kSize + 20u, kSize * kSize - 1}) {
      EXPECT_EQ(ids_[i] != 0, r.drawn) << i;
      EXPECT_EQ(colour_[size_t(i) * 4 + 3], r.drawn ? half(alpha) : 0.0f) << i;
    }
    destroyModels();
  }
}

// The 8 x 8 ordered dither at four alpha levels: a pixel is drawn when its alpha reaches the cell's
// threshold (B + 1) / 64, the cell taken from the fragment's position on screen with y as the
// projection gives it (row 0 of the target is the top, y = 1 in clip space); 0.999 and above is never
// dithered.
TEST_F(ColorOnlyPixelsTest, OrderedDitherAtFourAlphaLevels) {
  static const uint32_t kBayer[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                                      12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                                      3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                                      15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
  for (const uint32_t alphaByte : {64u, 128u, 192u, 255u}) {
    SCOPED_TRACE(alphaByte);
    Settings s;
    s.blendMode = 0;
    s.packedAlbedo = (alphaByte << 24) | 0x00FFFFFFu;
    zuModel* m = cube(s);
    ASSERT_NE(m, nullptr);
    draw(m, false);
    const float a = float(alphaByte) * 0.003921569f;
    uint32_t drawn = 0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint32_t cy = (kSize - 1 - y) & 7, cx = x & 7;
        const bool want = a >= 0.999f || a >= float(kBayer[cy * 8 + cx] + 1) / 64.0f;
        ASSERT_EQ(ids_[size_t(y) * kSize + x] != 0, want) << x << "," << y;
        drawn += want;
      }
    EXPECT_EQ(drawn, alphaByte == 255 ? kSize * kSize : kSize * kSize / 64 * uint32_t(std::floor(a * 64.0f)));
    destroyModels();
  }
}

// The depth fade over a ramp of scene depths behind the face: each column's linear depth puts the
// scene point a known distance behind the surface; the fade is saturate(distance / start) ^ power, and
// blending onto (0, 0, 0, 1) leaves 1 - fade in alpha. A start of 0 or less, or a power of 0, fades
// nothing (alpha 0).
TEST_F(ColorOnlyPixelsTest, DepthFadeOverADepthRamp) {
  // Linear depth t: view distance near + t (far - near); the face is at distance 0.9.
  const float zNear = MeshPassFrame::kNear, zFar = MeshPassFrame::kFar;
  std::vector<float> ramp(size_t(kSize) * kSize);
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const float behind = 0.05f * float(x + 1);   // 0.05 to 3.2 behind the face, along the view axis
      ramp[size_t(y) * kSize + x] = (0.9f + behind - zNear) / (zFar - zNear);
    }
  const struct {
    float start, power;
  } rows[] = {{2.0f, 1.0f}, {1.0f, 2.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f}, {2.0f, 0.0f}, {-1.0f, 0.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "start " << r.start << " power " << r.power);
    Settings s;
    s.blendMode = 1;
    s.packedAlbedo = 0xFFFFFFFFu;
    s.depthFade = true;
    s.fadeStart = r.start;
    s.fadePower = r.power;
    zuModel* m = cube(s);
    ASSERT_NE(m, nullptr);
    zuTexture* depth = context_->table()->linearDepth;
    ASSERT_NE(depth, nullptr);
    zuContext* c = device_->context();
    c->beginCommand(nullptr, 0);
    c->updateTexture(depth, nullptr, ramp.data());
    c->endCommand();
    ASSERT_EQ(c->submit(), zvkSUCCESS);
    draw(m, true);
    for (uint32_t y = 0; y < kSize; y += 9)
      for (uint32_t x = 0; x < kSize; ++x) {
        float fade = 1.0f;
        if (r.start > 0 && r.power != 0) {
          // The scene point under the pixel centre and the fragment on the face share the view ray:
          // their distance is the difference of the view distances along it.
          const float u = (float(x) + 0.5f) / kSize * 2 - 1, v = 1 - (float(y) + 0.5f) / kSize * 2;
          const float tanHalf = std::tan(0.45f);
          const float ray = std::sqrt(1 + u * u * tanHalf * tanHalf + v * v * tanHalf * tanHalf);
          const float d = zNear + ramp[size_t(y) * kSize + x] * (zFar - zNear);
          const float distance = (d - 0.9f) * ray;
          fade = std::exp2(std::log2(std::clamp(distance / r.start, 0.0f, 1.0f)) * r.power);
        }
        ASSERT_EQ(channel(x, y, 3), half(1.0f - fade)) << x << "," << y;
      }
    destroyModels();
  }
}

}  // namespace
