// The final result over the synthetic G-buffer scene (three spheres on a floor, a colour-only panel):
// the computing views at a pixel of each draw and of the background against the scene's evaluator,
// and one contact sheet of all 35 view kinds as they reach the output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_posteffect_util.h"
#include "engine/gfx/tests/synthetic_gbuffer.h"
#include "engine/zvk/tests/golden_image.h"
#include "qel_build_paths.h"
#include "zu/gfx/context.h"
#include "zu/gfx/device.h"
#include "zu/gfx/finalresult.h"
#include "zu/gfx/renderstateset.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

// Each drawing run re-uploads one set of inputs computed on the CPU from the synthetic scene, then
// lets the final-result task draw from them. The fixture owns the task, its input textures and an
// output target, and the small evaluators for beauty, diffuse, specular and emissive give the
// colour of a single pixel, which corner() spreads into texture data. One test asks selectOutput
// for the intermediate texture of a view and compares single texels with values worked out here.
// The other renders through to the output target and assembles the pictures for a reference
// comparison. Both go through run(), so no view depends on what an earlier one left in the inputs.
struct Rgba {
  float v[4];
};

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Depth of field focused on the middle sphere's front: focus 3.2, sharp 0.3 either side, full blur 1.5
// further on.
constexpr float kDof[6] = {3.2f, 0.3f, 1.5f, 0.04f, 160.0f, 90.0f};

