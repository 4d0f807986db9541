// The render-state set's catalogue, read back from the state objects the device made.

#include <gtest/gtest.h>

#include "engine/gfx/tests/gfx_fixture.h"
#include "zu/gfx/renderstateset.h"

namespace gfx::testing {
namespace {

// Gives each test its own filled set. The base SetUp has to run first because create() takes
// device_, and the set is released ahead of the base TearDown, while that device is still up. When
// create() fails, the ASSERT skips the test body, yet TearDown still runs.
class RenderStateSetTest : public GfxDeviceTest {
 protected:
  void SetUp() override {
    GfxDeviceTest::SetUp();
    ASSERT_TRUE(states_.create(device_));
  }
  void TearDown() override {
    states_.release();
    GfxDeviceTest::TearDown();
  }
  zuRenderStateSet states_;
};

struct BlendCase {
  int32_t pair;
  bool enable;
  uint32_t src, dest, srcAlpha, destAlpha;
  uint8_t mask, otherTargetsMask;   // target 0's write mask, targets 1-7's in the per-target entry
};

// Factors: 0 ZERO, 1 ONE, 4 SRC_ALPHA, 5 INV_SRC_ALPHA; every operation ADD.
constexpr BlendCase kBlendCases[] = {
    {0, false, 1, 0, 1, 0, 0xF, 0xF}, {1, true, 4, 5, 0, 5, 0xF, 0xF}, {2, true, 4, 1, 0, 1, 0xF, 0xF},
    {3, true, 1, 1, 1, 1, 0xF, 0xF},  {4, true, 1, 4, 1, 0, 0xF, 0xF}, {5, false, 0, 0, 0, 0, 0x0, 0x0},
    {6, false, 1, 0, 1, 0, 0xF, 0x0}, {7, true, 4, 5, 4, 5, 0xF, 0xF},
};

// The mask is passed apart from the row because one row serves two of them: c.mask for target 0
// and c.otherTargetsMask for targets 1 to 7. The checks are EXPECTs, so one run reports each field
// that differs, labelled by where.
void expectTarget(const zuRenderTargetBlendDesc& t, const BlendCase& c, uint8_t mask, const std::string& where) {
  EXPECT_EQ(t.blendEnable, c.enable) << where;
  EXPECT_EQ(t.srcBlend, c.src) << where;
  EXPECT_EQ(t.destBlend, c.dest) << where;
  EXPECT_EQ(t.blendOp, 0u) << where;
  EXPECT_EQ(t.srcBlendAlpha, c.srcAlpha) << where;
  EXPECT_EQ(t.destBlendAlpha, c.destAlpha) << where;
  EXPECT_EQ(t.blendOpAlpha, 0u) << where;
  EXPECT_EQ(t.renderTargetWriteMask, mask) << where;
}

TEST_F(RenderStateSetTest, BlendPairsAsTheDeviceReceivedThem) {
  for (const BlendCase& c : kBlendCases) {
    const std::string pair = "pair " + std::to_string(c.pair);
    // The flag picks between a pair's two entries: false for the one that normally shares target
    // 0's settings, true for the one with settings per target.
    zuBlendState* shared = states_.getBlendState(c.pair, false);
    zuBlendState* perTarget = states_.getBlendState(c.pair, true);
    ASSERT_NE(shared, nullptr) << pair;
    ASSERT_NE(perTarget, nullptr) << pair;
    // This holds for pair 6 too, although both of its entries are per-target, so folding the two
    // into one object would fail here.
    EXPECT_NE(shared, perTarget) << pair;
    // Pair 6 is per-target in both entries; the others share target 0's settings in entry 0.
    EXPECT_EQ(shared->desc().independentBlendEnable, c.pair == 6) << pair;
    EXPECT_TRUE(perTarget->desc().independentBlendEnable) << pair;
    expectTarget(shared->desc().renderTarget[0], c, c.mask, pair + " shared");
    // In pair 6 target 0 expects 0xF and the other seven 0x0; in pair 5 all eight expect 0x0.
    for (uint32_t t = 0; t < 8; ++t)
      expectTarget(perTarget->desc().renderTarget[t], c, t == 0 ? c.mask : c.otherTargetsMask,
                   pair + " target " + std::to_string(t));
    // Independent blending is on in this shared entry, so its targets 1 to 7 count as well and
    // must write nothing. For the other pairs only target 0 of the shared entry is checked.
    if (c.pair == 6) {
      for (uint32_t t = 1; t < 8; ++t) EXPECT_EQ(shared->desc().renderTarget[t].renderTargetWriteMask, 0u) << t;
    }
  }
}

TEST_F(RenderStateSetTest, BlendIndexOutsideTheCatalogueIsNullWithALine) {
  CapturedLog log;
  for (int32_t index : {-1, 8, 100}) {
    EXPECT_EQ(states_.getBlendState(index, false), nullptr) << index;
    EXPECT_EQ(states_.getBlendState(index, true), nullptr) << index;
  }
  // Three indices, each asked for with both flags, leave 3 x 2 = 6 assertion lines. The capture
  // has to exist before the first of those calls.
  EXPECT_EQ(log.startingWith("<DEBUG_ASSERT> 0 <= index && index < zuARRAYSIZE(blendStates_)").size(), 6u);
}

TEST_F(RenderStateSetTest, DepthStencilStatesByTestWriteAndStencil) {
  // The first three members are the arguments, the last two the expected result. depthEnable
  // follows test alone and depthWrite follows write alone, so test off with write on still expects
  // a write mask of 1.
  struct Case {
    bool test, write, stencil;
    bool depthEnable;
    uint32_t depthWrite;
  };
  const Case cases[] = {
      {true, true, false, true, 1},   {true, false, false, true, 0},  {false, true, false, false, 1},
      {false, false, false, false, 0}, {true, true, true, true, 1},   {true, false, true, true, 0},
      {false, true, true, false, 1},  {false, false, true, false, 0},
  };
  for (const Case& c : cases) {
    // to_string turns a bool into 0 or 1, so test and stencil without write is labelled 101.
    const std::string where = std::to_string(c.test) + std::to_string(c.write) + std::to_string(c.stencil);
    zuDepthStencilState* s = states_.getDepthStencilState(c.test, c.write, c.stencil);
    ASSERT_NE(s, nullptr) << where;
    const zuDepthStencilDesc& d = s->desc();
    EXPECT_EQ(d.depthEnable, c.depthEnable) << where;
    EXPECT_EQ(d.depthWriteMask, c.depthWrite) << where;
    EXPECT_EQ(d.depthFunc, uint32_t(zvkCompareOp::LESS_OR_EQUAL)) << where;
    EXPECT_EQ(d.stencilEnable, c.stencil) << where;
    EXPECT_EQ(d.stencilReadMask, 0xFF) << where;
    EXPECT_EQ(d.stencilWriteMask, 0xFF) << where;
    // Front faces write the reference where the pixel passes; both sets hold the same operations.
    EXPECT_EQ(d.frontFace.stencilFailOp, 0u) << where;
    EXPECT_EQ(d.frontFace.stencilDepthFailOp, 0u) << where;
    EXPECT_EQ(d.frontFace.stencilPassOp, uint32_t(zvkStencilOp::REPLACE)) << where;
    EXPECT_EQ(d.frontFace.stencilFunc, uint32_t(zvkCompareOp::ALWAYS)) << where;
    EXPECT_EQ(d.backFace.stencilPassOp, uint32_t(zvkStencilOp::KEEP)) << where;
    EXPECT_EQ(d.backFace.stencilFunc, uint32_t(zvkCompareOp::ALWAYS)) << where;
  }
  EXPECT_NE(states_.getDepthStencilState(false, false, true), states_.getDepthStencilState(false, false, false));
}

TEST_F(RenderStateSetTest, RasterizerStatesAndTheirRange) {
  struct Case {
    uint32_t fill;
    zvkCullMode cull;
    float slope;
    bool clip;
  };
  // The rows stand in index order. Rows 5 to 7 repeat the cull modes of 0, 1 and 3 with a slope
  // bias of 1.6, row 2 is row 1 without depth clipping, and row 4 is row 3 with the other fill
  // mode.
  const Case cases[8] = {{1, zvkCullMode::NONE, 0, true},  {1, zvkCullMode::FRONT, 0, true},
                         {1, zvkCullMode::FRONT, 0, false}, {1, zvkCullMode::BACK, 0, true},
                         {0, zvkCullMode::BACK, 0, true},  {1, zvkCullMode::NONE, 1.6f, true},
                         {1, zvkCullMode::FRONT, 1.6f, true}, {1, zvkCullMode::BACK, 1.6f, true}};
  for (int32_t i = 0; i < 8; ++i) {
    zuRasterizerState* s = states_.getRasterizerState(i);
    ASSERT_NE(s, nullptr) << i;
    const zuRasterizerDesc& d = s->desc();
    EXPECT_EQ(d.fillMode, cases[i].fill) << i;
    EXPECT_EQ(d.cullMode, uint32_t(cases[i].cull)) << i;
    EXPECT_TRUE(d.frontCounterClockwise) << i;
    EXPECT_EQ(d.depthBias, 0) << i;
    EXPECT_EQ(d.depthBiasClamp, 0.0f) << i;
    EXPECT_FLOAT_EQ(d.slopeScaledDepthBias, cases[i].slope) << i;
    EXPECT_EQ(d.depthClipEnable, cases[i].clip) << i;
  }
  for (int32_t i : {-1, 8}) EXPECT_EQ(states_.getRasterizerState(i), nullptr) << i;
}

TEST_F(RenderStateSetTest, SamplersAsZvkHoldsThemAndTheirRange) {
  using F = zvkFilter;
  using A = zvkAddressMode;
  using C = zvkCompareOp;
  // The loop compares filter, address mode and compare op; the leading 5500 of each row is not
  // compared.
  const zvkSamplerDesc cases[8] = {
      {5500, F::POINT, A::REPEAT, C::NEVER},         {5500, F::ANISOTROPIC, A::REPEAT, C::NEVER},
      {5500, F::POINT, A::REPEAT, C::LESS},          {5500, F::POINT, A::CLAMP_TO_EDGE, C::NEVER},
      {5500, F::POINT, A::MIRRORED_REPEAT, C::NEVER}, {5500, F::ANISOTROPIC, A::CLAMP_TO_EDGE, C::NEVER},
      {5500, F::LINEAR, A::CLAMP_TO_EDGE, C::LESS_OR_EQUAL}, {5500, F::LINEAR, A::CLAMP_TO_EDGE, C::NEVER}};
  for (int32_t i = 0; i < 8; ++i) {
    zuSampler* s = states_.getSampler(i);
    // The test on s comes first, so a missing sampler fails the assertion instead of being
    // dereferenced.
    ASSERT_TRUE(s && s->getZvkSampler()) << i;
    const zvkSamplerDesc* d = zvkGetSamplerDesc(s->getZvkSampler());
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ(d->filter, cases[i].filter) << i;
    EXPECT_EQ(d->addressMode, cases[i].addressMode) << i;
    EXPECT_EQ(d->compareOp, cases[i].compareOp) << i;
  }
  for (int32_t i : {-1, 8}) EXPECT_EQ(states_.getSampler(i), nullptr) << i;
}

TEST_F(RenderStateSetTest, ReleaseEmptiesEverySlotAndCreateFillsThemAgain) {
  // SetUp has already filled the set, so this release has something to empty. After it even valid
  // indices must give null.
  ASSERT_TRUE(states_.release());
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(states_.getBlendState(i, false), nullptr) << i;
    EXPECT_EQ(states_.getBlendState(i, true), nullptr) << i;
    EXPECT_EQ(states_.getRasterizerState(i), nullptr) << i;
    EXPECT_EQ(states_.getSampler(i), nullptr) << i;
  }
  EXPECT_EQ(states_.getDepthStencilState(true, true, true), nullptr);
  EXPECT_EQ(states_.getDepthStencilState(true, true, false), nullptr);
  ASSERT_TRUE(states_.create(device_));
  EXPECT_NE(states_.getSampler(7), nullptr);
  EXPECT_NE(states_.getDepthStencilState(false, false, false), nullptr);
  // A second create replaces what the first made.
  zuSampler* before = states_.getSampler(0);
  ASSERT_TRUE(states_.create(device_));
  EXPECT_NE(states_.getSampler(0), nullptr);
  // The old pointer is compared as an address and not dereferenced, since its sampler belonged to
  // the contents that were replaced.
  EXPECT_NE(states_.getSampler(0), before);
}

}  // namespace
}  // namespace gfx::testing
