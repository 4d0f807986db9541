// Golden frames of the colour modifiers on the deferred pass's own frame at 320 x 180: the baker's lit
// set with a cube and the sphere, each of the stack's colour, grain and blur modifiers switched on
// alone with the values of its case, then the whole stack at once, the directional blur through a mask,
// and the pass's colour profile; each frame copied onto the back buffer, read back and compared with its
// reviewed picture.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/foundation/random.h"
#include "zu/gfx/staticmodifier.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/tonecurve.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kModifierWidth = LitSetFrameTest::kFrameWidth, kModifierHeight = LitSetFrameTest::kFrameHeight;

// The stack's kinds in the renderer's order.
const int32_t kKinds[8] = {zuMODIFIER_RADIALBLUR, zuMODIFIER_DIRECTIONALBLUR, zuMODIFIER_GRADE,
                           zuMODIFIER_COLORCORRECT, zuMODIFIER_TONECURVE, zuMODIFIER_VIGNETTE,
                           zuMODIFIER_FXAA, zuMODIFIER_NOISE};

class ModifierGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kModifierWidth, kModifierHeight);
    ASSERT_NE(frame_->addModel("cube.scn", LitSetFrame::placement(0.5f, 1.0f, -1.6f, 0.5f, 0.4f)), nullptr);
    ASSERT_NE(frame_->addModel("lod_sphere.scn", LitSetFrame::placement(0.0f, 0.8f, 1.5f, 0.8f, 0.3f), 0), nullptr);
    for (int32_t kind : kKinds) {
      modifiers_[kind] = frame_->pass().addModifier(kind);
      ASSERT_NE(modifiers_[kind], nullptr) << kind;
    }
  }

  // Every kind off: the tone curve by an identity curve (it is on while its table is not the identity).
  void allOff() {
    for (int32_t kind : kKinds) modifiers_[kind]->setEnabled(false);
    auto* curve = static_cast<zuToneCurve*>(modifiers_[zuMODIFIER_TONECURVE]);
    for (int channel = 0; channel < 3; ++channel) {
      curve->setPointCount(channel, 2);
      curve->setPoint(channel, 0, 0.0f, 0.0f);
      curve->setPoint(channel, 1, 1.0f, 1.0f);
    }
    curve->rebuildLut();
  }
  // Each kind's values, the ones of the renderer's per-kind setters.
  void radial() {
    modifiers_[zuMODIFIER_RADIALBLUR]->setEnabled(true);
    const float params[4] = {0.15f, 0.6f, 4.0f, 60.0f};   // inner and outer radius, inner and outer scale
    modifiers_[zuMODIFIER_RADIALBLUR]->setRadialBlur(params, kModifierWidth, kModifierHeight);
  }
  void directional() {
    zuStaticModifier* blur = modifiers_[zuMODIFIER_DIRECTIONALBLUR];
    blur->setEnabled(true);
    const float params[3] = {1.0f, 0.2f, 40.0f}, uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    blur->setDirectionalBlur(params, uv, kModifierWidth, kModifierHeight);   // no mask: the white texture, the full length
  }
  // The directional blur's length scaled by the "streaks" mask, loaded as "streaks.txb" through a loader
  // chained behind the frame's: the mask's red rises from 0 at the left edge to 1 at the right.
  void directionalWithMask() {
    constexpr uint32_t kMaskSize = 32;
    std::vector<float> texels(size_t(kMaskSize) * kMaskSize * 4);
    for (uint32_t y = 0; y < kMaskSize; ++y)
      for (uint32_t x = 0; x < kMaskSize; ++x) {
        float* t = &texels[(size_t(y) * kMaskSize + x) * 4];
        t[0] = float(x) / float(kMaskSize - 1);
        t[1] = t[2] = 0.0f;
        t[3] = 1.0f;
      }
    mask_ = zuGrab<zuTexture>(new zuTexture);
    mask_->create2DWithData(device_, zvkFormat::R32G32B32A32_FLOAT, kMaskSize, kMaskSize, texels.data(), "streaks");
    maskLoader_ = std::make_unique<NamedTextures>(mask_.get(), std::set<std::string>{"streaks.txb"}, false);
    frame_->chainTextureLoader(maskLoader_.get());
    directional();
    modifiers_[zuMODIFIER_DIRECTIONALBLUR]->setDirectionalBlurTexture("streaks");
    EXPECT_EQ(maskLoader_->asked, std::vector<std::string>{"streaks.txb"});
  }
  void releaseBeforeDevice() override {
    maskLoader_.reset();
    mask_ = {};
  }
  void grade() {
    zuStaticModifier* g = modifiers_[zuMODIFIER_GRADE];
    g->setEnabled(true);
    g->setGradeLimits(0.3f, 0.65f);
    g->setGradeRange(0, 1.0f, 0.0f, 0.25f, 1.0f, 0.0f, 1.3f);   // shadows lifted and brightened
    g->setGradeRange(1, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    g->setGradeRange(2, 1.3f, 0.0f, 0.0f, 0.8f, 0.0f, 0.8f);    // highlights pressed down
    g->setGradeRange(3, 1.0f, 0.0f, 0.0f, 1.1f, 0.02f, 1.1f);
  }
  void colorCorrect() {
    zuStaticModifier* c = modifiers_[zuMODIFIER_COLORCORRECT];
    c->setEnabled(true);
    c->setColorCorrectLimits(0.33f, 0.66f);
    c->setColorCorrectRange(0, 200.0f, 0.4f, 0.0f);   // shadows turned towards blue
    c->setColorCorrectRange(1, 0.0f, 0.0f, 0.0f);
    c->setColorCorrectRange(2, 30.0f, -0.3f, 0.02f);  // highlights warmer, less saturated
    c->setColorCorrectRange(3, 0.0f, 0.2f, 0.0f);
  }
  void toneCurve() {
    zuStaticModifier* curve = modifiers_[zuMODIFIER_TONECURVE];
    const float points[3][3][2] = {{{0, 0}, {0.5f, 0.62f}, {1, 1}}, {{0, 0}, {0.5f, 0.5f}, {1, 1}},
                                   {{0, 0.08f}, {0.5f, 0.45f}, {1, 0.9f}}};
    for (int channel = 0; channel < 3; ++channel) {
      curve->setPointCount(channel, 3);
      for (int k = 0; k < 3; ++k) curve->setPoint(channel, k, points[channel][k][0], points[channel][k][1]);
    }
  }
  void vignette() {
    modifiers_[zuMODIFIER_VIGNETTE]->setEnabled(true);
    modifiers_[zuMODIFIER_VIGNETTE]->setVignette(0.4f, 1.4f, 1.5f, 0.7f);
  }
  void fxaa() { modifiers_[zuMODIFIER_FXAA]->setEnabled(true); }
  void noise() {
    modifiers_[zuMODIFIER_NOISE]->setEnabled(true);
    modifiers_[zuMODIFIER_NOISE]->setNoise(0.15f, 1.0f, 0.2f);
  }

  // One frame with a seeded grain, copied onto the back buffer and compared.
  void expectFrame(const char* file) {
    zuRandom::global().seed(78);
    frame_->render();
    frame_->record([&](zuContext*) { frame_->pass().copyToBackBuffer(device_); });
    zvk::testing::compareWithReference(frame_->backBuffer(kModifierWidth, kModifierHeight), kModifierWidth, kModifierHeight,
                                       std::string(QEL_GFX_TEST_DATA_DIR) + "/" + file, file);
  }

  zuStaticModifier* modifiers_[10] = {};
  zuGrab<zuTexture> mask_;                       // the directional blur's "streaks" mask
  std::unique_ptr<NamedTextures> maskLoader_;    // answers "streaks.txb" with it
};