// Holds everything the task reads, so the order in SetUp and TearDown matters: the holder must
// exist before the task and the input textures, and the references must go before the device is
// torn down.
class FinalResultSceneTest : public GfxDeviceTest {
protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
    ASSERT_TRUE(holder_.create(device_, scene_.width(), scene_.height(), 1.0f, 0.5f, 64, 64, 16));
    ASSERT_TRUE(task_.initialize(device_, &states_, &holder_));
    // The holder's textures may be larger than the scene, so their real size is taken from a live
    // one. This has to precede the reserveTexture calls below, which allocate with these two
    // members.
    reserveW_ = entry(0)->getWidth(), reserveH_ = entry(0)->getHeight();
    // Remembers which encoding the G-buffer normals have on this device, because an 8-bit unorm
    // target rounds a stored normal differently and the expected value must be rounded the same
    // way.
    unormNormals_ = zuToolkitResourceHolder::gbufferNormalFormat(device_) == zvkFormat::R8G8B8A8_UNORM;
    source_ = reserveTexture(zvkFormat::R32G32B32A32_FLOAT, "beauty");
    velocity_ = reserveTexture(zvkFormat::R32G32B32A32_FLOAT, "velocity");
    ssr_ = reserveTexture(zvkFormat::R32G32B32A32_FLOAT, "reflection");
    output_ = std::make_unique<zuRenderBuffer>();
    const zvkFormat rgba8 = zvkFormat::R8G8B8A8_UNORM;
    // The output has the scene's own size, not the reserve size, so the contact sheet can read it
    // back whole without cropping.
    output_->create(device_, 1, scene_.width(), scene_.height(), scene_.width(), scene_.height(), &rgba8, nullptr, 0,
                    1, 1, 0, 0, 0, zuSIZE_RULE_FIXED, 1.0f, nullptr, 0, false);
    // The task is given its textures and buffers once here. Later runs change only the texels
    // behind them, so these calls need no repeating.
    task_.setSrc(source_.get());
    task_.setVelocity(velocity_.get());
    task_.setSsrResult(ssr_.get());
    task_.setDrawParameter(scene_.drawParameterBuffer(device_));
    task_.setDrawIds(scene_.drawIdBuffer(device_));
    task_.setDrawColors(scene_.drawColorBuffer(device_));
  }
  void TearDown() override {
    task_.terminate();
    // Dropping the references before collect() lets the textures go while the device still exists;
    // the base class is torn down last.
    source_ = velocity_ = ssr_ = nullptr;
    output_.reset();
    scene_.release();
    holder_.release();
    states_.release();
    collect();
    GfxDeviceTest::TearDown();
  }
  // The two attachments behind index 0 and 1 are also the ones selectOutput is expected to answer
  // with in the first test.
  zuTexture* entry(uint32_t i) { return holder_.getDoubleBuffer(0)->buffers_[i]->attachment(0); }
  zuGrab<zuTexture> reserveTexture(zvkFormat format, const char* name) {
    const std::vector<float> zero(size_t(reserveW_) * reserveH_ * 4, 0.0f);
    zuGrab<zuTexture> t(new zuTexture);
    t->create2DWithData(device_, format, reserveW_, reserveH_, zero.data(), name);
    return t;
  }
  // The scene's pixels of `texel` in the corner of a reserve-size texture of 1 or 4 floats or halves.
  template <class T>
  std::vector<T> corner(uint32_t channels, const std::function<Rgba(uint32_t, uint32_t)>& texel,
                        T (*convert)(float)) {
    // Texels outside the scene's corner stay zero. The scene must fit within the reserve size,
    // since the writes below are not bounds-checked.
    std::vector<T> out(size_t(reserveW_) * reserveH_ * channels, convert(0.0f));
    for (uint32_t y = 0; y < scene_.height(); ++y)
      for (uint32_t x = 0; x < scene_.width(); ++x) {
        const Rgba v = texel(x, y);
        // Rows advance by the reserve width, not the scene width. With a reserve width of 256 and
        // 4 channels, pixel (3, 2) starts at (2 * 256 + 3) * 4 = 2060. Single-channel callers have
        // only v[0] stored.
        for (uint32_t c = 0; c < channels; ++c) out[(size_t(y) * reserveW_ + x) * channels + c] = convert(v.v[c]);
      }
    return out;
  }

  // The inputs beside the G-buffer, made from the scene: a lit beauty image, the light's diffuse and a
  // highlight, occlusion, shadow, a sky reflection, each draw's emissive colour and a velocity ramp.
  float lambert(const SyntheticSurface& s) const { return std::max(dot3(s.N, scene_.frame().lightDir), 0.0f); }
  Rgba beauty(uint32_t x, uint32_t y) const {
    const SyntheticSurface s = scene_.surface(x, y);
    if (!s.hasObject) return {{0.35f, 0.55f, 0.85f, 1}};
    // A quarter of ambient keeps surfaces facing away from the light visible: a Lambert term of
    // 0.4 gives 0.25 + 0.3 = 0.55 of the albedo.
    const float l = 0.25f + 0.75f * lambert(s);
    return {{s.albedo[0] * l, s.albedo[1] * l, s.albedo[2] * l, 1}};
  }
  Rgba diffuse(uint32_t x, uint32_t y) const {
    const SyntheticSurface s = scene_.surface(x, y);
    // Unlike beauty there is no ambient part, so unlit surfaces and the background are black.
    const float l = s.hasObject ? lambert(s) : 0.0f;
    return {{s.albedo[0] * l, s.albedo[1] * l, s.albedo[2] * l, 1}};
  }
  Rgba specular(uint32_t x, uint32_t y) const {
    const SyntheticSurface s = scene_.surface(x, y);
    if (!s.hasObject) return {{0, 0, 0, 1}};
    // Rough surfaces get a wide highlight and smooth ones a tight one: the exponent is 4 at
    // roughness 1, 34 at 0.5 and 64 at 0.
    const float h = std::pow(std::max(dot3(s.R, scene_.frame().lightDir), 0.0f), 4.0f + 60.0f * (1 - s.roughness));
    const Rgba d = diffuse(x, y);   // the light's diffuse and a warm highlight on top
    return {{d.v[0] + h, d.v[1] + h * 0.9f, d.v[2] + h * 0.8f, 1}};
  }
  Rgba emissive(uint32_t x, uint32_t y) const {
    const SyntheticSurface s = scene_.surface(x, y);
    // Pixels without a draw record have no emissive colour to read, so they get a dark grey
    // instead.
    const float* e = s.record ? s.record->emissive : nullptr;
    return e ? Rgba{{e[0], e[1], e[2], 1}} : Rgba{{0.1f, 0.1f, 0.1f, 1}};
  }
  void uploadInputs(zuContext* context) {
    scene_.upload(context, &holder_);
    // The same kDof values feed the expected depth-of-field view below, so the constants and the
    // expectation cannot drift apart.
    context->updateBuffer(holder_.getConstantBuffer(5), 0, sizeof kDof, kDof);
    const auto f = [](float v) { return v; };
    const auto h = [](float v) { return zuFloatToHalf(v); };
    const auto surface = [&](float SyntheticSurface::*field) {
      // The member pointer is captured by copy because the returned lambda outlives this call's
      // parameter. Background pixels get 1, meaning unoccluded and unshadowed.
      return [&, field](uint32_t x, uint32_t y) {
        const SyntheticSurface s = scene_.surface(x, y);
        return Rgba{{s.hasObject ? s.*field : 1.0f, 0, 0, 0}};
      };
    };
    // The vector from corner() is a temporary that lives until the end of the statement, so its
    // data pointer is good only during the call. The same holds for each upload below.
    context->updateTexture(source_.get(), nullptr,
                           corner<float>(4, [&](uint32_t x, uint32_t y) { return beauty(x, y); }, f).data());
    context->updateTexture(velocity_.get(), nullptr, corner<float>(4, [&](uint32_t x, uint32_t y) {
                             // Runs from -0.5 at the left edge towards 0.5 at the right, and from
                             // 0.5 at the top down towards -0.5, so both signs of both components
                             // occur.
                             return Rgba{{float(x) / scene_.width() - 0.5f, 0.5f - float(y) / scene_.height(), 0, 1}};
                           }, f).data());
    context->updateTexture(ssr_.get(), nullptr, corner<float>(4, [&](uint32_t x, uint32_t y) {
                             const SyntheticSurface s = scene_.surface(x, y);
                             // Maps the height of the reflection vector to 0..1: straight up gives
                             // the full sky colour, level gives half of it and straight down gives
                             // black.
                             const float t = s.hasObject ? 0.5f + 0.5f * s.R[1] : 0.0f;
                             return Rgba{{0.3f * t, 0.5f * t, 0.9f * t, 1}};
                           }, f).data());
    context->updateTexture(holder_.renderTarget(6)->attachment(0), nullptr,
                           corner<float>(1, surface(&SyntheticSurface::ao), f).data());
    context->updateTexture(holder_.renderTarget(7)->attachment(0), nullptr,
                           corner<float>(1, surface(&SyntheticSurface::staticShadow), f).data());
    // These targets are filled as four half floats per texel, hence the conversion h instead of f.
    context->updateTexture(holder_.renderTarget(3)->attachment(0), nullptr,
                           corner<uint16_t>(4, [&](uint32_t x, uint32_t y) { return diffuse(x, y); }, h).data());
    context->updateTexture(holder_.renderTarget(3)->attachment(1), nullptr,
                           corner<uint16_t>(4, [&](uint32_t x, uint32_t y) { return specular(x, y); }, h).data());
    context->updateTexture(holder_.renderTarget(2)->attachment(0), nullptr,
                           corner<uint16_t>(4, [&](uint32_t x, uint32_t y) { return emissive(x, y); }, h).data());
  }
  void run(const std::function<void(zuContext*)>& body) {
    recordAndWait(device_, [&](zuContext* context) {
      // Inputs are recorded ahead of the body in the same context, so the task's draws find them
      // in place.
      uploadInputs(context);
      body(context);
    });
  }
  // One texel of a half-float entry.
  Rgba readEntry(zuTexture* texture, uint32_t x, uint32_t y) {
    // Four halves make 8 bytes, which must match the texel size of the texture passed in. Call it
    // after run() has returned, when the drawing is done.
    uint16_t raw[4];
    const zvkTextureSubresource sub{0, 0, 1};
    const zvkOffset3D offset{x, y, 0};
    const zvkExtent3D extent{1, 1, 1};
    EXPECT_EQ(zvkReadTexture(texture->getZvkTexture(), &sub, &offset, &extent, sizeof raw, raw), zvkSUCCESS);
    return {{zuHalfToFloat(raw[0]), zuHalfToFloat(raw[1]), zuHalfToFloat(raw[2]), zuHalfToFloat(raw[3])}};
  }

  SyntheticGBuffer scene_;
  zuRenderStateSet states_;
  zuToolkitResourceHolder holder_;
  zuFinalResult task_;
  uint32_t reserveW_ = 0, reserveH_ = 0;
  bool unormNormals_ = false;
  zuGrab<zuTexture> source_, velocity_, ssr_;
  std::unique_ptr<zuRenderBuffer> output_;
};

