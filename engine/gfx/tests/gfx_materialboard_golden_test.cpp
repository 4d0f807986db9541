// Golden frames of the baker's material board drawn through the deferred pass's own frame on the
// software GPU at 320 x 180: its floor and box (PBR), the refraction sphere and the five colour-only
// spheres (opaque, alpha-tested, dithered, additive with a depth fade, with a detail texture) under
// the built-in image light and the directional light, in the final image, in the refraction view
// and with the screen-space reflections on.
// The pass's output texture is read back and compared with its reviewed picture.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/zvk/tests/golden_image.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/lit_set_frame.h"
#include "qel_build_paths.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/viewkind.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

constexpr uint32_t kBoardGoldenWidth = LitSetFrameTest::kFrameWidth, kBoardGoldenHeight = LitSetFrameTest::kFrameHeight;

class MaterialBoardGoldenTest : public LitSetFrameTest {
protected:
  void SetUp() override {
    LitSetFrameTest::SetUp();
    if (HasFatalFailure()) return;
    frame_ = std::make_unique<LitSetFrame>(device_, kBoardGoldenWidth, kBoardGoldenHeight, false, "material_board.scn");
    // Closer than the lit set's camera: 5 back and 2.2 up, looking at the row of spheres.
    zu::gfw::zuIPBRPassSetup& setup = frame_->pass();
    setup.setEye({0.0f, 2.2f, 5.0f, 1.0f});
    setup.setAim({0.0f, 0.4f, 0.0f, 1.0f});
  }

  // The pass's output as RGBA bytes (8-bit, or half floats clamped to 0-1 and rounded).
  std::vector<uint8_t> output() {
    zuTexture* out = frame_->pass().tmpMainBuffer();
    std::vector<uint8_t> rgba(size_t(kBoardGoldenWidth) * kBoardGoldenHeight * 4);
    if (out->getFormat() == zvkFormat::R16G16B16A16_FLOAT) {
      std::vector<uint16_t> raw(rgba.size());
      const zvkTextureSubresource sub{0, 0, 1};
      const zvkOffset3D offset{0, 0, 0};
      const zvkExtent3D extent{kBoardGoldenWidth, kBoardGoldenHeight, 1};
      EXPECT_EQ(zvkReadTexture(out->getZvkTexture(), &sub, &offset, &extent, uint32_t(raw.size() * 2), raw.data()),
                zvkSUCCESS);
      std::vector<float> f(raw.size());
      zuHalfToFloatArray(raw.data(), f.data(), raw.size());
      for (size_t i = 0; i < f.size(); ++i)
        rgba[i] = uint8_t(std::lround(std::clamp(i % 4 == 3 ? 1.0f : f[i], 0.0f, 1.0f) * 255.0f));
      return rgba;
    }
    const std::vector<uint32_t> texels = readTexels(out->getZvkTexture(), kBoardGoldenWidth, kBoardGoldenHeight);
    const bool bgra = out->getFormat() == zvkFormat::B8G8R8A8_UNORM;
    for (size_t i = 0; i < texels.size(); ++i) {
      uint8_t b[4];
      std::memcpy(b, &texels[i], 4);
      const uint8_t px[4] = {bgra ? b[2] : b[0], b[1], bgra ? b[0] : b[2], 255};
      std::memcpy(&rgba[i * 4], px, 4);
    }
    return rgba;
  }

};

std::string reference(const char* name) { return std::string(QEL_GFX_TEST_DATA_DIR) + "/" + name; }

TEST_F(MaterialBoardGoldenTest, TheBoardAndItsRefractionViewMatchTheirPictures) {
  const struct {
    const char* file;
    int32_t viewKind;
    bool reflections;   // screen-space reflections on (the floor mirrors what stands on it)
  } cases[] = {{"material_board_frame.png", zuVIEW_BEAUTY, false},
               {"material_board_refraction.png", zuVIEW_REFRACTION, false},
               {"material_board_ssr.png", zuVIEW_BEAUTY, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    frame_->pass().setRenderKind(uint32_t(c.viewKind), 0, 0);
    frame_->pass().setSwitch(zu::gfw::zuPassSwitch::SS_REFRACTION, c.reflections);
    frame_->render();
    frame_->render();   // the second frame has the first one's history (the refraction copy among it)
    zvk::testing::compareWithReference(output(), kBoardGoldenWidth, kBoardGoldenHeight, reference(c.file), c.file);
  }
}

// The refraction sphere of the final image bends the scene behind it: in the pass's first frame (no
// view has written "Refraction Temp" before) the middle of the sphere shows the grey floor, not the
// black of a target nothing wrote (its mean is about 100 of 255 a channel; black about 3).
TEST_F(MaterialBoardGoldenTest, TheRefractionSphereOfTheFinalImageShowsTheSceneBehindIt) {
  frame_->pass().setRenderKind(uint32_t(zuVIEW_BEAUTY), 0, 0);
  frame_->render();
  const std::vector<uint8_t> rgba = output();
  constexpr int kCentreX = 48, kCentreY = 95, kRadius = 12;   // inside the leftmost sphere
  double sum[3] = {};
  int count = 0;
  for (int y = kCentreY - kRadius; y <= kCentreY + kRadius; ++y)
    for (int x = kCentreX - kRadius; x <= kCentreX + kRadius; ++x) {
      if ((x - kCentreX) * (x - kCentreX) + (y - kCentreY) * (y - kCentreY) >= kRadius * kRadius) continue;
      for (int c = 0; c < 3; ++c) sum[c] += rgba[(size_t(y) * kBoardGoldenWidth + size_t(x)) * 4 + size_t(c)];
      ++count;
    }
  for (int c = 0; c < 3; ++c) EXPECT_GT(sum[c] / count, 50.0) << "channel " << c;
}

}  // namespace
}  // namespace gfx::testing