// Each modifier alone over the lit set, then all eight together in the renderer's order.
TEST_F(ModifierGoldenTest, EachModifierAloneAndTheWholeStackMatchTheirPictures) {
  struct Case {
    const char* file;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"modifier_radial_blur.png", [this] { radial(); }},
      {"modifier_directional_blur.png", [this] { directional(); }},
      {"modifier_grade.png", [this] { grade(); }},
      {"modifier_color_correct.png", [this] { colorCorrect(); }},
      {"modifier_tone_curve.png", [this] { toneCurve(); }},
      {"modifier_noise.png", [this] { noise(); }},
      {"modifier_whole_stack.png",
       [this] {
         radial();
         directional();
         grade();
         colorCorrect();
         toneCurve();
         vignette();
         fxaa();
         noise();
       }},
      // Last: the mask stays on the modifier.
      {"modifier_directional_blur_mask.png", [this] { directionalWithMask(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    allOff();
    c.set();
    expectFrame(c.file);
  }
}

// The pass's colour profile, a table handed in whole, over every pixel of the finished frame.
TEST_F(ModifierGoldenTest, TheColourProfileMatchesItsPicture) {
  allOff();
  std::vector<float> table(4 * zuToneCurve::kLutSize);
  for (int32_t i = 0; i < zuToneCurve::kLutSize; ++i) {
    const float v = float(i) * zuToneCurve::kStep;
    // A warm print: red lifted, blue pressed down, each channel's ends kept.
    table[4 * i] = std::pow(v, 0.8f);
    table[4 * i + 1] = v;
    table[4 * i + 2] = std::pow(v, 1.3f);
    table[4 * i + 3] = 1.0f;
  }
  frame_->pass().setColorProfile(device_, reinterpret_cast<const uint32_t*>(table.data()), uint32_t(table.size()));
  expectFrame("modifier_color_profile.png");
}

}  // namespace
}  // namespace gfx::testing