// At a pixel of each draw and of the background, the views whose values follow from the camera, the
// stored surface and the draw records, against the scene's own evaluator.
TEST_F(FinalResultSceneTest, TheComputingViewsAtAPixelOfEachDrawAsTheScenesEvaluatorHasThem) {
  std::vector<std::pair<uint32_t, uint32_t>> pixels = {{scene_.width() - 2, 1}};   // sky, top right
  for (uint32_t draw = SyntheticGBuffer::kFloor; draw < SyntheticGBuffer::kDrawCount; ++draw) {
    uint32_t x = 0, y = 0;
    ASSERT_TRUE(scene_.findPixel(draw, &x, &y)) << draw;
    pixels.emplace_back(x, y);
  }
  // Guards the choice of the corner pixel: if the camera or scene moves and an object covers it,
  // the background would go untested.
  ASSERT_EQ(scene_.surface(pixels[0].first, pixels[0].second).hasObject, false);
  const SyntheticCamera& cam = scene_.camera();
  const auto grey = [](float v) { return Rgba{{v, v, v, 1}}; };
  // A pixel without a record counts as mask 0, which makes the masked views below expect their
  // neutral value: 1 for shadow and occlusion, 0 for metallic and roughness.
  const auto maskOf = [](const SyntheticSurface& s) { return s.record ? s.record->param0[2] : 0u; };
  struct Row {
    int32_t kind;
    std::function<Rgba(const SyntheticSurface&, uint32_t, uint32_t)> want;
  };
  const std::vector<Row> rows = {
      {zuVIEW_WORLDPOS,
       [](const SyntheticSurface& s, uint32_t, uint32_t) { return Rgba{{s.world[0], s.world[1], s.world[2], 1}}; }},
      {zuVIEW_TANGENTSPACENORMAL,
       [&](const SyntheticSurface&, uint32_t x, uint32_t y) {
         const int8_t* stored = scene_.pixel(x, y).normal;
         float n[3] = {}, v[3] = {};
         for (int k = 0; k < 3; ++k) {
           // Signed bytes reach -128, and -128 / 127 is just below -1, so the result is clamped as
           // signed normalised formats do.
           n[k] = std::max(float(stored[k]) / 127.0f, -1.0f);   // the stored vector, not normalised
           // Repeats the round trip through an unsigned byte. A component of 0 becomes 127.5,
           // rounds to 128 and comes back as about 0.0039, more than the test's tolerance would
           // hide.
           if (unormNormals_) n[k] = float(std::lround((n[k] * 0.5f + 0.5f) * 255.0f)) / 255.0f * 2.0f - 1.0f;
         }
         // Rotates the normal into view space as a row vector; the matrix's fourth row, the
         // translation, is left out because a direction has no position.
         for (int k = 0; k < 3; ++k) v[k] = n[0] * cam.view[k] + n[1] * cam.view[4 + k] + n[2] * cam.view[8 + k];
         // A vector of almost no length cannot be a normal, and the view shows the flat normal
         // colour for it.
         if (dot3(v, v) < 1e-6f) return Rgba{{0.5f, 0.5f, 1.0f, 1}};
         return Rgba{{(v[0] + 1) / 2, (v[1] + 1) / 2, (v[2] + 1) / 2, 1}};
       }},
      {zuVIEW_DEPTH, [&](const SyntheticSurface&, uint32_t x, uint32_t y) { return grey(scene_.pixel(x, y).depth); }},
      {zuVIEW_GBUFFERMASK,
       [&](const SyntheticSurface& s, uint32_t, uint32_t) { return grey((s.flags & 0x4) ? 1.0f : 0.0f); }},
      {zuVIEW_COLORONLYMASK,
       [&](const SyntheticSurface& s, uint32_t, uint32_t) { return grey((s.flags & 0x2) ? 1.0f : 0.0f); }},
      {zuVIEW_SSAO, [&](const SyntheticSurface& s, uint32_t, uint32_t) {
         return grey((maskOf(s) & 0x800) ? (s.hasObject ? s.ao : 1.0f) : 1.0f);
       }},
      {zuVIEW_SHADOW,
       [&](const SyntheticSurface& s, uint32_t, uint32_t) { return grey(maskOf(s) ? s.staticShadow : 1.0f); }},
      {zuVIEW_METALLIC, [&](const SyntheticSurface& s, uint32_t, uint32_t) { return grey(maskOf(s) ? s.metallic : 0.0f); }},
      {zuVIEW_ROUGHNESS,
       [&](const SyntheticSurface& s, uint32_t, uint32_t) { return grey(maskOf(s) ? s.roughness : 0.0f); }},
      {zuVIEW_STATICAO, [&](const SyntheticSurface& s, uint32_t, uint32_t) { return grey(maskOf(s) ? s.ao : 1.0f); }},
      {zuVIEW_ID, [&](const SyntheticSurface&, uint32_t x, uint32_t y) {
         const uint32_t index = scene_.pixel(x, y).drawIndex;
         if (!index) return Rgba{{0, 0, 0, 1}};
         // The colour word holds red in its top byte, then green and blue; the lowest byte is not
         // shown. 0xFF800000 would give 1, 0.502, 0.
         const uint32_t w = scene_.drawColors()[index];
         return Rgba{{(w >> 24) / 255.0f, ((w >> 16) & 0xFF) / 255.0f, ((w >> 8) & 0xFF) / 255.0f, 1}};
       }},
      {zuVIEW_DOFFIELD, [&](const SyntheticSurface& s, uint32_t, uint32_t) {
         if (!(maskOf(s) & 0x8)) return grey(1.0f);
         // With kDof, a view depth of 4.25 is 1.05 from the focus, 0.75 past the sharp zone, and
         // 0.75 / 1.5 = 0.5 blur, so the view shows 0.5. Sharp pixels are white and fully blurred
         // ones black.
         const float b = std::min(std::max(std::fabs(kDof[0] - s.viewDepth) - kDof[1], 0.0f) / kDof[2], 1.0f);
         return grey(1.0f - b);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(zuViewKindName(row.kind));
    zuTexture* result = nullptr;
    run([&](zuContext* context) { result = task_.selectOutput(device_, context, row.kind); });
    // Checked before reading because readEntry expects a half-float texel, and a null result must
    // stop the test here.
    ASSERT_TRUE(result == entry(0) || result == entry(1));
    for (const auto& [x, y] : pixels) {
      const SyntheticSurface s = scene_.surface(x, y);
      const Rgba want = row.want(s, x, y), got = readEntry(result, x, y);
      // The tolerance grows with the value because half floats get coarser: 0.001 around 0, but
      // 0.004 for a world coordinate of 3.
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got.v[c], want.v[c], 1e-3f * (1.0f + std::fabs(want.v[c])))
            << "pixel " << x << ", " << y << " (draw " << scene_.pixel(x, y).drawIndex << ") channel " << c;
    }
  }
}

// Kind k's picture, as the output copy leaves it in an RGBA8 target, is tile k of a 7 x 5 sheet
// (row-major from the top left; kind 25, the capture set, shows the finished image like "beauty").
TEST_F(FinalResultSceneTest, TheThirtyFiveViewsOnOneContactSheet) {
  // The grid has to hold zuViewKindCount tiles. A kind 35 would fall in row 5, past the end of the
  // sheet, so raise kRows when kinds are added.
  constexpr uint32_t kColumns = 7, kRows = 5;
  const uint32_t w = scene_.width(), h = scene_.height();
  std::vector<uint8_t> sheet(size_t(w) * kColumns * h * kRows * 4, 0);
  for (int32_t kind = 0; kind < zuViewKindCount; ++kind) {
    SCOPED_TRACE(kind);
    task_.setOutputKind(kind);
    run([&](zuContext* context) { task_.render(device_, context, output_->framebuffer()); });
    const std::vector<uint32_t> texels = readTexels(output_->attachment(0)->getZvkTexture(), w, h);
    // Kind 25 lands in column 25 % 7 = 4 and row 25 / 7 = 3, so its top left corner is at (4w,
    // 3h).
    const uint32_t left = uint32_t(kind) % kColumns * w, top = uint32_t(kind) / kColumns * h;
    // Copied row by row because a tile's rows are contiguous in texels but lie a whole sheet width
    // apart in the sheet.
    for (uint32_t y = 0; y < h; ++y)
      std::memcpy(&sheet[((size_t(top) + y) * w * kColumns + left) * 4], &texels[size_t(y) * w], size_t(w) * 4);
  }
  zvk::testing::compareWithReference(sheet, w * kColumns, h * kRows,
                                     std::string(QEL_GFX_TEST_DATA_DIR) + "/finalresult_views.png",
                                     "finalresult_views.png");
}

}  // namespace
}  // namespace gfx::testing
