#include <gtest/gtest.h>

#include "flat_colour_render_context.h"
#include "gfx_fixture.h"
#include "zu/gfx/renderargument.h"
#include "zu/gfx/renderqueue.h"

namespace {

using gfx::testing::FlatColourRenderContext;
using gfx::testing::GfxDeviceTest;

TEST(RenderQueueIndex, FirstRuleThatApplies) {
  struct Case {
    bool alphaTest, opaque, geometryCache, staticObject, skinned, instanced;
    uint32_t index;
  } cases[] = {
      {true, true, true, true, true, true, 10},      {true, true, false, true, false, false, 3},
      {false, true, false, false, true, true, 9},    {true, false, false, true, true, false, 2},
      {true, false, false, false, false, false, 8},  {false, false, false, true, true, true, 7},
      {false, false, false, false, true, false, 5},  {false, false, false, true, false, true, 1},
      {false, false, false, true, false, false, 0},  {false, false, false, false, false, true, 6},
      {false, false, false, false, false, false, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zuSelectRenderQueueIndex(c.alphaTest, c.opaque, c.geometryCache, c.staticObject, c.skinned, c.instanced),
              c.index)
        << c.alphaTest << c.opaque << c.geometryCache << c.staticObject << c.skinned << c.instanced;
}

TEST(RenderPhaseName, NamesAndTheUndefined) {
  EXPECT_STREQ(zuRenderPhaseName(0), "COLLECTING");
  EXPECT_STREQ(zuRenderPhaseName(7), "RENDER_TO_GBUFFER");
  EXPECT_STREQ(zuRenderPhaseName(21), "SETUP");
  EXPECT_STREQ(zuRenderPhaseName(23), "USERDEFINE_START");
  EXPECT_STREQ(zuRenderPhaseName(24), "(UNDEFINED)");
}

// The test context makes every built-in mesh shader on the device, and answers a number it lacks with
// null and its line.
using FlatColourContextTest = GfxDeviceTest;

TEST_F(FlatColourContextTest, EveryMeshShaderIsMade) {
  FlatColourRenderContext context(device_);
  zuSceneCommonResourceHolder* common = context.commonResources();
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kVertexShaderCount; ++n) EXPECT_NE(common->getVertexShader(n), nullptr) << n;
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kHullShaderCount; ++n) EXPECT_NE(common->getHullShader(n), nullptr) << n;
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kDomainShaderCount; ++n) EXPECT_NE(common->getDomainShader(n), nullptr) << n;
  for (int32_t n = 0; n < zuSceneCommonResourceHolder::kComputeShaderCount; ++n) EXPECT_NE(common->getComputeShader(n), nullptr) << n;
  EXPECT_NE(common->getGeometryShader(0), nullptr);
  EXPECT_NE(common->getPixelShader(22), nullptr);
  CapturedLog log;
  EXPECT_EQ(common->getVertexShader(42), nullptr);
  EXPECT_EQ(log.count(zuLOG_ERROR, "<zuSceneCommonResourceHolder::getVertexShader(42)> is failed."), 1);
}

}  // namespace
