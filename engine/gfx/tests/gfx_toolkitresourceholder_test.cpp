// The toolkit resource holder: its shader tables, constant buffers, buffers and double buffers, the
// textures and render targets it makes on first request with their sizes, formats, mips, layers and
// load operations, the files that may be missing, and the BRDF table every holder draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gfx/tests/gfx_fixture.h"
#include "engine/gfx/tests/gfx_named_textures.h"
#include "zu/gfx/rendertarget.h"
#include "zu/gfx/shaderlibrary.h"
#include "zu/gfx/texture.h"
#include "zu/gfx/toolkitresourceholder.h"
#include "zu/gfx/toolkitsizes.h"
#include "zu/pack/packformat.h"

namespace gfx::testing {
namespace {

// Each test builds a holder on a real device, asks it for resources by index and compares what
// comes back with tables of literal expectations. The fixture owns one holder and one device;
// make() must run before a request, and release() must come before the device is torn down or a
// second make(). Because resources are cached on first request, the order of requests inside a
// test matters, and several tests use it to show which targets pull in others. The last part
// recomputes the BRDF integral on the CPU and compares it with the texels read back from the GPU.
constexpr zvkFormat U8 = zvkFormat::R8G8B8A8_UNORM, F16 = zvkFormat::R16G16B16A16_FLOAT, R32F = zvkFormat::R32_FLOAT,
                    R32U = zvkFormat::R32_UINT;

// Fixture with a default-constructed holder that stays empty until make() is called, so a test can
// change the device or start a log capture first.
class ToolkitHolderTest : public GfxDeviceTest {
 protected:
  // The holder goes first because its resources were made from the device that the base class then
  // takes down. The capability override is static state of zuDevice, so it is cleared here to keep
  // it from leaking into the next test.
  void TearDown() override {
    holder_.release();
    zuDevice::setCapsOverride(nullptr);
    GfxDeviceTest::TearDown();
  }
  // 320 x 180 (reserve 512 x 256), SSAO at full size, SSR at half, shadows 256 x 128, cube faces 16.
  void make(uint32_t width = 320, uint32_t height = 180, uint32_t shadowWidth = 256, uint32_t shadowHeight = 128) {
    // A fatal assertion in a helper leaves only the helper. If create fails, the test is marked as
    // failed but its body goes on after make().
    ASSERT_TRUE(holder_.create(device_, width, height, 1.0f, 0.5f, shadowWidth, shadowHeight, 16));
  }
  // The device made again with changed capabilities.
  void remakeDevice(void (*override)(zvkDeviceCaps&)) {
    // The override is set between the two base calls so that the new device is built with it in
    // place. The base TearDown is called on purpose: the fixture's own would clear the override.
    // Neither step releases holder_, so a caller that has already used make() must release it
    // first.
    GfxDeviceTest::TearDown();
    zuDevice::setCapsOverride(override);
    GfxDeviceTest::SetUp();
  }

