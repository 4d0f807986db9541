// The directional blur's parameters: direction and strength rules, the texel terms of the screen
// size, the mask named and loaded as ".txb", and the constant block.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/tests/returning_assertions.h"
#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/gfx/directionalblur.h"

namespace {

using namespace gfx::testing;
using zu::gfx::scene::zuDirectionalBlurParameters;
using DirectionalBlurMaskTest = GfxDeviceTest;

TEST(DirectionalBlur, DirectionAndScaleDecideWhetherTheBlurActs) {
  const float uv[4] = {0.1f, 0.2f, 2.0f, 3.0f};
  struct Case {
    float x, y, scale;
    float dirX, dirY;
    bool active;
  };
  const Case cases[] = {
      {3, 4, 512, 0.6f, 0.8f, true},
      {0.005f, 0.005f, 512, 0, 0, false},   // too short on both axes: no direction
      {0.005f, -0.02f, 512, 0.24253563f, -0.9701425f, true},
      {3, 4, 0.05f, 0.6f, 0.8f, false},     // too weak, though still pointing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    zuDirectionalBlurParameters p;
    p.setParameters(uv, c.x, c.y, c.scale, 1280, 720);
    EXPECT_NEAR(p.direction()[0], c.dirX, 1e-6f);
    EXPECT_NEAR(p.direction()[1], c.dirY, 1e-6f);
    EXPECT_EQ(p.active(), c.active);
    EXPECT_FLOAT_EQ(p.strength(), c.scale / 1024.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.uvOffsetScale()[i], uv[i]);
  }
}

TEST(DirectionalBlur, TexelTermsFollowTheScreenSizeAndFillTheConstantBlock) {
  const float uv[4] = {0.5f, 0.25f, 1.0f, 2.0f};
  zuDirectionalBlurParameters p;
  p.setParameters(uv, 1, 0, 256, 100, 50);
  const float diagonal = std::sqrt(1.0f / 2500 + 1.0f / 10000);
  EXPECT_FLOAT_EQ(p.texelDiagonal(), diagonal);
  EXPECT_FLOAT_EQ(p.texelDiagonalInverse(), 1.0f / diagonal);
  p.writeConstants();
  float block[12];
  std::memcpy(block, p.constants(), sizeof block);
  const float expected[12] = {1, 0, 0.25f, 0, 0.5f, 0.25f, 1.0f, 2.0f, 0, diagonal, 1.0f / diagonal, 0};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(block[i], expected[i]) << "float " << i;
}

TEST_F(DirectionalBlurMaskTest, TheMaskIsNamedLoadedAsTxbAndKeptUntilTheNameChanges) {
  zuGrab<zuTexture> texture = device_->createTexture2D(texture2D(4, 4), nullptr);
  NamedTextures loader(texture.get(), {"mask.TXB", "streak.txb"});
  zuDirectionalBlurParameters p;
  struct Step {
    const char* name;
    const char* asked;   // what the loader is asked for; null: no load
    bool holds;
    const char* kept;
  };
  const Step steps[] = {
      {"mask.TXB", "mask.TXB", true, "mask.TXB"},   // the suffix in any letter case
      {"mask.TXB", nullptr, true, "mask.TXB"},      // the same name again
      {"streak", "streak.txb", true, "streak"},     // the suffix added, the name kept as given
      {"fog", nullptr, false, ""},                  // four characters or fewer: released
      {"missing", "missing.txb", false, "missing"},
      {"missing", nullptr, false, "missing"},       // a failed name is not tried again
      {"", nullptr, false, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    loader.asked.clear();
    p.setMaskTexture(s.name);
    EXPECT_EQ(loader.asked, s.asked ? std::vector<std::string>{s.asked} : std::vector<std::string>{});
    EXPECT_EQ(p.mask() != nullptr, s.holds);
    EXPECT_EQ(p.maskName(), s.kept);
  }
  p.setMaskTexture("streak");
  const int32_t held = texture->referenceCount();
  p.setMaskTexture(nullptr);
  EXPECT_EQ(texture->referenceCount(), held - 1);
}

TEST(DirectionalBlur, AMaskWithoutTextureLoaderFailsTheCheck) {
  ReturningAssertions assertions;
  zuDirectionalBlurParameters p;
  p.setMaskTexture("streak");
  EXPECT_EQ(assertions.failures, (std::vector<std::string>{"ptr_"}));
  EXPECT_EQ(p.mask(), nullptr);
  EXPECT_EQ(p.maskName(), "streak");
}

}  // namespace