  zuToolkitResourceHolder holder_;
};

// ---- Shaders, constant buffers, buffers, double buffers ---------------------------------------------

// The error lines logged so far.
std::vector<std::string> errorLines(CapturedLog& log) {
  std::vector<std::string> lines;
  // Only lines at error level are kept, in the order in which they were logged, so a test can
  // compare the whole list and notice an extra error as well as a missing one.
  for (const auto& [level, line] : log.startingWith(""))
    if (level == zuLOG_ERROR) lines.push_back(line);
  return lines;
}

TEST_F(ToolkitHolderTest, EveryNameOfTheThreeShaderTablesLoads) {
  // The capture starts before make() because the shaders are loaded inside create, and their error
  // lines would otherwise be missed.
  CapturedLog log;
  make();
  for (int32_t i = 0; i < zuToolkitResourceHolder::kVertexShaderCount; ++i)
    EXPECT_NE(holder_.getVertexShader(i), nullptr) << zuToolkitResourceHolder::kVertexShaderNames[i];
  for (int32_t i = 0; i < zuToolkitResourceHolder::kPixelShaderCount; ++i)
    EXPECT_NE(holder_.getPixelShader(i), nullptr) << zuToolkitResourceHolder::kPixelShaderNames[i];
  for (int32_t i = 0; i < zuToolkitResourceHolder::kComputeShaderCount; ++i)
    EXPECT_NE(holder_.getComputeShader(i), nullptr) << zuToolkitResourceHolder::kComputeShaderNames[i];
  // Comparing with an empty list rather than checking a count makes a failure print the offending
  // lines.
  EXPECT_EQ(errorLines(log), std::vector<std::string>{});
}

// The lookup that finds every binary but the one named here.
const char* gHiddenShader = nullptr;
// The holder takes its lookup as a plain function pointer, which can carry no state, so the name
// to hide travels through the global. The whole path must match; an empty handle stands for a
// binary that was not found, and every other path goes to the normal lookup.
zuMemoryBuffer::Handle lookupHiding(const char* path) {
  if (gHiddenShader && std::strcmp(path, gHiddenShader) == 0) return {};
  return findShaderBinary(path);
}

// One binary is hidden from each of the three shader tables in turn. Create must then fail with
// the line of that table alone, leave the holder empty, and work on a second try with the same
// holder.
TEST_F(ToolkitHolderTest, AMissingBinaryReleasesTheHolderAndFailsCreateWithItsTablesLine) {
  struct Case {
    const char* hidden;
    const char* line;
  };
  const Case cases[] = {
      {"res://shaders/dofsprite.vso", "zuToolkitResourceHolder::createVertexShaders_() failed."},
      {"res://shaders/mono.pso", "zuToolkitResourceHolder::createPixelShaders_() failed."},
      {"res://shaders/objidpick.cso", "zuToolkitResourceHolder::createComputeShaders_() failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hidden);
    gHiddenShader = c.hidden;
    // A new capture for each case keeps the error line of the case before out of the comparison.
    CapturedLog log;
    zuToolkitResourceHolder holder(&lookupHiding);
    EXPECT_FALSE(holder.create(device_, 320, 180, 1.0f, 0.5f, 256, 128, 16));
    // Cleared straight after the failing call, so that the second create below finds all binaries
    // and a failed expectation cannot leave the name set for later tests.
    gHiddenShader = nullptr;
    // The list must hold exactly one line: a second error would mean that create had gone on to
    // another stage after the failure.
    EXPECT_EQ(errorLines(log), std::vector<std::string>{c.line});
    // What was loaded before is given back, and nothing after the shaders was made.
    EXPECT_EQ(holder.getVertexShader(0), nullptr);
    EXPECT_EQ(holder.getPixelShader(0), nullptr);
    EXPECT_EQ(holder.getComputeShader(0), nullptr);
    EXPECT_EQ(holder.getConstantBuffer(0), nullptr);
    EXPECT_EQ(holder.getDoubleBuffer(0), nullptr);
    EXPECT_EQ(holder.getBuffer(0), nullptr);
    EXPECT_EQ(holder.constantBufferFactory(0), nullptr);
    // With every binary there again, the same holder is created whole.
    EXPECT_TRUE(holder.create(device_, 320, 180, 1.0f, 0.5f, 256, 128, 16));
    EXPECT_NE(holder.getComputeShader(6), nullptr);
    holder.release();
  }
  collect();
}

TEST_F(ToolkitHolderTest, IndexChecksAndTheOperationsItDoesNotHave) {
  make();
  // Records the text of each failed check and lets the call return, so one test can walk through
  // many failing calls. It is set up after make(), so the list holds only what the calls below
  // cause.
  ReturningAssertions assertions;
  EXPECT_EQ(holder_.getVertexShader(5), nullptr);
  EXPECT_EQ(holder_.getPixelShader(100), nullptr);
  EXPECT_EQ(holder_.getComputeShader(-1), nullptr);
  // For constant buffers, buffers, double buffers, textures and render targets the index used is
  // the first one past the end: 7, 2, 7, 19 and 44.
  EXPECT_EQ(holder_.getConstantBuffer(7), nullptr);
  EXPECT_EQ(holder_.getBuffer(2), nullptr);
  EXPECT_EQ(holder_.getDoubleBuffer(7), nullptr);
  EXPECT_EQ(holder_.getDefaultTexture(19), nullptr);
  EXPECT_EQ(holder_.renderTarget(44), nullptr);
  // Index 23 is within range, so it passes the first check and fails the second one, on the entry
  // itself. That is why the expected list has a different text for 23 and 27 than for 44.
  EXPECT_EQ(holder_.renderTarget(23), nullptr);   // no creator
  EXPECT_EQ(holder_.renderTarget(27), nullptr);
  EXPECT_EQ(holder_.getGeometryShader(0), nullptr);
  EXPECT_EQ(holder_.getHullShader(0), nullptr);
  EXPECT_EQ(holder_.getDomainShader(0), nullptr);
  EXPECT_EQ(holder_.getInputLayout(0), nullptr);
  // Lookup by name is one of the operations without an implementation, unlike the lookup by index
  // above, so it gives the fifth of the five equal messages.
  EXPECT_EQ(holder_.getPixelShader("copy"), nullptr);
  // There are three factories, 0 to 2. Index 3 is refused by the range check, and the null data
  // and offset pointers cause no further failure.
  EXPECT_EQ(holder_.allocateConstantBuffer(device_, 3, 16, 16, nullptr, nullptr), nullptr);
  // The texts stand in the order of the calls above, one for each of the 16 calls. A call added or
  // moved there needs the same change here.
  const std::vector<std::string> expected = {
      "0 <= index && index < zuARRAYSIZE(vertexShaders_)", "0 <= index && index < zuARRAYSIZE(pixelShaders_)",
      "0 <= index && index < zuARRAYSIZE(computeShaders_)", "0 <= index && index < zuARRAYSIZE(constantBuffers_)",
      "0 <= index && index < zuARRAYSIZE(buffers_)", "0 <= index && index < zuARRAYSIZE(doubleBuffers_)",
      "0 <= index && index < zuARRAYSIZE(textures_)", "0 <= index && index < zuARRAYSIZE(rts_)", "rts_[index]",
      "rts_[index]", "!\"not implemented.\"", "!\"not implemented.\"", "!\"not implemented.\"",
      "!\"not implemented.\"", "!\"not implemented.\"", "0 <= index && index < zuARRAYSIZE(cbFactories_)"};
  EXPECT_EQ(assertions.failures, expected);
}

TEST_F(ToolkitHolderTest, ConstantBuffersBuffersAndDoubleBuffers) {
  make();
  // Constant buffers are sized in rows of 16 bytes, so each figure is a multiple of 16: 16400, for
  // example, is 1025 rows. A change to a constant structure shows up here only when it crosses a
  // row boundary.
  const uint32_t sizes[7] = {576, 416, 16400, 3072, 176, 32, 128};   // rounded up to 16
  for (int32_t i = 0; i < 7; ++i) {
    ASSERT_NE(holder_.getConstantBuffer(i), nullptr) << i;
    EXPECT_EQ(holder_.getConstantBuffer(i)->getDataSize(), sizes[i]) << i;
  }
  // Both buffers hold 16 elements of 4 bytes, 64 bytes in all, and differ only in usage: the first
  // is structured, the second raw.
  const uint32_t usages[2] = {zvkBufferUsage::STRUCTURED_BIT, zvkBufferUsage::RAW_BIT};
  for (int32_t i = 0; i < 2; ++i) {
    zuBuffer* b = holder_.getBuffer(i);
    ASSERT_TRUE(b && b->getZvkBuffer()) << i;
    EXPECT_EQ(b->desc().elementSize, 4u);
    EXPECT_EQ(b->desc().elementCount, 16u);
    EXPECT_EQ(b->desc().usage, usages[i]);
  }
  struct Case {
    uint32_t width, height, reserveWidth, reserveHeight;
    const char* names[2];
  };
  // Viewports are the screen divided by 1, 2, 2, 4, 8, 16 and 32 and rounded down, so 180 / 8 =
  // 22.5 gives 22 and 180 / 32 gives 5. The textures behind them have power-of-two sides, here 32
  // and 8 for those two heights. Pairs 1 and 2 are equal in size but are separate buffers with
  // their own names.
  const Case cases[7] = {{320, 180, 512, 256, {"Post Effect Temp Full 0", "Post Effect Temp Full 1"}},
                         {160, 90, 256, 128, {"Post Effect Temp Half 0", "Post Effect Temp Half 1"}},
                         {160, 90, 256, 128, {"Post Effect Temp Small2 0", "Post Effect Temp Small2 1"}},
                         {80, 45, 128, 64, {"Post Effect Temp Small4 0", "Post Effect Temp Small4 1"}},
                         {40, 22, 64, 32, {"Post Effect Temp Small8 0", "Post Effect Temp Small8 1"}},
                         {20, 11, 32, 16, {"Post Effect Temp Small16 0", "Post Effect Temp Small16 1"}},
                         {10, 5, 16, 8, {"Post Effect Temp Small32 0", "Post Effect Temp Small32 1"}}};
  for (int32_t i = 0; i < 7; ++i) {
    zuDoubleBuffer* d = holder_.getDoubleBuffer(i);
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ(d->current_, 0u);
    for (int32_t k = 0; k < 2; ++k) {
      zuRenderBuffer* b = d->buffers_[k].get();
      zuTexture* t = b->attachment(0);
      ASSERT_NE(t, nullptr) << i << "/" << k;
      // The viewport is the part in use and the texture is the reserved size, so the two are
      // checked against different columns.
      EXPECT_EQ(b->getViewportWidth(), cases[i].width) << i;
      EXPECT_EQ(b->getViewportHeight(), cases[i].height) << i;
      EXPECT_EQ(t->getWidth(), cases[i].reserveWidth) << i;
      EXPECT_EQ(t->getHeight(), cases[i].reserveHeight) << i;
      EXPECT_EQ(t->getFormat(), F16) << i;
      EXPECT_STREQ(t->getName(), cases[i].names[k]) << i;
      EXPECT_EQ(b->depthTexture(), nullptr);
      EXPECT_EQ(b->renderTargetGroup()->colorLoadOp(0), 0u);
      // Only the full-size pair may be written by compute shaders.
      EXPECT_EQ((t->desc2D().bindFlags & zuBindFlags::UNORDERED_ACCESS) != 0, i == 0) << i;
    }
  }
}

// ---- Textures -----------------------------------------------------------------------------------------

TEST_F(ToolkitHolderTest, TexturesAreMadeOnFirstRequestOnly) {
  make();
  // hasTexture and hasRenderTarget must only look and never create. If either made what it was
  // asked about, the check after the request for texture 12 would find more than that one.
  for (int32_t i = 0; i < zuToolkitResourceHolder::kTextureCount; ++i) EXPECT_FALSE(holder_.hasTexture(i)) << i;
  for (int32_t i = 0; i < zuToolkitResourceHolder::kRenderTargetCount; ++i) EXPECT_FALSE(holder_.hasRenderTarget(i)) << i;
  zuTexture* white = holder_.getDefaultTexture(12);
  ASSERT_NE(white, nullptr);
  // The second request has to return the cached object, not an equal new one, so the pointers are
  // compared.
  EXPECT_EQ(holder_.getDefaultTexture(12), white);
  for (int32_t i = 0; i < zuToolkitResourceHolder::kTextureCount; ++i) EXPECT_EQ(holder_.hasTexture(i), i == 12) << i;
}

TEST_F(ToolkitHolderTest, SolidTexturesHoldTheirTexels) {
  make();
  struct Case {
    int32_t index;
    uint32_t texel;   // R in the lowest byte
    const char* name;
  };
  // Read with R lowest, 0xFF000000 is black with full alpha, while both greys carry alpha 0x80:
  // 0x80404040 is 64 in R, G and B and 128 in A.
  const Case cases[] = {{9, 0xFF000000u, "zuToolkitResourceHolder.BLACK"},
                        {10, 0x80808080u, "zuToolkitResourceHolder.GRAY"},
                        {11, 0x80404040u, "zuToolkitResourceHolder.DARK_GRAY"},
                        {12, 0xFFFFFFFFu, "zuToolkitResourceHolder.WHITE"}};
  for (const Case& c : cases) {
    zuTexture* t = holder_.getDefaultTexture(c.index);
    ASSERT_TRUE(t && t->getZvkTexture()) << c.index;
    EXPECT_STREQ(t->getName(), c.name);
    EXPECT_EQ(t->getWidth(), 32u);
    EXPECT_EQ(t->getFormat(), U8);
    // All 1024 texels are compared. The fatal form stops at the first wrong one instead of
    // reporting the same fault for each texel.
    for (uint32_t v : readTexels(t->getZvkTexture(), 32, 32)) ASSERT_EQ(v, c.texel) << c.index;
  }
}

TEST_F(ToolkitHolderTest, TextureDescriptions) {
  make();
  struct Case {
    int32_t index;
    uint32_t width, height, mips, layers;
    zvkFormat format;
    uint32_t bind;
    const char* name;
  };
  // The variance maps are Sw x Sh (256 x 128), as the shadow depth array they pair with.
  const Case cases[] = {
      {0, 512, 256, 1, 1, zvkFormat::D24_UNORM_S8_UINT, 0x48, "zuToolkitResourceHolder.DEPTH"},
      {1, 32, 32, 1, 1, U8, 0x08, "zuTexture.random2D"},
      {3, 512, 256, 9, 1, R32F, 0x28, "Current HiZ"},
      {4, 512, 256, 1, 1, R32U, 0x88, "Curent RW Depth Buffer"},
      {5, 256, 128, 8, 4, zvkFormat::R32G32_FLOAT, 0xA8, "Variance Shadow Maps"},
      {6, 256, 128, 1, 4, zvkFormat::D32_FLOAT, 0x48, "zuToolkitResourceHolder.SHADOW_DEPTH"},
      {13, 256, 256, 1, 1, zvkFormat::R16G16_FLOAT, 0x28, "BRDF_LUT"},
  };
  for (const Case& c : cases) {
    zuTexture* t = holder_.getDefaultTexture(c.index);
    ASSERT_TRUE(t && t->getZvkTexture()) << c.index;
    EXPECT_EQ(t->getWidth(), c.width) << c.index;
    EXPECT_EQ(t->getHeight(), c.height) << c.index;
    EXPECT_EQ(t->getMipLevels(), c.mips) << c.index;
    EXPECT_EQ(t->getArrayLayers(), c.layers) << c.index;
    EXPECT_EQ(t->getFormat(), c.format) << c.index;
    if (c.index != 1) {
      EXPECT_EQ(t->desc2D().bindFlags, c.bind) << c.index;
    }
    EXPECT_STREQ(t->getName(), c.name) << c.index;
  }
  // Texture 2 is a volume with depth in place of array layers, so it does not fit the table and is
  // checked on its own.
  zuTexture* random3D = holder_.getDefaultTexture(2);
  ASSERT_NE(random3D, nullptr);
  EXPECT_EQ(random3D->dimension(), zuTexture::Dimension::TEXTURE3D);
  EXPECT_EQ(random3D->getDepth(), 64u);
  EXPECT_EQ(random3D->getFormat(), zvkFormat::R8_UNORM);
}

TEST_F(ToolkitHolderTest, SquareShadowsGiveTwelveMipsAndFourLayerPasses) {
  // With equal sides the chain runs from 2048 down to 1, which makes 12 levels.
  make(320, 180, 2048, 2048);
  zuTexture* variance = holder_.getDefaultTexture(5);
  ASSERT_NE(variance, nullptr);
  EXPECT_EQ(variance->getMipLevels(), 12u);
  EXPECT_EQ(variance->getArrayLayers(), 4u);
  zuRenderBuffer* shadow = holder_.renderTarget(28);
  ASSERT_NE(shadow, nullptr);
  // The four-layer pass of the set-up and one pass for each layer.
  EXPECT_EQ(shadow->cachedRenderPassCount(), 5u);
  // The target must be built over the very textures the holder hands out by index, including the
  // variance texture already requested above, so that whoever samples them sees what was drawn.
  EXPECT_EQ(shadow->attachment(0), variance);
  EXPECT_EQ(shadow->depthTexture(), holder_.getDefaultTexture(6));
}

TEST_F(ToolkitHolderTest, BokehAndLensDirtFromTheirFilesOrBlack) {
  make();
  // Serves as the content of whichever file is present. The pointer comparison then tells a loaded
  // texture from the black one.
  zuGrab<zuTexture> shape = device_->createTexture2D(texture2D(8, 8), nullptr);
  {
    // While this object is in scope, only the listed path yields a texture. The other file counts
    // as missing, and its request must return the holder's own black texture, number 9, rather
    // than a copy.
    NamedTextures files(shape.get(), {"ws://bokehshapes/bokehshape00.dds"});
    EXPECT_EQ(holder_.getDefaultTexture(7), shape.get());
    EXPECT_EQ(holder_.getDefaultTexture(8), holder_.getDefaultTexture(9));   // no lens dirt
  }
  // Textures 7 and 8 are cached by now, so the other combination can be tested only on a holder
  // that has been emptied and created again.
  holder_.release();
  make();
  {
    NamedTextures files(shape.get(), {"ws://lensdirt/lensdirt00.dds"});
    EXPECT_EQ(holder_.getDefaultTexture(7), holder_.getDefaultTexture(9));
    EXPECT_EQ(holder_.getDefaultTexture(8), shape.get());
  }
  holder_.release();
  make();
  // Without a texture loader: the loader's check fails and black stands in.
  ReturningAssertions assertions;
  EXPECT_EQ(holder_.getDefaultTexture(7), holder_.getDefaultTexture(9));
  // Exactly one failed check is expected: it comes from the request for texture 7, and the one for
  // black does not go through the loader.
  EXPECT_EQ(assertions.failures, std::vector<std::string>{"ptr_"});
}

TEST_F(ToolkitHolderTest, DepthFallsBackToD32S8AndNormalsToUnorm) {
  // Changed before make(), because the holder picks its formats from the capabilities of the
  // device it is created on.
  remakeDevice([](zvkDeviceCaps& caps) {
    caps.depth24Stencil8Attachment = 0;
    caps.snormColorAttachment = 0;
  });
  make();
  ASSERT_NE(holder_.getDefaultTexture(0), nullptr);
  EXPECT_EQ(holder_.getDefaultTexture(0)->getFormat(), zvkFormat::D32_FLOAT_S8_UINT);
  // Texture 15 is the normal attachment of the G-buffer, so this request makes the whole G-buffer
  // in the fallback format.
  EXPECT_EQ(holder_.getDefaultTexture(15)->getFormat(), zvkFormat::R8G8B8A8_UNORM);
  // remakeDevice leaves the holder alone, so it is emptied here while the device that made its
  // resources still exists.
  holder_.release();
  // With no override the device reports its real capabilities. The two expectations that follow
  // therefore need a GPU that can render to D24S8 and to signed normalised RGBA8.
  remakeDevice(nullptr);
  make();
  EXPECT_EQ(holder_.getDefaultTexture(0)->getFormat(), zvkFormat::D24_UNORM_S8_UINT);
  EXPECT_EQ(holder_.getDefaultTexture(15)->getFormat(), zvkFormat::R8G8B8A8_SNORM);
}

// ---- Render targets ----------------------------------------------------------------------------------

struct TargetCase {
  int32_t index;
  // Number of colour attachments; only this many entries of formats and names are read.
  uint32_t count;
  int32_t formats[6];   // zvkFormat codes; -2 the G-buffer's normal format
  const char* names[6];   // null: set up over textures named elsewhere
  // Compared by pointer with the holder's texture of that index, so a target with a private depth
  // buffer of the same format would fail.
  int32_t depth;          // texture index, -1 none
  // reserveWidth, reserveHeight and mips describe the first attachment only, while colourLoad must
  // hold for every colour attachment. depthLoad is compared only when depth is not -1.
  uint32_t width, height, reserveWidth, reserveHeight, mips, colourLoad, depthLoad, rule;
  // In the table, rows with rule 0 double their width when the screen goes from 320 to 640, and
  // rows with rule 1 keep it, such as the 256 of the glare buffers.
  uint32_t widthAt640;    // the group's width for a screen 640 wide: its rule and scale
};

// A marker and not a format code: the normal format depends on the device, so the test fills it in
// when it runs.
constexpr int32_t N = -2;
// A scoped enum does not convert to an integer by itself, and the table has to mix format codes
// with the marker N in one array.
constexpr int32_t f(zvkFormat v) { return int32_t(v); }

// 320 x 180 (512 x 256), SSAO scale 1, SSR scale 0.5 (160 x 90, reserve 256 x 128, 6 mips), velocity
// tiles 5, 3 and 2 pixels, shadows 256 x 128, cube faces 16.
const TargetCase kTargets[] = {
    {0, 5, {f(U8), N, f(U8), f(R32U), f(R32F)}, {"RT0 |RGB: albedo |A: Flags", "RT1 |RGB: normal",
     "RT2 |R: AO |G: Roughness |B: Metallic |A: Static Shadow", "RT3 |R: ID", "RT4 |R: Depth"},
     0, 320, 180, 512, 256, 1, 1, 1, 0, 640},
    {1, 6, {f(F16), N, f(R32U), f(R32F), f(U8), f(U8)}, {}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {2, 5, {f(F16), N, f(R32U), f(R32F), f(U8)}, {}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {3, 2, {f(F16), f(F16)}, {"Diffuse", "Specular"}, -1, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {4, 1, {f(F16)}, {}, -1, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {5, 2, {f(F16), f(F16)}, {"Radiance", "Irradiance"}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {6, 1, {f(R32F)}, {"SSAO Target"}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {7, 1, {f(R32F)}, {"SS Shadow Target"}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {8, 1, {f(R32F)}, {"1ch Blur Target"}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {9, 1, {f(R32F)}, {}, -1, 512, 256, 512, 256, 9, 2, 2, 1, 512},
    {10, 1, {f(R32F)}, {"Previous Static Depth"}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {11, 1, {f(R32F)}, {"Current Depth For SSR"}, -1, 320, 180, 512, 256, 3, 2, 2, 0, 640},
    {12, 1, {f(F16)}, {"SSR Ray Traced Result"}, -1, 160, 90, 256, 128, 1, 2, 2, 0, 320},
    {13, 1, {f(F16)}, {"Deferred Result For SSR"}, -1, 160, 90, 256, 128, 6, 2, 2, 0, 320},
    {14, 1, {f(F16)}, {"Temp For SSR"}, -1, 160, 90, 256, 128, 6, 2, 2, 0, 320},
    {15, 1, {f(F16)}, {"Glare Final"}, -1, 256, 256, 256, 256, 1, 2, 2, 1, 256},
    {16, 1, {f(F16)}, {"Glare Buffer 0"}, -1, 256, 256, 256, 256, 1, 2, 2, 1, 256},
    {17, 1, {f(F16)}, {"Glare Buffer 1"}, -1, 256, 256, 256, 256, 1, 2, 2, 1, 256},
    {18, 1, {f(F16)}, {"Glare Buffer 2"}, -1, 256, 256, 256, 256, 1, 2, 2, 1, 256},
    {19, 1, {f(F16)}, {"Glare Buffer 3"}, -1, 256, 256, 256, 256, 1, 2, 2, 1, 256},
    {20, 1, {f(U8)}, {"Velocity Tile Max Target0"}, -1, 64, 36, 64, 64, 1, 2, 2, 0, 128},
    {21, 1, {f(U8)}, {"Velocity Tile Max Target1"}, -1, 106, 60, 128, 64, 1, 2, 2, 0, 212},
    {22, 1, {f(U8)}, {"Velocity Tile Max Target2"}, -1, 160, 90, 256, 128, 1, 2, 2, 0, 320},
    {24, 1, {f(U8)}, {"Velocity Neighbor Max Target0"}, -1, 64, 36, 64, 64, 1, 2, 2, 0, 128},
    {25, 1, {f(U8)}, {"Velocity Neighbor Max Target1"}, -1, 106, 60, 128, 64, 1, 2, 2, 0, 212},
    {26, 1, {f(U8)}, {"Velocity Neighbor Max Target2"}, -1, 160, 90, 256, 128, 1, 2, 2, 0, 320},
    {28, 1, {f(zvkFormat::R32G32_FLOAT)}, {}, 6, 256, 128, 256, 128, 8, 1, 1, 1, 256},
    {29, 1, {f(F16)}, {"Composite Alpha Target"}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {30, 1, {f(F16)}, {}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {31, 1, {f(F16)}, {"Refraction Temp"}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {32, 1, {f(F16)}, {}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
    {33, 1, {f(U8)}, {"Occlusion Query"}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {34, 1, {f(F16)}, {"Foward"}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {35, 2, {f(F16), f(R32U)}, {}, 0, 320, 180, 512, 256, 1, 0, 0, 0, 640},
    {36, 3, {f(U8), N, f(U8)}, {}, -1, 320, 180, 512, 256, 1, 0, 2, 0, 640},
    {37, 1, {f(zvkFormat::R32G32B32A32_FLOAT)}, {"Cubemap Targets"}, -1, 16, 16, 16, 16, 1, 0, 0, 1, 16},
    {38, 1, {f(zvkFormat::R32G32B32A32_FLOAT)}, {"Cubemap Targets"}, -1, 16, 16, 16, 16, 1, 0, 0, 1, 16},
    {39, 1, {f(zvkFormat::R32G32B32A32_FLOAT)}, {"Cubemap Targets"}, -1, 16, 16, 16, 16, 1, 0, 0, 1, 16},
    {40, 1, {f(zvkFormat::R32G32B32A32_FLOAT)}, {"Cubemap Targets"}, -1, 16, 16, 16, 16, 1, 0, 0, 1, 16},
    {41, 1, {f(zvkFormat::R32G32B32A32_FLOAT)}, {"Cubemap Targets"}, -1, 16, 16, 16, 16, 1, 0, 0, 1, 16},
    {42, 1, {f(zvkFormat::R32G32B32A32_FLOAT)}, {"Cubemap Targets"}, -1, 16, 16, 16, 16, 1, 0, 0, 1, 16},
    {43, 1, {f(R32F)}, {"R32 Temporary"}, -1, 320, 180, 512, 256, 1, 2, 2, 0, 640},
};

// One holder serves all rows, so targets made for earlier rows are still there for later ones that
// are set up over them. Rows 23 and 27 are absent because those indices have no creator.
TEST_F(ToolkitHolderTest, EveryRenderTargetAsItsRowGivesIt) {
  make();
  // Asked of the same device the holder uses, so the rows also hold on a device that lacks signed
  // normalised targets.
  const zvkFormat normal = zuToolkitResourceHolder::gbufferNormalFormat(device_);
  for (const TargetCase& c : kTargets) {
    const std::string where = "target " + std::to_string(c.index);
    zuRenderBuffer* rt = holder_.renderTarget(c.index);
    ASSERT_NE(rt, nullptr) << where;
    zuRenderTargetGroup* group = rt->renderTargetGroup();
    ASSERT_NE(group, nullptr) << where;
    EXPECT_EQ(group->colorCount(), c.count) << where;
    EXPECT_EQ(rt->getViewportWidth(), c.width) << where;
    EXPECT_EQ(rt->getViewportHeight(), c.height) << where;
    EXPECT_EQ(group->sizeRule(), c.rule) << where;
    // A scale that is a ratio of whole numbers may round up by one.
    EXPECT_NEAR(double(group->computeResize(640, 360).width), double(c.widthAt640), 1.0) << where;
    for (uint32_t i = 0; i < c.count; ++i) {
      zuTexture* t = rt->attachment(i);
      ASSERT_NE(t, nullptr) << where << " attachment " << i;
      EXPECT_EQ(t->getFormat(), c.formats[i] == N ? normal : zvkFormat(c.formats[i])) << where << " " << i;
      EXPECT_EQ(group->colorLoadOp(i), c.colourLoad) << where << " " << i;
      // A null first name marks a row whose textures are not named there, so names are checked for
      // the whole row or not at all.
      if (c.names[0]) {
        EXPECT_STREQ(t->getName(), c.names[i]) << where << " " << i;
      }
    }
    zuTexture* first = rt->attachment(0);
    // The texture has the reserved size, not the viewport's: 512 x 256 for a 320 x 180 viewport.
    // Code that samples such a target has to allow for the unused margin.
    EXPECT_EQ(first->getWidth(), c.reserveWidth) << where;
    EXPECT_EQ(first->getHeight(), c.reserveHeight) << where;
    EXPECT_EQ(first->getMipLevels(), c.mips) << where;
    EXPECT_EQ(group->depthAttachment(), c.depth >= 0 ? holder_.getDefaultTexture(c.depth) : nullptr) << where;
    if (c.depth >= 0) {
      EXPECT_EQ(group->depthLoadOp(), c.depthLoad) << where;
    }
    if (c.names[0]) {
      EXPECT_EQ(first->desc2D().bindFlags, 0x28u) << where;   // nothing asks for storage
    }
  }
  EXPECT_EQ(holder_.renderTarget(9)->cachedRenderPassCount(), 9u);   // one for each level of the pyramid
}

TEST_F(ToolkitHolderTest, TargetsOverOthersMakeWhatTheyNeedFirst) {
  make();
  // On a fresh holder this one request must create the G-buffer, target 0, and target 34, whose
  // colour becomes attachment 0.
  zuRenderBuffer* over = holder_.renderTarget(1);
  ASSERT_NE(over, nullptr);
  EXPECT_TRUE(holder_.hasRenderTarget(0));
  EXPECT_TRUE(holder_.hasRenderTarget(34));
  EXPECT_EQ(over->attachment(0), holder_.renderTarget(34)->attachment(0));
  EXPECT_EQ(holder_.renderTarget(1), over);
  // Textures 14-18 are the G-buffer's five.
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_EQ(holder_.getDefaultTexture(14 + int32_t(i)), holder_.renderTarget(0)->attachment(i)) << i;
  // Attachments 1 to 5 are the G-buffer's textures in a different order: attachment 1 is texture
  // 15, the normals, and attachment 4 is texture 14, the albedo. Shaders that write to this target
  // depend on this order.
  const int32_t order[6] = {15, 17, 18, 14, 16};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(over->attachment(i + 1), holder_.getDefaultTexture(order[i])) << i;
  // 30 comes with 29, over the same colour; 32 asked for first makes 31.
  zuRenderBuffer* composite = holder_.renderTarget(29);
  EXPECT_EQ(holder_.renderTarget(30)->attachment(0), composite->attachment(0));
  EXPECT_EQ(holder_.renderTarget(32)->attachment(0), holder_.renderTarget(31)->attachment(0));
  // Target 2 starts double buffer 0 at its first buffer.
  holder_.getDoubleBuffer(0)->current_ = 1;
  EXPECT_EQ(holder_.renderTarget(2)->attachment(0), holder_.getDoubleBuffer(0)->buffers_[0]->attachment(0));
  EXPECT_EQ(holder_.getDoubleBuffer(0)->current_, 0u);
}

TEST_F(ToolkitHolderTest, GBufferTexturesAskedForFirstMakeTheGBuffer) {
  make();
  // The reverse of the usual path: a texture request comes first and has to build the render
  // target that owns it. Texture 18 is attachment 18 - 14 = 4.
  zuTexture* depth = holder_.getDefaultTexture(18);
  ASSERT_NE(depth, nullptr);
  EXPECT_TRUE(holder_.hasRenderTarget(0));
  EXPECT_EQ(depth, holder_.renderTarget(0)->attachment(4));
}

TEST_F(ToolkitHolderTest, SizeRulesOfAFullHdScreen) {
  make(1920, 1080, 256, 256);
  zuRenderBuffer* gbuffer = holder_.renderTarget(0);
  ASSERT_NE(gbuffer, nullptr);
  // Both 1920 and 1080 go up to the next power of two, 2048, so the reserved texture is square
  // although the screen is not.
  EXPECT_EQ(gbuffer->attachment(0)->getWidth(), 2048u);
  EXPECT_EQ(gbuffer->attachment(0)->getHeight(), 2048u);
  EXPECT_EQ(gbuffer->getViewportWidth(), 1920u);
  // From the 2048 x 2048 reserve the half-size SSR texture is 1024 on a side. Its 9 levels end at
  // 1024 / 256 = 4 pixels, not at 1.
  EXPECT_EQ(holder_.renderTarget(13)->attachment(0)->getMipLevels(), 9u);
  // Tiles of 30, 22 and 15 pixels at height 1080, with partial tiles dropped: 1920 / 22 = 87.3
  // gives 87 and 1080 / 22 = 49.1 gives 49.
  const uint32_t tiles[3][2] = {{64, 36}, {87, 49}, {128, 72}};
  for (int32_t i = 0; i < 3; ++i) {
    zuRenderBuffer* rt = holder_.renderTarget(20 + i);
    EXPECT_EQ(rt->getViewportWidth(), tiles[i][0]) << i;
    EXPECT_EQ(rt->getViewportHeight(), tiles[i][1]) << i;
  }
}

// These are plain functions of their arguments, so the test needs no fixture and no device.
TEST(ToolkitSizes, ReserveSsrMipsAndVelocityTiles) {
  // Each pair is a size and its reserve: the next power of two, with a size that is one already
  // left as it is. Zero gives 1, so that no texture has an empty side, and 65536 is the ceiling,
  // which means that 70000 gets less than it asked for.
  const uint32_t reserves[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1080, 2048}, {1920, 2048}, {65536, 65536},
                                  {70000, 65536}};
  for (const auto& r : reserves) EXPECT_EQ(zuReserveSize(r[0]), r[1]) << r[0];
  // S = min(PW / 2, PH / 2): 1024 gives 9, 512 gives 8, up to 4 gives 1.
  const uint32_t mips[][3] = {{2048, 2048, 9}, {1024, 2048, 8}, {8, 8, 1}, {2, 2, 1}, {16, 16, 2}};
  for (const auto& m : mips) EXPECT_EQ(zuSsrMipCount(m[0], m[1]), m[2]) << m[0] << "x" << m[1];
  // Columns are quality index, screen height and tile size. The values fit the height divided by
  // 36, 48 or 72 and rounded down, as in 1080 / 48 = 22. The floor of 1 covers small screens, 50 /
  // 72 and height 0 included, so that dividing by the tile size stays possible.
  const uint32_t tiles[][3] = {{0, 1080, 30}, {1, 1080, 22}, {2, 1080, 15}, {0, 720, 20}, {2, 50, 1}, {0, 0, 1}};
  for (const auto& t : tiles) EXPECT_EQ(zuVelocityTileSize(t[0], t[1]), t[2]) << t[0] << " at " << t[1];
}

TEST_F(ToolkitHolderTest, ReleaseAndCreateAgainWithNewSizes) {
  make();
  ASSERT_EQ(holder_.renderTarget(0)->getViewportWidth(), 320u);
  holder_.release();
  // Release must drop the cached targets as well. One left over would keep its 320-wide viewport
  // after the holder is created again at 640.
  for (int32_t i = 0; i < zuToolkitResourceHolder::kRenderTargetCount; ++i) EXPECT_FALSE(holder_.hasRenderTarget(i));
  EXPECT_EQ(holder_.constantBufferFactory(0), nullptr);
  make(640, 360);
  EXPECT_EQ(holder_.renderTarget(0)->getViewportWidth(), 640u);
  EXPECT_EQ(holder_.renderTarget(0)->attachment(0)->getWidth(), 1024u);
  // Double buffer 1 has half the size of the screen, so it follows the new width: 640 / 2 = 320.
  EXPECT_EQ(holder_.getDoubleBuffer(1)->buffers_[0]->getViewportWidth(), 320u);
}

TEST_F(ToolkitHolderTest, AllocationsGoToTheChosenFactoryAndTheFlushEmptiesAllThree) {
  make();
  // Starts at a value other than 0, so that the check below proves the call wrote the offset.
  uint32_t offset = 1;
  const uint8_t data[32] = {9};
  EXPECT_TRUE(holder_.allocateConstantBuffer(device_, 2, 32, 32, data, &offset));
  EXPECT_EQ(offset, 0u);
  EXPECT_TRUE(holder_.allocateConstantBuffer(device_, 0, 32, 32, data, &offset));
  // A 32-byte request moves the factory on by 256 bytes, so the next allocation would start on a
  // 256-byte boundary.
  EXPECT_EQ(holder_.constantBufferFactory(0)->currentOffset(), 256u);
  // Factory 1 received no request and owns no block yet, which shows that blocks are made on
  // demand and that the index picks the factory.
  EXPECT_EQ(holder_.constantBufferFactory(1)->blockCount(), 0u);
  EXPECT_EQ(holder_.constantBufferFactory(2)->currentOffset(), 256u);
  holder_.flushConstantBuffers(nullptr);
  // Factory 1 is included to check that a flush also copes with a factory that never allocated.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(holder_.constantBufferFactory(i)->currentOffset(), 0u) << i;
}

// ---- The BRDF table ----------------------------------------------------------------------------------

// The split-sum integral as the table's shader estimates it: GGX importance sampling over 512
// Hammersley points, Smith masking with k = roughness^2 / 2.
void referenceBrdf(float NoV, float roughness, float& scale, float& bias) {
  constexpr uint32_t kSamples = 512;
  // The normal is the z axis and the view vector lies in the xz plane, which loses nothing because
  // the surface is isotropic. NoV must be above 0, since the weight below divides by it.
  const float vx = std::sqrt(1.0f - NoV * NoV), vz = NoV;
  // a is the GGX alpha, the square of roughness, and k is half of it: roughness 0.5 gives a = 0.25
  // and k = 0.125.
  const float a = roughness * roughness, k = a * 0.5f;
  const auto smith = [k](float c) { return c / (c * (1.0f - k) + k); };
  scale = bias = 0.0f;
  for (uint32_t i = 0; i < kSamples; ++i) {
    // The steps below reverse the 32 bits by swapping halves, then single bits, pairs, nibbles and
    // bytes. Index 1 becomes 0x80000000 and index 2 becomes 0x40000000.
    uint32_t bits = i;
    bits = (bits << 16) | (bits >> 16);
    bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
    bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
    bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
    bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
    // The factor is 2 to the power -32, which puts the reversed bits into 0 to 1: indices 1, 2 and
    // 3 give y = 0.5, 0.25 and 0.75. With 512 samples y stays below 1, so cosTheta never reaches
    // 0.
    const float x = float(i) / float(kSamples), y = float(bits) * 2.3283064365386963e-10f;
    const float phi = 2.0f * 3.14159265358979f * x;
    // Inverts the GGX distribution: y = 0 gives the normal itself, and a larger y tilts the half
    // vector further, more so for a larger a.
    const float cosTheta = std::sqrt((1.0f - y) / (1.0f + (a * a - 1.0f) * y));
    const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
    const float h[3] = {sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta};
    const float VoH0 = vx * h[0] + vz * h[2];
    // Mirrors the view vector about the half vector. The y component has nothing to subtract
    // because the view vector has no y part. VoH0 is used before clamping, since a clamped value
    // would bend the mirrored direction.
    const float l[3] = {2.0f * VoH0 * h[0] - vx, 2.0f * VoH0 * h[1], 2.0f * VoH0 * h[2] - vz};
    const float NoL = std::clamp(l[2], 0.0f, 1.0f), NoH = std::clamp(h[2], 0.0f, 1.0f);
    const float VoH = std::clamp(VoH0, 0.0f, 1.0f);
    // A light direction below the surface adds nothing, yet it still counts in the division by
    // kSamples at the end; dividing by the accepted samples alone would make the result too
    // bright.
    if (NoL > 0.0f) {
      // The distribution term and the sampling density cancel, which leaves only masking times VoH
      // over NoH times NoV.
      const float visibility = smith(NoV) * smith(NoL) * VoH / (NoH * NoV);
      // Schlick's Fresnel is F0 * (1 - fc) + fc, so the integral splits into a factor for F0 and a
      // constant. At VoH = 0.5, fc is 0.03125, and that share of the weight goes to bias.
      const float fc = std::pow(1.0f - VoH, 5.0f);
      scale += (1.0f - fc) * visibility;
      bias += fc * visibility;
    }
  }
  scale /= float(kSamples);
  bias /= float(kSamples);
}

// Every 8th texel of each 8th row, against the reference at the texel's centre.
void expectBrdfTable(zuTexture* table, const char* which) {
  ASSERT_TRUE(table && table->getZvkTexture()) << which;
  // A texel of two 16-bit floats takes 4 bytes, so the reader that returns one 32-bit word for
  // each texel serves here too.
  const std::vector<uint32_t> texels = readTexels(table->getZvkTexture(), 256, 256);
  float worst = 0.0f;
  // This makes 32 x 32 = 1024 texels, each costing 512 samples on the CPU; checking all 65536
  // would take 64 times as long.
  for (uint32_t y = 3; y < 256; y += 8)
    for (uint32_t x = 5; x < 256; x += 8) {
      float scale = 0, bias = 0;
      // Columns run over NoV and rows over roughness. The half-texel shift matches the positions
      // at which a full-screen draw shades and also keeps NoV above 0.
      referenceBrdf((float(x) + 0.5f) / 256.0f, (float(y) + 0.5f) / 256.0f, scale, bias);
      const uint32_t v = texels[size_t(y) * 256 + x];
      // The low half of the word is R, the scale, and the high half is G, the bias.
      const float r = zuHalfToFloat(uint16_t(v & 0xFFFF)), g = zuHalfToFloat(uint16_t(v >> 16));
      worst = std::max({worst, std::fabs(r - scale), std::fabs(g - bias)});
      // A failed assertion returns from this helper at once, so the worst deviation is recorded
      // only for a table that passes throughout.
      ASSERT_NEAR(r, scale, 1.0f / 256.0f) << which << " texel " << x << ", " << y;
      ASSERT_NEAR(g, bias, 1.0f / 256.0f) << which << " texel " << x << ", " << y;
    }
  ::testing::Test::RecordProperty(std::string(which) + "_worst", std::to_string(worst));
}

TEST_F(ToolkitHolderTest, EveryHolderDrawsItsBrdfTable) {
  make();
  zuToolkitResourceHolder second;
  // Created with other screen and shadow sizes, because the table must be 256 x 256 with the same
  // contents whatever the sizes are.
  ASSERT_TRUE(second.create(device_, 64, 64, 1.0f, 0.5f, 64, 64, 16));
  expectBrdfTable(holder_.getDefaultTexture(13), "first holder");
  expectBrdfTable(second.getDefaultTexture(13), "second holder");
  // Different pointers show that the table is not shared, so releasing one holder cannot take it
  // away from the other.
  EXPECT_NE(holder_.getDefaultTexture(13), second.getDefaultTexture(13));
  // The fixture releases only holder_, so this one has to be given back here, while the device is
  // still up.
  second.release();
}

}  // namespace
}  // namespace gfx::testing
